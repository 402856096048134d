#pragma once
// A streamed answer (server-sent events or raw chunks) held open by a coroutine.

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "http/message.h"

namespace quorix::http {

/// The writing end of one streamed answer. Every member is called from the coroutine of the
/// stream handler (one writer at a time); events produced on other threads reach that coroutine
/// through a channel (for example `boost::asio::experimental::concurrent_channel`).
class Stream {
 public:
  virtual ~Stream() = default;

  /// Answers with an ordinary response instead of a stream (e.g. 409 before a run starts).
  /// Only valid before `begin`.
  virtual boost::asio::awaitable<void> respond(Response response) = 0;

  /// Sends the status line and headers of a chunked 200 answer. False when the client is gone.
  virtual boost::asio::awaitable<bool> begin(std::string content_type = "text/event-stream") = 0;

  /// Writes one "data: {json}\n\n" event. False when the client is gone.
  virtual boost::asio::awaitable<bool> send_event(const nlohmann::json& event) = 0;

  /// Writes raw bytes as one chunk (audio and the like). False when the client is gone.
  virtual boost::asio::awaitable<bool> write(std::string_view bytes) = 0;

  /// True until a write failed or the answer was finished.
  virtual bool open() const = 0;

  /// The executor of the connection, for timers and channels tied to this stream.
  virtual boost::asio::any_io_executor executor() const = 0;
};

}  // namespace quorix::http
