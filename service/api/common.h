#pragma once
// Shared pieces of the handlers: body field readers, ownership checks and the JSON forms of
// the records.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/context.h"
#include "http/body.h"
#include "http/message.h"
#include "http/router.h"

namespace quorix::api {

using nlohmann::json;

/// Field access on a request body with type checks. A present field of the wrong type sets
/// `bad` (the handler answers 400 naming it).
class Fields {
 public:
  explicit Fields(const json& body) : m_body(body) {}
  std::optional<std::string> text(const char* name);
  /// Text or null (null yields an engaged optional holding nullopt).
  std::optional<std::optional<std::string>> nullable_text(const char* name);
  std::optional<long long> integer(const char* name);
  std::optional<bool> flag(const char* name);  // true/false or 1/0
  std::optional<json> text_list(const char* name);
  std::optional<json> object(const char* name);
  bool has(const char* name) const { return m_body.contains(name); }
  /// The first field of a wrong type, empty when all were fine.
  const std::string& bad() const { return m_bad; }
  http::Response bad_response() const;

 private:
  const json& m_body;
  std::string m_bad;
};

/// A request's body read as a JSON object. Tests false when it is not one; `failure()` is then
/// the 400 answer that says why.
class JsonBody {
 public:
  explicit JsonBody(const http::Request& req) : m_body(http::read_json_object(req.body, m_error)) {}
  explicit operator bool() const { return m_body.has_value(); }
  json& operator*() { return *m_body; }
  json* operator->() { return &*m_body; }
  http::Response failure() const { return http::error(400, m_error); }

 private:
  std::string m_error;  // declared first: the reader fills it while m_body is made
  std::optional<json> m_body;
};

inline JsonBody json_body(const http::Request& req) { return JsonBody(req); }

/// The paper named by path parameter `param` when the caller owns it.
std::optional<store::Paper> owned_paper(Context& ctx, const http::Request& req, const char* param = "id");

/// Wraps a handler of a route under one paper: answers 401 without a session and 404 when the
/// paper named by `param` is missing or another account's, so `handler(req, paper)` only ever
/// sees the caller's own paper.
template <class Handler>
http::Handler paper_route(Context& ctx, const char* param, Handler handler) {
  return [&ctx, param, handler = std::move(handler)](http::Request& req) -> http::Response {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto paper = owned_paper(ctx, req, param);
    if (!paper) return http::not_found();
    return handler(req, *paper);
  };
}

template <class Handler>
http::Handler paper_route(Context& ctx, Handler handler) {
  return paper_route(ctx, "id", std::move(handler));
}

json user_json(const store::User& u);
json paper_summary_json(const store::Paper& p);
json section_json(const store::Section& s);
json reference_json(const store::Reference& r);
json file_json(const store::ProjectFile& f);
/// Blocks of a paper in document order with their labels ("Figure 2", "Table 1", "Eq. 3").
json blocks_json(const std::vector<store::Block>& blocks);
json block_json(const store::Block& b, const std::string& label);
/// The whole paper as the editor loads it.
json paper_json(Context& ctx, const store::Paper& p);
/// The read-only form answered by /shared/{id}.
json shared_paper_json(Context& ctx, const store::Paper& p);

/// Name of the project file read as the paper's project memory.
inline constexpr const char* kProjectMemoryFile = "QUORIX.md";

}  // namespace quorix::api
