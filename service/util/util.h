#pragma once
// Small helpers shared by the layers: randomness, hashing, time texts.

#include <cstdint>
#include <chrono>
#include <string>
#include <string_view>

namespace quorix::util {

/// `bytes` random bytes from OpenSSL, as lower-case hex.
std::string random_hex(std::size_t bytes);
/// A random id of 16 hex characters.
std::string new_id();
/// SHA-256 of `text`, lower-case hex.
std::string sha256_hex(std::string_view text);

/// "YYYY-MM-DD HH:MM:SS" in UTC, `offset_seconds` from now.
std::string utc_now(std::int64_t offset_seconds = 0);
/// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC.
std::string iso_time(std::chrono::system_clock::time_point t);
std::string iso_now_ms();

/// Counts whitespace-separated words.
std::int64_t count_words(std::string_view text);
/// ASCII lower case.
std::string lower(std::string_view text);
std::string trim(std::string_view text);

}  // namespace quorix::util
