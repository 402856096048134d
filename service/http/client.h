#pragma once
// Outgoing HTTP GET through libcurl (CrossRef, ORCID, OpenAlex).

#include <string>
#include <vector>

namespace quorix::http {

struct ClientResponse {
  long status = 0;       // 0 when no answer arrived
  std::string body;
  std::string error;     // transport error text when status is 0
};

/// GETs `url` with the given extra headers; bodies over `max_bytes` are cut off and fail.
ClientResponse http_get(const std::string& url, const std::vector<std::string>& headers = {},
                        long timeout_seconds = 15, std::size_t max_bytes = 8 * 1024 * 1024);

/// Percent-encodes one path segment or query value.
std::string url_encode(const std::string& text);

}  // namespace quorix::http
