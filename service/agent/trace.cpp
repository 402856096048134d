/*
 * Trace collects one JSON entry per model call of a run under a mutex, so turns and tool timings
 * can arrive from different threads. Callers use the number returned by add_turn with
 * add_tool_duration, and to_json wraps the turns with run-level fields. save_trace, load_trace and
 * remove_traces keep these documents at dir/paperId/runId.json and accept only ids made of
 * letters, digits, '-' and '_'.
 */
#include "agent/trace.h"

#include <fstream>
#include <sstream>

namespace quorix::agent {

using nlohmann::json;

int Trace::add_turn(const json& messages, const json& tools, const ChatResult& response, long long llm_duration_ms,
                    const std::vector<ToolCall>& calls) {
    // Each call is rebuilt as a function-call object with id, type, name and arguments.
    json tool_calls = json::array();
    for (const auto& c : calls)
        tool_calls.push_back({{"id", c.id}, {"type", "function"}, {"function", {{"name", c.name}, {"arguments", c.arguments}}}});
    json resp = {{"toolCalls", tool_calls}};
    if (!response.content.empty()) resp["content"] = response.content;
    if (!response.finish_reason.empty()) resp["finishReason"] = response.finish_reason;
    // Numbering and the push share one lock, so concurrent calls get distinct consecutive turn
    // numbers.
    std::lock_guard lock(m_mutex);
    int turn = static_cast<int>(m_turns.size()) + 1;
    // toolDurations starts empty and is filled per call id by add_tool_duration.
    json entry = {{"turn", turn},
                  {"messages", messages},
                  {"response", resp},
                  {"llmDurationMs", llm_duration_ms},
                  {"toolDurations", json::object()},
                  {"tools", tools}};
    if (response.usage)
        entry["usage"] = {{"promptTokens", response.usage->prompt_tokens},
                          {"completionTokens", response.usage->completion_tokens},
                          {"totalTokens", response.usage->total_tokens}};
    m_turns.push_back(std::move(entry));
    return turn;
}

void Trace::add_tool_duration(int turn, const std::string& call_id, long long ms) {
    std::lock_guard lock(m_mutex);
    // An unknown turn number, such as 0 or one past the last turn, is ignored silently. A repeated
    // call_id overwrites the earlier duration.
    if (turn < 1 || turn > static_cast<int>(m_turns.size())) return;
    m_turns[turn - 1]["toolDurations"][call_id] = ms;
}

json Trace::to_json(const std::string& instruction, const std::string& status, const std::string& started_at,
                    const std::optional<std::string>& ended_at) const {
    std::lock_guard lock(m_mutex);
    json j = {{"instruction", instruction}, {"status", status}, {"startedAt", started_at}, {"turns", m_turns}};
    if (ended_at) j["endedAt"] = *ended_at;
    return j;
}

namespace {

bool is_our_id(const std::string& id) {
    // Allows 1 to 64 ASCII letters, digits, '-' or '_'. Dots and slashes are refused, so the
    // joined path stays directly inside dir/paper_id.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace

bool save_trace(const std::filesystem::path& dir, const std::string& paper_id, const std::string& run_id, const json& trace) {
    if (dir.empty() || !is_our_id(paper_id) || !is_our_id(run_id)) return false;
    std::error_code ec;
    // A failure here is not checked directly; it shows up when the temp file cannot be opened.
    std::filesystem::create_directories(dir / paper_id, ec);
    auto final_path = dir / paper_id / (run_id + ".json");
    auto temp = dir / paper_id / (run_id + ".json.tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The replace handler substitutes invalid UTF-8 instead of throwing. Writing to a temp
        // file and renaming it means readers never see a partial trace.
        out << trace.dump(-1, ' ', false, json::error_handler_t::replace);
        // Checked after writing, so a failed open and a failed write both return false.
        if (!out) return false;
    }
    std::filesystem::rename(temp, final_path, ec);
    return !ec;
}

std::optional<json> load_trace(const std::filesystem::path& dir, const std::string& paper_id, const std::string& run_id) {
    if (dir.empty() || !is_our_id(paper_id) || !is_our_id(run_id)) return std::nullopt;
    std::ifstream in(dir / paper_id / (run_id + ".json"), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // Parses without exceptions, so a corrupt file yields nullopt.
    json j = json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

void remove_traces(const std::filesystem::path& dir, const std::string& paper_id) {
    if (dir.empty() || !is_our_id(paper_id)) return;
    std::error_code ec;
    // Errors are ignored, so a paper with no trace folder is not a failure.
    std::filesystem::remove_all(dir / paper_id, ec);
}

}  // namespace quorix::agent
