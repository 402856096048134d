/*
 * Matches request paths against a table of segment patterns and percent-decodes path parts.
 * Patterns are split once when added and kept raw; a path is split the same way, literal segments
 * are compared undecoded, and only segments in parameter slots are decoded. Among the routes that
 * fit, the one with the most literal segments wins, and a fit under another method is reported for
 * a 405.
 */
#include "http/router.h"

namespace quorix::http {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty segments are dropped, so "/papers//abc/" gives ["papers", "abc"]; the loop runs while
// start <= size so the segment after the last slash is still taken.
std::vector<std::string> split_raw(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Needs at least one character between the braces, so "{}" stays an ordinary literal.
bool is_param(const std::string& s) { return s.size() > 2 && s.front() == '{' && s.back() == '}'; }

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Needs two characters after the '%': for "%4" at i = 0, i + 2 = 2 is not below the size 2,
      // so the text is rejected.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::vector<std::string>> split_path(std::string_view path) {
  std::vector<std::string> out;
  for (auto& raw : split_raw(path)) {
    auto decoded = percent_decode(raw);
    if (!decoded) return std::nullopt;
    out.push_back(std::move(*decoded));
  }
  return out;
}

void Router::insert(std::string method, std::string_view pattern, RouteKind kind, Handler handler,
                    StreamHandler stream_handler) {
  m_routes.push_back({std::move(method), split_raw(pattern), kind, std::move(handler), std::move(stream_handler)});
}

void Router::add(std::string method, std::string_view pattern, Handler handler) {
  insert(std::move(method), pattern, RouteKind::plain, std::move(handler), {});
}

void Router::add_upload(std::string method, std::string_view pattern, Handler handler) {
  insert(std::move(method), pattern, RouteKind::upload, std::move(handler), {});
}

void Router::add_stream(std::string method, std::string_view pattern, StreamHandler handler) {
  insert(std::move(method), pattern, RouteKind::stream, {}, std::move(handler));
}

RouteMatch Router::match(std::string_view method, std::string_view path) const {
  RouteMatch best;
  auto raw = split_raw(path);
  // Starts at -1 so a route made only of parameters (zero literals) can still be chosen; the
  // strict > below keeps the earlier-added route on a tie.
  int best_literals = -1;
  for (const auto& route : m_routes) {
    if (route.pattern.size() != raw.size()) continue;
    std::map<std::string, std::string> params;
    int literals = 0;
    bool ok = true;
    for (std::size_t i = 0; i < raw.size() && ok; ++i) {
      const auto& p = route.pattern[i];
      if (is_param(p)) {
        // A malformed escape in a parameter slot rules out only this route, not the whole match.
        auto decoded = percent_decode(raw[i]);
        if (!decoded) ok = false;
        else params[p.substr(1, p.size() - 2)] = std::move(*decoded);
      } else if (p == raw[i]) {
        ++literals;
      } else {
        ok = false;
      }
    }
    if (!ok) continue;
    if (route.method != method) {
      best.path_known = true;
      continue;
    }
    if (literals > best_literals) {
      best_literals = literals;
      best.route = &route;
      best.params = std::move(params);
    }
  }
  return best;
}

}  // namespace quorix::http
