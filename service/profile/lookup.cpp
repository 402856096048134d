/*
 * Looks up a researcher over HTTP and normalises the answer into one JSON shape: name,
 * institution, at most kMaxPapers papers and a source tag. lookup_researcher picks the service: an
 * ORCID iD anywhere in the query fetches that ORCID record, a Google Scholar link is answered as
 * unsupported, and anything else becomes a name search on OpenAlex, with an e-mail address cut to
 * its local part. The OpenAlex path makes two requests, the top author match and then that
 * author's most cited works. The parsers walk paths with at and fall back to empty strings and
 * zeros, so unexpected JSON never throws.
 */
#include "profile/lookup.h"

#include <regex>

#include "http/client.h"
#include "util/util.h"

namespace quorix::profile {

using nlohmann::json;

namespace {

// Caps the papers kept from either service and is sent as the per-page size of the OpenAlex works
// request.
constexpr int kMaxPapers = 10;

/// Walks a path of keys/indices; null when any step is missing.
json at(const json& root, std::initializer_list<json> path) {
  // A string step is an object key and any other step an array index; for example {"results", 0}
  // on {"results": []} gives null because element 0 does not exist. The reached value is returned
  // as a copy.
  const json* cur = &root;
  for (auto& step : path) {
    if (step.is_string()) {
      if (!cur->is_object()) return nullptr;
      auto it = cur->find(step.get<std::string>());
      if (it == cur->end()) return nullptr;
      cur = &*it;
    } else {
      if (!cur->is_array() || cur->size() <= step.get<std::size_t>()) return nullptr;
      cur = &(*cur)[step.get<std::size_t>()];
    }
  }
  return *cur;
}

std::string text_at(const json& root, std::initializer_list<json> path) {
  auto v = at(root, path);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Accepts an integer or a numeric string: "2019" gives 2019, stoi also reads the leading number of
// "2019a", and anything else gives 0.
int year_of(const json& v) {
  if (v.is_number_integer()) return v.get<int>();
  if (v.is_string()) {
    try {
      return std::stoi(v.get<std::string>());
    } catch (...) {
    }
  }
  return 0;
}

}  // namespace

std::optional<std::string> find_orcid(const std::string& query) {
  // Only the first match counts, so an iD inside an orcid.org link is found too; a trailing
  // lowercase x is upper-cased so both spellings fetch the same record.
  static const std::regex pattern(R"((\d{4}-\d{4}-\d{4}-\d{3}[\dXx]))");
  std::smatch m;
  if (!std::regex_search(query, m, pattern)) return std::nullopt;
  std::string id = m[1];
  if (id.back() == 'x') id.back() = 'X';
  return id;
}

std::optional<json> parse_orcid_record(const std::string& body) {
  auto root = json::parse(body, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  // Prefers credit-name; otherwise joins given and family names with a single space, or uses
  // whichever one is present.
  std::string name = text_at(root, {"person", "name", "credit-name", "value"});
  if (name.empty()) {
    name = text_at(root, {"person", "name", "given-names", "value"});
    auto family = text_at(root, {"person", "name", "family-name", "value"});
    if (!family.empty()) name += (name.empty() ? "" : " ") + family;
  }
  std::string institution;
  auto groups = at(root, {"activities-summary", "employments", "affiliation-group"});
  if (groups.is_array()) {
    for (auto& g : groups) {
      // Takes the first affiliation group whose first employment summary names an organization.
      institution = text_at(g, {"summaries", 0, "employment-summary", "organization", "name"});
      if (!institution.empty()) break;
    }
  }
  json papers = json::array();
  auto works = at(root, {"activities-summary", "works", "group"});
  if (works.is_array()) {
    for (auto& g : works) {
      auto summary = at(g, {"work-summary", 0});
      auto title = text_at(summary, {"title", "title", "value"});
      if (title.empty()) continue;
      papers.push_back({{"title", title},
                        {"year", year_of(at(summary, {"publication-date", "year", "value"}))},
                        {"venue", text_at(summary, {"journal-title", "value"})},
                        {"citations", 0}});
      if (static_cast<int>(papers.size()) >= kMaxPapers) break;
    }
  }
  // A record with neither a name nor any titled work counts as not found.
  if (name.empty() && papers.empty()) return std::nullopt;
  return json{{"name", name}, {"institution", institution}, {"papers", papers}, {"source", "orcid"}};
}

std::optional<json> parse_openalex_author(const std::string& body) {
  auto root = json::parse(body, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  auto first = at(root, {"results", 0});
  if (!first.is_object()) return std::nullopt;
  std::string institution = text_at(first, {"last_known_institutions", 0, "display_name"});
  // Reads the list form last_known_institutions first and falls back to the single
  // last_known_institution object.
  if (institution.empty()) institution = text_at(first, {"last_known_institution", "display_name"});
  std::string id = text_at(first, {"id"});
  auto slash = id.rfind('/');
  // Keeps only the last path segment of the id URL; that bare id goes into the works filter below.
  if (slash != std::string::npos) id = id.substr(slash + 1);
  return json{{"id", id}, {"name", text_at(first, {"display_name"})}, {"institution", institution}};
}

json parse_openalex_works(const std::string& body) {
  json papers = json::array();
  auto root = json::parse(body, nullptr, false);
  auto results = root.is_discarded() ? json() : at(root, {"results"});
  if (!results.is_array()) return papers;
  for (auto& w : results) {
    std::string title = text_at(w, {"display_name"});
    if (title.empty()) title = text_at(w, {"title"});
    if (title.empty()) continue;
    auto cites = at(w, {"cited_by_count"});
    papers.push_back({{"title", title},
                      {"year", year_of(at(w, {"publication_year"}))},
                      {"venue", text_at(w, {"primary_location", "source", "display_name"})},
                      {"citations", cites.is_number_integer() ? cites.get<int>() : 0}});
    if (static_cast<int>(papers.size()) >= kMaxPapers) break;
  }
  return papers;
}

LookupResult lookup_researcher(const LookupServices& services, const std::string& raw_query) {
  LookupResult out;
  std::string query = util::trim(raw_query);
  if (auto orcid = find_orcid(query)) {
    auto res = http::http_get(services.orcid_url + "/v3.0/" + *orcid + "/record", {"Accept: application/json"});
    // Only 404 means not found; any other non-200 status keeps the default failed, so a service
    // error is told apart from a missing record.
    if (res.status == 404) {
      out.status = LookupStatus::not_found;
      return out;
    }
    if (res.status != 200) return out;
    auto parsed = parse_orcid_record(res.body);
    if (!parsed) {
      out.status = LookupStatus::not_found;
      return out;
    }
    (*parsed)["orcid"] = *orcid;
    out.status = LookupStatus::found;
    out.result = *parsed;
    return out;
  }
  if (util::lower(query).find("scholar.google") != std::string::npos) {
    out.status = LookupStatus::unsupported;
    return out;
  }
  // OpenAlex has no e-mail search: an address is searched by the name in its local part.
  std::string name = query;
  // For example "a.b_c@host" is searched as the name "a b c".
  auto at_sign = query.find('@');
  if (at_sign != std::string::npos) {
    name = query.substr(0, at_sign);
    for (auto& c : name)
      if (c == '.' || c == '_' || c == '-' || c == '+') c = ' ';
    name = util::trim(name);
  }
  // Reached when the query is empty or has nothing usable before the @.
  if (name.empty()) {
    out.status = LookupStatus::not_found;
    return out;
  }
  auto res = http::http_get(services.openalex_url + "/authors?per-page=1&search=" + http::url_encode(name),
                            {"Accept: application/json"});
  if (res.status != 200) return out;
  auto author = parse_openalex_author(res.body);
  if (!author) {
    out.status = LookupStatus::not_found;
    return out;
  }
  json papers = json::array();
  auto id = (*author)["id"].get<std::string>();
  // A failed works request still yields found, with an empty paper list.
  if (!id.empty()) {
    auto works = http::http_get(services.openalex_url + "/works?per-page=" + std::to_string(kMaxPapers) +
                                    "&sort=cited_by_count:desc&filter=author.id:" + http::url_encode(id),
                                {"Accept: application/json"});
    if (works.status == 200) papers = parse_openalex_works(works.body);
  }
  out.status = LookupStatus::found;
  out.result = {{"name", (*author)["name"]}, {"institution", (*author)["institution"]}, {"papers", papers}, {"source", "openalex"}};
  return out;
}

}  // namespace quorix::profile
