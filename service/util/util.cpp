/*
 * Implements the shared helpers. OpenSSL supplies random bytes and SHA-256 digests, which go
 * through one hex encoder. Time texts are formatted in UTC with gmtime_r and strftime, and the
 * text helpers treat input as single bytes.
 */
#include "util/util.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quorix::util {

namespace {
std::string to_hex(const unsigned char* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  // Each byte becomes two digits, high nibble first: 0xAB gives "ab".
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return out;
}
}  // namespace

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  // RAND_bytes takes an int length, so bytes is narrowed; any result other than 1 throws instead
  // of returning unfilled bytes.
  if (RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1) throw std::runtime_error("RAND_bytes failed");
  return to_hex(buf.data(), bytes);
}

std::string new_id() { return random_hex(8); }

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // len receives the digest size, 32 for SHA-256, so the result has 64 hex characters.
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("EVP_Digest failed");
  return to_hex(digest, len);
}

std::string utc_now(std::int64_t offset_seconds) {
  // offset_seconds shifts the clock before formatting, so utc_now(3600) gives the time one hour
  // ahead. The fixed-width text sorts in the same order as the times it names.
  std::time_t t = std::time(nullptr) + offset_seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string iso_time(std::chrono::system_clock::time_point t) {
  // Milliseconds are split into whole seconds for strftime and a three-digit remainder: 1234 ms
  // gives second 1 and ".234".
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms % 1000));
  return out;
}

std::string iso_now_ms() { return iso_time(std::chrono::system_clock::now()); }

std::int64_t count_words(std::string_view text) {
  std::int64_t n = 0;
  bool in_word = false;
  for (unsigned char c : text) {
    bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
    // A word starts at each non-space byte that comes at the start or after whitespace, so "  a
    // b\n" counts 2.
    if (!space && !in_word) ++n;
    in_word = !space;
  }
  return n;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string trim(std::string_view text) {
  auto b = text.find_first_not_of(" \t\r\n");
  // Empty or all-whitespace input returns an empty string.
  if (b == std::string_view::npos) return {};
  auto e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

}  // namespace quorix::util
