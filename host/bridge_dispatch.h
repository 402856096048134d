#pragma once

#include "commands.h"
#include "native_services.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quorix {

/// The operations granted to the window "main". Others exist but are refused before dispatch.
const std::set<std::string, std::less<>>& main_window_grants();

/// Every operation the bridge knows, granted or not.
const std::set<std::string, std::less<>>& known_operations();

/// Routes bridge calls by name to the project-folder commands and the native services,
/// after checking the grant and the arguments.
class BridgeDispatcher {
public:
    BridgeDispatcher(AppState& state, NativeServices& services, std::set<std::string, std::less<>> grants);

    /// Handles one message as sent by the page: `{"command": name, "args": {...}}` in JSON.
    /// `reply` receives the encoded answer (see `encode_reply`) exactly once, possibly later.
    void dispatch_message(std::string_view message, std::function<void(std::string)> reply);

    /// Calls one operation. `reply` runs exactly once, possibly later (dialogs).
    void call(std::string_view command, const Json& args, BridgeReply reply);

private:
    /// The refusal text when `command` may not run with `args`.
    std::optional<std::string> refusal(std::string_view command, const Json& args) const;

    AppState& m_state;
    NativeServices& m_services;
    std::set<std::string, std::less<>> m_grants;
};

/// The text sent back to the page: `{"ok":true,"value":...}` or `{"ok":false,"error":"..."}`.
std::string encode_reply(const Result<Json>& result);

/// The same text as `encode_reply` gives for a successful list of byte values, written
/// directly: a file read through the bridge never exists as a JSON tree of numbers.
std::string encode_bytes_reply(const std::vector<uint8_t>& bytes);

} // namespace quorix
