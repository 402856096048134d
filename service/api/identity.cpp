/*
 * Hashes and checks passwords with argon2id, issues session tokens and turns a bearer credential
 * into an identity. Session tokens and API key secrets are stored only as SHA-256 hex digests.
 * authenticate hashes the incoming bearer once and looks that digest up either among API keys or
 * among sessions, depending on its prefix. Requests made with an API key are logged after their
 * answer.
 */
#include "api/identity.h"

#include <argon2.h>

#include <stdexcept>
#include <vector>

#include <openssl/rand.h>

#include "util/util.h"

namespace quorix::api {

namespace {
// OWASP's argon2id baseline: 19 MiB, 2 passes, 1 lane.
constexpr uint32_t kTimeCost = 2;
constexpr uint32_t kMemoryKiB = 19 * 1024;
constexpr uint32_t kLanes = 1;
constexpr std::size_t kSaltLen = 16;
constexpr std::size_t kHashLen = 32;
}  // namespace

std::string hash_password(const std::string& password) {
  unsigned char salt[kSaltLen];
  if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("RAND_bytes failed");
  // argon2_encodedlen counts the terminating NUL, so the buffer fits the whole encoded form and
  // the string built from it below stops at that NUL.
  std::size_t len = argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes, kSaltLen, kHashLen, Argon2_id);
  std::vector<char> encoded(len);
  int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, password.data(), password.size(), salt, kSaltLen,
                                 kHashLen, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) throw std::runtime_error(argon2_error_message(rc));
  return std::string(encoded.data());
}

bool verify_password(const std::string& encoded, const std::string& password) {
  return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

std::string issue_session(Context& ctx, const std::string& user_id) {
  std::string token = "qs_" + util::random_hex(32);
  // The raw token goes back to the caller; the store keeps only its SHA-256 hex, which is exactly
  // what authenticate looks up.
  ctx.store.add_session(util::sha256_hex(token), user_id);
  return token;
}

http::Identity authenticate(Context& ctx, const std::string& bearer) {
  http::Identity id;
  // Empty bearers and bearers over 512 bytes are never hashed or looked up, and they yield an
  // identity with no user.
  if (bearer.empty() || bearer.size() > 512) return id;
  auto hash = util::sha256_hex(bearer);
  // The prefix picks the lookup. A "qx_" credential is only ever checked as an API key and returns
  // here even when no key matches, so it never falls through to sessions.
  if (bearer.rfind(kApiKeyPrefix, 0) == 0) {
    if (auto key = ctx.store.use_api_key(hash)) {
      id.user_id = key->user_id;
      id.api_key_id = key->id;
    }
    return id;
  }
  if (auto user = ctx.store.user_for_session(hash)) id.user_id = *user;
  return id;
}

void log_api_request(Context& ctx, const http::Request& req, unsigned status) {
  if (!req.identity.api_key_id) return;
  // Logging failures are printed to stderr and swallowed, so they cannot disturb the answer
  // already sent.
  try {
    ctx.store.log_api_request(*req.identity.api_key_id, req.method, req.path, static_cast<int>(status), req.remote_ip);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: API request log: %s\n", e.what());
  }
}

}  // namespace quorix::api
