#pragma once

#include "commands.h"
#include "native_services.h"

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
    void dispatch_message(std::string_view message, BridgeReply reply);

    /// Calls one operation. `reply` runs exactly once, possibly later (dialogs).
    void call(std::string_view command, const Json& args, BridgeReply reply);

private:
    AppState& m_state;
    NativeServices& m_services;
    std::set<std::string, std::less<>> m_grants;
};

/// The text sent back to the page: `{"ok":true,"value":...}` or `{"ok":false,"error":"..."}`.
std::string encode_reply(const Result<Json>& result);

} // namespace quorix
