#include "agent/stream_pump.h"

#include <atomic>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorix::agent {

namespace asio = boost::asio;

namespace {

constexpr auto k_ping_every = std::chrono::seconds(15);

/// One observer's side of the pump. Lives on the stream's executor; `posted` is the only member
/// touched from other threads.
struct Waiter {
    Waiter(std::shared_ptr<Run> r, http::Stream& s) : run(std::move(r)), out(&s), timer(s.executor()) {}

    std::shared_ptr<Run> run;
    http::Stream* out;  // null once the pump has returned
    asio::steady_timer timer;
    std::size_t pos = 0;           // the next log line to send
    std::vector<EventLine> lines;  // reused for every read
    std::vector<std::string_view> parts;
    bool parked = false;  // the pump waits on its timer, no write in progress
    bool dirty = false;   // new lines arrived while the pump was busy
    std::atomic<bool> posted{false};

    /// Takes the lines after `pos` from the log into `lines` and `parts`; false when none.
    bool take() {
        lines.clear();
        parts.clear();
        pos = run->read(pos, lines);
        for (const auto& line : lines) parts.emplace_back(*line);
        return !lines.empty();
    }

    /// Runs on the stream's executor after new lines. The serialised lines are shared by all
    /// observers; a parked pump's socket gets them at once, in one write, without waking the
    /// pump. Only a slow client (bytes kept), the run's end or a failure wakes it.
    void wake() {
        posted.store(false);
        if (!out) return;
        if (!parked) {
            dirty = true;
            return;
        }
        bool finished = run->finished();  // read before the log, so a final event is never missed
        auto before = pos;
        if (take()) {
            if (!out->write_now(parts)) {
                pos = before;  // not sent: the pump sends it
                return rouse();
            }
        }
        if (finished || out->has_kept() || !out->open()) rouse();
    }

    void rouse() {
        dirty = true;
        timer.cancel();
    }
};

}  // namespace

asio::awaitable<void> pump_run(std::shared_ptr<Run> run, http::Stream& out) {
    auto exec = out.executor();
    auto waiter = std::make_shared<Waiter>(run, out);
    auto handle = run->watch([waiter, exec] {
        if (waiter->posted.exchange(true)) return;  // a wake is already on its way
        asio::post(exec, [waiter] { waiter->wake(); });
    });
    struct Unwatch {
        std::shared_ptr<Waiter> waiter;
        std::uint64_t handle;
        ~Unwatch() {
            waiter->run->unwatch(handle);
            waiter->out = nullptr;
        }
    } unwatch{waiter, handle};

    std::string batch;
    for (;;) {
        waiter->dirty = false;
        if (out.has_kept() && !co_await out.flush()) co_return;
        if (!out.open()) co_return;
        bool finished = run->finished();  // read before the log, so a final event is never missed
        if (waiter->take()) {
            if (!out.write_now(waiter->parts)) {
                batch.clear();
                for (auto part : waiter->parts) batch += part;
                if (!co_await out.write(batch)) co_return;
            }
            continue;
        }
        if (finished) co_return;
        if (waiter->dirty) continue;
        waiter->timer.expires_after(k_ping_every);
        waiter->parked = true;
        auto [ec] = co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
        waiter->parked = false;
        if (!ec && !waiter->dirty) {
            // Quiet for a while: a comment line shows whether the client is still there.
            if (!co_await out.write(": ping\n\n")) co_return;
        }
    }
}

}  // namespace quorix::agent
