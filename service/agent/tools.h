#pragma once
// The tools the writing agent may call. Every tool acts on the one paper of the run, owned by the
// user who started it: ids from the model are looked up inside that paper only, so an id of
// another paper (or another account) is simply "not found". Each change is stored first and then
// announced as an event of the run.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/run.h"
#include "store/blobs.h"
#include "store/store.h"

namespace quorix::agent {

/// What a tool hands back: `content` goes to the model as the tool message, `summary` to the
/// researcher in the `tool.result` event.
struct ToolOutcome {
    bool success = true;
    std::string summary;
    nlohmann::json content;  // serialised for the model
};

/// Everything a tool may touch.
struct ToolContext {
    store::Store& store;
    store::Blobs& blobs;
    Run& run;
    std::string user_id;
    std::string paper_id;
    std::string crossref_url;
    /// How long a confirmation may wait for the researcher before it counts as refused.
    std::chrono::milliseconds confirm_limit = std::chrono::minutes(30);
};

/// A guard answer for destructive tools: the question to ask, or nothing when the call is safe.
using GuardFn = std::function<std::optional<std::string>(ToolContext&, const nlohmann::json& input)>;

struct ToolSpec {
    std::string name;
    std::string description;
    nlohmann::json parameters;  // JSON schema of the arguments
    std::function<ToolOutcome(ToolContext&, const nlohmann::json& input)> run;
    GuardFn guard;  // set for destructive tools
};

/// Every tool, in the order offered to the model.
const std::vector<ToolSpec>& tool_specs();
const ToolSpec* find_tool(std::string_view name);

/// The "tools" array of a chat-completions request.
nlohmann::json tool_definitions();

/// Runs one tool call end to end: argument parsing, the guard (a `confirm.request` with `danger`
/// unless the run is in yolo mode), the tool itself. Never throws.
ToolOutcome execute_tool(ToolContext& ctx, const std::string& name, const std::string& arguments,
                         nlohmann::json& parsed_input);

/// Asks the researcher a question through `confirm.request` and waits for `/ai/agent/confirm`.
/// Returns the chosen option id(s) joined by ",", or nothing when refused by cancel or timeout.
std::optional<std::string> ask_researcher(ToolContext& ctx, const std::string& message, bool danger,
                                          const nlohmann::json& options, bool multi_select);

// Tool groups, defined in their own files.
void add_section_tools(std::vector<ToolSpec>& out);
void add_reference_tools(std::vector<ToolSpec>& out);
void add_file_tools(std::vector<ToolSpec>& out);
void add_block_tools(std::vector<ToolSpec>& out);
void add_session_tools(std::vector<ToolSpec>& out);

// Shared helpers for tool implementations.
ToolOutcome tool_error(std::string message);
std::string text_arg(const nlohmann::json& input, std::initializer_list<const char*> keys);
std::optional<store::Section> find_section(ToolContext& ctx, const nlohmann::json& input);
nlohmann::json section_event_json(const store::Section& s, const std::optional<std::string>& after);
nlohmann::json block_json(const store::Block& b, const std::vector<store::Block>& all);
nlohmann::json reference_json(const store::Reference& r);
std::string short_text(std::string_view text, std::size_t limit);
/// Stores `content` as the project file `name` (new or replaced) and sends `file.changed`.
ToolOutcome store_text_file(ToolContext& ctx, const std::string& name, const std::string& content);

/// The project memory lives in this project file.
inline constexpr const char* k_project_memory_file = "QUORIX.md";

}  // namespace quorix::agent
