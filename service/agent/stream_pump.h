#pragma once
// Copies a run's event log to one streamed answer: the events so far, then live ones as they
// come, until the run ends or the client goes away. An idle observer costs one timer and one
// watcher entry; it is woken by a single post per burst of events.

#include <boost/asio/awaitable.hpp>

#include "agent/run.h"
#include "http/stream.h"

namespace quorix::agent {

boost::asio::awaitable<void> pump_run(std::shared_ptr<Run> run, http::Stream& out);

}  // namespace quorix::agent
