#pragma once
// The runs the service knows about: at most one active run per paper, the worker thread of each
// run, and recently finished runs (so their confirmations and observers resolve cleanly).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/run.h"

namespace quorix::agent {

struct StartOutcome {
    std::shared_ptr<Run> run;       // the new run; null on conflict
    std::shared_ptr<Run> replaced;  // the run cancelled by force, if any
    std::shared_ptr<Run> active;    // on conflict: the run already active
};

class RunRegistry {
public:
    RunRegistry() = default;
    RunRegistry(const RunRegistry&) = delete;
    RunRegistry& operator=(const RunRegistry&) = delete;
    ~RunRegistry();

    /// Registers a new run for the paper. With a run active and no `force`, nothing changes and
    /// `active` is set; with `force`, the active run is asked to cancel and the new one replaces it.
    StartOutcome start(RunInfo info, bool yolo, bool force);

    /// Runs `work` on a thread of its own; the run leaves the active table when it returns.
    void spawn(const std::shared_ptr<Run>& run, std::function<void()> work);

    /// The paper's running run; a run that was asked to cancel no longer counts.
    std::shared_ptr<Run> active(const std::string& paper_id) const;
    /// The active or recently finished run holding an open confirmation with this id.
    std::shared_ptr<Run> find_by_confirm(const std::string& confirm_id) const;
    std::shared_ptr<Run> find(const std::string& run_id) const;

    /// Cancels every run and waits for their threads (service shutdown).
    void shutdown();

private:
    void retire(const std::shared_ptr<Run>& run);
    void join_finished_locked(std::vector<std::thread>& out);

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Run>> m_active;  // paper id -> run
    std::map<std::string, std::shared_ptr<Run>> m_recent;  // run id -> run, bounded
    std::vector<std::string> m_recent_order;
    std::map<std::string, std::thread> m_threads;           // run id -> worker
    std::vector<std::string> m_done_threads;
    bool m_shutting_down = false;
};

}  // namespace quorix::agent
