#pragma once
// One agent run: its identity, the log of every event it sent (observers replay it, then follow
// live), its cancel and yolo switches, and the confirmations it waits on.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorix::agent {

/// A serialised event line: "data: {json}\n\n".
using EventLine = std::shared_ptr<const std::string>;

struct RunInfo {
    std::string run_id;
    std::string paper_id;
    std::string user_id;
    std::string instruction;
    std::string source = "web";
    bool silent = false;
    std::optional<std::string> resume_from_run_id;
};

enum class RunStatus { running, complete, error, cancelled };

const char* to_string(RunStatus status);

class Run {
public:
    explicit Run(RunInfo info, bool yolo);

    const RunInfo& info() const { return m_info; }
    const std::string& id() const { return m_info.run_id; }

    /// Stamps `event` with `id` (unique across runs) and `runId`, appends it to the log and
    /// wakes every watcher. Returns the stamped event.
    nlohmann::json emit(nlohmann::json event);
    /// Emits the terminal event and marks the run finished. Later emits are dropped. A section
    /// still in focus is released first with `unfocus.section`.
    void finish(RunStatus status, nlohmann::json terminal_event);

    /// Emits `focus.section` for `section_id` (with the optional block and citation of `event`).
    /// When the focus was on another section, that one is released with `unfocus.section` first.
    void focus_section(const std::string& section_id, nlohmann::json event);
    /// Releases the focus with `unfocus.section` when it rests on a section for which `gone` holds.
    void release_focus_if(const std::function<bool(const std::string&)>& gone);
    std::optional<std::string> focused_section() const;

    /// Copies the lines from `from` on into `out`; returns the index after the last copied line.
    std::size_t read(std::size_t from, std::vector<EventLine>& out) const;
    std::size_t size() const;
    bool finished() const { return m_finished.load(); }
    RunStatus status() const;
    std::chrono::system_clock::time_point started_at() const { return m_started; }
    std::optional<std::chrono::system_clock::time_point> ended_at() const;

    /// Registers a function called (from the emitting thread, without locks held) after every
    /// new line and at the end; returns a handle for unwatch.
    std::uint64_t watch(std::function<void()> wake);
    void unwatch(std::uint64_t handle);
    std::size_t watcher_count() const;

    /// Asks the run to stop at its next safe point.
    void request_cancel();
    bool cancel_requested() const { return m_cancel.load(); }
    const std::atomic<bool>& cancel_flag() const { return m_cancel; }

    void set_yolo(bool on) { m_yolo.store(on); }
    bool yolo() const { return m_yolo.load(); }

    /// Opens a confirmation; the id is unique across runs.
    std::string open_confirm();
    /// Blocks until the confirmation is answered, the run is cancelled, or `limit` passes.
    /// Returns the option id text, or nothing.
    std::optional<std::string> wait_confirm(const std::string& confirm_id, std::chrono::milliseconds limit);
    /// Answers a confirmation of this run; false when it is not open.
    bool answer_confirm(const std::string& confirm_id, const std::string& option_id);
    bool has_confirm(const std::string& confirm_id) const;

    /// Blocks until the run has finished or `limit` passes.
    bool wait_finished(std::chrono::milliseconds limit) const;

private:
    void wake_all();
    /// Stamps and appends one event; m_log_mutex must be held.
    void append_locked(nlohmann::json& event);
    /// Appends `unfocus.section` for the focused section, if any; m_log_mutex must be held.
    void release_focus_locked();

    RunInfo m_info;
    std::chrono::system_clock::time_point m_started;
    std::optional<std::chrono::system_clock::time_point> m_ended;

    mutable std::mutex m_log_mutex;
    std::vector<EventLine> m_log;
    std::uint64_t m_seq = 0;
    RunStatus m_status = RunStatus::running;
    std::optional<std::string> m_focused;  // the section the run last brought into focus
    std::atomic<bool> m_finished{false};
    mutable std::condition_variable m_finished_cv;

    // Replaced, never changed, when a watcher comes or goes: a wake takes the current list
    // without copying it.
    using Watchers = std::vector<std::pair<std::uint64_t, std::shared_ptr<const std::function<void()>>>>;
    mutable std::mutex m_watch_mutex;
    std::shared_ptr<const Watchers> m_watchers = std::make_shared<const Watchers>();
    std::uint64_t m_next_watch = 1;

    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_yolo{false};

    mutable std::mutex m_confirm_mutex;
    std::condition_variable m_confirm_cv;
    std::map<std::string, std::optional<std::string>> m_confirms;  // id -> answer
    int m_confirm_seq = 0;
};

/// A random identifier of `bytes` random bytes written as hex.
std::string random_id(std::size_t bytes = 12);


}  // namespace quorix::agent
