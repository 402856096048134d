#pragma once
// A streamed answer (server-sent events or raw chunks) held open by a coroutine.

#include <memory>
#include <span>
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

  /// Sends `parts` as one chunk at once, without waiting: what the socket does not take now is
  /// kept and goes out first with the next `flush` or `write`. Returns false, having sent
  /// nothing, when it cannot: the answer has not begun, bytes are still kept, or the client is
  /// gone; the caller then uses `write`. May be called from any handler on `executor()` while no
  /// awaitable member is in progress.
  virtual bool write_now(std::span<const std::string_view> parts) = 0;

  /// True while bytes kept by `write_now` wait to be sent.
  virtual bool has_kept() const = 0;

  /// Sends the bytes kept by `write_now`. False when the client is gone.
  virtual boost::asio::awaitable<bool> flush() = 0;

  /// True until a write failed or the answer was finished.
  virtual bool open() const = 0;

  /// The executor of the connection, for timers and channels tied to this stream.
  virtual boost::asio::any_io_executor executor() const = 0;
};

}  // namespace quorix::http
