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

/// Lives on the stream's executor; `posted` is the only member touched from other threads.
struct Waiter {
    explicit Waiter(asio::any_io_executor exec) : timer(exec) {}
    asio::steady_timer timer;
    bool dirty = false;
    std::atomic<bool> posted{false};
};

}  // namespace

asio::awaitable<void> pump_run(std::shared_ptr<Run> run, http::Stream& out) {
    auto exec = out.executor();
    auto waiter = std::make_shared<Waiter>(exec);
    auto handle = run->watch([waiter, exec] {
        if (waiter->posted.exchange(true)) return;  // a wake is already on its way
        asio::post(exec, [waiter] {
            waiter->posted.store(false);
            waiter->dirty = true;
            waiter->timer.cancel();
        });
    });
    struct Unwatch {
        std::shared_ptr<Run> run;
        std::uint64_t handle;
        ~Unwatch() { run->unwatch(handle); }
    } unwatch{run, handle};

    std::size_t pos = 0;
    std::vector<EventLine> lines;
    std::string batch;
    for (;;) {
        waiter->dirty = false;
        bool finished = run->finished();  // read before the log, so a final event is never missed
        lines.clear();
        pos = run->read(pos, lines);
        if (!lines.empty()) {
            batch.clear();
            for (const auto& line : lines) batch += *line;
            if (!co_await out.write(batch)) co_return;
            continue;
        }
        if (finished) co_return;
        if (waiter->dirty) continue;
        waiter->timer.expires_after(k_ping_every);
        auto [ec] = co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
        if (!ec && !waiter->dirty) {
            // Quiet for a while: a comment line shows whether the client is still there.
            if (!co_await out.write(": ping\n\n")) co_return;
        }
    }
}

}  // namespace quorix::agent
