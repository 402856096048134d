/*
 * Reads a request body in two passes. A cheap bracket scan first bounds the nesting depth, then
 * nlohmann parses without exceptions, and only a JSON object is accepted.
 */
#include "http/body.h"

namespace quorix::http {

// Brackets inside strings, escaped quotes included, are skipped, so `{"a":[1,"]"]}` has depth 2. A
// closer with no opener returns -1 at once, and openers left unclosed give -1 at the end.
// Mismatched kinds such as "[}" still balance here and are left to the full parser.
int json_depth(std::string_view text) {
  int depth = 0, max_depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > max_depth) max_depth = depth;
    } else if (c == ']' || c == '}') {
      if (--depth < 0) return -1;
    }
  }
  return depth == 0 ? max_depth : -1;
}

std::optional<nlohmann::json> read_json_object(std::string_view body, std::string& error) {
  auto first = body.find_first_not_of(" \t\r\n");
  // A body of only whitespace counts as an empty object.
  if (first == std::string_view::npos) return nlohmann::json::object();
  int depth = json_depth(body);
  if (depth < 0) {
    error = "Malformed JSON body";
    return std::nullopt;
  }
  if (depth > kMaxJsonDepth) {
    error = "JSON body nested too deeply";
    return std::nullopt;
  }
  // With exceptions off, bad input comes back as a discarded value instead of a throw.
  auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) {
    error = "Malformed JSON body";
    return std::nullopt;
  }
  if (!value.is_object()) {
    error = "JSON body must be an object";
    return std::nullopt;
  }
  return value;
}

}  // namespace quorix::http
