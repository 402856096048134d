// Accounts: configuration, registration, sign-in, the signed-in user, command-line sign-in.
//
// Command-line sign-in (documented in service/README.md):
//   POST /auth/cli/start    -> { code, pollSecret, expiresIn, approveUrl }
//   POST /auth/cli/approve  { code }              (signed-in user)  -> { ok }
//   POST /auth/cli/poll     { code, pollSecret }  -> { status: "pending" } | { status: "approved", token, user }
// Codes live ten minutes (--cli-code-ttl) and grant exactly one token.

#include <algorithm>

#include "api/common.h"
#include "api/handlers.h"
#include "api/identity.h"
#include "util/util.h"

namespace quorix::api {

namespace {

// No 0/O, 1/I/L: the code is read off a terminal and typed or compared by eye.
constexpr const char* kCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

// Counts code points by skipping UTF-8 continuation bytes, so the six-character password minimum
// counts "é" once.
std::size_t utf8_length(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Only ASCII a–z change; other bytes are left as they are.
std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Builds a code of the form "ABCD-EFGH" from eight random bytes, each reduced modulo 31 (the
// alphabet length), with a dash after the fourth character.
std::string new_cli_code() {
  auto hex = util::random_hex(8);
  std::string code;
  for (std::size_t i = 0; i < 8; ++i) {
    // Each pair of hex digits is one byte from 0 to 255; "ff" is 255, 255 % 31 = 7, which picks
    // 'H'.
    unsigned v = static_cast<unsigned>(std::stoul(hex.substr(i * 2, 2), nullptr, 16));
    code.push_back(kCodeAlphabet[v % 31]);
    if (i == 3) code.push_back('-');
  }
  return code;
}

/// Codes are compared without case and blanks; the dash is optional.
std::string normalize_code(const std::string& raw) {
  // Trims, drops spaces and dashes, then upper-cases: "abcd efgh" becomes "ABCD-EFGH". Input of
  // any other length is returned without a dash.
  std::string out;
  for (char c : util::trim(raw))
    if (c != ' ' && c != '-') out.push_back(c);
  out = upper(out);
  if (out.size() == 8) return out.substr(0, 4) + "-" + out.substr(4);
  return out;
}

// A fixed hash to verify against when the e-mail is unknown, so both failures cost the same.
const std::string& dummy_hash() {
  // Hashed once, on first use, and reused afterwards.
  static const std::string h = hash_password("quorix-not-a-password");
  return h;
}

}  // namespace

void register_auth_routes(http::Router& router, Context& ctx) {
  // Invites are required exactly when the configuration lists at least one code.
  router.add("GET", "/auth/config", [&ctx](http::Request&) {
    return http::json({{"inviteRequired", !ctx.config.invite_codes.empty()}});
  });

  router.add("POST", "/auth/register", [&ctx](http::Request& req) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto email = f.text("email");
    auto password = f.text("password");
    auto name = f.text("name");
    auto institution = f.text("institution");
    auto invite = f.text("inviteCode");
    if (!f.bad().empty()) return f.bad_response();
    // Any text containing '@' is accepted, and the email is stored trimmed.
    if (!email || email->find('@') == std::string::npos || util::trim(*email).empty())
      return http::error(400, "Please enter a valid email");
    if (!password || utf8_length(*password) < 6) return http::error(400, "Password must be at least 6 characters");
    if (!name || util::trim(*name).empty()) return http::error(400, "Name is required");
    // Both sides are trimmed and upper-cased before comparing, so " beta1 " matches "BETA1".
    if (!ctx.config.invite_codes.empty()) {
      auto given = upper(util::trim(invite.value_or("")));
      if (given.empty()) return http::error(400, "Invite code is required during beta");
      bool match = std::any_of(ctx.config.invite_codes.begin(), ctx.config.invite_codes.end(),
                               [&](const std::string& c) { return upper(util::trim(c)) == given; });
      if (!match) return http::error(403, "Invalid invite code");
    }
    store::User user;
    user.email = util::trim(*email);
    user.name = util::trim(*name);
    user.institution = util::trim(institution.value_or(""));
    user.password_hash = hash_password(*password);
    // A false result from create_user is reported as an existing account.
    if (!ctx.store.create_user(user)) return http::error(409, "An account with this email already exists");
    auto token = issue_session(ctx, user.id);
    return http::json({{"token", token}, {"user", user_json(user)}});
  });

  router.add("POST", "/auth/login", [&ctx](http::Request& req) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto email = f.text("email");
    auto password = f.text("password");
    if (!f.bad().empty()) return f.bad_response();
    if (!email || !password) return http::error(400, "Email and password are required");
    auto user = ctx.store.user_by_email(*email);
    // The password is verified even when no user exists, against the fixed hash. Both failures
    // then take comparable time and get the same 401.
    bool ok = verify_password(user ? user->password_hash : dummy_hash(), *password);
    if (!user || !ok) return http::error(401, "Invalid email or password");
    auto token = issue_session(ctx, user->id);
    return http::json({{"token", token}, {"user", user_json(*user)}});
  });

  router.add("GET", "/auth/me", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto user = ctx.store.user_by_id(req.identity.user_id);
    if (!user) return http::unauthorized();
    return http::json({{"user", user_json(*user)}});
  });

  router.add("PATCH", "/auth/me", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto name = f.text("name");
    auto institution = f.text("institution");
    if (!f.bad().empty()) return f.bad_response();
    // An absent field stays unchanged. A present name must be non-blank, while institution may be
    // blank.
    if (name && util::trim(*name).empty()) return http::error(400, "Name is required");
    ctx.store.update_user(req.identity.user_id, name ? std::optional(util::trim(*name)) : std::nullopt,
                          institution ? std::optional(util::trim(*institution)) : std::nullopt);
    // Re-read so the reply shows the stored values; a user that has vanished gets 401.
    auto user = ctx.store.user_by_id(req.identity.user_id);
    if (!user) return http::unauthorized();
    return http::json({{"ok", true}, {"user", user_json(*user)}});
  });

  router.add("POST", "/auth/cli/start", [&ctx](http::Request&) {
    store::CliCode code;
    code.code = new_cli_code();
    // Only the hash of the poll secret is stored. The plain secret goes back once, to the caller
    // of start, and poll requires it.
    std::string secret = util::random_hex(24);
    code.poll_hash = util::sha256_hex(secret);
    // The expiry is now plus cli_code_ttl.
    code.expires_at = util::utc_now(ctx.config.cli_code_ttl);
    ctx.store.create_cli_code(code);
    return http::json({{"code", code.code},
                       {"pollSecret", secret},
                       {"expiresIn", ctx.config.cli_code_ttl},
                       {"expiresAt", code.expires_at},
                       {"approvePath", "/cli-auth?code=" + code.code}});
  });

  router.add("POST", "/auth/cli/approve", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::error(401, "Please log in first");
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto raw = f.text("code");
    if (!f.bad().empty()) return f.bad_response();
    if (!raw || util::trim(*raw).empty()) return http::error(400, "Missing code");
    // Looked up in normalised form, so a typed code may be lower case or lack the dash.
    auto code = ctx.store.cli_code(normalize_code(*raw));
    if (!code) return http::error(404, "Unknown code");
    // Used codes give 409 and expired codes give 410. A false result from approve_cli_code is also
    // reported as used, which covers a code approved between the lookup and this call.
    if (code->consumed || code->approved_by) return http::error(409, "This code has already been used");
    if (code->expires_at < util::utc_now()) return http::error(410, "This code has expired");
    if (!ctx.store.approve_cli_code(code->code, req.identity.user_id))
      return http::error(409, "This code has already been used");
    return http::json({{"ok", true}});
  });

  router.add("POST", "/auth/cli/poll", [&ctx](http::Request& req) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto raw = f.text("code");
    auto secret = f.text("pollSecret");
    if (!f.bad().empty()) return f.bad_response();
    if (!raw || !secret) return http::error(400, "code and pollSecret are required");
    auto code = ctx.store.cli_code(normalize_code(*raw));
    // A wrong secret gets the same 404 as an unknown code.
    if (!code || code->poll_hash != util::sha256_hex(*secret)) return http::error(404, "Unknown code");
    if (code->consumed) return http::error(410, "This code has already been used");
    // Expiry is checked only while the code is pending, so an approved code can still be redeemed
    // after expires_at.
    if (!code->approved_by) {
      if (code->expires_at < util::utc_now()) return http::error(410, "This code has expired");
      return http::json({{"status", "pending"}});
    }
    // A false result from consume_cli_code is treated as already used, so the token is issued only
    // after a successful consume.
    if (!ctx.store.consume_cli_code(code->code)) return http::error(410, "This code has already been used");
    auto user = ctx.store.user_by_id(*code->approved_by);
    if (!user) return http::error(410, "The approving account no longer exists");
    auto token = issue_session(ctx, user->id);
    return http::json({{"status", "approved"}, {"token", token}, {"user", user_json(*user)}});
  });
}

}  // namespace quorix::api
