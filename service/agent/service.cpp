#include "agent/service.h"

#include "util/util.h"

namespace quorix::agent {

using nlohmann::json;

AgentService::AgentService(AgentSettings settings, store::Store& store, store::Blobs& blobs)
    : m_settings(std::move(settings)), m_store(store), m_blobs(blobs) {}

AgentService::~AgentService() { m_registry.shutdown(); }

StartOutcome AgentService::start(StartRequest request) {
    RunInfo info;
    info.run_id = random_id(12);
    info.paper_id = request.paper_id;
    info.user_id = request.user_id;
    info.instruction = request.text;
    info.source = request.source.empty() ? "web" : request.source;
    info.silent = request.silent;
    info.resume_from_run_id = request.resume_from_run_id;
    auto outcome = m_registry.start(std::move(info), request.yolo, request.force);
    if (!outcome.run) return outcome;
    auto trace = std::make_shared<Trace>();
    {
        std::lock_guard lock(m_mutex);
        m_live[outcome.run->id()] = trace;
    }
    auto run = outcome.run;
    auto replaced = outcome.replaced;
    m_registry.spawn(run, [this, run, trace, replaced, context = std::move(request.context)] {
        run_agent(m_settings, m_store, m_blobs, *run, *trace, context, replaced);
        std::lock_guard lock(m_mutex);
        if (m_settings.trace_dir.empty()) {
            auto ended = run->ended_at();
            m_kept[run->id()] = trace->to_json(run->info().instruction, to_string(run->status()), util::iso_time(run->started_at()),
                                               ended ? std::optional<std::string>(util::iso_time(*ended)) : std::nullopt);
        }
        m_live.erase(run->id());
    });
    return outcome;
}

std::optional<json> AgentService::trace(const std::string& paper_id, const std::string& run_id) {
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_live.find(run_id); it != m_live.end()) {
            auto run = m_registry.find(run_id);
            if (!run || run->info().paper_id != paper_id) return std::nullopt;
            auto ended = run->ended_at();
            return it->second->to_json(run->info().instruction, to_string(run->status()), util::iso_time(run->started_at()),
                                       ended ? std::optional<std::string>(util::iso_time(*ended)) : std::nullopt);
        }
        if (auto it = m_kept.find(run_id); it != m_kept.end()) {
            auto run = m_registry.find(run_id);
            if (run && run->info().paper_id == paper_id) return it->second;
        }
    }
    return load_trace(m_settings.trace_dir, paper_id, run_id);
}

}  // namespace quorix::agent
