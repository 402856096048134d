#pragma once
// The record of every model call of a run: what was sent, which tools were offered, what came
// back, how long the call and each tool took, and the tokens used. Served as `RunTrace`.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/chat_stream.h"

namespace quorix::agent {

class Trace {
public:
    /// Records one model call; returns its turn number (from 1).
    int add_turn(const nlohmann::json& messages, const nlohmann::json& tools, const ChatResult& response,
                 long long llm_duration_ms, const std::vector<ToolCall>& calls);
    void add_tool_duration(int turn, const std::string& call_id, long long ms);

    /// The `RunTrace` answer.
    nlohmann::json to_json(const std::string& instruction, const std::string& status, const std::string& started_at,
                           const std::optional<std::string>& ended_at) const;

private:
    mutable std::mutex m_mutex;
    nlohmann::json m_turns = nlohmann::json::array();
};

/// Trace files live at `dir/{paperId}/{runId}.json`; ids are ours and checked before use.
bool save_trace(const std::filesystem::path& dir, const std::string& paper_id, const std::string& run_id,
                const nlohmann::json& trace);
std::optional<nlohmann::json> load_trace(const std::filesystem::path& dir, const std::string& paper_id,
                                         const std::string& run_id);
/// Removes every trace file of the paper (its folder under `dir`).
void remove_traces(const std::filesystem::path& dir, const std::string& paper_id);

}  // namespace quorix::agent
