#pragma once
// Passwords, bearer tokens and API keys.

#include <string>

#include "api/context.h"

namespace quorix::api {

/// argon2id encoded hash of a password (random salt).
std::string hash_password(const std::string& password);
bool verify_password(const std::string& encoded, const std::string& password);

/// Issues a new session token for the user; only its hash is stored.
std::string issue_session(Context& ctx, const std::string& user_id);

/// API key secrets start with this, so the two kinds of bearer credential never collide.
inline constexpr const char* kApiKeyPrefix = "qx_";

/// Resolves a bearer credential: a session token or an active API key.
http::Identity authenticate(Context& ctx, const std::string& bearer);

/// Records a request made with an API key (called after the answer is sent).
void log_api_request(Context& ctx, const http::Request& req, unsigned status);

}  // namespace quorix::api
