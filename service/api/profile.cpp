// The researcher profile: stored record, title of an uploaded paper, researcher look-up.

#include "api/common.h"
#include "api/handlers.h"
#include "profile/lookup.h"
#include "profile/title.h"
#include "util/util.h"

namespace quorix::api {

namespace {

/// Keeps the known profile fields of the right type; unknown fields are kept as they are so a
/// newer screen does not lose data on an older service.
std::optional<std::string> check_profile(const json& p) {
  // Scalar fields may be absent, a string or null; any other JSON type rejects the whole record
  // and reports that key, so `"orcid": 123` yields "orcid".
  for (const char* key : {"display_name", "institution", "orcid", "scholar_url", "citation_style", "language", "raw_profile"})
    if (p.contains(key) && !p[key].is_string() && !p[key].is_null()) return key;
  // List fields must be arrays whose every element is a string; an empty array passes, while
  // `["a", 2]` is refused under the field's name.
  for (const char* key : {"research_fields", "methods", "keywords", "preferred_venues"}) {
    if (!p.contains(key) || p[key].is_null()) continue;
    if (!p[key].is_array()) return key;
    for (auto& v : p[key])
      if (!v.is_string()) return key;
  }
  // Entries of top_papers are only checked for being objects; the keys inside each entry are not
  // inspected.
  if (p.contains("top_papers") && !p["top_papers"].is_null()) {
    if (!p["top_papers"].is_array()) return "top_papers";
    for (auto& v : p["top_papers"])
      if (!v.is_object()) return "top_papers";
  }
  // Keys outside the lists above are never examined, so they reach the store unchanged.
  return std::nullopt;
}

}  // namespace

void register_profile_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/profile", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto profile = ctx.store.profile(req.identity.user_id);
    return http::json({{"profile", profile ? *profile : json(nullptr)}});
  });

  router.add("PUT", "/profile", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = json_body(req);
    if (!body) return body.failure();
    // The screens send the record itself; a wrapper `{ profile: {...} }` is accepted too.
    json profile = body->contains("profile") && (*body)["profile"].is_object() ? (*body)["profile"] : *body;
    if (auto bad = check_profile(profile)) return http::error(400, "Invalid field: " + *bad);
    // The record is stored under the caller's own user id, never under an id taken from the body.
    ctx.store.save_profile(req.identity.user_id, profile);
    return http::json({{"ok", true}, {"profile", profile}});
  });

  router.add_upload("POST", "/profile/upload", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto* part = req.form.file("file");
    if (!part) return http::error(400, "Missing file part");
    auto result = profile::extract_title(part->path, part->filename);
    // Each status has its own code: unsupported type gives 415 and no title gives 422; only found
    // falls through to the success answer.
    switch (result.status) {
      case profile::TitleStatus::unsupported:
        return http::error(415, "Upload a PDF, Word (.docx) or text file");
      case profile::TitleStatus::not_found:
        return http::error(422, "No title found in the file");
      case profile::TitleStatus::found:
        break;
    }
    return http::json({{"title", result.title}, {"filename", part->filename}});
  });

  router.add("POST", "/profile/lookup", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto query = f.text("query");
    // A "query" of the wrong type is reported by Fields first; an absent, empty or whitespace-only
    // query then gets the 400 below.
    if (!f.bad().empty()) return f.bad_response();
    if (!query || util::trim(*query).empty()) return http::error(400, "Enter an ORCID iD, a name or an e-mail address");
    auto result = profile::lookup_researcher({ctx.config.orcid_url, ctx.config.openalex_url}, *query);
    // failed breaks out of the switch and ends as the 502 below.
    switch (result.status) {
      case profile::LookupStatus::found:
        return http::json(result.result);
      case profile::LookupStatus::not_found:
        return http::error(404, "No researcher found");
      case profile::LookupStatus::unsupported:
        return http::error(422, "Google Scholar links cannot be looked up; enter your ORCID iD or name");
      case profile::LookupStatus::failed:
        break;
    }
    return http::error(502, "The researcher directory could not be reached");
  });
}

}  // namespace quorix::api
