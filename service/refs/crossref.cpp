/*
 * Turns CrossRef work lookups into a small JSON record. normalize_doi strips at most one known
 * resolver prefix, ignoring case, from a trimmed DOI. lookup_doi sends a GET to the works endpoint
 * and passes the body to parse_crossref_work, which takes title, authors, year, journal and DOI
 * from the "message" object. A 404, or a body without a title, maps to not_found. Any other
 * non-200 status keeps the default failed status.
 */
#include "refs/crossref.h"

#include "http/client.h"
#include "util/util.h"

namespace quorix::refs {

using nlohmann::json;

std::string normalize_doi(const std::string& raw) {
  std::string doi = util::trim(raw);
  for (const char* prefix : {"https://doi.org/", "http://doi.org/", "https://dx.doi.org/", "http://dx.doi.org/", "doi:"}) {
    if (util::lower(doi).rfind(prefix, 0) == 0) {
      doi = doi.substr(std::string(prefix).size());
      break;
    }
  }
  return util::trim(doi);
}

std::optional<json> parse_crossref_work(const std::string& body) {
  // Parsing is done without exceptions. A malformed body gives a discarded value, which the next
  // check rejects.
  auto root = json::parse(body, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  auto msg = root.value("message", json::object());
  if (!msg.is_object()) return std::nullopt;
  // Title-like fields are taken as arrays of strings, and their first entry is used. A bare string
  // is accepted too; anything else counts as empty.
  auto first_text = [](const json& v) -> std::string {
    if (v.is_array() && !v.empty() && v[0].is_string()) return v[0].get<std::string>();
    if (v.is_string()) return v.get<std::string>();
    return {};
  };
  std::string title = first_text(msg.value("title", json()));
  if (title.empty()) return std::nullopt;
  std::string authors;
  // Each author becomes "Given Family", and authors are joined with ", ". An entry with neither
  // part falls back to its "name" field, and one with no name at all is skipped. Example:
  // [{given:"Ada",family:"Lovelace"},{name:"X Group"}] gives "Ada Lovelace, X Group".
  if (auto a = msg.find("author"); a != msg.end() && a->is_array()) {
    for (auto& person : *a) {
      if (!person.is_object()) continue;
      std::string name;
      auto given = person.value("given", json());
      auto family = person.value("family", json());
      if (given.is_string()) name = given.get<std::string>();
      if (family.is_string()) name += (name.empty() ? "" : " ") + family.get<std::string>();
      if (name.empty() && person.value("name", json()).is_string()) name = person["name"].get<std::string>();
      if (name.empty()) continue;
      if (!authors.empty()) authors += ", ";
      authors += name;
    }
  }
  json year = nullptr;
  // Dates are tried in this order. The first one whose date-parts start with an integer year wins;
  // when none does, year stays JSON null.
  for (const char* key : {"issued", "published-print", "published-online", "published", "created"}) {
    auto d = msg.value(key, json());
    if (d.is_object() && d.contains("date-parts") && d["date-parts"].is_array() && !d["date-parts"].empty() &&
        d["date-parts"][0].is_array() && !d["date-parts"][0].empty() && d["date-parts"][0][0].is_number_integer()) {
      year = d["date-parts"][0][0];
      break;
    }
  }
  json out = {{"title", title}, {"authors", authors}, {"year", year}, {"journal", first_text(msg.value("container-title", json()))}};
  // doi is set only when the answer holds one; lookup_doi fills in the queried DOI otherwise.
  if (msg.value("DOI", json()).is_string()) out["doi"] = msg["DOI"];
  return out;
}

DoiLookup lookup_doi(const std::string& base_url, const std::string& doi) {
  DoiLookup out;
  // The DOI is URL-encoded because it contains slashes and may hold other reserved characters.
  auto res = http::http_get(base_url + "/works/" + http::url_encode(doi), {"Accept: application/json"});
  if (res.status == 404) {
    out.status = LookupStatus::not_found;
    return out;
  }
  if (res.status != 200) return out;
  auto work = parse_crossref_work(res.body);
  if (!work) {
    out.status = LookupStatus::not_found;
    return out;
  }
  out.status = LookupStatus::found;
  out.work = *work;
  if (!out.work.contains("doi")) out.work["doi"] = doi;
  return out;
}

}  // namespace quorix::refs
