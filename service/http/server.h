#pragma once
// The HTTP listener: accepts connections and runs one coroutine session per connection.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "http/message.h"
#include "http/router.h"

namespace quorix::http {

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 0;               // 0 picks a free port
  std::vector<std::string> origins;      // CORS origins allowed besides the service's own
  std::string web_root;                  // screens served at "/" when set
  std::uint64_t upload_limit = 100ull * 1024 * 1024;
  std::uint64_t json_limit = 16ull * 1024 * 1024;
  std::function<std::filesystem::path()> temp_path;  // for upload routes
  /// Resolves the bearer credential (without "Bearer ") into an identity.
  std::function<Identity(const std::string& bearer)> authenticate;
  /// Called after each answered API request (API-key request log).
  std::function<void(const Request&, unsigned status)> on_complete;
  bool log_requests = true;
};

class Server {
 public:
  /// Binds at once (throws when the address is taken). Handlers run on `pool`.
  Server(boost::asio::io_context& io, boost::asio::thread_pool& pool, const Router& router,
         ServerOptions options);
  ~Server();

  unsigned short port() const;
  /// The service's own origins ("http://host:port", and the localhost spellings).
  const std::vector<std::string>& own_origins() const;
  void start();
  void stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> m_impl;
};

/// The web-root file for a browser path by the host's lookup rule; nullopt when none exists.
std::optional<std::filesystem::path> resolve_web_path(const std::filesystem::path& root, std::string_view path);
/// The media type for a file name's extension.
std::string media_type_for(std::string_view name);

}  // namespace quorix::http
