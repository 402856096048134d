// Section tools: outline, read, write, edit, replace, remove, focus.

#include <algorithm>
#include <set>

#include "agent/tools.h"
#include "util/util.h"

namespace quorix::agent {

using nlohmann::json;

namespace {

/// Index of the last section of the subtree rooted at `index`.
std::size_t subtree_end(const std::vector<store::Section>& list, std::size_t index) {
    // Scans forward, adding each section whose parent is already in the subtree, and returns the
    // last index added. For [A, A1←A, B, A2←A] from 0 it returns 3. A descendant listed before its
    // parent is not picked up.
    std::set<std::string> members{list[index].id};
    std::size_t last = index;
    for (std::size_t i = index + 1; i < list.size(); ++i) {
        if (list[i].parent_id && members.contains(*list[i].parent_id)) {
            members.insert(list[i].id);
            last = i;
        }
    }
    return last;
}

// Repeats full passes until one adds nothing, so list order does not matter here, unlike
// subtree_end. The root is always in the result, even if absent from the list.
std::set<std::string> subtree_ids(const std::vector<store::Section>& list, const std::string& root) {
    std::set<std::string> members{root};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& s : list)
            if (s.parent_id && members.contains(*s.parent_id) && !members.contains(s.id)) grew = grew || members.insert(s.id).second;
    }
    return members;
}

/// The number shown before a heading: levels 1, 2, 2, 1 give "1", "1.1", "1.2", "2"; an
/// abstract gets none.
std::string display_number(const std::vector<store::Section>& list, std::size_t index) {
    std::vector<int> counters;
    std::string number;
    for (std::size_t i = 0; i <= index && i < list.size(); ++i) {
        if (util::lower(util::trim(list[i].title)) == "abstract") {
            if (i == index) return "";
            continue;
        }
        std::size_t depth = static_cast<std::size_t>(std::max(1, list[i].level));
        counters.resize(depth, 0);
        counters[depth - 1] += 1;
        if (i == index) {
            for (std::size_t d = 0; d < depth; ++d) number += (d ? "." : "") + (counters[d] ? std::to_string(counters[d]) : "");
        }
    }
    return number;
}

// Linear search by id, giving the position in store order.
std::optional<std::size_t> index_of(const std::vector<store::Section>& list, const std::string& id) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return std::nullopt;
}

// Counts blocks by scanning every block once per section. Word counts come from util::count_words
// on the stored content.
json outline(ToolContext& ctx) {
    auto sections = ctx.store.sections(ctx.paper_id);
    auto blocks = ctx.store.blocks(ctx.paper_id);
    json list = json::array();
    for (const auto& s : sections) {
        int block_count = static_cast<int>(std::count_if(blocks.begin(), blocks.end(), [&](auto& b) { return b.section_id == s.id; }));
        json item = {{"id", s.id}, {"num", s.num}, {"title", s.title}, {"level", s.level},
                     {"words", util::count_words(s.content)}, {"blocks", block_count}};
        item["parentId"] = s.parent_id ? json(*s.parent_id) : json(nullptr);
        list.push_back(std::move(item));
    }
    return {{"sections", list}, {"referenceCount", ctx.store.references(ctx.paper_id).size()}};
}

// Distinguishes a missing id from one that matches no section, checking the same three keys
// read_section uses to decide on outline mode.
std::string not_found(const json& input) {
    auto id = text_arg(input, {"id", "chunkId", "sectionId"});
    if (id.empty()) return "Give the section id in \"id\" (see chunk_read_outline)";
    return "No section with id \"" + id + "\" in this paper (see chunk_read_outline for the ids)";
}

ToolOutcome read_outline(ToolContext& ctx, const json&) {
    ToolOutcome out;
    out.content = outline(ctx);
    out.summary = "Read the outline (" + std::to_string(out.content["sections"].size()) + " sections)";
    return out;
}

ToolOutcome read_section(ToolContext& ctx, const json& input) {
    // Without an id, chunk_read behaves exactly like chunk_read_outline.
    if (text_arg(input, {"id", "chunkId", "sectionId"}).empty()) return read_outline(ctx, input);
    auto section = find_section(ctx, input);
    if (!section) return tool_error(not_found(input));
    auto blocks = ctx.store.blocks(ctx.paper_id);
    json block_list = json::array();
    // Only blocks of this section are returned, but block_json is given the paper's full block
    // list with each one.
    for (const auto& b : blocks)
        if (b.section_id == section->id) block_list.push_back(block_json(b, blocks));
    ToolOutcome out;
    out.content = {{"id", section->id},           {"num", section->num},     {"title", section->title},
                   {"level", section->level},     {"content", section->content}, {"blocks", block_list}};
    out.summary = "Read \"" + short_text(section->title, 60) + "\"";
    return out;
}

// Placement has three modes. afterSectionId puts the section after that section's whole subtree.
// Otherwise parentId puts it after the parent's subtree, one level deeper. Otherwise it goes at
// the end. The number is computed before insertion; the stored record is then reread for the
// event.
ToolOutcome write_section(ToolContext& ctx, const json& input) {
    auto title = text_arg(input, {"title", "heading"});
    if (title.empty()) return tool_error("chunk_write needs a \"title\"");
    std::string content = input.contains("content") && input["content"].is_string() ? input["content"].get<std::string>() : "";
    auto parent_id = text_arg(input, {"parentId"});
    auto after_id = text_arg(input, {"afterSectionId"});
    auto list = ctx.store.sections(ctx.paper_id);

    store::Section section;
    section.id = util::new_id();
    section.paper_id = ctx.paper_id;
    section.title = title;
    section.content = content;
    // An integer level is clamped to 1..6, so 9 becomes 6. Anything else defaults to 1.
    section.level = input.contains("level") && input["level"].is_number_integer() ? std::clamp(input["level"].get<int>(), 1, 6) : 1;
    int order = static_cast<int>(list.size());
    std::optional<std::string> announced_after;
    // afterSectionId is checked first, so parentId is ignored when both are given.
    if (!after_id.empty()) {
        auto at = index_of(list, after_id);
        if (!at) return tool_error("No section with id \"" + after_id + "\" in this paper to write after");
        order = static_cast<int>(subtree_end(list, *at)) + 1;
        // The sibling's level is inherited only when "level" is absent. A non-integer "level" such
        // as "2" is present but ignored, so level stays 1.
        if (!input.contains("level")) section.level = list[*at].level;
        announced_after = after_id;
    } else if (!parent_id.empty()) {
        auto at = index_of(list, parent_id);
        if (!at) return tool_error("No section with id \"" + parent_id + "\" in this paper to nest under");
        order = static_cast<int>(subtree_end(list, *at)) + 1;
        // Any "level" given is overridden by parent level + 1. section.parent_id is not set here;
        // the reread after insertion brings whatever the store recorded.
        section.level = list[*at].level + 1;
    }
    {
        // The number is assigned once, at creation, from the section's place in the new list.
        auto preview = list;
        preview.insert(preview.begin() + std::min<std::size_t>(order, preview.size()), section);
        section.num = display_number(preview, std::min<std::size_t>(order, list.size()));
    }
    // The insert and the paper's timestamp update share one transaction.
    ctx.store.transaction([&] {
        ctx.store.insert_section(section, order);
        ctx.store.touch_paper(ctx.paper_id);
    });
    // Reread so the event and result carry stored values such as parent_id. If the reread fails,
    // the local copy is used.
    if (auto stored = ctx.store.section(ctx.paper_id, section.id)) section = *stored;
    ctx.run.emit({{"type", "section.add"}, {"section", section_event_json(section, announced_after)}});
    ToolOutcome out;
    out.content = {{"id", section.id}, {"num", section.num}, {"title", section.title}, {"level", section.level},
                   {"parentId", section.parent_id ? json(*section.parent_id) : json(nullptr)}};
    out.summary = "Wrote \"" + short_text(title, 60) + "\" (" + std::to_string(util::count_words(content)) + " words)";
    return out;
}

// Shared by chunk_edit and chunk_replace; a nullopt title or content means leave it unchanged. The
// event carries only the fields that changed, and a false from update_section becomes "The section
// is gone".
ToolOutcome edited(ToolContext& ctx, const store::Section& before, const std::optional<std::string>& title,
                   const std::optional<std::string>& content, std::string summary) {
    if (!ctx.store.update_section(ctx.paper_id, before.id, title, content)) return tool_error("The section is gone");
    ctx.store.touch_paper(ctx.paper_id);
    json event = {{"type", "section.edit"}, {"sectionId", before.id}, {"updatedAt", util::iso_now_ms()}};
    if (content) event["newContent"] = *content;
    if (title) event["newTitle"] = *title;
    ctx.run.emit(event);
    ToolOutcome out;
    out.content = {{"id", before.id}, {"ok", true}};
    if (content) out.content["words"] = util::count_words(*content);
    out.summary = std::move(summary);
    return out;
}

ToolOutcome edit_section(ToolContext& ctx, const json& input) {
    auto section = find_section(ctx, input);
    if (!section) return tool_error(not_found(input));
    if (!input.contains("oldText") || !input["oldText"].is_string() || !input.contains("newText") || !input["newText"].is_string())
        return tool_error("chunk_edit needs \"oldText\" and \"newText\" texts");
    auto old_text = input["oldText"].get<std::string>();
    auto new_text = input["newText"].get<std::string>();
    if (old_text.empty()) return tool_error("\"oldText\" is empty; use chunk_replace to rewrite a whole section");
    // Counts non-overlapping occurrences, resuming after each match. "the" in "the cat, the dog"
    // counts 2, and the error reports that number.
    std::size_t count = 0;
    for (auto pos = section->content.find(old_text); pos != std::string::npos; pos = section->content.find(old_text, pos + old_text.size()))
        ++count;
    if (count == 0) return tool_error("\"oldText\" does not occur in the section; read it again with chunk_read");
    if (count > 1) return tool_error("\"oldText\" occurs " + std::to_string(count) + " times; quote more context so it is unique");
    // Edits a copy, then replaces the first, and by now only, occurrence.
    auto content = section->content;
    content.replace(content.find(old_text), old_text.size(), new_text);
    return edited(ctx, *section, std::nullopt, content, "Edited \"" + short_text(section->title, 60) + "\"");
}

ToolOutcome replace_section(ToolContext& ctx, const json& input) {
    auto section = find_section(ctx, input);
    if (!section) return tool_error(not_found(input));
    std::optional<std::string> content, title;
    // An explicit empty "content" is still applied and clears the text. An empty "title" is
    // ignored, so the title cannot be blanked.
    if (input.contains("content") && input["content"].is_string()) content = input["content"].get<std::string>();
    if (auto t = text_arg(input, {"title"}); !t.empty()) title = t;
    if (!content && !title) return tool_error("chunk_replace needs \"content\" and/or \"title\"");
    return edited(ctx, *section, title, content, "Rewrote \"" + short_text(title.value_or(section->title), 60) + "\"");
}

std::optional<std::string> guard_replace(ToolContext& ctx, const json& input) {
    auto section = find_section(ctx, input);
    // Asks only when the section exists, its current text is not blank, and "content" is supplied.
    // A title-only change or filling an empty section goes ahead without asking.
    if (!section || util::trim(section->content).empty() || !input.contains("content")) return std::nullopt;
    return "Replace the whole text of \"" + section->title + "\" (" + std::to_string(util::count_words(section->content)) +
           " words)?";
}

ToolOutcome remove_section(ToolContext& ctx, const json& input) {
    auto section = find_section(ctx, input);
    if (!section) return tool_error(not_found(input));
    // Collected before deleting, while the section and its descendants are still listed, so the
    // focus release and the result can name them all.
    auto members = subtree_ids(ctx.store.sections(ctx.paper_id), section->id);
    bool removed = false;
    ctx.store.transaction([&] {
        removed = ctx.store.delete_section(ctx.paper_id, section->id);
        ctx.store.touch_paper(ctx.paper_id);
    });
    if (!removed) return tool_error("The section is gone");
    // The focus cannot stay on a section that is no longer there.
    ctx.run.release_focus_if([&](const std::string& focused) { return members.contains(focused); });
    ctx.run.emit({{"type", "section.remove"}, {"sectionId", section->id}});
    ToolOutcome out;
    out.content = {{"removed", std::vector<std::string>(members.begin(), members.end())}};
    // For example, 3 members give "… and 2 subsections"; a lone section adds nothing.
    out.summary = "Removed \"" + short_text(section->title, 60) + "\"" +
                  (members.size() > 1 ? " and " + std::to_string(members.size() - 1) + " subsections" : "");
    return out;
}

std::optional<std::string> guard_remove(ToolContext& ctx, const json& input) {
    auto section = find_section(ctx, input);
    if (!section) return std::nullopt;  // the tool itself reports the missing id
    auto members = subtree_ids(ctx.store.sections(ctx.paper_id), section->id);
    std::string question = "Remove the section \"" + section->title + "\"";
    if (members.size() > 1) question += " and its " + std::to_string(members.size() - 1) + " subsections";
    return question + "?";
}

// Optional blockId and citationRefId are passed on as given inside the focus event.
ToolOutcome focus_section(ToolContext& ctx, const json& input) {
    auto section = find_section(ctx, input);
    if (!section) return tool_error(not_found(input));
    json event = json::object();
    if (auto b = text_arg(input, {"blockId"}); !b.empty()) event["blockId"] = b;
    if (auto r = text_arg(input, {"citationRefId"}); !r.empty()) event["citationRefId"] = r;
    ctx.run.focus_section(section->id, std::move(event));
    ToolOutcome out;
    out.content = {{"focused", section->id}};
    out.summary = "Showed \"" + short_text(section->title, 60) + "\"";
    return out;
}

// Schema with one required "id", whose description is the given text.
json id_schema(const char* what) {
    return {{"type", "object"}, {"properties", {{"id", {{"type", "string"}, {"description", what}}}}}, {"required", {"id"}}};
}

}  // namespace

// Only chunk_replace and chunk_remove carry guards. chunk_read does not require "id", since
// without one it falls back to the outline.
void add_section_tools(std::vector<ToolSpec>& out) {
    out.push_back({"chunk_read_outline", "List the paper's sections in order with ids, numbers, titles, levels and word counts.",
                   {{"type", "object"}, {"properties", json::object()}}, read_outline, nullptr});
    out.push_back({"chunk_read",
                   "Read one section's full text and blocks by id; with no id, read the outline.",
                   {{"type", "object"}, {"properties", {{"id", {{"type", "string"}, {"description", "section id"}}}}}},
                   read_section, nullptr});
    out.push_back({"chunk_write",
                   "Add a new section. Placed at the end, or after the subtree of afterSectionId, or as the last "
                   "subsection of parentId. Content is Markdown; cite references with [[ref:ID]].",
                   {{"type", "object"},
                    {"properties",
                     {{"title", {{"type", "string"}}},
                      {"content", {{"type", "string"}}},
                      {"parentId", {{"type", "string"}}},
                      {"afterSectionId", {{"type", "string"}}},
                      {"level", {{"type", "integer"}, {"minimum", 1}}}}},
                    {"required", {"title", "content"}}},
                   write_section, nullptr});
    out.push_back({"chunk_edit", "Replace one exact, unique passage oldText of a section with newText.",
                   {{"type", "object"},
                    {"properties", {{"id", {{"type", "string"}}}, {"oldText", {{"type", "string"}}}, {"newText", {{"type", "string"}}}}},
                    {"required", {"id", "oldText", "newText"}}},
                   edit_section, nullptr});
    out.push_back({"chunk_replace", "Replace the whole text (and optionally the title) of a section.",
                   {{"type", "object"},
                    {"properties", {{"id", {{"type", "string"}}}, {"content", {{"type", "string"}}}, {"title", {{"type", "string"}}}}},
                    {"required", {"id"}}},
                   replace_section, guard_replace});
    out.push_back({"chunk_remove", "Remove a section and its subsections. The researcher is asked first.", id_schema("section id"),
                   remove_section, guard_remove});
    out.push_back({"ui_focus_chunk", "Scroll the researcher's view to a section (optionally a block or a citation in it).",
                   {{"type", "object"},
                    {"properties", {{"id", {{"type", "string"}}}, {"blockId", {{"type", "string"}}}, {"citationRefId", {{"type", "string"}}}}},
                    {"required", {"id"}}},
                   focus_section, nullptr});
}

}  // namespace quorix::agent
