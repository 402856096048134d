/*
 * Performs blocking HTTP GETs through libcurl and percent-encodes URL parts. Each call creates and
 * frees its own easy handle and header list after a one-time global init. Response bytes stream
 * into the result through on_data, which enforces the size cap held in a Sink.
 */
#include "http/client.h"

#include <curl/curl.h>

#include <mutex>

namespace quorix::http {

namespace {

// Target string, byte cap, and a flag that tells the caller a failed transfer was stopped by the
// cap.
struct Sink {
  std::string* body;
  std::size_t max;
  bool overflow = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t bytes = size * n;
  // Returning fewer bytes than were given makes curl abort with a write error; the overflow flag
  // lets the caller report "answer too large" instead.
  if (sink->body->size() + bytes > sink->max) {
    sink->overflow = true;
    return 0;
  }
  sink->body->append(data, bytes);
  return bytes;
}

// call_once keeps concurrent first calls from initialising libcurl twice.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

ClientResponse http_get(const std::string& url, const std::vector<std::string>& headers, long timeout_seconds,
                        std::size_t max_bytes) {
  global_init();
  ClientResponse out;
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.error = "curl_easy_init failed";
    return out;
  }
  curl_slist* list = nullptr;
  for (auto& h : headers) list = curl_slist_append(list, h.c_str());
  list = curl_slist_append(list, "User-Agent: quorix-service/0.1 (mailto:support@quorix.app)");
  Sink sink{&out.body, max_bytes};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  // NOSIGNAL stops libcurl from using signals for timeouts, which matters when several threads
  // make requests.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only http and https are allowed, for the first request and for each of at most 3 redirects.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    // Any completed transfer lands here, including a 404 or 500, with `error` left empty; callers
    // must check status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  } else {
    out.error = sink.overflow ? "answer too large" : curl_easy_strerror(rc);
    // A failed transfer keeps no partial body.
    out.body.clear();
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return out;
}

std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Unreserved characters stay; every other byte, including spaces and UTF-8 bytes, becomes %XX,
    // so "a b" gives "a%20b".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace quorix::http
