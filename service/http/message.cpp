/*
 * Implements the lookups of Request and the builders of Response; each error answer is a JSON
 * object {"error": message} produced through json().
 */
#include "http/message.h"

#include <algorithm>
#include <cctype>

namespace quorix::http {

const std::string& Request::param(const std::string& name) const {
  // A missing parameter returns a reference to a static empty string, which stays valid for the
  // program's lifetime.
  static const std::string empty;
  auto it = params.find(name);
  return it == params.end() ? empty : it->second;
}

std::string Request::header(std::string_view name) const {
  std::string key(name);
  // The name is lower-cased to match the stored lower-case keys, so "Content-Type" finds
  // "content-type"; a missing header gives "".
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = headers.find(key);
  return it == headers.end() ? std::string() : it->second;
}

Response json(const nlohmann::json& value, unsigned status) {
  Response r;
  r.status = status;
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Response error(unsigned status, std::string_view message) {
  return json({{"error", std::string(message)}}, status);
}

Response not_found() { return error(404, "Not found"); }
Response unauthorized() { return error(401, "Sign in required"); }

}  // namespace quorix::http
