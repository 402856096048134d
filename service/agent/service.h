#pragma once
// The agent's shared state behind its routes: settings, the run registry and the traces of runs
// still going.

#include <map>
#include <memory>
#include <mutex>

#include "agent/agent_loop.h"
#include "agent/run_registry.h"
#include "agent/trace.h"
#include "api/context.h"

namespace quorix::agent {

struct StartRequest {
    std::string user_id;
    std::string paper_id;
    std::string text;
    nlohmann::json context;
    bool force = false;
    bool silent = false;
    bool yolo = false;
    std::string source = "web";
    std::optional<std::string> resume_from_run_id;
};

/// Reads the profile a model wrote (the JSON object in its reply, even inside a code fence) and
/// keeps only well-formed fields; nothing when the reply holds no object.
std::optional<nlohmann::json> read_generated_profile(const std::string& reply);

class AgentService {
public:
    AgentService(AgentSettings settings, store::Store& store, store::Blobs& blobs);
    ~AgentService();

    /// Starts a run on its own thread; on conflict `run` is null and `active` names the run.
    StartOutcome start(StartRequest request);

    RunRegistry& registry() { return m_registry; }
    const AgentSettings& settings() const { return m_settings; }

    /// The trace of a run of this paper: live while it runs, from disk afterwards.
    std::optional<nlohmann::json> trace(const std::string& paper_id, const std::string& run_id);

    /// Forgets a deleted paper's traces (files and kept ones) and stops its run; a run still
    /// winding down keeps no trace, since its paper is gone.
    void forget_paper(const std::string& paper_id);

    void shutdown() { m_registry.shutdown(); }

private:
    /// Keeps the trace of an ended run: saved in the trace folder, or in memory without one.
    void keep_trace(const Run& run, const Trace& trace);

    AgentSettings m_settings;
    store::Store& m_store;
    store::Blobs& m_blobs;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Trace>> m_live;  // run id -> trace
    struct KeptTrace {
        std::string paper_id;
        nlohmann::json trace;
    };
    std::map<std::string, KeptTrace> m_kept;  // run id -> finished trace, when no trace folder is set
    RunRegistry m_registry;  // last: its threads stop before the members above go
};

}  // namespace quorix::agent
