// Reference tools: list, add (checked against CrossRef), search CrossRef.

#include <algorithm>
#include <regex>
#include <set>

#include "agent/model_client.h"
#include "agent/tools.h"
#include "util/util.h"

namespace quorix::agent {

using nlohmann::json;

namespace {

// Fields of one CrossRef work record. Strings stay empty when absent, and year stays unset when no
// usable date was found.
struct Work {
    std::string doi, title, authors, journal, abstract_text;
    std::optional<int> year;
};

// Returns the string at key, or the first element of an array whose first element is a string;
// anything else gives "". CrossRef titles come as arrays, so ["A study", "More"] yields "A study".
std::string first_text(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_array() && !it->empty() && (*it)[0].is_string()) return (*it)[0].get<std::string>();
    return {};
}

// Builds authors as "family, given" joined by "; ". {family:"Lee", given:"A."} gives "Lee, A.".
// Only given "A." gives "A.". With neither, "name" is used, and a person still without a name is
// skipped.
Work work_from(const json& m) {
    Work w;
    w.doi = first_text(m, "DOI");
    w.title = first_text(m, "title");
    w.journal = first_text(m, "container-title");
    w.abstract_text = first_text(m, "abstract");
    if (auto a = m.find("author"); a != m.end() && a->is_array()) {
        for (const auto& person : *a) {
            if (!person.is_object()) continue;
            std::string name = first_text(person, "family");
            auto given = first_text(person, "given");
            if (!given.empty()) name += name.empty() ? given : ", " + given;
            if (name.empty()) name = first_text(person, "name");
            if (name.empty()) continue;
            w.authors += (w.authors.empty() ? "" : "; ") + name;
        }
    }
    // Date keys are tried in this order, and the first whose date-parts[0][0] is an integer sets
    // the year. For example {"issued":{"date-parts":[[2021,5]]}} gives 2021; later keys are not
    // read.
    for (const char* key : {"issued", "published-print", "published-online", "published"}) {
        auto d = m.find(key);
        if (d == m.end() || !d->is_object()) continue;
        auto parts = d->find("date-parts");
        if (parts != d->end() && parts->is_array() && !parts->empty() && (*parts)[0].is_array() && !(*parts)[0].empty() &&
            (*parts)[0][0].is_number_integer()) {
            w.year = (*parts)[0][0].get<int>();
            break;
        }
    }
    return w;
}

/// "https://doi.org/10.1/x", "doi:10.1/x" and " 10.1/x " all become "10.1/x".
std::string clean_doi(std::string doi) {
    doi = util::trim(doi);
    for (std::string_view prefix : {"https://doi.org/", "http://doi.org/", "https://dx.doi.org/", "http://dx.doi.org/", "doi:", "DOI:"})
        if (doi.starts_with(prefix)) doi = doi.substr(prefix.size());
    return util::trim(doi);
}

// Strips trailing slashes so a configured URL ending in '/' does not produce "//works" in request
// paths.
std::string base(const ToolContext& ctx) {
    std::string url = ctx.crossref_url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

ToolOutcome list_refs(ToolContext& ctx, const json&) {
    json list = json::array();
    for (const auto& r : ctx.store.references(ctx.paper_id)) list.push_back(reference_json(r));
    ToolOutcome out;
    out.content = {{"references", list}};
    out.summary = "Listed " + std::to_string(list.size()) + " references";
    return out;
}

// Fields come from the input first. With a DOI, a 200 answer whose "message" is an object
// overwrites them with CrossRef's non-empty values and marks the reference verified. A 404 or any
// other failure keeps the caller's fields and adds a note. A title is then required before the
// reference is stored.
ToolOutcome add_ref(ToolContext& ctx, const json& input) {
    auto doi = clean_doi(text_arg(input, {"doi", "DOI"}));
    store::Reference ref;
    ref.id = util::new_id();
    ref.paper_id = ctx.paper_id;
    ref.title = text_arg(input, {"title"});
    ref.authors = text_arg(input, {"authors"});
    ref.journal = text_arg(input, {"journal", "venue"});
    if (input.contains("year") && input["year"].is_number_integer()) ref.year = input["year"].get<int>();
    std::string note;
    std::string abstract_text;

    if (!doi.empty()) {
        // DOIs are compared in lower case, so "10.1/ABC" matches a stored "10.1/abc". The check
        // runs before any network request.
        for (const auto& existing : ctx.store.references(ctx.paper_id))
            if (existing.doi && util::lower(*existing.doi) == util::lower(doi))
                return tool_error("The paper already cites this DOI as reference [" + std::to_string(existing.num) + "] (id " +
                                  existing.id + ")");
        ref.doi = doi;
        // The cancel flag is handed to the request. Cancellation is checked right after it
        // returns, so a cancelled run stores nothing.
        auto answer = http_get(base(ctx) + "/works/" + url_encode(doi), &ctx.run.cancel_flag());
        if (ctx.run.cancel_requested()) return tool_error("Cancelled before the reference was added");
        // A transport error gives a null value and an unparsable body gives nlohmann's discarded
        // value. Neither is an object, so both fall through to the else branches.
        json body = answer.error ? json() : json::parse(answer.body, nullptr, false);
        if (answer.status == 200 && body.is_object() && body.contains("message") && body["message"].is_object()) {
            auto work = work_from(body["message"]);
            ref.verified = true;
            if (!work.doi.empty()) ref.doi = work.doi;  // CrossRef's own spelling of the DOI
            if (!work.title.empty()) ref.title = work.title;
            if (!work.authors.empty()) ref.authors = work.authors;
            if (!work.journal.empty()) ref.journal = work.journal;
            if (work.year) ref.year = work.year;
            abstract_text = work.abstract_text;
        } else if (answer.status == 404) {
            note = "CrossRef does not know this DOI; the reference was added unverified. Check the DOI.";
        } else {
            note = "CrossRef could not be reached; the reference was added unverified.";
        }
    } else {
        note = "No DOI given; the reference was added unverified.";
    }
    // Checked after the CrossRef merge, so a known DOI can supply a missing title. Without either,
    // nothing is stored.
    if (ref.title.empty()) return tool_error("ref_add needs a \"doi\" CrossRef knows, or at least a \"title\"");

    // The next number is the current maximum plus one, computed in the same transaction as the
    // insert. Gaps are not filled: numbers 1, 2 and 5 give 6.
    ctx.store.transaction([&] {
        int num = 0;
        for (const auto& r : ctx.store.references(ctx.paper_id)) num = std::max(num, r.num);
        ref.num = num + 1;
        ctx.store.create_reference(ref);
    });
    ctx.run.emit({{"type", "reference.add"}, {"reference", reference_json(ref)}});

    // The abstract is attached after the reference already exists, through a second save.
    // Listeners get a start event followed by either done or failed.
    if (ref.verified) {
        // Read what CrossRef holds about the work, so the agent can cite it knowingly.
        ctx.run.emit({{"type", "ref_fetch.start"}, {"refId", ref.id}, {"refTitle", ref.title}});
        if (!abstract_text.empty()) {
            ref.abstract_text = abstract_text;
            ref.content_source = "crossref";
            // The summary runs up to and including the first ". ", capped at 240 characters. "A.
            // B." becomes "A."; an abstract with no ". " is used whole before the cap.
            auto first_stop = abstract_text.find(". ");
            ref.tldr = short_text(first_stop == std::string::npos ? abstract_text : abstract_text.substr(0, first_stop + 1), 240);
            ctx.store.save_reference(ref);
            // keyClaimCount is always 0 here, since nothing beyond the abstract is read.
            ctx.run.emit({{"type", "ref_fetch.done"}, {"refId", ref.id}, {"source", "crossref"},
                          {"tldrPreview", *ref.tldr}, {"keyClaimCount", 0}});
        } else {
            ctx.run.emit({{"type", "ref_fetch.failed"}, {"refId", ref.id}, {"error", "CrossRef holds no abstract for this work"}});
        }
    }
    ToolOutcome out;
    out.content = reference_json(ref);
    // The marker given back is the [[ref:ID]] form that ref_renumber's pattern recognises.
    out.content["citeAs"] = "[[ref:" + ref.id + "]]";
    if (!note.empty()) out.content["note"] = note;
    out.summary = std::string(ref.verified ? "Added verified" : "Added unverified") + " reference [" + std::to_string(ref.num) +
                  "] " + short_text(ref.title, 60);
    return out;
}

ToolOutcome search_refs(ToolContext& ctx, const json& input) {
    auto query = text_arg(input, {"query", "q"});
    if (query.empty()) return tool_error("ref_search needs a \"query\"");
    // rows defaults to 5 and is clamped to 1..20, so 50 becomes 20 and 0 becomes 1. A non-integer
    // value falls back to 5.
    int rows = input.contains("rows") && input["rows"].is_number_integer() ? std::clamp(input["rows"].get<int>(), 1, 20) : 5;
    auto answer = http_get(base(ctx) + "/works?rows=" + std::to_string(rows) + "&query=" + url_encode(query), &ctx.run.cancel_flag());
    // Only a transport error adds detail to the message; a non-200 status alone gives just
    // "CrossRef search failed".
    if (answer.error || answer.status != 200) return tool_error("CrossRef search failed" + (answer.error ? ": " + *answer.error : ""));
    json body = json::parse(answer.body, nullptr, false);
    json results = json::array();
    // A body without message.items yields an empty result list rather than an error. Items that
    // are not objects are skipped.
    if (body.is_object() && body.contains("message") && body["message"].is_object() && body["message"].contains("items") &&
        body["message"]["items"].is_array()) {
        for (const auto& item : body["message"]["items"]) {
            if (!item.is_object()) continue;
            auto w = work_from(item);
            results.push_back({{"doi", w.doi}, {"title", w.title}, {"authors", w.authors}, {"journal", w.journal},
                               {"year", w.year ? json(*w.year) : json(nullptr)}});
        }
    }
    ToolOutcome out;
    out.content = {{"results", results}};
    out.summary = "Found " + std::to_string(results.size()) + " works for \"" + short_text(query, 50) + "\"";
    return out;
}

/// Numbers the references by their first citation in document order; uncited ones follow in
/// their present order.
ToolOutcome renumber_refs(ToolContext& ctx, const json&) {
    // The first "[" and the first "]" are required and the second of each is optional. So
    // "[ref:x]", "[[ref:x]]" and "[[ref:x]" all match. Ids may use letters, digits, "_" and "-".
    static const std::regex citation(R"(\[\[?ref:([A-Za-z0-9_-]+)\]\]?)");
    std::vector<std::string> order;
    std::set<std::string> seen;
    // Sections are scanned in store order. The first occurrence of each id fixes its position, and
    // the seen set drops repeats.
    for (const auto& section : ctx.store.sections(ctx.paper_id)) {
        for (std::sregex_iterator it(section.content.begin(), section.content.end(), citation), end; it != end; ++it) {
            auto id = (*it)[1].str();
            if (seen.insert(id).second) order.push_back(id);
        }
    }
    auto refs = ctx.store.references(ctx.paper_id);
    // A stable sort by current number, so references that are never cited keep their relative
    // order at the end.
    std::stable_sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a.num < b.num; });
    std::vector<store::Reference> numbered;
    // Cited ids with no matching reference are silently skipped.
    for (const auto& id : order)
        for (const auto& r : refs)
            if (r.id == id) numbered.push_back(r);
    for (const auto& r : refs)
        if (!seen.contains(r.id)) numbered.push_back(r);
    json assignments = json::array();
    int changed = 0;
    // Only references whose number changes are saved, but every reference appears in assignments.
    // For example, a:1 and b:2 with b cited first give b 1 and a 2, with changed = 2.
    ctx.store.transaction([&] {
        for (std::size_t i = 0; i < numbered.size(); ++i) {
            auto& r = numbered[i];
            int num = static_cast<int>(i) + 1;
            if (r.num != num) {
                r.num = num;
                ctx.store.save_reference(r);
                ++changed;
            }
            assignments.push_back({{"id", r.id}, {"num", num}});
        }
    });
    ctx.run.emit({{"type", "reference.renumber"}, {"assignments", assignments}});
    ToolOutcome out;
    out.content = {{"assignments", assignments}, {"changed", changed}};
    out.summary = "Renumbered references (" + std::to_string(changed) + " changed)";
    return out;
}

}  // namespace

// None of these tools has a guard. ref_add's schema lists no required field, because add_ref
// itself accepts either a DOI or a title.
void add_reference_tools(std::vector<ToolSpec>& out) {
    out.push_back({"ref_list", "List the paper's references with ids, numbers and whether each is verified.",
                   {{"type", "object"}, {"properties", json::object()}}, list_refs, nullptr});
    out.push_back({"ref_add",
                   "Add a reference. With a DOI it is checked against CrossRef and filled from it; without one, or "
                   "when CrossRef does not know it, it is added unverified. Cite it with [[ref:ID]].",
                   {{"type", "object"},
                    {"properties",
                     {{"doi", {{"type", "string"}}},
                      {"title", {{"type", "string"}}},
                      {"authors", {{"type", "string"}}},
                      {"year", {{"type", "integer"}}},
                      {"journal", {{"type", "string"}}}}}},
                   add_ref, nullptr});
    out.push_back({"ref_renumber", "Number the references by their first citation in the text.",
                   {{"type", "object"}, {"properties", json::object()}}, renumber_refs, nullptr});
    out.push_back({"ref_search", "Search CrossRef for published works.",
                   {{"type", "object"},
                    {"properties", {{"query", {{"type", "string"}}}, {"rows", {{"type", "integer"}}}}},
                    {"required", {"query"}}},
                   search_refs, nullptr});
}

}  // namespace quorix::agent
