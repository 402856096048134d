#pragma once
// Incremental reader of an OpenAI-compatible streamed chat completion: the body is a series of
// "data: {chunk}" lines ending with "data: [DONE]". Text deltas, reasoning text and tool-call
// fragments are reported as they arrive; tool calls are assembled by their index.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::agent {

struct ToolCall {
    std::string id;
    std::string name;
    std::string arguments;  // JSON text as the model wrote it; may be malformed
};

struct Usage {
    long long prompt_tokens = 0;
    long long completion_tokens = 0;
    long long total_tokens = 0;
};

struct ChatStreamHandlers {
    std::function<void(std::string_view)> on_content;    // a piece of the reply text
    std::function<void(std::string_view)> on_reasoning;  // a piece of reasoning text, when offered
    /// First sight of a tool call: its position in `tool_calls` and what is known of it so far.
    std::function<void(std::size_t position, const ToolCall& call)> on_tool_start;
};

/// The assembled result of one streamed completion.
struct ChatResult {
    std::string content;
    std::string reasoning;
    std::vector<ToolCall> tool_calls;
    std::string finish_reason;
    std::optional<Usage> usage;
    bool done = false;  // "[DONE]" was seen
};

/// Feeds body bytes in any cut; calls the handlers for each complete line.
class ChatStreamParser {
public:
    explicit ChatStreamParser(ChatStreamHandlers handlers = {});

    /// Consumes more body bytes. Returns an error text for an "error" object sent by the server.
    std::optional<std::string> feed(std::string_view bytes);
    /// Reads a last line that had no closing line feed.
    std::optional<std::string> finish();

    const ChatResult& result() const { return m_result; }
    ChatResult take_result() { return std::move(m_result); }

private:
    std::optional<std::string> handle_line(std::string_view line);

    ChatStreamHandlers m_handlers;
    std::string m_buffer;
    ChatResult m_result;
    std::vector<int> m_call_index;  // model's tool-call index -> position in tool_calls
};

}  // namespace quorix::agent
