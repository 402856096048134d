#pragma once
// Records kept by the store. Field names follow the service's wire names where one exists.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorix::store {

struct User {
  std::string id;
  std::string email;
  std::string name;
  std::string institution;
  std::string password_hash;  // argon2id encoded form
  std::string created_at;
};

struct ApiKey {
  std::string id;
  std::string user_id;
  std::string name;
  std::string key_prefix;
  std::string status;  // "active" or "revoked"
  std::string created_at;
  std::optional<std::string> last_used_at;
};

struct ApiLogEntry {
  std::string created_at;
  std::string key_name;
  std::string key_prefix;
  std::string method;
  std::string path;
  int status_code = 0;
  std::string ip;
};

/// A command-line sign-in request: `code` is shown to the user, `poll_hash` is the hash of the
/// secret only the CLI holds; `token` is filled (plain, once) when the code is approved.
struct CliCode {
  std::string code;
  std::string poll_hash;
  std::string expires_at;  // UTC "YYYY-MM-DD HH:MM:SS"
  std::optional<std::string> approved_by;
  bool consumed = false;
};

struct Paper {
  std::string id;
  std::string owner_id;
  std::string title;
  std::string status = "draft";
  nlohmann::json authors = nlohmann::json::array();
  std::string abstract_text;
  nlohmann::json keywords = nlohmann::json::array();
  std::string paper_type = "long_paper";
  std::string research_field;
  std::string target_venue;
  std::string citation_format = "ACS";
  std::string language = "en";
  nlohmann::json todos = nlohmann::json::array();
  std::string session_memory;
  bool shared = false;
  std::int64_t word_count = 0;
  std::string created_at;
  std::string updated_at;
};

/// Writable paper fields; unset members stay as they are.
struct PaperPatch {
  std::optional<std::string> title, status, abstract_text, paper_type, research_field,
      target_venue, citation_format, language;
  std::optional<nlohmann::json> authors, keywords, todos;
  std::optional<bool> shared;
};

struct Section {
  std::string id;
  std::string paper_id;
  std::string num;
  std::string title;
  std::string content;
  std::optional<std::string> parent_id;
  int level = 1;
  int position = 0;
};

struct Block {
  std::string id;
  std::string paper_id;
  std::string section_id;
  std::string block_type;  // "figure", "table", "equation"
  std::string caption;
  nlohmann::json data = nlohmann::json::object();
  double sort_order = 0;
  std::string updated_at;  // version stamp, ISO 8601 with milliseconds, strictly increasing
};

struct Reference {
  std::string id;
  std::string paper_id;
  int num = 0;
  std::string authors;
  std::optional<int> year;
  std::string title;
  std::string journal;
  std::optional<std::string> doi;
  bool verified = false;
  std::optional<std::string> content_source;
  std::optional<std::string> tldr;
  std::optional<std::string> abstract_text;
  std::optional<std::string> key_claims_json;
  std::optional<std::string> limitations;
};

struct ProjectFile {
  std::string id;
  std::string paper_id;
  std::string name;  // any text; never used as a disk path
  std::string type;  // media type
  std::int64_t size = 0;
  std::string blob;  // blob id inside the data folder
  std::string created_at;
  std::string updated_at;
};

struct Turn {
  std::int64_t seq = 0;
  std::string paper_id;
  std::string role;  // "user" or "assistant"
  std::string content;
  std::string at;    // ISO 8601
  std::optional<std::string> run_id;
};

}  // namespace quorix::store
