#pragma once
// Request and response values passed between the network session and the handlers.
// Handlers never see Beast types: they take a parsed Request and return a Response.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorix::http {

/// Who sent a request, resolved from its bearer header before the handler runs.
struct Identity {
  std::string user_id;             // empty when the request carries no valid credential
  std::optional<std::string> api_key_id;  // set when the credential was an API key
  bool signed_in() const { return !user_id.empty(); }
};

/// One uploaded part of a multipart form, already on disk.
struct UploadedFile {
  std::string field;          // form field name ("file")
  std::string filename;       // the name the client gave, unchanged
  std::string content_type;   // the part's media type, may be empty
  std::filesystem::path path; // temporary file; removed after the handler returns unless moved
  std::uint64_t size = 0;
};

/// A multipart form read by the session for upload routes.
struct Form {
  std::map<std::string, std::string> fields;  // plain text parts
  std::vector<UploadedFile> files;
  const UploadedFile* file(std::string_view field) const {
    for (const auto& f : files)
      if (f.field == field) return &f;
    return nullptr;
  }
  std::optional<std::string> field(std::string_view name) const {
    auto it = fields.find(std::string(name));
    if (it == fields.end()) return std::nullopt;
    return it->second;
  }
};

struct Request {
  std::string method;                       // "GET", "POST", ...
  std::string path;                         // raw path without the query, e.g. "/api/papers/x"
  std::map<std::string, std::string> query; // decoded query parameters
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;                         // JSON routes only
  std::string remote_ip;
  std::map<std::string, std::string> params;   // percent-decoded path parameters of the route
  Identity identity;
  Form form;                                // upload routes only

  const std::string& param(const std::string& name) const;
  std::string header(std::string_view name) const;
};

struct Response {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  /// When set, the body is this file's bytes (raw project files); `body` is ignored.
  std::optional<std::filesystem::path> file;
};

/// A JSON answer. Invalid UTF-8 inside strings is replaced, never thrown on.
Response json(const nlohmann::json& value, unsigned status = 200);
/// A failure answer `{"error": message}`.
Response error(unsigned status, std::string_view message);
Response not_found();
Response unauthorized();

}  // namespace quorix::http
