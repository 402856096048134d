/*
 * Keeps three tables under one mutex: at most one active run per paper, recent runs by id in a
 * bounded table, and one worker thread per run. start registers a run and spawn launches its
 * thread. When the work returns, the thread calls retire, which drops the paper entry and queues
 * the thread's id. The next spawn joins the queued threads outside the lock. shutdown cancels the
 * active runs and joins every thread still held.
 */
#include "agent/run_registry.h"

namespace quorix::agent {

namespace {
// Bound on the ids in m_recent_order; a run that is still going when its id is evicted stays in
// m_recent.
constexpr std::size_t k_recent_runs = 256;

/// A run holds its paper until it finishes or is told to stop: once cancelled it only winds
/// down (its own stream and observers still get `run.cancel`), so a resume sent right after
/// Stop starts at once instead of meeting a 409 or attaching to the dying run.
bool holds_paper(const Run& run) { return !run.finished() && !run.cancel_requested(); }
}

RunRegistry::~RunRegistry() { shutdown(); }

StartOutcome RunRegistry::start(RunInfo info, bool yolo, bool force) {
    std::lock_guard lock(m_mutex);
    StartOutcome outcome;
    // After shutdown no run is registered; all three outcome pointers are null, which the caller
    // reads as no run started.
    if (m_shutting_down) return outcome;
    auto it = m_active.find(info.paper_id);
    // A finished or cancelled run no longer blocks the paper; its entry is simply overwritten
    // below.
    if (it != m_active.end() && holds_paper(*it->second)) {
        if (!force) {
            outcome.active = it->second;
            return outcome;
        }
        // The old run keeps its thread until it winds down; its later retire leaves the new entry
        // alone because it compares pointers.
        outcome.replaced = it->second;
        outcome.replaced->request_cancel();
    }
    auto run = std::make_shared<Run>(std::move(info), yolo);
    m_active[run->info().paper_id] = run;
    m_recent[run->id()] = run;
    m_recent_order.push_back(run->id());
    // Example: the 257th start pushes the count to 257, so the front id leaves the order list, and
    // its run leaves m_recent only if it has finished.
    while (m_recent_order.size() > k_recent_runs) {
        auto& oldest = m_recent_order.front();
        auto r = m_recent.find(oldest);
        if (r != m_recent.end() && r->second->finished()) m_recent.erase(r);
        m_recent_order.erase(m_recent_order.begin());
    }
    outcome.run = run;
    return outcome;
}

void RunRegistry::spawn(const std::shared_ptr<Run>& run, std::function<void()> work) {
    std::vector<std::thread> to_join;
    {
        std::lock_guard lock(m_mutex);
        // Threads that have already retired are moved out here and joined after the lock is
        // released, so a join never stalls other registry calls.
        join_finished_locked(to_join);
        // The lambda's copy of run keeps the Run alive until its thread ends, even after the
        // tables drop it.
        m_threads.emplace(run->id(), std::thread([this, run, work = std::move(work)] {
                              work();
                              retire(run);
                          }));
    }
    for (auto& t : to_join) t.join();
}

void RunRegistry::retire(const std::shared_ptr<Run>& run) {
    std::lock_guard lock(m_mutex);
    auto it = m_active.find(run->info().paper_id);
    // When a forced start has already put a new run on this paper, the entry is not this run's and
    // must stay.
    if (it != m_active.end() && it->second == run) m_active.erase(it);
    // A thread cannot join itself, so its id is queued for the next spawn to join.
    m_done_threads.push_back(run->id());
}

void RunRegistry::join_finished_locked(std::vector<std::thread>& out) {
    for (auto& id : m_done_threads) {
        auto t = m_threads.find(id);
        if (t != m_threads.end()) {
            out.push_back(std::move(t->second));
            m_threads.erase(t);
        }
    }
    m_done_threads.clear();
}

std::shared_ptr<Run> RunRegistry::active(const std::string& paper_id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_active.find(paper_id);
    // A cancelled run counts as absent, matching the test in start.
    if (it == m_active.end() || !holds_paper(*it->second)) return nullptr;
    return it->second;
}

std::shared_ptr<Run> RunRegistry::find_by_confirm(const std::string& confirm_id) const {
    std::lock_guard lock(m_mutex);
    // Only the active table is searched, asking each run in turn whether it holds the
    // confirmation.
    for (auto& [paper, run] : m_active)
        if (run->has_confirm(confirm_id)) return run;
    return nullptr;
}

std::shared_ptr<Run> RunRegistry::find(const std::string& run_id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_recent.find(run_id);
    return it == m_recent.end() ? nullptr : it->second;
}

void RunRegistry::shutdown() {
    std::map<std::string, std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_shutting_down = true;
        for (auto& [paper, run] : m_active) run->request_cancel();
        // Threads are joined after the lock is released: a worker still running ends in retire,
        // which takes m_mutex and would otherwise block forever.
        threads.swap(m_threads);
        // The queued ids name threads that are now in the swapped map and are joined below.
        m_done_threads.clear();
    }
    for (auto& [id, t] : threads)
        if (t.joinable()) t.join();
}

}  // namespace quorix::agent
