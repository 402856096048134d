/*
 * Parses a streamed chat completion line by line: feed buffers partial lines and hands each
 * complete one to handle_line, and finish handles a trailing unterminated line. handle_line reads
 * only data lines, takes the first choice's delta, calls the matching handler for content,
 * reasoning and new tool calls, and accumulates everything in m_result. m_call_index maps the
 * server's tool-call index to a position in tool_calls, so later fragments of one call are
 * appended to the same entry.
 */
#include "agent/chat_stream.h"

#include <nlohmann/json.hpp>

namespace quorix::agent {

using nlohmann::json;

namespace {

// Line feeds are not trimmed because lines are already split on them; stripping the carriage
// return handles CRLF streams.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string text_of(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Missing or non-integer counts read as 0.
long long count_of(const json& j, const char* key) {
    auto it = j.find(key);
    return (it != j.end() && it->is_number_integer()) ? it->get<long long>() : 0;
}

}  // namespace

ChatStreamParser::ChatStreamParser(ChatStreamHandlers handlers) : m_handlers(std::move(handlers)) {}

// Only lines ended by a line feed are handled; feeding "data: a\nda" handles the first line and
// keeps "da" for the next call. The first error is returned, but the remaining lines of the cut
// are still processed.
std::optional<std::string> ChatStreamParser::feed(std::string_view bytes) {
    m_buffer.append(bytes);
    std::size_t start = 0;
    std::optional<std::string> error;
    for (;;) {
        auto nl = m_buffer.find('\n', start);
        if (nl == std::string::npos) break;
        auto e = handle_line(std::string_view(m_buffer).substr(start, nl - start));
        if (e && !error) error = std::move(e);
        start = nl + 1;
    }
    m_buffer.erase(0, start);
    return error;
}

std::optional<std::string> ChatStreamParser::finish() {
    std::string rest = std::move(m_buffer);
    m_buffer.clear();
    if (trim(rest).empty()) return std::nullopt;
    return handle_line(rest);
}

std::optional<std::string> ChatStreamParser::handle_line(std::string_view raw) {
    auto line = trim(raw);
    if (!line.starts_with("data:")) return std::nullopt;  // comments, "event:", blank separators
    // Skips the five characters of "data:" and any spaces after them.
    auto payload = trim(line.substr(5));
    if (payload.empty()) return std::nullopt;
    if (payload == "[DONE]") {
        m_result.done = true;
        return std::nullopt;
    }
    json chunk = json::parse(payload, nullptr, false);
    // Chunks that are not valid JSON objects are ignored without an error.
    if (chunk.is_discarded() || !chunk.is_object()) return std::nullopt;

    if (auto err = chunk.find("error"); err != chunk.end()) {
        std::string message = err->is_object() ? text_of(*err, "message") : err->is_string() ? err->get<std::string>() : "";
        // An error chunk ends handling of this line; any content in the same chunk is not read.
        return message.empty() ? std::string("The model server reported an error") : message;
    }
    if (auto u = chunk.find("usage"); u != chunk.end() && u->is_object()) {
        Usage usage{count_of(*u, "prompt_tokens"), count_of(*u, "completion_tokens"), count_of(*u, "total_tokens")};
        // A server that leaves total out gets it derived: 100 prompt plus 20 completion tokens
        // gives 120.
        if (usage.total_tokens == 0) usage.total_tokens = usage.prompt_tokens + usage.completion_tokens;
        m_result.usage = usage;
    }
    auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty()) return std::nullopt;
    // Only the first choice is read; others are ignored.
    const json& choice = (*choices)[0];
    if (!choice.is_object()) return std::nullopt;
    // The last non-empty finish reason seen is kept.
    if (auto fr = text_of(choice, "finish_reason"); !fr.empty()) m_result.finish_reason = fr;
    auto delta_it = choice.find("delta");
    if (delta_it == choice.end() || !delta_it->is_object()) return std::nullopt;
    const json& delta = *delta_it;

    if (auto content = text_of(delta, "content"); !content.empty()) {
        m_result.content += content;
        if (m_handlers.on_content) m_handlers.on_content(content);
    }
    // reasoning_content is preferred; the loop stops at the first key with text so one piece is
    // not counted twice.
    for (const char* key : {"reasoning_content", "reasoning"}) {
        if (auto reasoning = text_of(delta, key); !reasoning.empty()) {
            m_result.reasoning += reasoning;
            if (m_handlers.on_reasoning) m_handlers.on_reasoning(reasoning);
            break;
        }
    }
    auto calls = delta.find("tool_calls");
    if (calls == delta.end() || !calls->is_array()) return std::nullopt;
    for (const json& call : *calls) {
        if (!call.is_object()) continue;
        // A fragment without an index is treated as the next new call.
        int index = call.contains("index") && call["index"].is_number_integer() ? call["index"].get<int>()
                                                                                 : static_cast<int>(m_call_index.size());
        // Indexes outside 0 to 1024 are dropped to bound the size of m_call_index.
        if (index < 0 || index > 1024) continue;
        if (static_cast<std::size_t>(index) >= m_call_index.size()) m_call_index.resize(index + 1, -1);
        bool fresh = m_call_index[index] < 0;
        if (fresh) {
            m_call_index[index] = static_cast<int>(m_result.tool_calls.size());
            m_result.tool_calls.emplace_back();
        }
        ToolCall& tc = m_result.tool_calls[m_call_index[index]];
        if (auto id = text_of(call, "id"); !id.empty()) tc.id = id;
        if (auto fn = call.find("function"); fn != call.end() && fn->is_object()) {
            // Names and arguments are appended, since servers may split them across fragments.
            if (auto name = text_of(*fn, "name"); !name.empty()) tc.name += name;
            auto args = fn->find("arguments");
            if (args != fn->end()) {
                if (args->is_string()) tc.arguments += args->get<std::string>();
                else if (!args->is_null()) tc.arguments += args->dump();
            }
        }
        // Fired once per call, on its first fragment, so the call may still lack its id, name or
        // arguments.
        if (fresh && m_handlers.on_tool_start) m_handlers.on_tool_start(static_cast<std::size_t>(m_call_index[index]), tc);
    }
    return std::nullopt;
}

}  // namespace quorix::agent
