/*
 * Starts agent runs and keeps their traces. start builds a RunInfo with a fresh id and registers
 * it. It records an empty trace in m_live and spawns a worker that runs the agent loop, then hands
 * the trace to keep_trace. keep_trace moves the trace out of m_live into a file or into m_kept.
 * trace looks in m_live, then m_kept, then on disk. forget_paper clears a paper's traces under the
 * same mutex.
 */
#include "agent/service.h"

#include "util/util.h"

namespace quorix::agent {

using nlohmann::json;

AgentService::AgentService(AgentSettings settings, store::Store& store, store::Blobs& blobs)
    : m_settings(std::move(settings)), m_store(store), m_blobs(blobs) {}

// Joining the worker threads first matters because they still use the store, blobs and trace maps.
AgentService::~AgentService() { m_registry.shutdown(); }

StartOutcome AgentService::start(StartRequest request) {
    RunInfo info;
    info.run_id = random_id(12);
    info.paper_id = request.paper_id;
    info.user_id = request.user_id;
    info.instruction = request.text;
    // An empty source falls back to "web".
    info.source = request.source.empty() ? "web" : request.source;
    info.silent = request.silent;
    info.resume_from_run_id = request.resume_from_run_id;
    auto outcome = m_registry.start(std::move(info), request.yolo, request.force);
    // On conflict or after shutdown, no trace is recorded and no thread starts.
    if (!outcome.run) return outcome;
    auto trace = std::make_shared<Trace>();
    {
        std::lock_guard lock(m_mutex);
        // The trace is registered before the thread exists, so trace() can serve it from the run's
        // first event.
        m_live[outcome.run->id()] = trace;
    }
    auto run = outcome.run;
    auto replaced = outcome.replaced;
    m_registry.spawn(run, [this, run, trace, replaced, context = std::move(request.context)] {
        // The replaced run, if any, is handed to the agent loop along with the request context.
        run_agent(m_settings, m_store, m_blobs, *run, *trace, context, replaced);
        keep_trace(*run, *trace);
    });
    return outcome;
}

void AgentService::keep_trace(const Run& run, const Trace& trace) {
    const auto& info = run.info();
    auto ended = run.ended_at();
    // Saved under the lock that forget_paper takes, after checking that the paper still exists:
    // a paper deleted while its run winds down leaves no trace behind.
    std::lock_guard lock(m_mutex);
    // The live entry is erased whether or not the trace is kept.
    m_live.erase(info.run_id);
    // The paper is gone, so its trace is dropped.
    if (!m_store.paper(info.user_id, info.paper_id)) return;
    auto record = trace.to_json(info.instruction, to_string(run.status()), util::iso_time(run.started_at()),
                                ended ? std::optional<std::string>(util::iso_time(*ended)) : std::nullopt);
    // With no trace folder, finished traces stay in memory for the service's lifetime.
    if (m_settings.trace_dir.empty())
        m_kept[info.run_id] = {info.paper_id, std::move(record)};
    else
        save_trace(m_settings.trace_dir, info.paper_id, info.run_id, record);
}

void AgentService::forget_paper(const std::string& paper_id) {
    // Only cancels; the run's trace is discarded later when keep_trace finds the paper missing.
    if (auto run = m_registry.active(paper_id)) run->request_cancel();
    std::lock_guard lock(m_mutex);
    std::erase_if(m_kept, [&](const auto& entry) { return entry.second.paper_id == paper_id; });
    remove_traces(m_settings.trace_dir, paper_id);
}

std::optional<json> AgentService::trace(const std::string& paper_id, const std::string& run_id) {
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_live.find(run_id); it != m_live.end()) {
            auto run = m_registry.find(run_id);
            // The paper id must match, so a run id cannot be read through another paper's route.
            if (!run || run->info().paper_id != paper_id) return std::nullopt;
            auto ended = run->ended_at();
            return it->second->to_json(run->info().instruction, to_string(run->status()), util::iso_time(run->started_at()),
                                       ended ? std::optional<std::string>(util::iso_time(*ended)) : std::nullopt);
        }
        if (auto it = m_kept.find(run_id); it != m_kept.end())
            return it->second.paper_id == paper_id ? std::optional<json>(it->second.trace) : std::nullopt;
    }
    // Read from the trace folder after the lock is released.
    return load_trace(m_settings.trace_dir, paper_id, run_id);
}

}  // namespace quorix::agent
