#pragma once
// DOI look-up through CrossRef's works API.

#include <string>

#include <nlohmann/json.hpp>

namespace quorix::refs {

enum class LookupStatus { found, not_found, failed };

struct DoiLookup {
  LookupStatus status = LookupStatus::failed;
  nlohmann::json work;  // title, authors, year, journal, doi
};

/// Strips resolver prefixes ("https://doi.org/", "doi:") and blanks.
std::string normalize_doi(const std::string& raw);

/// GET {base}/works/{doi}.
DoiLookup lookup_doi(const std::string& base_url, const std::string& doi);

/// The work fields from a CrossRef works answer; nullopt when it holds no title.
std::optional<nlohmann::json> parse_crossref_work(const std::string& body);

}  // namespace quorix::refs
