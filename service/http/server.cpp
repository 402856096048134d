/*
 * Serves HTTP/1.1 on Boost.Beast coroutines: the accept loop gives each connection its own strand
 * and session coroutine, which reads requests one at a time on one buffer. Each request goes to a
 * CORS preflight answer, to static files under the web root, or, below "/api", to the router; the
 * route kind decides whether the body is buffered against the JSON limit, streamed through the
 * multipart parser into temporary files, or handed with the connection to a stream handler through
 * SessionStream. Plain and upload handlers and authentication run on the thread pool while the
 * session waits. Sessions hold Impl through shared_ptr.
 */
#include "http/server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/body.h"
#include "http/multipart.h"
#include "http/upload.h"
#include "util/util.h"

namespace quorix::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using asio::awaitable;
// Completion token that returns the error code in a tuple instead of throwing, so each I/O failure
// is handled in place.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

namespace {

// The idle timeout covers the wait for the next request's header; the I/O timeout is rearmed
// before each body read and answer write.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kIoTimeout = std::chrono::seconds(30);
constexpr std::size_t kChunk = 64 * 1024;
// Room for the multipart framing and the small text parts around a file at the limit.
constexpr std::uint64_t kUploadSlack = 1024 * 1024;

// rejected means the sink returned false; too_large means the running byte count passed the limit.
enum class BodyResult { ok, too_large, io_error, rejected };

using Parser = bhttp::request_parser<bhttp::buffer_body>;

/// Reads the rest of a request body chunk by chunk into `sink`.
template <typename Sink>
awaitable<BodyResult> read_body(beast::tcp_stream& stream, beast::flat_buffer& buffer, Parser& parser,
                                std::uint64_t limit, Sink&& sink) {
  if (parser.is_done()) co_return BodyResult::ok;  // no body: skip the buffer
  std::vector<char> chunk(kChunk);
  std::uint64_t total = 0;
  while (!parser.is_done()) {
    // With buffer_body the parser writes into data and shrinks size by what it stored, so got is
    // chunk.size() minus what is left; 65536 offered and 1000 left means 64536 bytes arrived.
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    stream.expires_after(kIoTimeout);
    auto [ec, n] = co_await bhttp::async_read_some(stream, buffer, parser, use_tuple);
    // need_buffer only says the chunk is full: the loop hands the chunk on and offers it again.
    if (ec == bhttp::error::need_buffer) ec = {};
    if (ec) co_return BodyResult::io_error;
    std::size_t got = chunk.size() - parser.get().body().size;
    total += got;
    // Checked on the running total before the sink sees the chunk, so the sink never receives more
    // than limit bytes in all.
    if (total > limit) co_return BodyResult::too_large;
    if (got > 0 && !sink(std::string_view(chunk.data(), got))) co_return BodyResult::rejected;
  }
  co_return BodyResult::ok;
}

}  // namespace

// Looks up the lowercased text after the last dot; no dot, or an extension not in the table, gives
// application/octet-stream, so "a.tar.gz" is octet-stream.
std::string media_type_for(std::string_view name) {
  auto dot = name.rfind('.');
  std::string ext = dot == std::string_view::npos ? "" : util::lower(name.substr(dot + 1));
  static const std::pair<const char*, const char*> table[] = {
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"}, {"json", "application/json"},
      {"map", "application/json"}, {"svg", "image/svg+xml"}, {"png", "image/png"},
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"},
      {"ico", "image/x-icon"}, {"bmp", "image/bmp"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
      {"ttf", "font/ttf"}, {"otf", "font/otf"}, {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"}, {"csv", "text/csv; charset=utf-8"},
      {"tex", "text/x-tex; charset=utf-8"}, {"bib", "text/x-bibtex; charset=utf-8"},
      {"pdf", "application/pdf"}, {"wav", "audio/wav"}, {"mp3", "audio/mpeg"},
      {"xml", "application/xml"}, {"zip", "application/zip"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"xls", "application/vnd.ms-excel"}, {"doc", "application/msword"},
      {"dat", "text/plain; charset=utf-8"}, {"xy", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
  };
  for (auto& [e, t] : table)
    if (ext == e) return t;
  return "application/octet-stream";
}

// Maps a request path to a regular file under root: one trailing slash is dropped, the path is
// percent-decoded (kept raw if decoding fails) and leading slashes are stripped. Candidates go
// key, key.html, key/index.html, then index.html; "/docs/" tries docs, docs.html, docs/index.html,
// index.html. The last candidate means any path naming no file gets index.html when it exists.
std::optional<fs::path> resolve_web_path(const fs::path& root, std::string_view raw) {
  std::string path(raw);
  if (!path.empty() && path.back() == '/') path.pop_back();
  auto decoded = percent_decode(path);
  std::string key = decoded ? *decoded : path;
  while (!key.empty() && key.front() == '/') key.erase(0, 1);
  auto safe = [](const std::string& k) {
    // Runs after decoding, so "%2e%2e" is refused like ".."; backslashes and NUL bytes are refused
    // outright.
    if (k.find('\0') != std::string::npos || k.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= k.size()) {
      auto end = k.find('/', start);
      if (end == std::string::npos) end = k.size();
      auto seg = k.substr(start, end - start);
      if (seg == ".." || seg == ".") return false;
      start = end + 1;
    }
    return true;
  };
  auto existing = [&](const std::string& k) -> std::optional<fs::path> {
    if (k.empty() || !safe(k)) return std::nullopt;
    std::error_code ec;
    auto p = root / k;
    if (fs::is_regular_file(p, ec)) return p;
    return std::nullopt;
  };
  if (key.empty()) key = "index.html";
  for (const auto& candidate : {key, key + ".html", key + "/index.html", std::string("index.html")})
    if (auto p = existing(candidate)) return p;
  return std::nullopt;
}

/// One streamed answer on a session's connection.
class SessionStream final : public Stream {
 public:
  // Holds the session's stream by reference, so it must not outlive the session; the cors headers
  // go on whatever answer is sent.
  SessionStream(beast::tcp_stream& stream, std::vector<std::pair<std::string, std::string>> cors)
      : m_stream(stream), m_cors(std::move(cors)) {}

  // Sends one complete non-chunked answer, only while nothing was sent yet; the stream is marked
  // closed afterwards whatever the write result, since the answer does not keep the connection
  // alive.
  awaitable<void> respond(Response response) override {
    if (m_began || m_responded) co_return;
    m_responded = true;
    m_status = response.status;
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(response.status), 11};
    res.set(bhttp::field::content_type, response.content_type);
    for (auto& [k, v] : m_cors) res.set(k, v);
    for (auto& [k, v] : response.headers) res.set(k, v);
    res.body() = std::move(response.body);
    res.keep_alive(false);
    res.prepare_payload();
    m_stream.expires_after(kIoTimeout);
    co_await bhttp::async_write(m_stream, res, use_tuple);
    m_open = false;
  }

  // Sends the header of a chunked answer once; no-cache and X-Accel-Buffering: no ask caches and
  // buffering proxies to pass data on at once. The timer is disarmed afterwards because the stream
  // may idle between events.
  awaitable<bool> begin(std::string content_type) override {
    if (m_began || m_responded) co_return m_open;
    m_began = true;
    bhttp::response<bhttp::empty_body> res{bhttp::status::ok, 11};
    res.set(bhttp::field::content_type, content_type);
    res.set(bhttp::field::cache_control, "no-cache");
    res.set("X-Accel-Buffering", "no");
    for (auto& [k, v] : m_cors) res.set(k, v);
    res.keep_alive(false);
    res.chunked(true);
    bhttp::response_serializer<bhttp::empty_body> sr{res};
    m_stream.expires_after(kIoTimeout);
    auto [ec, n] = co_await bhttp::async_write_header(m_stream, sr, use_tuple);
    m_stream.expires_never();
    if (ec) m_open = false;
    co_return m_open;
  }

  awaitable<bool> send_event(const nlohmann::json& event) override {
    std::string line = "data: ";
    // Compact JSON with invalid UTF-8 replaced rather than throwing; the blank line ends the
    // server-sent event.
    line += event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += "\n\n";
    co_return co_await write(line);
  }

  awaitable<bool> write(std::string_view bytes) override {
    // Begins an event stream implicitly, and sends bytes kept by write_now first so the output
    // stays in order.
    if (!m_began && !co_await begin("text/event-stream")) co_return false;
    if (!m_kept.empty() && !co_await flush()) co_return false;
    // Empty input writes nothing, since a zero-size chunk would mark the end of the chunked body.
    if (!m_open || bytes.empty()) co_return m_open;
    m_stream.expires_after(kIoTimeout);
    auto [ec, n] = co_await asio::async_write(m_stream, bhttp::make_chunk(asio::buffer(bytes.data(), bytes.size())), use_tuple);
    m_stream.expires_never();
    if (ec) m_open = false;
    co_return m_open;
  }

  // Sends one chunk synchronously, framed by hand as hex size, CRLF, parts, CRLF; parts of 200 and
  // 100 bytes give the head "12c\r\n". Returns false, having sent nothing, before begin, after
  // close or while bytes are kept; otherwise true, with any unsent tail kept for flush, which the
  // caller learns through has_kept.
  bool write_now(std::span<const std::string_view> parts) override {
    if (!m_began || !m_open || !m_kept.empty()) return false;
    std::size_t total = 0;
    for (auto part : parts) total += part.size();
    if (total == 0) return true;
    char head[24];
    int head_size = std::snprintf(head, sizeof head, "%zx\r\n", total);
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(parts.size() + 2);
    buffers.emplace_back(head, static_cast<std::size_t>(head_size));
    for (auto part : parts)
      if (!part.empty()) buffers.emplace_back(part.data(), part.size());
    buffers.emplace_back("\r\n", 2);
    // Straight onto the socket: no operation, timer or completion handler when the kernel
    // takes the bytes at once, which it does unless the client has stopped reading.
    beast::buffers_suffix<std::vector<asio::const_buffer>> rest(buffers);
    auto& socket = m_stream.socket();
    beast::error_code ec;
    if (!socket.non_blocking()) socket.non_blocking(true, ec);
    while (!ec && beast::buffer_bytes(rest) > 0) {
      auto n = socket.write_some(rest, ec);
      rest.consume(n);
    }
    // would_block and try_again only mean the socket buffer is full; any other error closes the
    // stream, yet the call still reports true.
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
      m_open = false;
      return true;
    }
    if (beast::buffer_bytes(rest) > 0) m_kept = beast::buffers_to_string(rest);
    return true;
  }

  bool has_kept() const override { return !m_kept.empty(); }

  // The kept bytes are dropped even when the write fails, since the stream is then closed.
  awaitable<bool> flush() override {
    if (m_kept.empty() || !m_open) co_return m_open;
    m_stream.expires_after(kIoTimeout);
    auto [ec, n] = co_await asio::async_write(m_stream, asio::buffer(m_kept), use_tuple);
    m_stream.expires_never();
    m_kept.clear();
    if (ec) m_open = false;
    co_return m_open;
  }

  bool open() const override { return m_open; }
  asio::any_io_executor executor() const override { return m_stream.get_executor(); }

  /// Ends the chunked answer (or answers 500 when the handler wrote nothing).
  awaitable<void> finish() {
    if (m_responded) co_return;
    // A handler that sent nothing still gets an answer, a 500.
    if (!m_began) {
      co_await respond(error(500, "Stream ended without an answer"));
      co_return;
    }
    if (m_open && !m_kept.empty()) co_await flush();
    if (m_open) {
      m_stream.expires_after(kIoTimeout);
      co_await asio::async_write(m_stream, bhttp::make_chunk_last(), use_tuple);
    }
    m_open = false;
  }

  unsigned status() const { return m_status; }

 private:
  beast::tcp_stream& m_stream;
  std::vector<std::pair<std::string, std::string>> m_cors;
  bool m_began = false;
  bool m_responded = false;
  bool m_open = true;
  unsigned m_status = 200;
  std::string m_kept;  // bytes of a chunk that write_now could not send at once
};

// Shared state of one server: io, pool and router are held by reference, so they must outlive
// every session.
struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  asio::io_context& io;
  asio::thread_pool& pool;
  const Router& router;
  ServerOptions opt;
  tcp::acceptor acceptor;
  std::vector<std::string> own;
  std::vector<std::string> allowed;
  std::atomic<bool> stopped{false};

  Impl(asio::io_context& io_, asio::thread_pool& pool_, const Router& router_, ServerOptions options)
      : io(io_), pool(pool_), router(router_), opt(std::move(options)), acceptor(io_) {
    auto address = asio::ip::make_address(opt.host);
    tcp::endpoint ep{address, opt.port};
    acceptor.open(ep.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen(asio::socket_base::max_listen_connections);
    auto port = std::to_string(acceptor.local_endpoint().port());
    own.push_back("http://" + (address.is_v6() ? "[" + opt.host + "]" : opt.host) + ":" + port);
    if (address.is_loopback() || address.is_unspecified()) {
      own.push_back("http://localhost:" + port);
      own.push_back("http://127.0.0.1:" + port);
    }
    allowed = own;
    allowed.push_back("quorix://app");
    for (auto& o : opt.origins) allowed.push_back(o);
  }

  // Exact string match only; a missing Origin header never matches.
  bool origin_allowed(const std::string& origin) const {
    if (origin.empty()) return false;
    for (auto& o : allowed)
      if (o == origin) return true;
    return false;
  }

  std::vector<std::pair<std::string, std::string>> cors_headers(const Request& req) const {
    std::vector<std::pair<std::string, std::string>> h;
    auto origin = req.header("origin");
    if (origin_allowed(origin)) {
      h.emplace_back("Access-Control-Allow-Origin", origin);
      h.emplace_back("Access-Control-Expose-Headers", "Content-Disposition");
    }
    // Sent on every answer because the allow headers depend on the request's Origin.
    h.emplace_back("Vary", "Origin");
    return h;
  }

  void log_line(const Request& req, unsigned status, std::chrono::steady_clock::time_point start) const {
    if (!opt.log_requests) return;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char buf[96];
    std::snprintf(buf, sizeof buf, " %u %.1fms\n", status, ms);
    std::string line = util::iso_now_ms() + " " + req.remote_ip + " " + req.method + " " + req.path + buf;
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

  // Any std::exception from the handler is logged and turned into a 500.
  static Response invoke(const Route& route, Request& req) {
    try {
      return route.handler(req);
    } catch (const std::exception& e) {
      std::string line = "error: " + req.method + " " + req.path + ": " + e.what() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      return error(500, "Internal error");
    }
  }

  // Work handed to the pool is written as plain coroutine functions with by-value parameters:
  // lambdas with captures as coroutines trip GCC 12 (captures freed twice).
  static awaitable<Response> invoke_async(const Route* route, Request* req) { co_return invoke(*route, *req); }
  static awaitable<Identity> authenticate_async(const ServerOptions* opt, std::string token) {
    co_return opt->authenticate(token);
  }
  static awaitable<void> complete_async(const ServerOptions* opt, const Request* req, unsigned status) {
    opt->on_complete(*req, status);
    co_return;
  }

  // The handler runs on a pool thread while the session waits; route and req go by pointer and
  // stay valid because the session awaits the result.
  awaitable<Response> run_on_pool(const Route& route, Request& req) {
    co_return co_await asio::co_spawn(pool, invoke_async(&route, &req), asio::use_awaitable);
  }

  // The path stays raw; the query is split on '&' and each key and value percent-decoded with '+'
  // as space. A pair without '=' gets an empty value, a pair with a bad escape is dropped and a
  // repeated key keeps its last value: "?a=1&b&a=x+y" gives a="x y", b="". Header names are
  // lowercased; a repeated header keeps its last value.
  static void fill_request(Request& req, const bhttp::request<bhttp::buffer_body>& msg) {
    req.method = std::string(msg.method_string());
    std::string target(msg.target());
    auto q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) {
      std::string_view query(target);
      query.remove_prefix(q + 1);
      std::size_t start = 0;
      while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        auto pair = query.substr(start, end - start);
        if (!pair.empty()) {
          auto eq = pair.find('=');
          auto k = percent_decode(pair.substr(0, eq), true);
          auto v = eq == std::string_view::npos ? std::optional<std::string>("") : percent_decode(pair.substr(eq + 1), true);
          if (k && v) req.query[*k] = *v;
        }
        start = end + 1;
      }
    }
    for (auto& field : msg) {
      std::string name = util::lower(std::string(field.name_string()));
      req.headers[name] = std::string(field.value());
    }
  }

  awaitable<bool> write_response(beast::tcp_stream& stream, const Request& req, Response& res, bool keep_alive) {
    auto cors = cors_headers(req);
    bool head = req.method == "HEAD";
    if (res.file) {
      bhttp::response<bhttp::file_body> out{static_cast<bhttp::status>(res.status), 11};
      beast::error_code ec;
      out.body().open(res.file->c_str(), beast::file_mode::scan, ec);
      // A file that cannot be opened is answered with a 500 instead, and res.status is updated so
      // the log and completion hook report 500.
      if (ec) {
        Response failure = error(500, "Cannot read file");
        res.status = failure.status;
        co_return co_await write_response(stream, req, failure, keep_alive);
      }
      // File answers get ten minutes to write rather than the usual I/O timeout.
      co_return co_await send(stream, out, res, cors, keep_alive, head, std::chrono::minutes(10));
    }
    bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(res.status), 11};
    if (req.path.rfind("/api", 0) == 0) out.set(bhttp::field::cache_control, "no-store");
    out.body() = std::move(res.body);
    co_return co_await send(stream, out, res, cors, keep_alive, head, kIoTimeout);
  }

  /// Adds the answer's type and headers and sends it, only its header for HEAD; false when the
  /// connection failed.
  template <class Body>
  awaitable<bool> send(beast::tcp_stream& stream, bhttp::response<Body>& out, const Response& res,
                       const std::vector<std::pair<std::string, std::string>>& cors, bool keep_alive, bool head,
                       std::chrono::steady_clock::duration timeout) {
    out.set(bhttp::field::content_type, res.content_type);
    for (auto& [k, v] : cors) out.set(k, v);
    for (auto& [k, v] : res.headers) out.set(k, v);
    out.keep_alive(keep_alive);
    out.prepare_payload();
    stream.expires_after(timeout);
    // For HEAD only the header goes out, still carrying the Content-Length that prepare_payload
    // set from the body.
    if (head) {
      bhttp::response_serializer<Body> sr{out};
      auto [ec, n] = co_await bhttp::async_write_header(stream, sr, use_tuple);
      co_return !ec;
    }
    auto [ec, n] = co_await bhttp::async_write(stream, out, use_tuple);
    co_return !ec;
  }

  awaitable<void> send_continue(beast::tcp_stream& stream, const Request& req) {
    // Sent only when asked for and only right before reading the body, so requests refused by
    // their header are answered without inviting the body.
    if (util::lower(req.header("expect")) != "100-continue") co_return;
    bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, 11};
    stream.expires_after(kIoTimeout);
    co_await bhttp::async_write(stream, cont, use_tuple);
  }

  Response serve_static(const Request& req) const {
    // Only GET and HEAD reach files; anything else, or an empty web root, is 404.
    if (opt.web_root.empty() || (req.method != "GET" && req.method != "HEAD")) return not_found();
    auto file = resolve_web_path(opt.web_root, req.path);
    if (!file) return not_found();
    Response res;
    res.file = *file;
    res.content_type = media_type_for(file->filename().string());
    return res;
  }

  awaitable<void> session(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    std::string ip;
    {
      beast::error_code ec;
      auto ep = stream.socket().remote_endpoint(ec);
      if (!ec) ip = ep.address().to_string();
    }
    // Set when an answer went out with body bytes still unread; after the loop those bytes are
    // drained before closing.
    bool unread_body = false;
    for (;;) {
      // A fresh parser per request; its body limit is lifted because read_body enforces each
      // route's limit itself.
      Parser parser;
      parser.header_limit(32 * 1024);
      parser.body_limit(boost::none);
      stream.expires_after(kIdleTimeout);
      auto [ec, n] = co_await bhttp::async_read_header(stream, buffer, parser, use_tuple);
      if (ec) {
        // Ordinary closes and idle timeouts end the session silently; any other header error gets
        // a 400 first.
        if (ec != bhttp::error::end_of_stream && ec != beast::error::timeout && ec != asio::error::eof &&
            ec != asio::error::connection_reset && ec != asio::error::operation_aborted) {
          Request bad;
          bad.remote_ip = ip;
          Response r = error(400, "Bad request");
          co_await write_response(stream, bad, r, false);
        }
        break;
      }
      auto start = std::chrono::steady_clock::now();
      Request req;
      req.remote_ip = ip;
      fill_request(req, parser.get());
      bool keep_alive = parser.get().keep_alive();
      bool close_after = false;
      // Matches "/api" and "/api/..." but not "/apis".
      bool is_api = req.path == "/api" || req.path.rfind("/api/", 0) == 0;
      Response res;

      // Reads and drops the body against the JSON limit; on failure the session ends, because an
      // unread body would be parsed as the next request.
      auto discard_body = [&]() -> awaitable<bool> {
        auto r = co_await read_body(stream, buffer, parser, opt.json_limit, [](std::string_view) { return true; });
        co_return r == BodyResult::ok;
      };

      if (req.method == "OPTIONS") {
        if (!co_await discard_body()) break;
        res.status = 204;
        res.content_type = "text/plain";
        // Only allowed origins get the preflight grant; the requested headers are echoed back, and
        // the answer may be cached for 600 seconds.
        if (origin_allowed(req.header("origin"))) {
          res.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
          auto asked = req.header("access-control-request-headers");
          res.headers.emplace_back("Access-Control-Allow-Headers", asked.empty() ? "Authorization, Content-Type" : asked);
          res.headers.emplace_back("Access-Control-Max-Age", "600");
        }
      } else if (!is_api) {
        if (!co_await discard_body()) break;
        res = serve_static(req);
      } else {
        // Strips "/api", so "/api" itself becomes an empty path with no segments.
        auto match = router.match(req.method, std::string_view(req.path).substr(4));
        if (!match.route) {
          if (!co_await discard_body()) break;
          res = match.path_known ? error(405, "Method not allowed") : not_found();
        } else {
          req.params = std::move(match.params);
          auto auth = req.header("authorization");
          // The "Bearer " prefix is matched case-insensitively and the trimmed token is checked on
          // the pool; otherwise the identity stays default.
          if (auth.size() > 7 && util::lower(auth.substr(0, 7)) == "bearer " && opt.authenticate) {
            req.identity = co_await asio::co_spawn(pool, authenticate_async(&opt, util::trim(auth.substr(7))),
                                                   asio::use_awaitable);
          }
          const Route& route = *match.route;
          if (route.kind == RouteKind::upload) {
            auto length = parser.content_length();
            auto boundary = multipart_boundary(req.header("content-type"));
            // A declared length over the limit plus slack is refused before any body is read;
            // chunked bodies carry no length and are caught by read_body's running total.
            if (length && *length > opt.upload_limit + kUploadSlack) {
              res = error(413, "Upload too large");
              close_after = unread_body = true;
            } else if (!boundary) {
              res = error(400, "Expected a multipart form");
              close_after = unread_body = true;
            } else {
              co_await send_continue(stream, req);
              FormCollector collector(opt.temp_path, opt.upload_limit);
              MultipartParser mp(*boundary, collector);
              auto status = MultipartParser::Status::ok;
              auto r = co_await read_body(stream, buffer, parser, opt.upload_limit + kUploadSlack,
                                          [&](std::string_view bytes) {
                                            status = mp.feed(bytes);
                                            return status == MultipartParser::Status::ok;
                                          });
              // finish runs only when the whole body arrived; otherwise status keeps the parser's
              // last result.
              if (r == BodyResult::ok) status = mp.finish();
              // A broken connection cannot take an answer, so the session ends.
              if (r == BodyResult::io_error) break;
              // Size comes first, then storage failure, then form syntax, so an oversized upload
              // that also breaks framing is answered 413; the body counts as unread only if
              // reading stopped early.
              if (r == BodyResult::too_large || collector.too_large()) {
                res = error(413, "Upload too large");
                close_after = unread_body = !parser.is_done();
              } else if (collector.io_failed()) {
                res = error(500, "Could not store the upload");
                close_after = unread_body = !parser.is_done();
              } else if (status != MultipartParser::Status::ok) {
                res = error(400, "Malformed multipart form");
                close_after = unread_body = !parser.is_done();
              } else {
                req.form = collector.release();
                res = co_await run_on_pool(route, req);
                // The temporary files go to discard_files once the handler has returned.
                discard_files(req.form);
              }
            }
          } else {
            std::string body;
            if (parser.content_length() && *parser.content_length() > opt.json_limit) {
              res = error(413, "Body too large");
              close_after = unread_body = true;
            } else {
              co_await send_continue(stream, req);
              auto r = co_await read_body(stream, buffer, parser, opt.json_limit, [&](std::string_view bytes) {
                body.append(bytes);
                return true;
              });
              if (r == BodyResult::io_error) break;
              if (r == BodyResult::too_large) {
                res = error(413, "Body too large");
                close_after = unread_body = true;
              } else if (route.kind == RouteKind::stream) {
                req.body = std::move(body);
                SessionStream out(stream, cors_headers(req));
                try {
                  co_await route.stream_handler(req, out);
                } catch (const std::exception& e) {
                  std::string line = "error: stream " + req.path + ": " + e.what() + "\n";
                  std::fwrite(line.data(), 1, line.size(), stderr);
                }
                co_await out.finish();
                log_line(req, out.status(), start);
                if (opt.on_complete) opt.on_complete(req, out.status());
                break;
              } else {
                req.body = std::move(body);
                res = co_await run_on_pool(route, req);
              }
            }
          }
        }
      }

      if (close_after) keep_alive = false;
      bool written = co_await write_response(stream, req, res, keep_alive);
      log_line(req, res.status, start);
      // Completion hooks run only for API requests, on the pool, before the next request is read.
      if (is_api && opt.on_complete) {
        co_await asio::co_spawn(pool, complete_async(&opt, &req, res.status), asio::use_awaitable);
      }
      if (!written || !keep_alive) break;
    }
    beast::error_code ec;
    // Half-closing tells the client the answer is complete while its remaining upload can still be
    // read.
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (unread_body) {
      // Give the client time to read our answer before the close resets the connection:
      // swallow what it still sends, for a bounded time.
      std::vector<char> sink(kChunk);
      std::size_t drained = 0;
      stream.expires_after(std::chrono::seconds(2));
      // Draining stops after 256 MiB, two seconds, or the first read error, whichever comes first.
      while (drained < 256 * 1024 * 1024) {
        auto [e, got] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
        if (e) break;
        drained += got;
      }
    }
    stream.socket().close(ec);
  }

  // Holding the shared_ptr keeps Impl alive while the session runs, even after Server is
  // destroyed.
  static awaitable<void> run_session(std::shared_ptr<Impl> self, tcp::socket socket) {
    co_await self->session(std::move(socket));
  }

  static awaitable<void> run_accept(std::shared_ptr<Impl> self) { co_await self->accept_loop(); }

  awaitable<void> accept_loop() {
    auto self = shared_from_this();
    for (;;) {
      // Each connection gets its own strand on io, so its session's handlers never run
      // concurrently even when several threads run io.
      auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io), use_tuple);
      if (ec) {
        // Errors after stop, or from closing the acceptor, end the loop.
        if (stopped || ec == asio::error::operation_aborted) co_return;
        // Out of descriptors and the like: pause instead of spinning.
        asio::steady_timer t(io, std::chrono::milliseconds(50));
        co_await t.async_wait(use_tuple);
        continue;
      }
      beast::error_code opt_ec;
      // Nagle's delay is turned off so small writes such as single events leave at once; failure
      // to set it is ignored.
      socket.set_option(tcp::no_delay(true), opt_ec);
      auto ex = socket.get_executor();
      asio::co_spawn(ex, run_session(self, std::move(socket)), asio::detached);
    }
  }
};

Server::Server(asio::io_context& io, asio::thread_pool& pool, const Router& router, ServerOptions options)
    : m_impl(std::make_shared<Impl>(io, pool, router, std::move(options))) {}

Server::~Server() { stop(); }

unsigned short Server::port() const { return m_impl->acceptor.local_endpoint().port(); }
const std::vector<std::string>& Server::own_origins() const { return m_impl->own; }

// Nothing is accepted until io runs.
void Server::start() {
  asio::co_spawn(m_impl->io, Impl::run_accept(m_impl), asio::detached);
}

void Server::stop() {
  // exchange makes stop idempotent, so the destructor's call after an explicit stop does nothing.
  // The acceptor is closed by a handler posted to io; the pending accept then fails and the loop
  // returns because stopped is set.
  if (m_impl->stopped.exchange(true)) return;
  asio::post(m_impl->io, [impl = m_impl] {
    beast::error_code ec;
    impl->acceptor.close(ec);
  });
}

}  // namespace quorix::http
