#include "agent/agent_loop.h"

#include <regex>

#include "agent/prompt.h"
#include "agent/sentence_cutter.h"
#include "agent/tools.h"
#include "util/util.h"

namespace quorix::agent {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Shared by go and complete_once whenever the model is not configured, so both paths report the
// same setup text.
const char* const k_no_model_error =
    "No language model is configured. Start quorix-service with --llm-base-url (an OpenAI-compatible "
    "chat-completions address), --llm-api-key and --llm-model, or set QUORIX_LLM_BASE_URL, QUORIX_LLM_API_KEY "
    "and QUORIX_LLM_MODEL.";

namespace {

// add_history replays at most this many stored turns from earlier runs of the paper, keeping the
// newest.
constexpr std::size_t k_history_turns = 20;
constexpr int k_max_reflections = 1;

// Whole milliseconds on the steady clock, which does not jump with wall-clock changes; used for
// heartbeats, model latency and tool durations.
long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Per-run state for a single call to go; every reference it stores is a parameter of run_agent, so
// it outlives the Loop that run_agent keeps on its own stack.
class Loop {
public:
    // Tool definitions are fetched once, so every model call in the run offers the same list.
    Loop(const AgentSettings& settings, store::Store& store, store::Blobs& blobs, Run& run, Trace& trace, const json& context)
        : m_settings(settings), m_store(store), m_blobs(blobs), m_run(run), m_trace(trace), m_context(context),
          m_tools(tool_definitions()) {}

    // The user turn is stored before the wait and before the model check, so the instruction shows
    // in the conversation even when the run fails at once; silent runs store no user turn.
    void go(const std::shared_ptr<Run>& replaced) {
        const auto& info = m_run.info();
        m_run.emit({{"type", "run.start"}, {"instruction", info.instruction}, {"source", info.source}, {"silent", info.silent}});
        if (!info.silent) add_turn("user", info.instruction);
        // A forced start waits for the run it replaced to reach its safe point.
        if (replaced) replaced->wait_finished(std::chrono::seconds(30));

        if (!m_settings.model.configured()) return fail(k_no_model_error);
        auto paper = m_store.paper(info.user_id, info.paper_id);
        // The paper is looked up again by user and paper id; if it is gone the run ends as an
        // error.
        if (!paper) return fail("The paper no longer exists");
        m_messages = json::array();
        m_messages.push_back({{"role", "system"}, {"content", build_system_prompt(m_store, m_blobs, info.user_id, *paper, m_context)}});
        // The instruction is appended after the history, so it is always the last message the
        // model sees on the first turn.
        add_history();
        m_messages.push_back({{"role", "user"}, {"content", info.instruction}});

        int reflections = 0;
        // Each turn is one model call, whether it ends in tools, a reflection or the final reply;
        // with the default limit of 30, a run still calling tools on turn 30 falls through to the
        // step-limit failure.
        for (int turn = 1; turn <= m_settings.step_limit; ++turn) {
            // Cancellation is checked before each call, after it returns and after its tools run,
            // so a cancel takes effect only at these points.
            if (m_run.cancel_requested()) return cancelled();
            // Step ids are the run id, "-s" and the turn number: run r1 on turn 3 gives r1-s3.
            auto step_id = m_run.id() + "-s" + std::to_string(turn);
            m_run.emit({{"type", "step.start"}, {"stepId", step_id}, {"name", turn == 1 ? "Reading the request" : "Working"}});
            auto outcome = call_model(turn);
            // The flag is checked again in case the cancel arrived just as the stream ended
            // normally.
            if (outcome.cancelled || m_run.cancel_requested()) return cancelled();
            if (outcome.error) return fail(*outcome.error);
            auto& result = outcome.result;
            // Usage is present only when the server sent a usage chunk; otherwise no usage.update
            // is emitted.
            if (result.usage)
                m_run.emit({{"type", "usage.update"},
                            {"promptTokens", result.usage->prompt_tokens},
                            {"completionTokens", result.usage->completion_tokens},
                            {"totalTokens", result.usage->total_tokens}});

            // Any tool call makes this a tool turn: the reply text, if any, travels in the
            // assistant message run_tools builds, and the model is asked again.
            if (!result.tool_calls.empty()) {
                run_tools(step_id, result);
                // The label is pluralised by count: one call gives "1 tool call", three give "3
                // tool calls".
                m_run.emit({{"type", "step.complete"}, {"stepId", step_id},
                            {"result", std::to_string(result.tool_calls.size()) + " tool call" + (result.tool_calls.size() == 1 ? "" : "s")}});
                if (m_run.cancel_requested()) return cancelled();
                continue;
            }
            // The plain reply is appended first so a reflection reminder, if sent, follows it in
            // the conversation.
            m_messages.push_back({{"role", "assistant"}, {"content", result.content}});
            m_run.emit({{"type", "step.complete"}, {"stepId", step_id}, {"result", "Replied"}});

            m_run.emit({{"type", "run.reflecting"}});
            auto open_items = open_todos();
            if (!open_items.empty() && reflections < k_max_reflections) {
                ++reflections;
                // Two open items A and B give "2 planned tasks are not done yet: A; B".
                auto reason = std::to_string(open_items.size()) + " planned task" + (open_items.size() == 1 ? " is" : "s are") +
                              " not done yet: " + open_items;
                m_run.emit({{"type", "reflect.result"}, {"shouldContinue", true}, {"reason", reason}});
                m_messages.push_back({{"role", "user"},
                                      {"content", "Check before finishing: " + reason +
                                                      ". Finish them, or mark them done with todos_update if they are."}});
                continue;
            }
            m_run.emit({{"type", "reflect.result"}, {"shouldContinue", false},
                        {"reason", open_items.empty() ? "The task is complete" : "Stopping with open tasks after one check"}});
            return complete(result.content);
        }
        // Reached only when every turn ended in tool calls or a reflection; fail matches this
        // wording to store a shorter turn.
        fail("Run reached " + std::to_string(m_settings.step_limit) + " turns without finishing");
    }

private:
    // Streams one completion and turns its callbacks into run events. Sentence indexes restart at
    // 0 each turn and are tied to the turn id, e.g. run r1 turn 2 gives r1-t2.
    ChatOutcome call_model(int turn) {
        auto turn_id = m_run.id() + "-t" + std::to_string(turn);
        SentenceCutter cutter;
        int sentence_idx = 0;
        // Once any content, reasoning or tool call arrives, heartbeats stop for the rest of this
        // call.
        bool any_output = false;
        std::string reasoning;
        // Last time the reasoning text was sent; limits thinking events to one every 250 ms.
        auto last_thinking = Clock::now();
        auto started = Clock::now();
        auto last_beat = started;
        std::vector<std::string> announced;  // call ids announced by tool.preparing, by position

        auto send_sentences = [&](const std::vector<std::string>& sentences) {
            for (const auto& s : sentences)
                m_run.emit({{"type", "sentence"}, {"text", s}, {"idx", sentence_idx++}, {"turnId", turn_id}});
        };
        ChatStreamHandlers handlers;
        handlers.on_content = [&](std::string_view piece) {
            any_output = true;
            m_run.emit({{"type", "delta"}, {"text", std::string(piece)}, {"turnId", turn_id}});
            // Complete sentences go out as soon as the cutter finds them; the unfinished tail
            // waits for flush after the stream.
            send_sentences(cutter.push(piece));
        };
        handlers.on_reasoning = [&](std::string_view piece) {
            any_output = true;
            // The whole reasoning so far is resent, not just the new piece; the send after the
            // stream carries anything held back by the throttle.
            reasoning.append(piece);
            if (Clock::now() - last_thinking >= std::chrono::milliseconds(250)) {
                last_thinking = Clock::now();
                m_run.emit({{"type", "thinking"}, {"text", reasoning}});
            }
        };
        handlers.on_tool_start = [&](std::size_t position, const ToolCall& call) {
            any_output = true;
            // A call with no server id yet gets one from run id, turn and position, e.g. r1-c2-0.
            auto id = call.id.empty() ? m_run.id() + "-c" + std::to_string(turn) + "-" + std::to_string(position) : call.id;
            // Positions can arrive out of order, so the list grows to fit; skipped slots stay
            // empty and count as not announced.
            if (announced.size() <= position) announced.resize(position + 1);
            announced[position] = id;
            m_run.emit({{"type", "tool.preparing"}, {"callId", id}, {"toolName", call.name}});
        };
        // The transport calls this about every 100 ms; a heartbeat goes out only while nothing has
        // arrived and heartbeat_every has passed, 1000 ms by default.
        TickFn tick = [&] {
            if (any_output || Clock::now() - last_beat < m_settings.heartbeat_every) return;
            last_beat = Clock::now();
            m_run.emit({{"type", "heartbeat"}, {"turn", turn}, {"elapsedMs", ms_since(started)}});
        };

        auto outcome = stream_chat(m_settings.model, m_messages, m_tools, handlers, &m_run.cancel_flag(), tick);
        auto llm_ms = ms_since(started);
        if (!reasoning.empty()) m_run.emit({{"type", "thinking"}, {"text", reasoning}});
        // Text after the last sentence end is sent as a final sentence.
        send_sentences(cutter.flush());

        auto& calls = outcome.result.tool_calls;
        // A call whose id is still empty after the stream reuses the id it was announced under, or
        // the same generated form; calls never announced get their tool.preparing event now.
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].id.empty()) calls[i].id = i < announced.size() && !announced[i].empty() ? announced[i]
                                                                                                : m_run.id() + "-c" + std::to_string(turn) + "-" + std::to_string(i);
            if (i >= announced.size() || announced[i].empty())
                m_run.emit({{"type", "tool.preparing"}, {"callId", calls[i].id}, {"toolName", calls[i].name}});
        }
        // Only successful calls are traced; m_turn_in_trace keeps the index that run_tools uses to
        // attach tool durations to this turn.
        if (!outcome.error) m_turn_in_trace = m_trace.add_turn(m_messages, m_tools, outcome.result, llm_ms, calls);
        return outcome;
    }

    // Appends the assistant message carrying the calls, then runs them in order and appends one
    // tool message per call, so the next model call sees each result matched by tool_call_id.
    void run_tools(const std::string& step_id, const ChatResult& result) {
        // An empty reply text is sent as null rather than an empty string.
        json assistant = {{"role", "assistant"}, {"content", result.content.empty() ? json(nullptr) : json(result.content)}};
        json tool_calls = json::array();
        for (const auto& c : result.tool_calls)
            tool_calls.push_back({{"id", c.id}, {"type", "function"}, {"function", {{"name", c.name}, {"arguments", c.arguments}}}});
        assistant["tool_calls"] = tool_calls;
        m_messages.push_back(assistant);

        ToolContext ctx{m_store, m_blobs, m_run, m_run.info().user_id, m_run.info().paper_id, m_settings.crossref_url,
                        m_settings.confirm_limit};
        const auto total = result.tool_calls.size();
        // Progress is index over total, so the second of four calls reports 0.25 and the last
        // reports 0.75, never 1.0.
        for (std::size_t index = 0; index < total; ++index) {
            const auto& call = result.tool_calls[index];
            ToolOutcome outcome;
            json input = json::object();
            auto started = Clock::now();
            // After a cancel the remaining calls are not run but still get an error result, so
            // every call listed in the assistant message has a matching tool message.
            if (m_run.cancel_requested()) {
                outcome = tool_error("Not run: the run was cancelled");
            } else {
                // The step's progress: which call runs now, and the share of its calls already done.
                m_run.emit({{"type", "step.progress"}, {"stepId", step_id},
                            {"message", short_text(call.name, 60) + " (" + std::to_string(index + 1) + " of " + std::to_string(total) + ")"},
                            {"progress", static_cast<double>(index) / static_cast<double>(total)}});
                // The call is announced with its input before it runs; malformed input is shown raw.
                json shown = json::parse(call.arguments.empty() ? "{}" : call.arguments, nullptr, false);
                m_run.emit({{"type", "tool.call"}, {"callId", call.id}, {"toolName", call.name},
                            {"input", shown.is_discarded() ? json{{"raw", call.arguments}} : shown}});
                outcome = execute_tool(ctx, call.name, call.arguments, input);
            }
            // Skipped calls are timed and traced too, with a near-zero duration.
            auto ms = ms_since(started);
            m_trace.add_tool_duration(m_turn_in_trace, call.id, ms);
            m_run.emit({{"type", "tool.result"}, {"callId", call.id}, {"success", outcome.success}, {"summary", outcome.summary},
                        {"durationMs", ms}});
            // Dumping with replace turns invalid UTF-8 into replacement characters instead of
            // throwing.
            m_messages.push_back({{"role", "tool"},
                                  {"tool_call_id", call.id},
                                  {"content", outcome.content.dump(-1, ' ', false, json::error_handler_t::replace)}});
        }
    }

    std::string open_todos() {
        auto paper = m_store.paper(m_run.info().user_id, m_run.info().paper_id);
        std::string open;
        if (!paper || !paper->todos.is_array()) return open;
        for (const auto& t : paper->todos) {
            if (!t.is_object() || (t.contains("status") && t["status"] == "done")) continue;
            if (t.contains("content") && t["content"].is_string()) open += (open.empty() ? "" : "; ") + t["content"].get<std::string>();
        }
        return open;
    }

    void add_history() {
        auto turns = m_store.turns(m_run.info().paper_id);
        std::vector<store::Turn> earlier;
        // Turns of this run are left out, so the instruction stored at the start of go is not sent
        // twice.
        for (const auto& t : turns)
            if (t.run_id != m_run.id()) earlier.push_back(t);
        // With 25 earlier turns, first is 5 and the last 20 are replayed; with 8, all are.
        auto first = earlier.size() > k_history_turns ? earlier.size() - k_history_turns : 0;
        for (std::size_t i = first; i < earlier.size(); ++i)
            m_messages.push_back({{"role", earlier[i].role == "user" ? "user" : "assistant"}, {"content", earlier[i].content}});
        // A resumed run is told its predecessor's changes are already in the paper.
        if (auto& resumed = m_run.info().resume_from_run_id; resumed && !resumed->empty())
            m_messages.push_back({{"role", "system"},
                                  {"content", "This run resumes run " + *resumed +
                                                  ", which ended early. Changes it made are already in the paper."}});
    }

    // Stores one conversation turn under this run's id, which add_history uses to skip it in this
    // run.
    void add_turn(const std::string& role, const std::string& content) {
        try {
            store::Turn turn;
            turn.paper_id = m_run.info().paper_id;
            turn.role = role;
            turn.content = content;
            turn.at = util::iso_now_ms();
            turn.run_id = m_run.id();
            m_store.add_turn(turn);
        } catch (const std::exception&) {
            // The conversation is a convenience; a failed write must not end the run.
        }
    }

    // An empty or blank reply is stored and reported as "Done.".
    void complete(const std::string& content) {
        auto summary = util::trim(content).empty() ? std::string("Done.") : content;
        add_turn("assistant", summary);
        finish(RunStatus::complete, {{"type", "run.complete"}, {"summary", summary}});
    }

    void fail(const std::string& error) {
        // Compiled once; matches the step-limit text built in go, e.g. "Run reached 30 turns
        // without finishing".
        static const std::regex step_limit(R"(reached\s+\d+\s+turns?\s+without\s+finishing)", std::regex::icase);
        add_turn("assistant", std::regex_search(error, step_limit) ? "[stopped: reached step limit]" : "[error: " + error + "]");
        finish(RunStatus::error, {{"type", "run.error"}, {"error", error}});
    }

    void cancelled() {
        add_turn("assistant", "[cancelled by user before completing]");
        finish(RunStatus::cancelled, {{"type", "run.cancel"}});
    }

    void finish(RunStatus status, json event) { m_run.finish(status, std::move(event)); }

    const AgentSettings& m_settings;
    store::Store& m_store;
    store::Blobs& m_blobs;
    Run& m_run;
    Trace& m_trace;
    const json& m_context;
    json m_tools;
    json m_messages;
    int m_turn_in_trace = 0;
};

}  // namespace

// Any exception escaping the loop ends the run as an error with its message, so this function
// itself does not throw.
void run_agent(const AgentSettings& settings, store::Store& store, store::Blobs& blobs, Run& run, Trace& trace,
               const json& context, std::shared_ptr<Run> replaced) {
    Loop loop(settings, store, blobs, run, trace, context);
    try {
        loop.go(replaced);
    } catch (const std::exception& e) {
        run.finish(RunStatus::error, {{"type", "run.error"}, {"error", std::string("Internal error: ") + e.what()}});
    }
}

// Sends no tools, handlers or cancel flag and allows 120 seconds; on failure the reply is empty
// and the reason is in error.
std::string complete_once(const ModelConfig& model, const std::string& system, const std::string& user,
                          std::optional<std::string>& error) {
    if (!model.configured()) {
        error = k_no_model_error;
        return {};
    }
    json messages = json::array({{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}});
    auto outcome = stream_chat(model, messages, json::array(), {}, nullptr, {}, 120);
    if (outcome.error) {
        error = *outcome.error;
        return {};
    }
    return outcome.result.content;
}

}  // namespace quorix::agent
