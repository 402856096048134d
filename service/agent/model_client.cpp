/*
 * Sends HTTP requests through libcurl: stream_chat posts a chat-completions request and feeds the
 * event stream into a ChatStreamParser, http_get fetches a body into memory, and url_encode
 * percent-encodes query text. Both request functions share ensure_curl for one-time global setup
 * and on_progress, which aborts a transfer once the cancel flag is set and paces the tick
 * callback. For streaming, StreamSink decides per chunk whether bytes go to the parser or are kept
 * as an error body, by the HTTP status.
 */
#include "agent/model_client.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace quorix::agent {

using nlohmann::json;

namespace {

// Global libcurl setup tied to a static's lifetime: initialised on first use, cleaned up at
// program exit.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void ensure_curl() {
    // C++ runs a function-local static's initialiser once even when threads race to it.
    static CurlGlobal global;
}

// Lets unique_ptr release easy handles and header lists on every return path.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// Shared by both requests; a null cancel or tick simply disables that part.
struct Progress {
    const std::atomic<bool>* cancel = nullptr;
    const TickFn* tick = nullptr;
    std::chrono::steady_clock::time_point last_tick = std::chrono::steady_clock::now();
};

// Returning non-zero makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; the tick runs at most
// once per 100 ms however often libcurl calls in.
int on_progress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* progress = static_cast<Progress*>(p);
    if (progress->cancel && progress->cancel->load()) return 1;  // aborts the transfer
    if (progress->tick && *progress->tick) {
        auto now = std::chrono::steady_clock::now();
        if (now - progress->last_tick >= std::chrono::milliseconds(100)) {
            progress->last_tick = now;
            (*progress->tick)();
        }
    }
    return 0;
}

struct StreamSink {
    ChatStreamParser* parser;
    std::string raw;  // kept only for a non-success answer
    long status = 0;
    CURL* curl;
    std::optional<std::string> server_error;
};

// The status is read once, on the first chunk. Bodies of non-2xx answers bypass the parser and are
// kept, up to about 64 KiB, to build the error message.
size_t on_stream_data(char* data, size_t size, size_t count, void* p) {
    auto* sink = static_cast<StreamSink*>(p);
    size_t n = size * count;
    if (sink->status == 0) curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &sink->status);
    if (sink->status < 200 || sink->status >= 300) {
        if (sink->raw.size() < 64 * 1024) sink->raw.append(data, n);
        return n;
    }
    // Only the first error reported by the parser is kept.
    if (auto e = sink->parser->feed(std::string_view(data, n)); e && !sink->server_error) sink->server_error = e;
    return n;
}

// Returning 0 instead of n makes libcurl fail the transfer with a write error, capping bodies at 8
// MiB.
size_t on_body(char* data, size_t size, size_t count, void* p) {
    auto* body = static_cast<std::string*>(p);
    size_t n = size * count;
    if (body->size() + n > 8 * 1024 * 1024) return 0;  // refuse unreasonably large answers
    body->append(data, n);
    return n;
}

// Builds the message from an OpenAI-style error body: status 429 with error.message "slow down"
// gives "Model server error 429: slow down"; an unreadable body gives only the status.
std::string error_message_of(const std::string& body, long status) {
    json j = json::parse(body, nullptr, false);
    if (j.is_object()) {
        if (auto e = j.find("error"); e != j.end()) {
            if (e->is_object() && e->contains("message") && (*e)["message"].is_string())
                return "Model server error " + std::to_string(status) + ": " + (*e)["message"].get<std::string>();
            if (e->is_string()) return "Model server error " + std::to_string(status) + ": " + e->get<std::string>();
        }
    }
    return "Model server error " + std::to_string(status);
}

}  // namespace

ChatOutcome stream_chat(const ModelConfig& config, const json& messages, const json& tools,
                        const ChatStreamHandlers& handlers, const std::atomic<bool>* cancel, const TickFn& tick,
                        long timeout_s) {
    ensure_curl();
    ChatOutcome outcome;
    CurlPtr curl(curl_easy_init());
    if (!curl) {
        outcome.error = "Could not start a request to the model server";
        return outcome;
    }
    // An empty model name is sent as "default"; include_usage asks the server for the usage chunk
    // the parser reads.
    json body = {{"model", config.model.empty() ? "default" : config.model},
                 {"messages", messages},
                 {"stream", true},
                 {"stream_options", {{"include_usage", true}}}};
    // The tools key is left out entirely when there are no tools.
    if (tools.is_array() && !tools.empty()) body["tools"] = tools;
    // Invalid UTF-8 in the messages is replaced rather than making dump throw.
    std::string payload = body.dump(-1, ' ', false, json::error_handler_t::replace);

    // Trailing slashes are stripped so a base ending in "/v1/" becomes ".../v1/chat/completions".
    std::string url = config.base_url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += "/chat/completions";

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: text/event-stream");
    std::string auth = "Authorization: Bearer " + config.api_key;
    // The Authorization header is added only when a key is set.
    if (!config.api_key.empty()) headers = curl_slist_append(headers, auth.c_str());
    SlistPtr header_list(headers);

    ChatStreamParser parser(handlers);
    StreamSink sink{&parser, {}, 0, curl.get(), std::nullopt};
    Progress progress{cancel, &tick};

    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so payload must live until curl_easy_perform returns, as
    // it does here.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_stream_data);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    // Progress reporting must be switched on for the cancel and tick callback to run.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &progress);
    // Keeps libcurl from using signals, which it needs on threads other than the main one.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    // The total time allowed for the request, including the whole stream.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout_s);

    CURLcode rc = curl_easy_perform(curl.get());
    // Read again because on_stream_data reads the status only when a body arrives.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &sink.status);
    // A cancel is not an error; whatever was streamed before it is returned.
    if (rc == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->load()) {
        outcome.cancelled = true;
        outcome.result = parser.take_result();
        return outcome;
    }
    if (rc != CURLE_OK) {
        outcome.error = std::string("Could not reach the model server: ") + curl_easy_strerror(rc);
        return outcome;
    }
    // Checked before parser.finish, so a non-2xx body is never parsed as a stream.
    if (sink.status < 200 || sink.status >= 300) {
        outcome.error = error_message_of(sink.raw, sink.status);
        return outcome;
    }
    // A final data line without a closing line feed is still handled.
    if (auto e = parser.finish(); e && !sink.server_error) sink.server_error = e;
    if (sink.server_error) {
        outcome.error = "Model server error: " + *sink.server_error;
        return outcome;
    }
    outcome.result = parser.take_result();
    return outcome;
}

// Fetches a body with only the cancel flag as a callback and follows up to three redirects. A
// non-2xx status is not an error here; the caller reads status.
HttpOutcome http_get(const std::string& url, const std::atomic<bool>* cancel, long timeout_s) {
    ensure_curl();
    HttpOutcome outcome;
    CurlPtr curl(curl_easy_init());
    if (!curl) {
        outcome.error = "Could not start a request";
        return outcome;
    }
    Progress progress{cancel, nullptr};
    SlistPtr headers(curl_slist_append(nullptr, "Accept: application/json"));
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Quorix/0.1 (mailto:support@quorix.app)");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &outcome.body);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout_s);
    CURLcode rc = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &outcome.status);
    // Any callback abort is reported as "cancelled".
    if (rc == CURLE_ABORTED_BY_CALLBACK) outcome.error = "cancelled";
    else if (rc != CURLE_OK) outcome.error = curl_easy_strerror(rc);
    return outcome;
}

// Letters, digits and -_.~ pass through; every other byte becomes %XX in uppercase hex, so a space
// gives %20 and each byte of a multi-byte character is encoded separately.
std::string url_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace quorix::agent
