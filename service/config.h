#pragma once
// Service settings from flags and environment variables (flags win).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorix {

struct Config {
  std::string listen_host = "127.0.0.1";
  unsigned short listen_port = 7878;
  std::string data_dir;
  std::string database;  // "sqlite:PATH"
  std::vector<std::string> invite_codes;
  std::vector<std::string> allow_origins;
  std::string web_root;
  std::string llm_base_url, llm_api_key, llm_model;
  std::string crossref_url = "https://api.crossref.org";
  std::string orcid_url = "https://pub.orcid.org";
  std::string openalex_url = "https://api.openalex.org";
  std::uint64_t upload_limit = 100ull * 1024 * 1024;
  unsigned threads = 2;
  int cli_code_ttl = 600;  // seconds a command-line sign-in code stays valid  // network threads; handlers run on a separate pool of the same size
};

/// Reads flags and variables; nullopt with `error` set on a bad value, or when help was asked.
std::optional<Config> parse_config(int argc, char** argv, const char* const* envp, std::string& error);

}  // namespace quorix
