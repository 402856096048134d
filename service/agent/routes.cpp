/*
 * Connects the agent's HTTP endpoints to one process-wide AgentService that register_agent_routes
 * creates. The two streaming endpoints start or attach to a run and hand it to pump_run, which
 * writes the run's events to the client; cancel, confirm, yolo and status find the run in the
 * service's registry by paper id or confirm id and act on it directly. Speech, transformation and
 * profile generation use the same settings but create no run. Every handler first checks sign-in
 * and, where a paper is named, that the caller owns it, answering 404 otherwise.
 */
#include "agent/routes.h"

#include <memory>

#include "agent/service.h"
#include "agent/stream_pump.h"
#include "api/common.h"
#include "speech/speech.h"
#include "util/util.h"

namespace quorix::agent {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

// Created by register_agent_routes; the handlers use it without a check, while forget_paper and
// shutdown_agent accept its absence.
std::unique_ptr<AgentService> g_service;

// Returns the string at key, or an empty string when the key is missing or holds another type.
std::string body_text(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only true or the integer 1 count as set; false, 0, other numbers, strings and a missing key all
// read as unset.
bool body_flag(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && ((it->is_boolean() && it->get<bool>()) || (it->is_number_integer() && it->get<int>() == 1));
}

// Checks run in order: sign-in, JSON body, the fields, and finally paper ownership, so the store
// is queried only for a well-formed request; on success the response is the run's event stream.
asio::awaitable<void> start_run(api::Context& ctx, http::Request& req, http::Stream& out) {
    if (!req.identity.signed_in()) co_return co_await out.respond(http::unauthorized());
    auto body = api::json_body(req);
    if (!body) co_return co_await out.respond(body.failure());
    StartRequest start;
    start.user_id = req.identity.user_id;
    start.text = util::trim(body_text(*body, "text"));
    // A missing or non-object context becomes an empty object, so paperId then reads as empty and
    // the request is refused below.
    start.context = body->contains("context") && (*body)["context"].is_object() ? (*body)["context"] : json::object();
    start.paper_id = body_text(start.context, "paperId");
    start.force = body_flag(*body, "force");
    start.silent = body_flag(*body, "silent");
    start.yolo = body_flag(*body, "yolo");
    start.source = body_text(*body, "source");
    // resume_from_run_id stays unset unless a non-empty id is given.
    if (auto resume = body_text(*body, "resumeFromRunId"); !resume.empty()) start.resume_from_run_id = resume;
    if (start.text.empty()) co_return co_await out.respond(http::error(400, "The instruction is empty"));
    // The limit counts bytes of the trimmed text, not characters.
    if (start.text.size() > 100000) co_return co_await out.respond(http::error(400, "The instruction is too long"));
    if (start.paper_id.empty()) co_return co_await out.respond(http::error(400, "context.paperId is missing"));
    // A paper the caller does not own gets the same 404 as a paper that does not exist.
    if (!ctx.store.paper(req.identity.user_id, start.paper_id)) co_return co_await out.respond(http::not_found());

    auto outcome = g_service->start(std::move(start));
    // start gives no run when the paper already has an active one; the 409 carries that run's id
    // when the service reports it, which the observe endpoint accepts by paper.
    if (!outcome.run) {
        json answer = {{"error", "A run is already active on this paper"}};
        if (outcome.active) answer["runId"] = outcome.active->id();
        co_return co_await out.respond(http::json(answer, 409));
    }
    co_await pump_run(outcome.run, out);
}

// Attaches another stream to the run already active on the paper; nothing new is started.
asio::awaitable<void> observe_run(api::Context& ctx, http::Request& req, http::Stream& out) {
    if (!req.identity.signed_in()) co_return co_await out.respond(http::unauthorized());
    auto paper_id = req.param("paperId");
    if (!ctx.store.paper(req.identity.user_id, paper_id)) co_return co_await out.respond(http::not_found());
    auto run = g_service->registry().active(paper_id);
    if (!run) co_return co_await out.respond(http::error(404, "No run is active on this paper"));
    co_await pump_run(run, out);
}

/// The paper named by `paperId` in the body (or path), when the caller owns it.
std::optional<std::string> owned_paper_id(api::Context& ctx, const http::Request& req, const json& body) {
    auto id = body_text(body, "paperId");
    // The body's paperId wins over the path parameter; endpoints without a body pass an empty
    // object, so only the path is used.
    if (id.empty()) id = req.params.contains("paperId") ? req.params.at("paperId") : "";
    if (id.empty() || !ctx.store.paper(req.identity.user_id, id)) return std::nullopt;
    return id;
}

// Raises the run's cancel flag and returns without waiting for the run to end; cancelled says
// whether an active run was found, not whether it has stopped.
http::Response cancel(api::Context& ctx, http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = api::json_body(req);
    if (!body) return body.failure();
    auto paper_id = owned_paper_id(ctx, req, *body);
    if (!paper_id) return http::not_found();
    auto run = g_service->registry().active(*paper_id);
    if (run) run->request_cancel();
    return http::json({{"ok", true}, {"cancelled", run != nullptr}});
}

http::Response confirm(api::Context&, http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = api::json_body(req);
    if (!body) return body.failure();
    auto confirm_id = body_text(*body, "confirmId");
    auto option_id = body_text(*body, "optionId");
    if (confirm_id.empty() || option_id.empty()) return http::error(400, "confirmId and optionId are required");
    auto run = g_service->registry().find_by_confirm(confirm_id);
    // A run owned by another user answers like an unknown id.
    if (!run || run->info().user_id != req.identity.user_id) return http::error(404, "No open question with this id");
    // answer_confirm fails when the question already has an answer or the waiting run has already
    // taken it away after a timeout or cancel.
    if (!run->answer_confirm(confirm_id, option_id)) return http::error(404, "The question was already answered");
    return http::json({{"ok", true}});
}

http::Response yolo(api::Context& ctx, http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = api::json_body(req);
    if (!body) return body.failure();
    auto paper_id = owned_paper_id(ctx, req, *body);
    if (!paper_id) return http::not_found();
    // Only a JSON boolean is accepted here, unlike the start flags, which also take 1.
    if (!body->contains("yolo") || !(*body)["yolo"].is_boolean()) return http::error(400, "yolo must be true or false");
    auto run = g_service->registry().active(*paper_id);
    // Changes the flag of the run in progress; with no active run nothing is stored and active
    // comes back false.
    if (run) run->set_yolo((*body)["yolo"].get<bool>());
    return http::json({{"ok", true}, {"active", run != nullptr}});
}

http::Response status(api::Context& ctx, http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    // Status and trace pass an empty body, so the paper id comes from the path alone.
    auto paper_id = owned_paper_id(ctx, req, json::object());
    if (!paper_id) return http::not_found();
    auto run = g_service->registry().active(*paper_id);
    json answer = {{"active", run != nullptr}};
    if (run) {
        answer["runId"] = run->id();
        answer["source"] = run->info().source;
        answer["instruction"] = run->info().instruction;
    }
    return http::json(answer);
}

http::Response trace(api::Context& ctx, http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto paper_id = owned_paper_id(ctx, req, json::object());
    if (!paper_id) return http::not_found();
    // The run id comes from the path; the service decides whether a trace exists for that paper
    // and run.
    auto found = g_service->trace(*paper_id, req.param("runId"));
    if (!found) return http::error(404, "No trace for this run");
    return http::json(*found);
}

http::Response speak(api::Context& ctx, http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = api::json_body(req);
    if (!body) return body.failure();
    auto text = util::trim(body_text(*body, "text"));
    if (text.empty()) return http::error(400, "Nothing to speak");
    // The limit counts bytes of the trimmed text.
    if (text.size() > speech::k_max_text_bytes)
        return http::error(400, "The text is too long to speak (at most " + std::to_string(speech::k_max_text_bytes) + " bytes)");
    std::string language = body_text(*body, "language");
    // The language comes from the body, else from the named paper when the caller owns it, else
    // stays empty for voice_for to choose from the text.
    if (language.empty()) {
        if (auto paper_id = body_text(*body, "paperId"); !paper_id.empty())
            if (auto paper = ctx.store.paper(req.identity.user_id, paper_id)) language = paper->language;
    }
    // Speed defaults to 1.0 when absent or not a number; any range check is left to synthesize.
    double speed = body->contains("speed") && (*body)["speed"].is_number() ? (*body)["speed"].get<double>() : 1.0;
    auto voice = body_text(*body, "voiceId");
    // An explicit voiceId overrides the voice chosen from language and text.
    auto clip = speech::synthesize(text, voice.empty() ? speech::voice_for(language, text) : voice, speed);
    // An empty clip counts as failure, and the clip's error text is returned with status 500.
    if (clip.wav.empty()) return http::error(500, clip.error);
    http::Response res;
    res.content_type = "audio/wav";
    res.body = std::move(clip.wav);
    res.headers.emplace_back("Cache-Control", "no-store");
    return res;
}

http::Response transform(api::Context&, http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = api::json_body(req);
    if (!body) return body.failure();
    auto text = util::trim(body_text(*body, "text"));
    if (text.empty()) return http::error(400, "Nothing to transform");
    // The 20000-byte limit bounds what is sent to the model in one call.
    if (text.size() > 20000) return http::error(400, "The text is too long to transform");
    std::optional<std::string> error;
    auto result = complete_once(g_service->settings().model,
                                "Rewrite the researcher's spoken words as concise, formal academic prose. Keep every "
                                "fact and number; add nothing. Answer with the rewritten text only.",
                                text, error);
    // An unconfigured model answers 503, a configured model that failed answers 502.
    if (error) return http::error(g_service->settings().model.configured() ? 502 : 503, *error);
    return http::json({{"result", util::trim(result)}});
}

}  // namespace

namespace {

http::Response generate_profile(api::Context&, http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = api::json_body(req);
    if (!body) return body.failure();
    // A missing or non-array papers field becomes empty and is refused just below.
    json papers = body->contains("papers") && (*body)["papers"].is_array() ? (*body)["papers"] : json::array();
    if (papers.empty()) return http::error(400, "No papers to build the profile from");
    std::string list;
    int n = 0;
    for (const auto& p : papers) {
        // Entries without a string title are skipped and do not count toward the limit.
        if (!p.is_object() || !p.contains("title") || !p["title"].is_string()) continue;
        // n rises only for titled entries and the 61st one breaks out, so at most 60 are listed. A
        // listed line looks like "- Title (Venue), 2021".
        if (++n > 60) break;
        list += "- " + p["title"].get<std::string>();
        if (p.contains("venue") && p["venue"].is_string() && !p["venue"].get<std::string>().empty())
            list += " (" + p["venue"].get<std::string>() + ")";
        if (p.contains("year") && p["year"].is_number_integer() && p["year"].get<int>() > 0) list += ", " + std::to_string(p["year"].get<int>());
        list += "\n";
    }
    // n stays 0 only when no entry had a string title.
    if (n == 0) return http::error(400, "No paper has a title");
    std::string who = body_text(*body, "name");
    // The name and institution join with ", " when both are present; "unknown" is sent when both
    // are empty.
    if (auto inst = body_text(*body, "institution"); !inst.empty()) who += (who.empty() ? "" : ", ") + inst;
    std::optional<std::string> error;
    auto reply = complete_once(
        g_service->settings().model,
        "You build a researcher's profile from their publications. Answer with one JSON object only, with the keys "
        "research_fields, methods, keywords, preferred_venues (lists of short texts), citation_style (one of ACS, APA, "
        "IEEE, Nature, Vancouver, Chicago, MLA), language (\"en\" or \"zh\") and summary (three sentences).",
        "Researcher: " + (who.empty() ? std::string("unknown") : who) + "\nPublications:\n" + list, error);
    if (error) return http::error(g_service->settings().model.configured() ? 502 : 503, *error);
    auto profile = read_generated_profile(reply);
    if (!profile) return http::error(502, "The model's answer was not a profile");
    return http::json({{"profile", *profile}});
}

}  // namespace

// Takes the text from the first '{' to the last '}', so prose or fences around the object are
// ignored; parsing with exceptions off yields a non-object on bad JSON, which is refused.
std::optional<json> read_generated_profile(const std::string& reply) {
    auto start = reply.find('{');
    auto end = reply.rfind('}');
    if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
    json raw = json::parse(reply.substr(start, end - start + 1), nullptr, false);
    if (!raw.is_object()) return std::nullopt;
    json profile = json::object();
    // Each list key is always present in the result and holds only trimmed, non-blank strings; a
    // missing or non-array key gives an empty list.
    for (const char* key : {"research_fields", "methods", "keywords", "preferred_venues"}) {
        json list = json::array();
        if (raw.contains(key) && raw[key].is_array())
            for (const auto& item : raw[key])
                if (item.is_string() && !util::trim(item.get<std::string>()).empty()) list.push_back(util::trim(item.get<std::string>()));
        profile[key] = list;
    }
    static const std::vector<std::string> styles = {"ACS", "APA", "IEEE", "Nature", "Vancouver", "Chicago", "MLA"};
    auto style = raw.contains("citation_style") && raw["citation_style"].is_string() ? raw["citation_style"].get<std::string>() : "";
    // Matching is exact and case-sensitive, so a missing style or "apa" both become ACS.
    profile["citation_style"] = std::find(styles.begin(), styles.end(), style) != styles.end() ? style : "ACS";
    auto language = raw.contains("language") && raw["language"].is_string() ? raw["language"].get<std::string>() : "";
    // "zh" and "auto" are kept; anything else, including a missing value, becomes "en".
    profile["language"] = language == "zh" || language == "auto" ? language : "en";
    profile["summary"] = raw.contains("summary") && raw["summary"].is_string() ? raw["summary"].get<std::string>() : "";
    return profile;
}

// Builds the service from the configuration, so it has to run before any request arrives; the
// trace directory is set only when a data directory is configured.
void register_agent_routes(http::Router& router, api::Context& ctx) {
    AgentSettings settings;
    settings.model = {ctx.config.llm_base_url, ctx.config.llm_api_key, ctx.config.llm_model};
    settings.crossref_url = ctx.config.crossref_url;
    if (!ctx.config.data_dir.empty()) settings.trace_dir = std::filesystem::path(ctx.config.data_dir) / "traces";
    // A positive integer in this variable overrides the step limit; atoi gives 0 for text that is
    // not a number, and 0 or a negative value leaves the default.
    if (const char* limit = std::getenv("QUORIX_AGENT_STEP_LIMIT")) {
        int n = std::atoi(limit);
        if (n > 0) settings.step_limit = n;
    }
    g_service = std::make_unique<AgentService>(std::move(settings), ctx.store, ctx.blobs);

    // Every handler captures ctx by reference, so ctx has to outlive the router.
    router.add_stream("POST", "/ai/agent/stream",
                      [&ctx](http::Request& req, http::Stream& out) { return start_run(ctx, req, out); });
    router.add_stream("GET", "/ai/agent/observe/{paperId}",
                      [&ctx](http::Request& req, http::Stream& out) { return observe_run(ctx, req, out); });
    router.add("POST", "/ai/agent/cancel", [&ctx](http::Request& req) { return cancel(ctx, req); });
    router.add("POST", "/ai/agent/confirm", [&ctx](http::Request& req) { return confirm(ctx, req); });
    router.add("POST", "/ai/agent/yolo", [&ctx](http::Request& req) { return yolo(ctx, req); });
    router.add("GET", "/ai/agent/status/{paperId}", [&ctx](http::Request& req) { return status(ctx, req); });
    router.add("GET", "/ai/trace/{paperId}/{runId}", [&ctx](http::Request& req) { return trace(ctx, req); });
    router.add("POST", "/ai/speak/stream", [&ctx](http::Request& req) { return speak(ctx, req); });
    router.add("POST", "/ai/transform", [&ctx](http::Request& req) { return transform(ctx, req); });
    router.add("POST", "/profile/generate", [&ctx](http::Request& req) { return generate_profile(ctx, req); });
}

// Does nothing when the service was never created.
void forget_paper(const std::string& paper_id) {
    if (g_service) g_service->forget_paper(paper_id);
}

void shutdown_agent() {
    if (g_service) g_service->shutdown();
}

}  // namespace quorix::agent
