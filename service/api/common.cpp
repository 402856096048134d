/*
 * Fields reads typed values from a JSON request body and keeps the name of the first field of the
 * wrong type. A handler can read every field, then check bad() and reply once with bad_response.
 * The *_json functions turn store records into response JSON. paper_json and shared_paper_json
 * assemble whole paper documents from store queries, and paper_json also reads the project memory
 * blob.
 */
#include "api/common.h"

#include <map>

namespace quorix::api {

// Absent and null both give nullopt, as does a wrong type; only the wrong type is recorded in
// m_bad.
std::optional<std::string> Fields::text(const char* name) {
  auto it = m_body.find(name);
  if (it == m_body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    // Only the first bad field is kept, so the error names that one.
    if (m_bad.empty()) m_bad = name;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// There are three outcomes. An empty outer optional means absent or wrong type, an empty inner
// optional means an explicit null, and otherwise the string is returned.
std::optional<std::optional<std::string>> Fields::nullable_text(const char* name) {
  auto it = m_body.find(name);
  if (it == m_body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) {
    if (m_bad.empty()) m_bad = name;
    return std::nullopt;
  }
  return std::optional<std::string>(it->get<std::string>());
}

std::optional<long long> Fields::integer(const char* name) {
  auto it = m_body.find(name);
  if (it == m_body.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<long long>();
  // Floats are accepted only when whole and below 1e15 in magnitude: 3.0 gives 3, while 3.5 is
  // bad.
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d == static_cast<double>(static_cast<long long>(d)) && d > -1e15 && d < 1e15) return static_cast<long long>(d);
  }
  if (m_bad.empty()) m_bad = name;
  return std::nullopt;
}

std::optional<bool> Fields::flag(const char* name) {
  auto it = m_body.find(name);
  if (it == m_body.end() || it->is_null()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  // Integers 0 and 1 are accepted as false and true; 2 is bad.
  if (it->is_number_integer() && (it->get<long long>() == 0 || it->get<long long>() == 1)) return it->get<long long>() == 1;
  if (m_bad.empty()) m_bad = name;
  return std::nullopt;
}

// An empty array is accepted.
std::optional<json> Fields::text_list(const char* name) {
  auto it = m_body.find(name);
  if (it == m_body.end() || it->is_null()) return std::nullopt;
  bool ok = it->is_array();
  if (ok)
    for (auto& v : *it)
      if (!v.is_string()) ok = false;
  if (!ok) {
    if (m_bad.empty()) m_bad = name;
    return std::nullopt;
  }
  return *it;
}

std::optional<json> Fields::object(const char* name) {
  auto it = m_body.find(name);
  if (it == m_body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) {
    if (m_bad.empty()) m_bad = name;
    return std::nullopt;
  }
  return *it;
}

http::Response Fields::bad_response() const { return http::error(400, "Invalid field: " + m_bad); }

// Gives nullopt when not signed in; otherwise it returns whatever the store finds for that user
// and the route parameter.
std::optional<store::Paper> owned_paper(Context& ctx, const http::Request& req, const char* param) {
  if (!req.identity.signed_in()) return std::nullopt;
  return ctx.store.paper(req.identity.user_id, req.param(param));
}

json user_json(const store::User& u) {
  return {{"id", u.id}, {"email", u.email}, {"name", u.name}, {"institution", u.institution}};
}

json paper_summary_json(const store::Paper& p) {
  return {{"id", p.id},
          {"title", p.title},
          {"status", p.status},
          {"word_count", p.word_count},
          {"shared", p.shared},
          {"paper_type", p.paper_type},
          {"authors", p.authors},
          {"abstract", p.abstract_text},
          {"keywords", p.keywords},
          {"research_field", p.research_field},
          {"target_venue", p.target_venue},
          {"citation_format", p.citation_format},
          {"language", p.language},
          {"created_at", p.created_at},
          {"updated_at", p.updated_at}};
}

// parent_id is null for a top-level section, and position is exposed as "order".
json section_json(const store::Section& s) {
  return {{"id", s.id},
          {"num", s.num},
          {"title", s.title},
          {"content", s.content},
          {"parent_id", s.parent_id ? json(*s.parent_id) : json(nullptr)},
          {"level", s.level},
          {"order", s.position}};
}

json reference_json(const store::Reference& r) {
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return {{"id", r.id},
          {"num", r.num},
          {"authors", r.authors},
          {"year", r.year ? json(*r.year) : json(nullptr)},
          {"title", r.title},
          {"journal", r.journal},
          {"doi", opt(r.doi)},
          {"verified", r.verified},
          {"content_source", opt(r.content_source)},
          {"tldr", opt(r.tldr)},
          {"abstract", opt(r.abstract_text)},
          {"key_claims_json", opt(r.key_claims_json)},
          {"limitations", opt(r.limitations)}};
}

json file_json(const store::ProjectFile& f) {
  return {{"name", f.name}, {"size", f.size}, {"type", f.type}, {"created_at", f.created_at}, {"updated_at", f.updated_at}};
}

json block_json(const store::Block& b, const std::string& label) {
  return {{"id", b.id},
          {"sectionId", b.section_id},
          {"blockType", b.block_type},
          {"label", label},
          {"caption", b.caption},
          {"data", b.data},
          {"sortOrder", b.sort_order},
          {"updatedAt", b.updated_at}};
}

// Labels are numbered per block type in the given order: figure, table, figure gives "Figure 1",
// "Table 1", "Figure 2". Every other type is labelled "Eq." but counted per type, so two different
// such types can both produce "Eq. 1".
json blocks_json(const std::vector<store::Block>& blocks) {
  std::map<std::string, int> counters;
  json out = json::array();
  for (auto& b : blocks) {
    int n = ++counters[b.block_type];
    std::string kind = b.block_type == "figure" ? "Figure" : b.block_type == "table" ? "Table" : "Eq.";
    out.push_back(block_json(b, kind + " " + std::to_string(n)));
  }
  return out;
}

namespace {
json sections_array(const std::vector<store::Section>& sections) {
  json out = json::array();
  for (auto& s : sections) out.push_back(section_json(s));
  return out;
}
json references_array(const std::vector<store::Reference>& refs) {
  json out = json::array();
  for (auto& r : refs) out.push_back(reference_json(r));
  return out;
}
}  // namespace

json paper_json(Context& ctx, const store::Paper& p) {
  json out = paper_summary_json(p);
  out["sections"] = sections_array(ctx.store.sections(p.id));
  out["blocks"] = blocks_json(ctx.store.blocks(p.id));
  out["references"] = references_array(ctx.store.references(p.id));
  // A stored value that is not an array is returned as an empty list.
  out["todos"] = p.todos.is_array() ? p.todos : json::array();
  out["sessionMemory"] = p.session_memory;
  // Stays null when the memory file is missing or its blob cannot be read.
  out["projectMemory"] = nullptr;
  if (auto f = ctx.store.file(p.id, kProjectMemoryFile))
    if (auto text = ctx.blobs.read(f->blob)) out["projectMemory"] = *text;
  return out;
}

json shared_paper_json(Context& ctx, const store::Paper& p) {
  return {{"id", p.id},
          {"title", p.title},
          {"authors", p.authors},
          {"abstract", p.abstract_text},
          {"keywords", p.keywords},
          {"status", p.status},
          {"updated_at", p.updated_at},
          {"sections", sections_array(ctx.store.sections(p.id))},
          {"blocks", blocks_json(ctx.store.blocks(p.id))},
          {"references", references_array(ctx.store.references(p.id))}};
}

}  // namespace quorix::api
