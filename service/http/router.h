#pragma once
// Route table: method + path pattern -> handler.
//
// Patterns are written relative to "/api", with `{name}` for one path segment:
//   router.add("GET", "/papers/{id}/files/{name}/raw", handler);
// Each segment is matched on the raw path and percent-decoded afterwards, so "%2F" inside a
// file name stays part of one parameter.
//
// Three kinds of route:
//   add         JSON in (req.body), Response out. Runs on the worker pool, so it may block
//               (SQLite, outgoing HTTP).
//   add_upload  the session streams a multipart body to temporary files first (req.form); the
//               handler then runs like `add`. Bodies over the upload limit answer 413.
//   add_stream  a coroutine that owns the connection and writes a streamed answer (Stream).
//               It runs on the connection's executor and must not block; hand blocking work to
//               `Router::pool()` or another thread and feed results back through a channel.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "http/message.h"
#include "http/stream.h"

namespace quorix::http {

using Handler = std::function<Response(Request&)>;
using StreamHandler = std::function<boost::asio::awaitable<void>(Request&, Stream&)>;

enum class RouteKind { plain, upload, stream };

struct Route {
  std::string method;
  std::vector<std::string> pattern;  // segments; "{x}" marks a parameter
  RouteKind kind = RouteKind::plain;
  Handler handler;
  StreamHandler stream_handler;
};

struct RouteMatch {
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
  bool path_known = false;  // some route matched the path with another method (for 405)
};

class Router {
 public:
  void add(std::string method, std::string_view pattern, Handler handler);
  void add_upload(std::string method, std::string_view pattern, Handler handler);
  void add_stream(std::string method, std::string_view pattern, StreamHandler handler);

  /// Finds the route for a path below "/api" (e.g. "/papers/abc"). Literal segments win over
  /// parameters, so "/sections/order" is not taken for "/sections/{sectionId}".
  RouteMatch match(std::string_view method, std::string_view path) const;

 private:
  void insert(std::string method, std::string_view pattern, RouteKind kind, Handler handler,
              StreamHandler stream_handler);
  std::vector<Route> m_routes;
};

/// Splits a raw path on "/" (empty segments dropped); nullopt when a segment is not valid
/// percent-encoding.
std::optional<std::vector<std::string>> split_path(std::string_view path);
/// Percent-decodes one segment; nullopt on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space = false);

}  // namespace quorix::http
