/*
 * Holds one agent run's shared state: an append-only log of server-sent-event lines, the section
 * the run has in focus, pending confirmation questions and a list of wake callbacks for readers.
 * Writers append through emit, focus_section and finish, each of which numbers the event under the
 * log lock and then wakes every watcher outside it; readers call read with the index they reached
 * and receive only newer lines. finish is final: later emit and focus calls are ignored.
 * Confirmations carry an answer from a request thread to the worker blocked in wait_confirm.
 */
#include "agent/run.h"

#include <random>

namespace quorix::agent {

using nlohmann::json;

// The final return covers values outside the listed enumerators.
const char* to_string(RunStatus status) {
    switch (status) {
        case RunStatus::running: return "running";
        case RunStatus::complete: return "complete";
        case RunStatus::error: return "error";
        case RunStatus::cancelled: return "cancelled";
    }
    return "running";
}

// Each byte becomes two lowercase hex digits, so 8 bytes give a 16-character id; the generator is
// per thread and seeded once from random_device.
std::string random_id(std::size_t bytes) {
    thread_local std::mt19937_64 gen{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        auto b = static_cast<unsigned>(gen() & 0xff);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

Run::Run(RunInfo info, bool yolo) : m_info(std::move(info)), m_started(std::chrono::system_clock::now()) {
    m_yolo.store(yolo);
}

// Caller holds m_log_mutex. Ids are runId:seq with seq starting at 1; lines are stored as shared
// immutable strings, so read hands out pointers rather than text, and invalid UTF-8 is replaced
// instead of making dump throw.
void Run::append_locked(json& event) {
    event["id"] = m_info.run_id + ":" + std::to_string(++m_seq);
    event["runId"] = m_info.run_id;
    m_log.push_back(std::make_shared<const std::string>(
        "data: " + event.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n"));
}

// Caller holds the lock; an unfocus event is added only when a section is in focus.
void Run::release_focus_locked() {
    if (!m_focused) return;
    json event = {{"type", "unfocus.section"}, {"sectionId", *m_focused}};
    m_focused.reset();
    append_locked(event);
}

// Returns the event with its id fields added; after finish it returns the event unchanged and logs
// nothing.
json Run::emit(json event) {
    {
        std::lock_guard lock(m_log_mutex);
        if (m_finished.load()) return event;
        append_locked(event);
    }
    wake_all();
    return event;
}

void Run::focus_section(const std::string& section_id, json event) {
    {
        std::lock_guard lock(m_log_mutex);
        if (m_finished.load()) return;
        // Focusing a different section first logs an unfocus for the old one; focusing the same
        // section again logs another focus event with no unfocus.
        if (m_focused && *m_focused != section_id) release_focus_locked();
        event["type"] = "focus.section";
        event["sectionId"] = section_id;
        append_locked(event);
        m_focused = section_id;
    }
    wake_all();
}

void Run::release_focus_if(const std::function<bool(const std::string&)>& gone) {
    {
        std::lock_guard lock(m_log_mutex);
        // gone runs while the log lock is held and decides whether the focused section has
        // disappeared.
        if (m_finished.load() || !m_focused || !gone(*m_focused)) return;
        release_focus_locked();
    }
    wake_all();
}

std::optional<std::string> Run::focused_section() const {
    std::lock_guard lock(m_log_mutex);
    return m_focused;
}

void Run::finish(RunStatus status, json terminal_event) {
    {
        std::lock_guard lock(m_log_mutex);
        // A second finish is ignored, so the first status and terminal event stand.
        if (m_finished.load()) return;
        // Releasing focus before the terminal event, and blocking all later appends, keeps the
        // terminal event as the last line of the log.
        release_focus_locked();
        append_locked(terminal_event);
        m_status = status;
        m_ended = std::chrono::system_clock::now();
        m_finished.store(true);
    }
    m_finished_cv.notify_all();
    {
        std::lock_guard lock(m_confirm_mutex);
    }
    m_confirm_cv.notify_all();
    wake_all();
}

std::size_t Run::read(std::size_t from, std::vector<EventLine>& out) const {
    std::lock_guard lock(m_log_mutex);
    for (std::size_t i = from; i < m_log.size(); ++i) out.push_back(m_log[i]);
    // Returns the new read position; a from beyond the end adds nothing and is returned unchanged.
    return std::max(from, m_log.size());
}

std::size_t Run::size() const {
    std::lock_guard lock(m_log_mutex);
    return m_log.size();
}

RunStatus Run::status() const {
    std::lock_guard lock(m_log_mutex);
    return m_status;
}

std::optional<std::chrono::system_clock::time_point> Run::ended_at() const {
    std::lock_guard lock(m_log_mutex);
    return m_ended;
}

// The watcher list is copy-on-write: each change builds a new list, so wake_all calls the
// callbacks on a snapshot without holding the lock. Handles rise per run and are never reused.
std::uint64_t Run::watch(std::function<void()> wake) {
    std::lock_guard lock(m_watch_mutex);
    auto handle = m_next_watch++;
    auto next = std::make_shared<Watchers>(*m_watchers);
    next->emplace_back(handle, std::make_shared<const std::function<void()>>(std::move(wake)));
    m_watchers = std::move(next);
    return handle;
}

void Run::unwatch(std::uint64_t handle) {
    std::lock_guard lock(m_watch_mutex);
    auto next = std::make_shared<Watchers>(*m_watchers);
    std::erase_if(*next, [&](const auto& w) { return w.first == handle; });
    m_watchers = std::move(next);
}

std::size_t Run::watcher_count() const {
    std::lock_guard lock(m_watch_mutex);
    return m_watchers->size();
}

void Run::wake_all() {
    std::shared_ptr<const Watchers> targets;
    {
        std::lock_guard lock(m_watch_mutex);
        targets = m_watchers;
    }
    // A watcher removed after the snapshot was taken may still be called once.
    for (const auto& [handle, fn] : *targets) (*fn)();
}

void Run::request_cancel() {
    m_cancel.store(true);
    {
        // Locking and releasing the confirm mutex before notifying means a waiter between its
        // predicate check and its wait cannot miss the cancel.
        std::lock_guard lock(m_confirm_mutex);
    }
    m_confirm_cv.notify_all();
}

std::string Run::open_confirm() {
    std::lock_guard lock(m_confirm_mutex);
    // Ids take the form cf-runId-N with N counting per run from 1; the entry starts unanswered.
    auto id = "cf-" + m_info.run_id + "-" + std::to_string(++m_confirm_seq);
    m_confirms.emplace(id, std::nullopt);
    return id;
}

// Returns the chosen option, or nullopt on timeout, cancel or an unknown id; the entry is erased
// in every case, so a later answer_confirm fails.
std::optional<std::string> Run::wait_confirm(const std::string& confirm_id, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_confirm_mutex);
    m_confirm_cv.wait_for(lock, limit, [&] {
        auto it = m_confirms.find(confirm_id);
        return m_cancel.load() || it == m_confirms.end() || it->second.has_value();
    });
    auto it = m_confirms.find(confirm_id);
    std::optional<std::string> answer;
    if (it != m_confirms.end()) {
        answer = it->second;
        m_confirms.erase(it);
    }
    return answer;
}

bool Run::answer_confirm(const std::string& confirm_id, const std::string& option_id) {
    {
        std::lock_guard lock(m_confirm_mutex);
        auto it = m_confirms.find(confirm_id);
        if (it == m_confirms.end() || it->second.has_value()) return false;
        it->second = option_id;
    }
    m_confirm_cv.notify_all();
    return true;
}

bool Run::has_confirm(const std::string& confirm_id) const {
    std::lock_guard lock(m_confirm_mutex);
    return m_confirms.contains(confirm_id);
}

// True when the run finished within the limit, false on timeout.
bool Run::wait_finished(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_log_mutex);
    return m_finished_cv.wait_for(lock, limit, [&] { return m_finished.load(); });
}

}  // namespace quorix::agent
