// Tools about the paper as a whole and the conversation: metadata, task plan, memory, questions.

#include <algorithm>

#include "agent/tools.h"
#include "util/util.h"

namespace quorix::agent {

using nlohmann::json;

namespace {

// Accepted paperType values. set_metadata rejects any other non-empty value before anything is
// stored, and its error text lists the same names, so a change here must be copied there.
const std::vector<std::string> k_paper_types = {"short_paper", "long_paper", "survey", "workshop", "thesis_chapter", "technical_report"};
// Accepted citationFormat values. The set_metadata error text and the paper_set_metadata tool
// description in add_session_tools repeat these names, so all three must change together.
const std::vector<std::string> k_citation_formats = {"ACS", "APA", "IEEE", "Nature", "GB/T 7714"};

/// Length in characters (code points) of UTF-8 text.
std::int64_t char_count(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte (bit pattern 10xxxxxx), so each code
    // point counts once: "héllo" is 6 bytes and 5 characters.
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// True only for an array whose elements are all strings. An empty array passes, so an explicit
// empty authors or keywords list is accepted and stored.
bool is_text_list(const json& j) {
    return j.is_array() && std::all_of(j.begin(), j.end(), [](const json& x) { return x.is_string(); });
}

// Handles paper_set_metadata. It gathers the string fields present in input into a PaperPatch,
// checks paperType and citationFormat, writes the patch, then re-reads the paper to report which
// fields were given and whether setup is complete. A scalar field of the wrong type is skipped
// without error; only authors and keywords fail the call.
ToolOutcome set_metadata(ToolContext& ctx, const json& input) {
    store::PaperPatch patch;
    // Echoes every accepted key as given and feeds the event, the tool result and the summary. It
    // lists an empty string even when the stored value is kept.
    json fields = json::object();
    // Fills a patch slot only when the key holds a string. A number or null leaves the slot empty,
    // which means that field is not changed.
    auto take = [&](const char* key, std::optional<std::string>& slot) {
        if (input.contains(key) && input[key].is_string()) {
            slot = input[key].get<std::string>();
            fields[key] = *slot;
        }
    };
    take("title", patch.title);
    // The abstract is the one string field that the empty-value reset below leaves alone, so an
    // empty abstract is written and clears the stored one.
    take("abstract", patch.abstract_text);
    take("paperType", patch.paper_type);
    take("researchField", patch.research_field);
    take("targetVenue", patch.target_venue);
    take("citationFormat", patch.citation_format);
    take("language", patch.language);
    // Validation runs on the raw values before empty strings are dropped. An empty paperType
    // therefore passes here and then means "unchanged".
    if (patch.paper_type && !patch.paper_type->empty() &&
        std::find(k_paper_types.begin(), k_paper_types.end(), *patch.paper_type) == k_paper_types.end())
        return tool_error("\"paperType\" must be one of short_paper, long_paper, survey, workshop, thesis_chapter, technical_report");
    if (patch.citation_format && !patch.citation_format->empty() &&
        std::find(k_citation_formats.begin(), k_citation_formats.end(), *patch.citation_format) == k_citation_formats.end())
        return tool_error("\"citationFormat\" must be one of ACS, APA, IEEE, Nature, GB/T 7714");
    // Empty setup values mean "unchanged" to the editor; keep the stored value the same way.
    for (auto* slot : {&patch.title, &patch.paper_type, &patch.research_field, &patch.target_venue, &patch.citation_format, &patch.language})
        if (*slot && slot->value().empty()) slot->reset();
    // A present list replaces the stored one wholesale. Any present key that is not a list of
    // texts aborts the whole call before update_paper, so nothing is stored.
    for (const char* key : {"authors", "keywords"}) {
        if (!input.contains(key)) continue;
        if (!is_text_list(input[key])) return tool_error(std::string("\"") + key + "\" must be a list of texts");
        (std::string(key) == "authors" ? patch.authors : patch.keywords) = input[key];
        fields[key] = input[key];
    }
    // phase and thesis are never put in the patch. They only appear in the echoed fields, the
    // event and the summary.
    for (const char* key : {"phase", "thesis"})
        if (input.contains(key) && input[key].is_string()) fields[key] = input[key];
    // This fires only when no recognised key had the right type; for example {"title": 5} ends
    // here.
    if (fields.empty()) return tool_error("paper_set_metadata needs at least one field");
    // The patch is written before the paper is re-read, so `complete` reflects stored values,
    // including ones kept from earlier calls.
    ctx.store.update_paper(ctx.paper_id, patch);
    auto paper = ctx.store.paper(ctx.user_id, ctx.paper_id);
    // Setup counts as complete only when title, research field, venue, paper type and citation
    // format are all non-empty; authors, abstract, keywords and language do not count. It is false
    // when the paper cannot be read.
    bool complete = paper && !paper->title.empty() && !paper->research_field.empty() && !paper->target_venue.empty() &&
                    !paper->paper_type.empty() && !paper->citation_format.empty();
    ctx.run.emit({{"type", "paper.metadata"}, {"fields", fields}, {"setupComplete", complete}});
    ToolOutcome out;
    out.content = {{"updated", fields}, {"setupComplete", complete}};
    std::string names;
    // Keys come out in the json object's iteration order, which is sorted for nlohmann's default
    // object: title plus language gives "Set language, title".
    for (auto& [k, v] : fields.items()) names += (names.empty() ? "" : ", ") + k;
    out.summary = "Set " + names;
    return out;
}

ToolOutcome update_todos(ToolContext& ctx, const json& input) {
    if (!input.contains("todos") || !input["todos"].is_array()) return tool_error("todos_update needs \"todos\": a list");
    json todos = json::array();
    // The 1-based position of the current item, used in error messages and as the default id.
    int n = 0;
    for (const auto& item : input["todos"]) {
        ++n;
        if (!item.is_object() || !item.contains("content") || !item["content"].is_string())
            return tool_error("todo " + std::to_string(n) + " needs \"content\" text");
        // A missing status becomes "pending". Any other string is kept as given and is not checked
        // against pending, in_progress or done.
        std::string status = item.contains("status") && item["status"].is_string() ? item["status"].get<std::string>() : "pending";
        // A numeric id is kept as its JSON text, so 3 becomes "3". A missing or otherwise-typed id
        // falls back to the position, so a given id can collide with a generated one.
        std::string id = item.contains("id") && (item["id"].is_string() || item["id"].is_number())
                             ? (item["id"].is_string() ? item["id"].get<std::string>() : item["id"].dump())
                             : std::to_string(n);
        // Only id, content and status survive; any other keys on the item are dropped.
        todos.push_back({{"id", id}, {"content", item["content"]}, {"status", status}});
    }
    // An empty list is valid and clears the plan.
    store::PaperPatch patch;
    patch.todos = todos;
    ctx.store.update_paper(ctx.paper_id, patch);
    ctx.run.emit({{"type", "todos.update"}, {"timestamp", util::iso_now_ms()}, {"todos", todos}});
    // Only the exact status "done" counts: statuses done, in_progress and done give "Plan: 2 of 3
    // done".
    auto done = std::count_if(todos.begin(), todos.end(), [](const json& t) { return t["status"] == "done"; });
    ToolOutcome out;
    out.content = {{"todos", todos}};
    out.summary = "Plan: " + std::to_string(done) + " of " + std::to_string(todos.size()) + " done";
    return out;
}

// Handles memory_update. Project memory is a stored text file (k_project_memory_file) and session
// memory is a field of the paper record. The current text is read, combined according to mode,
// size-checked, written back, then announced.
ToolOutcome update_memory(ToolContext& ctx, const json& input) {
    auto kind = text_arg(input, {"kind"});
    // Any other kind is rejected before anything is read.
    if (kind != "project" && kind != "session") return tool_error("\"kind\" must be \"project\" or \"session\"");
    if (!input.contains("content") || !input["content"].is_string()) return tool_error("memory_update needs \"content\" text");
    // Only "append" is treated specially; any other mode, including an absent one, replaces.
    auto mode = text_arg(input, {"mode"});
    auto content = input["content"].get<std::string>();
    // Stays empty when the memory file or paper is missing, so append then behaves like replace.
    std::string current;
    if (kind == "project") {
        if (auto f = ctx.store.file(ctx.paper_id, k_project_memory_file))
            current = ctx.blobs.read(f->blob).value_or("");
    } else if (auto paper = ctx.store.paper(ctx.user_id, ctx.paper_id)) {
        current = paper->session_memory;
    }
    // A separating newline is added only when needed: "a" plus "b" gives "a\nb", "a\n" plus "b"
    // gives "a\nb", and "" plus "b" gives "b".
    std::string next = mode == "append" ? current + (current.empty() || current.ends_with('\n') ? "" : "\n") + content : content;
    // The limit is 65536 bytes of the combined text and is checked before any write, so an
    // over-long append leaves the stored memory unchanged.
    if (next.size() > 64 * 1024) return tool_error("Memory is limited to 64 KB; summarise it instead");
    if (kind == "project") store_text_file(ctx, k_project_memory_file, next);
    else ctx.store.set_session_memory(ctx.paper_id, next);
    // Length is reported in code points, while the limit above counts bytes.
    ctx.run.emit({{"type", "memory.updated"}, {"kind", kind}, {"length", char_count(next)},
                  {"timestamp", util::iso_now_ms()}});
    ToolOutcome out;
    out.content = {{"kind", kind}, {"length", char_count(next)}};
    out.summary = "Updated " + std::string(kind == "project" ? "project memory (QUORIX.md)" : "session memory");
    return out;
}

// Handles ask_user. It normalises the options to objects with id and label, waits on
// ask_researcher, and reads the answer as comma-separated option ids, returning every matching
// option.
ToolOutcome ask_user(ToolContext& ctx, const json& input) {
    auto question = text_arg(input, {"question", "message"});
    if (question.empty()) return tool_error("ask_user needs a \"question\"");
    // Fewer than two options, or a non-array, is refused before the researcher is asked.
    if (!input.contains("options") || !input["options"].is_array() || input["options"].size() < 2)
        return tool_error("ask_user needs at least two \"options\"");
    json options = json::array();
    int n = 0;
    for (const auto& o : input["options"]) {
        ++n;
        json option;
        // A plain string option takes its 1-based position as id: ["Yes", "No"] become ids "1" and
        // "2".
        if (o.is_string()) option = {{"id", std::to_string(n)}, {"label", o}};
        else if (o.is_object() && o.contains("label") && o["label"].is_string()) {
            // An object's id is kept only when it is a string; otherwise the position is used.
            // Duplicate ids are not rejected, and an answer id then matches every option that
            // carries it.
            option = {{"id", o.contains("id") && o["id"].is_string() ? o["id"].get<std::string>() : std::to_string(n)}, {"label", o["label"]}};
            // Any style other than danger or primary is dropped.
            if (o.contains("style") && (o["style"] == "danger" || o["style"] == "primary")) option["style"] = o["style"];
        } else {
            return tool_error("option " + std::to_string(n) + " needs a \"label\"");
        }
        options.push_back(option);
    }
    // Only a JSON true turns on multi-select; "true" or 1 do not.
    bool multi = input.contains("multiSelect") && input["multiSelect"] == true;
    auto answer = ask_researcher(ctx, question, false, options, multi);
    // An empty result from ask_researcher is reported as no answer.
    if (!answer) return tool_error("The researcher did not answer");
    json chosen = json::array();
    std::string labels;
    std::size_t start = 0;
    // Splits the answer on commas: "1,3" checks "1" and then "3". The break after the last piece
    // ends the loop. Pieces are not trimmed, so "1, 3" looks for " 3" and matches nothing, and
    // unmatched pieces are skipped silently.
    while (start <= answer->size()) {
        auto comma = answer->find(',', start);
        auto id = answer->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        for (const auto& o : options)
            if (o["id"] == id) {
                chosen.push_back(o);
                labels += (labels.empty() ? "" : ", ") + o["label"].get<std::string>();
            }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // This fails only when no piece matched any option.
    if (chosen.empty()) return tool_error("The researcher's answer matched no option");
    ToolOutcome out;
    out.content = {{"chosen", chosen}};
    out.summary = "Researcher chose " + labels;
    return out;
}

}  // namespace

// Registers the four session tools with their names, model-facing descriptions and JSON input
// schemas. The schemas are only advertised, and each handler checks its own input.
void add_session_tools(std::vector<ToolSpec>& out) {
    out.push_back({"paper_set_metadata",
                   "Set paper fields: title, authors (list), abstract, keywords (list), paperType, researchField, "
                   "targetVenue, citationFormat (ACS, APA, IEEE, Nature, GB/T 7714), language.",
                   {{"type", "object"},
                    {"properties",
                     {{"title", {{"type", "string"}}},
                      {"authors", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                      {"abstract", {{"type", "string"}}},
                      {"keywords", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                      {"paperType", {{"type", "string"}}},
                      {"researchField", {{"type", "string"}}},
                      {"targetVenue", {{"type", "string"}}},
                      {"citationFormat", {{"type", "string"}}},
                      {"language", {{"type", "string"}}}}}},
                   set_metadata, nullptr});
    // The schema declares id as a string, but update_todos also accepts a numeric id.
    out.push_back({"todos_update",
                   "Replace the task plan shown to the researcher. status: pending, in_progress or done.",
                   {{"type", "object"},
                    {"properties",
                     {{"todos",
                       {{"type", "array"},
                        {"items",
                         {{"type", "object"},
                          {"properties", {{"id", {{"type", "string"}}}, {"content", {{"type", "string"}}}, {"status", {{"type", "string"}}}}},
                          {"required", {"content"}}}}}}}},
                    {"required", {"todos"}}},
                   update_todos, nullptr});
    // update_memory treats any mode except "append" as replace, even outside this enum.
    out.push_back({"memory_update",
                   "Write memory: kind \"project\" (QUORIX.md, kept across sessions) or \"session\"; mode replace or append.",
                   {{"type", "object"},
                    {"properties",
                     {{"kind", {{"type", "string"}, {"enum", {"project", "session"}}}},
                      {"content", {{"type", "string"}}},
                      {"mode", {{"type", "string"}, {"enum", {"replace", "append"}}}}}},
                    {"required", {"kind", "content"}}},
                   update_memory, nullptr});
    // The schema shows options as objects, but ask_user also accepts plain strings as labels.
    out.push_back({"ask_user",
                   "Ask the researcher to choose among options and wait for the answer.",
                   {{"type", "object"},
                    {"properties",
                     {{"question", {{"type", "string"}}},
                      {"options",
                       {{"type", "array"},
                        {"items", {{"type", "object"}, {"properties", {{"id", {{"type", "string"}}}, {"label", {{"type", "string"}}}}}}}}},
                      {"multiSelect", {{"type", "boolean"}}}}},
                    {"required", {"question", "options"}}},
                   ask_user, nullptr});
}

}  // namespace quorix::agent
