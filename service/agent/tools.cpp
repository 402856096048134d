/*
 * Gathers the agent's tools into one list, built once from the tool groups, and turns it into the
 * function definitions sent to the model. execute_tool runs a call by name: it parses the argument
 * text and asks the researcher through ask_researcher when the tool has a guard and the run is not
 * in yolo mode. It then runs the tool, turning every failure into an error outcome. The remaining
 * functions are shared helpers for the tool groups: error outcomes, argument lookup, UTF-8-aware
 * shortening, and JSON forms of sections, blocks and references.
 */
#include "agent/tools.h"

#include <algorithm>

namespace quorix::agent {

using nlohmann::json;

ToolOutcome tool_error(std::string message) {
    ToolOutcome out;
    out.success = false;
    out.summary = message;
    // The same text serves the researcher as the summary and reaches the model under an error key.
    out.content = json{{"error", std::move(message)}};
    return out;
}

// Tries the keys in order and returns the first non-empty string, so {"id":"","chunkId":"c1"}
// gives c1. Values that are not strings are skipped, and an empty result means no key was usable.
std::string text_arg(const json& input, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = input.find(key);
        if (it != input.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    }
    return {};
}

std::string short_text(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // limit counts bytes. With a 3-byte character at bytes 4 to 6 and a limit of 5, the cut moves
    // back to 4 and the character is dropped whole. The ellipsis adds bytes beyond limit.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
    return std::string(text.substr(0, cut)) + "…";
}

std::optional<store::Section> find_section(ToolContext& ctx, const json& input) {
    auto id = text_arg(input, {"id", "chunkId", "sectionId"});
    if (id.empty()) return std::nullopt;
    return ctx.store.section(ctx.paper_id, id);
}

json section_event_json(const store::Section& s, const std::optional<std::string>& after) {
    json j = {{"id", s.id}, {"num", s.num}, {"title", s.title}, {"content", s.content}, {"level", s.level}};
    if (s.parent_id) j["parentId"] = *s.parent_id;
    if (after) j["afterSectionId"] = *after;
    return j;
}

// Counts blocks of the same type in the order of all, up to and including b, so in table, figure,
// table the second table is Table 2. max keeps the number at least 1 when no block of b's type is
// in all. Any type other than figure or table is labelled Eq.
json block_json(const store::Block& b, const std::vector<store::Block>& all) {
    // The label numbers blocks of one kind in document order: "Figure 2", "Table 1", "Eq. 3".
    int n = 0;
    for (const auto& other : all) {
        if (other.block_type == b.block_type) ++n;
        if (other.id == b.id) break;
    }
    std::string kind = b.block_type == "figure" ? "Figure" : b.block_type == "table" ? "Table" : "Eq.";
    return {{"id", b.id},           {"sectionId", b.section_id}, {"blockType", b.block_type},
            {"label", kind + " " + std::to_string(std::max(n, 1))},
            {"caption", b.caption}, {"data", b.data},            {"sortOrder", b.sort_order},
            {"updatedAt", b.updated_at}};
}

json reference_json(const store::Reference& r) {
    json j = {{"id", r.id},       {"num", r.num},         {"authors", r.authors},
              {"year", r.year ? json(*r.year) : json(nullptr)},
              {"title", r.title}, {"journal", r.journal}, {"verified", r.verified}};
    // A missing year becomes JSON null, but a missing DOI becomes an empty string.
    j["doi"] = r.doi ? json(*r.doi) : json("");
    return j;
}

std::optional<std::string> ask_researcher(ToolContext& ctx, const std::string& message, bool danger,
                                          const json& options, bool multi_select) {
    // The confirm is opened before the request is emitted, so its id already exists when the event
    // reaches a client.
    auto confirm_id = ctx.run.open_confirm();
    json event = {{"type", "confirm.request"},
                  {"confirmId", confirm_id},
                  {"message", message},
                  {"danger", danger},
                  {"options", options}};
    if (multi_select) event["multiSelect"] = true;
    ctx.run.emit(event);
    auto answer = ctx.run.wait_confirm(confirm_id, ctx.confirm_limit);
    // confirm.resolved is sent however the wait ended, whether by answer, cancel or timeout, so a
    // client's prompt can always be closed.
    ctx.run.emit({{"type", "confirm.resolved"}, {"confirmId", confirm_id}});
    return answer;
}

const std::vector<ToolSpec>& tool_specs() {
    // A function-local static: the list is built on the first call and shared afterwards, in the
    // group order sections, blocks, references, files, session.
    static const std::vector<ToolSpec> specs = [] {
        std::vector<ToolSpec> out;
        add_section_tools(out);
        add_block_tools(out);
        add_reference_tools(out);
        add_file_tools(out);
        add_session_tools(out);
        return out;
    }();
    return specs;
}

// Linear search by exact name; the pointer points into the static list and stays valid for the
// rest of the program.
const ToolSpec* find_tool(std::string_view name) {
    for (const auto& spec : tool_specs())
        if (spec.name == name) return &spec;
    return nullptr;
}

json tool_definitions() {
    json tools = json::array();
    for (const auto& spec : tool_specs())
        tools.push_back({{"type", "function"},
                         {"function", {{"name", spec.name}, {"description", spec.description}, {"parameters", spec.parameters}}}});
    return tools;
}

ToolOutcome execute_tool(ToolContext& ctx, const std::string& name, const std::string& arguments, json& parsed_input) {
    // Reset first, so the caller sees an empty object when the tool is unknown or its arguments
    // are rejected.
    parsed_input = json::object();
    const ToolSpec* spec = find_tool(name);
    if (!spec) {
        std::string known;
        // The error lists every tool name so the model can correct a misspelt call.
        for (const auto& s : tool_specs()) known += (known.empty() ? "" : ", ") + s.name;
        return tool_error("Unknown tool \"" + name + "\". Available tools: " + known);
    }
    // Empty or whitespace-only arguments count as none and leave {}. Otherwise parsing without
    // exceptions marks bad text as discarded, and valid JSON that is not an object, such as [1],
    // is refused as well.
    if (!arguments.empty() && arguments.find_first_not_of(" \t\r\n") != std::string::npos) {
        json parsed = json::parse(arguments, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            return tool_error("The arguments of " + name + " are not a JSON object: " + short_text(arguments, 200));
        parsed_input = std::move(parsed);
    }
    // The try covers the guard and the tool, so an exception from either becomes an error outcome,
    // as the never-throws promise of execute_tool requires.
    try {
        if (spec->guard && !ctx.run.yolo()) {
            if (auto question = spec->guard(ctx, parsed_input)) {
                json options = json::array({{{"id", "yes"}, {"label", "Yes, go ahead"}, {"style", "danger"}},
                                            {{"id", "no"}, {"label", "No, keep it"}}});
                auto answer = ask_researcher(ctx, *question, true, options, false);
                // Cancellation is checked before the answer, so a cancelled run reports that
                // rather than a refusal.
                if (ctx.run.cancel_requested()) return tool_error("The run was cancelled before the researcher answered");
                // Anything but yes declines the call, including no answer after the confirm_limit
                // timeout.
                if (!answer || *answer != "yes") {
                    ToolOutcome refused = tool_error("The researcher declined: " + *question +
                                                     " Nothing was changed. Do not retry this step.");
                    refused.summary = "Declined by the researcher";
                    return refused;
                }
            }
        }
        return spec->run(ctx, parsed_input);
    } catch (const std::exception& e) {
        return tool_error(std::string("The tool failed: ") + e.what());
    }
}

}  // namespace quorix::agent
