// Personal API keys and the log of requests made with them.

#include "api/common.h"
#include "api/handlers.h"
#include "api/identity.h"
#include "util/util.h"

namespace quorix::api {

namespace {
// The first ten characters of the secret, "qx_" included, are kept in clear so a key can be
// recognised in lists and logs.
constexpr std::size_t kPrefixLength = 10;
// At most 200 log entries are returned per request.
constexpr int kLogLimit = 200;

json key_json(const store::ApiKey& k) {
  return {{"id", k.id},
          {"name", k.name},
          {"key_prefix", k.key_prefix},
          {"status", k.status},
          {"created_at", k.created_at},
          {"last_used_at", k.last_used_at ? json(*k.last_used_at) : json(nullptr)}};
}
}  // namespace

void register_key_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/keys", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    json keys = json::array();
    for (auto& k : ctx.store.api_keys(req.identity.user_id)) keys.push_back(key_json(k));
    return http::json({{"keys", keys}});
  });

  router.add("POST", "/keys", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto name = f.text("name");
    if (!f.bad().empty()) return f.bad_response();
    // The name is trimmed before both the check and storage, so a whitespace-only name is refused.
    if (!name || util::trim(*name).empty()) return http::error(400, "Key name is required");
    // The secret is the API key prefix plus random hex. Only its SHA-256 hex reaches the store,
    // which lets authenticate match it with one lookup.
    std::string secret = std::string(kApiKeyPrefix) + util::random_hex(24);
    store::ApiKey key;
    key.user_id = req.identity.user_id;
    key.name = util::trim(*name);
    key.key_prefix = secret.substr(0, kPrefixLength);
    ctx.store.create_api_key(key, util::sha256_hex(secret));
    json out = key_json(key);
    // The full secret appears only in this creation answer. Listings built with key_json carry
    // just key_prefix.
    out["key"] = secret;
    return http::json(out);
  });

  router.add("PATCH", "/keys/{id}", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    // Revoke and delete are scoped to the caller's user id, so another account's key id answers
    // 404 like a missing one.
    if (!ctx.store.revoke_api_key(req.identity.user_id, req.param("id"))) return http::not_found();
    return http::json({{"ok", true}, {"id", req.param("id")}, {"status", "revoked"}});
  });

  router.add("DELETE", "/keys/{id}", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    if (!ctx.store.delete_api_key(req.identity.user_id, req.param("id"))) return http::not_found();
    return http::json({{"ok", true}, {"id", req.param("id")}});
  });

  router.add("GET", "/keys/logs/all", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    json logs = json::array();
    // Entries are read with the caller's user id, so only logs of that account's keys are listed.
    for (auto& l : ctx.store.api_logs(req.identity.user_id, kLogLimit))
      logs.push_back({{"created_at", l.created_at},
                      {"key_name", l.key_name},
                      {"key_prefix", l.key_prefix},
                      {"method", l.method},
                      {"path", l.path},
                      {"status_code", l.status_code},
                      {"ip", l.ip}});
    return http::json({{"logs", logs}});
  });
}

}  // namespace quorix::api
