// Figure, table and equation tools.

#include <algorithm>

#include "agent/tools.h"
#include "util/util.h"

namespace quorix::agent {

using nlohmann::json;

namespace {

/// Checks `data` against the block type; returns an error text or nothing.
std::optional<std::string> check_data(ToolContext& ctx, const std::string& type, const json& data) {
    // Returns the first problem found, worded for the model; types other than table, equation and
    // figure are not checked.
    if (!data.is_object()) return "\"data\" must be an object";
    if (type == "table") {
        if (!data.contains("headers") || !data["headers"].is_array() || data["headers"].empty())
            return "a table needs \"headers\": a list of column headings";
        for (const auto& h : data["headers"])
            if (!h.is_string()) return "every table heading must be text";
        if (!data.contains("rows") || !data["rows"].is_array()) return "a table needs \"rows\": a list of rows";
        // Each row must have exactly one cell per heading, all of them text. With 3 headings, a
        // second row of 2 cells gives "row 2 must have 3 cells, one per heading", counting rows
        // from 1.
        auto width = data["headers"].size();
        for (std::size_t i = 0; i < data["rows"].size(); ++i) {
            const auto& row = data["rows"][i];
            if (!row.is_array() || row.size() != width)
                return "row " + std::to_string(i + 1) + " must have " + std::to_string(width) + " cells, one per heading";
            for (const auto& cell : row)
                if (!cell.is_string()) return "row " + std::to_string(i + 1) + " holds a cell that is not text";
        }
    } else if (type == "equation") {
        // A latex value of only whitespace counts as missing.
        if (!data.contains("latex") || !data["latex"].is_string() || util::trim(data["latex"].get<std::string>()).empty())
            return "an equation needs \"latex\": a TeX math expression";
    } else if (type == "figure") {
        // A figure may leave out sourceFile; when given, it must name a project file of this
        // paper.
        if (data.contains("sourceFile")) {
            if (!data["sourceFile"].is_string()) return "\"sourceFile\" must be a project file name";
            if (!ctx.store.file(ctx.paper_id, data["sourceFile"].get<std::string>()))
                return "no project file named \"" + data["sourceFile"].get<std::string>() + "\" (see file_list)";
        }
    }
    return std::nullopt;
}

// Also fills all with every block of the paper, which callers reuse to number the label without a
// second read.
std::optional<store::Block> find_block(ToolContext& ctx, const std::string& id, std::vector<store::Block>& all) {
    all = ctx.store.blocks(ctx.paper_id);
    for (const auto& b : all)
        if (b.id == id) return b;
    return std::nullopt;
}

ToolOutcome insert_block(ToolContext& ctx, const json& input) {
    auto section_id = text_arg(input, {"sectionId"});
    auto type = text_arg(input, {"blockType", "type"});
    // The kind may come under blockType or type. Anything but the three kinds is refused before
    // the section is looked up.
    if (type != "figure" && type != "table" && type != "equation")
        return tool_error("\"blockType\" must be \"figure\", \"table\" or \"equation\"");
    // The section lookup is scoped to this paper, so an id from elsewhere is not found.
    if (section_id.empty() || !ctx.store.section(ctx.paper_id, section_id))
        return tool_error("No section with id \"" + section_id + "\" in this paper (see chunk_read_outline)");
    // Missing data defaults to an empty object, which passes for a figure but fails the table and
    // equation checks.
    json data = input.contains("data") ? input["data"] : json::object();
    if (auto problem = check_data(ctx, type, data)) return tool_error(*problem);

    store::Block block;
    block.id = util::new_id();
    block.paper_id = ctx.paper_id;
    block.section_id = section_id;
    block.block_type = type;
    block.caption = text_arg(input, {"caption"});
    block.data = data;
    auto existing = ctx.store.blocks(ctx.paper_id);
    // The new block goes one past the highest sort order in its section: with orders 1 and 2.5
    // present it gets 3.5, and in an empty section it gets 1.
    double last = 0;
    for (const auto& b : existing)
        if (b.section_id == section_id) last = std::max(last, b.sort_order);
    block.sort_order = last + 1;
    block.updated_at = util::iso_now_ms();
    // The new block and the paper's touch are written in one transaction.
    ctx.store.transaction([&] {
        ctx.store.create_block(block);
        ctx.store.touch_paper(ctx.paper_id);
    });
    std::vector<store::Block> all;
    // The blocks are read back, so the event carries the stored form and a label numbered among
    // all blocks of the paper.
    auto stored = find_block(ctx, block.id, all);
    if (!stored) return tool_error("The block could not be stored");
    json payload = block_json(*stored, all);
    // Stored figures are announced as blocks (with their label), like tables and equations; a
    // `figure.insert` as well would make the editor show a second, unstored copy.
    ctx.run.emit({{"type", "block.insert"}, {"block", payload}});
    ToolOutcome out;
    out.content = payload;
    out.summary = "Inserted " + payload["label"].get<std::string>();
    return out;
}

ToolOutcome edit_block(ToolContext& ctx, const json& input) {
    auto id = text_arg(input, {"blockId", "id"});
    std::vector<store::Block> all;
    auto block = find_block(ctx, id, all);
    if (!block) return tool_error("No block with id \"" + id + "\" in this paper");
    std::optional<std::string> caption;
    std::optional<json> data;
    // A caption that is not a string is ignored rather than refused.
    if (input.contains("caption") && input["caption"].is_string()) caption = input["caption"].get<std::string>();
    if (input.contains("data")) {
        // New data is checked against the stored block type, since an edit cannot change the type.
        if (auto problem = check_data(ctx, block->block_type, input["data"])) return tool_error(*problem);
        data = input["data"];
    }
    if (!caption && !data) return tool_error("block_edit needs \"caption\" and/or \"data\"");
    store::Block current;
    // current receives the block as stored after the update, and its updatedAt goes into both the
    // event and the result. Any result other than updated is reported as the block being gone.
    auto result = ctx.store.update_block(ctx.paper_id, block->id, caption, data, std::nullopt, current);
    if (result != store::BlockUpdate::updated) return tool_error("The block is gone");
    // The event carries only the fields that were given.
    json event = {{"type", "block.edit"}, {"blockId", block->id}, {"updatedAt", current.updated_at}};
    if (caption) event["caption"] = *caption;
    if (data) event["data"] = *data;
    ctx.run.emit(event);
    ToolOutcome out;
    out.content = {{"id", block->id}, {"updatedAt", current.updated_at}};
    // The label is numbered from the list read before the update.
    out.summary = "Edited " + block_json(*block, all)["label"].get<std::string>();
    return out;
}

ToolOutcome remove_block(ToolContext& ctx, const json& input) {
    auto id = text_arg(input, {"blockId", "id"});
    std::vector<store::Block> all;
    auto block = find_block(ctx, id, all);
    if (!block) return tool_error("No block with id \"" + id + "\" in this paper");
    // The label is taken before deleting, while the block is still in the list to be counted.
    auto label = block_json(*block, all)["label"].get<std::string>();
    // A delete that reports nothing removed ends as "The block is gone", and no event is sent.
    if (!ctx.store.delete_block(ctx.paper_id, block->id)) return tool_error("The block is gone");
    ctx.run.emit({{"type", "block.remove"}, {"blockId", block->id}});
    ToolOutcome out;
    out.content = {{"removed", block->id}};
    out.summary = "Removed " + label;
    return out;
}

std::optional<std::string> guard_remove_block(ToolContext& ctx, const json& input) {
    std::vector<store::Block> all;
    auto block = find_block(ctx, text_arg(input, {"blockId", "id"}), all);
    // An unknown block asks no question, so the call goes on and remove_block itself reports the
    // block as not found.
    if (!block) return std::nullopt;
    // The question names the label and, when there is a caption, that caption cut to 80 bytes, as
    // in: Remove Table 2 ("Yield by temperature")?
    return "Remove " + block_json(*block, all)["label"].get<std::string>() +
           (block->caption.empty() ? std::string() : " (\"" + short_text(block->caption, 80) + "\")") + "?";
}

}  // namespace

// Adds the three block tools in the order offered to the model. Only block_remove has a guard, so
// outside yolo mode only a removal stops to ask the researcher.
void add_block_tools(std::vector<ToolSpec>& out) {
    out.push_back({"block_insert",
                   "Insert a figure, table or equation at the end of a section. data: figure {sourceFile?: project "
                   "file name}, table {headers: [text], rows: [[text]]}, equation {latex: text}.",
                   {{"type", "object"},
                    {"properties",
                     {{"sectionId", {{"type", "string"}}},
                      {"blockType", {{"type", "string"}, {"enum", {"figure", "table", "equation"}}}},
                      {"caption", {{"type", "string"}}},
                      {"data", {{"type", "object"}}}}},
                    {"required", {"sectionId", "blockType", "data"}}},
                   insert_block, nullptr});
    out.push_back({"block_edit", "Change the caption and/or the whole data of a figure, table or equation.",
                   {{"type", "object"},
                    {"properties", {{"blockId", {{"type", "string"}}}, {"caption", {{"type", "string"}}}, {"data", {{"type", "object"}}}}},
                    {"required", {"blockId"}}},
                   edit_block, nullptr});
    out.push_back({"block_remove", "Remove a figure, table or equation. The researcher is asked first.",
                   {{"type", "object"}, {"properties", {{"blockId", {{"type", "string"}}}}}, {"required", {"blockId"}}},
                   remove_block, guard_remove_block});
}

}  // namespace quorix::agent
