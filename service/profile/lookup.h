#pragma once
// Researcher look-up: by ORCID iD through ORCID's public API, else by name or e-mail through
// OpenAlex.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorix::profile {

enum class LookupStatus { found, not_found, failed, unsupported };

struct LookupResult {
  LookupStatus status = LookupStatus::failed;
  nlohmann::json result;  // name, institution, papers[], source
};

struct LookupServices {
  std::string orcid_url;
  std::string openalex_url;
};

/// The ORCID iD inside a query ("0000-0002-1825-0097", or an orcid.org link).
std::optional<std::string> find_orcid(const std::string& query);

LookupResult lookup_researcher(const LookupServices& services, const std::string& query);

/// Parsers of the two services' answers (kept apart for tests).
std::optional<nlohmann::json> parse_orcid_record(const std::string& body);
std::optional<nlohmann::json> parse_openalex_author(const std::string& body);
nlohmann::json parse_openalex_works(const std::string& body);

}  // namespace quorix::profile
