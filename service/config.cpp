/*
 * Builds the service Config from environment variables and command-line flags. Both sources fill
 * one map keyed by variable name: the environment first, then flags, which overwrite, so a flag
 * beats its variable. Each present value is then checked and converted into a Config field, and
 * the data folder and database get defaults derived from HOME. The first bad value or a help
 * request returns nullopt with the message in `error`. Trailing slashes are stripped from the
 * service URLs last.
 */
#include "config.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace quorix {

namespace {

// Items are trimmed of blanks and tabs and all-blank items are dropped, so "a, ,b" gives {"a","b"}
// and "" gives an empty list.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    auto b = item.find_first_not_of(" \t");
    auto e = item.find_last_not_of(" \t");
    if (b != std::string::npos) out.push_back(item.substr(b, e - b + 1));
  }
  return out;
}

const char* kUsage =
    "usage: quorix-service [options]\n"
    "  --listen ADDR:PORT      (QUORIX_LISTEN)        default 127.0.0.1:7878\n"
    "  --data-dir DIR          (QUORIX_DATA_DIR)      default ~/.local/share/quorix\n"
    "  --database URL          (QUORIX_DATABASE)      sqlite:PATH, default inside the data folder\n"
    "  --invite-codes A,B      (QUORIX_INVITE_CODES)  registration needs one when set\n"
    "  --allow-origin O1,O2    (QUORIX_ALLOW_ORIGIN)  extra CORS origins\n"
    "  --web-root DIR          (QUORIX_WEB_ROOT)      serve the screens at /\n"
    "  --llm-base-url URL      (QUORIX_LLM_BASE_URL)\n"
    "  --llm-api-key KEY       (QUORIX_LLM_API_KEY)\n"
    "  --llm-model NAME        (QUORIX_LLM_MODEL)\n"
    "  --crossref-url URL      (QUORIX_CROSSREF_URL)\n"
    "  --orcid-url URL         (QUORIX_ORCID_URL)\n"
    "  --openalex-url URL      (QUORIX_OPENALEX_URL)\n"
    "  --upload-limit BYTES    (QUORIX_UPLOAD_LIMIT)  default 104857600\n"
    "  --threads N             (QUORIX_THREADS)       default 2\n"
    "  --cli-code-ttl SECONDS  (QUORIX_CLI_CODE_TTL)  default 600\n";

}  // namespace

std::optional<Config> parse_config(int argc, char** argv, const char* const* envp, std::string& error) {
  static const std::map<std::string, std::string> flag_to_env = {
      {"--listen", "QUORIX_LISTEN"},           {"--data-dir", "QUORIX_DATA_DIR"},
      {"--database", "QUORIX_DATABASE"},       {"--invite-codes", "QUORIX_INVITE_CODES"},
      {"--allow-origin", "QUORIX_ALLOW_ORIGIN"}, {"--web-root", "QUORIX_WEB_ROOT"},
      {"--llm-base-url", "QUORIX_LLM_BASE_URL"}, {"--llm-api-key", "QUORIX_LLM_API_KEY"},
      {"--llm-model", "QUORIX_LLM_MODEL"},     {"--crossref-url", "QUORIX_CROSSREF_URL"},
      {"--orcid-url", "QUORIX_ORCID_URL"},     {"--openalex-url", "QUORIX_OPENALEX_URL"},
      {"--upload-limit", "QUORIX_UPLOAD_LIMIT"}, {"--threads", "QUORIX_THREADS"},
      {"--cli-code-ttl", "QUORIX_CLI_CODE_TTL"},
  };
  std::map<std::string, std::string> values;  // keyed by variable name
  // Only variables named in flag_to_env are collected; entries without '=' and unrelated variables
  // are skipped.
  for (auto e = envp; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    auto key = entry.substr(0, eq);
    for (auto& [flag, var] : flag_to_env)
      if (var == key) values[var] = entry.substr(eq + 1);
  }
  std::string home;
  // Every HOME entry is assigned in turn, so the last one wins if it repeats.
  for (auto e = envp; e && *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) == 0) home = *e + 5;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      error = kUsage;
      return std::nullopt;
    }
    std::string value;
    // Accepts "--flag=value" and "--flag value"; with '=' the value may be empty, and "--threads="
    // then fails the range check.
    auto eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto it = flag_to_env.find(arg);
    if (it == flag_to_env.end()) {
      error = "unknown option " + arg + "\n" + kUsage;
      return std::nullopt;
    }
    if (eq == std::string::npos) {
      if (i + 1 >= argc) {
        error = "missing value for " + arg;
        return std::nullopt;
      }
      // The next argument is taken as the value even when it looks like another flag.
      value = argv[++i];
    }
    values[it->second] = value;
  }

  Config c;
  auto get = [&](const char* var) -> const std::string* {
    auto it = values.find(var);
    return it == values.end() ? nullptr : &it->second;
  };
  if (auto v = get("QUORIX_LISTEN")) {
    // rfind takes the last colon, so "[::1]:8080" splits into "[::1]" and "8080"; the brackets are
    // removed just below.
    auto colon = v->rfind(':');
    if (colon == std::string::npos || colon + 1 >= v->size()) {
      error = "--listen needs ADDRESS:PORT";
      return std::nullopt;
    }
    c.listen_host = v->substr(0, colon);
    // The size check leaves a bare "[]" as it is.
    if (c.listen_host.size() > 2 && c.listen_host.front() == '[' && c.listen_host.back() == ']')
      c.listen_host = c.listen_host.substr(1, c.listen_host.size() - 2);
    if (c.listen_host == "localhost") c.listen_host = "127.0.0.1";
    char* end = nullptr;
    // strtol must consume the whole rest of the text: "8080x" fails on *end, while port 0 is
    // accepted.
    long port = std::strtol(v->c_str() + colon + 1, &end, 10);
    if (*end != '\0' || port < 0 || port > 65535) {
      error = "bad port in --listen";
      return std::nullopt;
    }
    c.listen_port = static_cast<unsigned short>(port);
  }
  if (auto v = get("QUORIX_DATA_DIR")) c.data_dir = *v;
  else c.data_dir = (home.empty() ? std::string(".") : home) + "/.local/share/quorix";
  if (auto v = get("QUORIX_DATABASE")) c.database = *v;
  else c.database = "sqlite:" + c.data_dir + "/quorix.db";
  if (auto v = get("QUORIX_INVITE_CODES")) c.invite_codes = split_list(*v);
  if (auto v = get("QUORIX_ALLOW_ORIGIN")) c.allow_origins = split_list(*v);
  if (auto v = get("QUORIX_WEB_ROOT")) c.web_root = *v;
  if (auto v = get("QUORIX_LLM_BASE_URL")) c.llm_base_url = *v;
  if (auto v = get("QUORIX_LLM_API_KEY")) c.llm_api_key = *v;
  if (auto v = get("QUORIX_LLM_MODEL")) c.llm_model = *v;
  if (auto v = get("QUORIX_CROSSREF_URL")) c.crossref_url = *v;
  if (auto v = get("QUORIX_ORCID_URL")) c.orcid_url = *v;
  if (auto v = get("QUORIX_OPENALEX_URL")) c.openalex_url = *v;
  if (auto v = get("QUORIX_UPLOAD_LIMIT")) {
    char* end = nullptr;
    unsigned long long n = std::strtoull(v->c_str(), &end, 10);
    // Digits only and nonzero: an empty value parses as 0 with *end at the terminator, so it is
    // refused like "0".
    if (*end != '\0' || n == 0) {
      error = "bad --upload-limit";
      return std::nullopt;
    }
    c.upload_limit = n;
  }
  if (auto v = get("QUORIX_THREADS")) {
    // atoi gives 0 for non-numeric text, so "abc" fails the range check, while trailing text such
    // as "4x" is read as 4.
    int n = std::atoi(v->c_str());
    if (n < 1 || n > 64) {
      error = "bad --threads";
      return std::nullopt;
    }
    c.threads = static_cast<unsigned>(n);
  }
  if (auto v = get("QUORIX_CLI_CODE_TTL")) {
    int n = std::atoi(v->c_str());
    if (n < 1) {
      error = "bad --cli-code-ttl";
      return std::nullopt;
    }
    c.cli_code_ttl = n;
  }
  for (auto* url : {&c.crossref_url, &c.orcid_url, &c.openalex_url, &c.llm_base_url})
    while (!url->empty() && url->back() == '/') url->pop_back();
  return c;
}

}  // namespace quorix
