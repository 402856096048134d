#pragma once
// Reading JSON request bodies.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorix::http {

/// Deepest nesting accepted in a request body; deeper documents are refused before parsing
/// (their recursive handling later could exhaust the stack).
constexpr int kMaxJsonDepth = 64;

/// Parses a request body that must be one JSON object. An empty body counts as `{}`.
/// On failure returns nullopt and sets `error` to a short reason.
std::optional<nlohmann::json> read_json_object(std::string_view body, std::string& error);

/// The nesting depth of a JSON text (brackets outside strings); -1 when brackets are unbalanced.
int json_depth(std::string_view text);

}  // namespace quorix::http
