#pragma once
// Client of an OpenAI-compatible chat-completions server (streaming, tool calls, usage) and a
// small blocking GET used for outside lookups. Both run on the calling thread and stop early when
// the given cancel flag is raised.

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/chat_stream.h"

namespace quorix::agent {

struct ModelConfig {
    std::string base_url;  // e.g. http://127.0.0.1:PORT/v1 ; "/chat/completions" is appended
    std::string api_key;
    std::string model;
    bool configured() const { return !base_url.empty(); }
};

/// Outcome of one streamed completion: the result, or an error text.
struct ChatOutcome {
    ChatResult result;
    std::optional<std::string> error;
    bool cancelled = false;
};

/// Called about every 100 ms while a request is in flight (used for heartbeats).
using TickFn = std::function<void()>;

/// Sends `messages` (and `tools` when not empty) with stream on, feeding the handlers as text
/// arrives. `timeout_s` bounds the whole call.
ChatOutcome stream_chat(const ModelConfig& config, const nlohmann::json& messages, const nlohmann::json& tools,
                        const ChatStreamHandlers& handlers, const std::atomic<bool>* cancel, const TickFn& tick = {},
                        long timeout_s = 300);

struct HttpOutcome {
    long status = 0;
    std::string body;
    std::optional<std::string> error;  // transport failure or cancel
};

/// Blocking GET with a time limit; `cancel` may be null.
HttpOutcome http_get(const std::string& url, const std::atomic<bool>* cancel, long timeout_s = 15);

/// Percent-encodes one URI component.
std::string url_encode(std::string_view text);

}  // namespace quorix::agent
