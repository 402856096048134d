// quorix-service: the writing service behind the screens and the command-line client.

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>

#include "agent/routes.h"
#include "api/identity.h"
#include "api/routes.h"
#include "config.h"
#include "http/server.h"
#include "store/blobs.h"
#include "store/store.h"

// Declared here because the process environment is passed to parse_config alongside argv.
extern char** environ;

namespace {

/// Streams hold one descriptor each; allow as many as the hard limit permits.
void raise_fd_limit() {
  // Only the soft limit moves, up to the hard limit; a failing getrlimit or setrlimit is ignored
  // and the service keeps its current limit.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto config = quorix::parse_config(argc, argv, environ, error);
  if (!config) {
    // An error text starting with "usage:" is the help text: it goes to stdout with exit status 0,
    // while any other parse error goes to stderr with status 2.
    bool help = error.rfind("usage:", 0) == 0;
    std::fprintf(help ? stdout : stderr, "%s\n", error.c_str());
    return help ? 0 : 2;
  }
  // With SIGPIPE ignored, writing to a closed socket fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  raise_fd_limit();

  try {
    std::filesystem::create_directories(config->data_dir);
    auto store = quorix::store::open_store(config->database);
    quorix::store::Blobs blobs(config->data_dir);
    quorix::api::Context ctx{*config, *store, blobs};

    quorix::http::Router router;
    quorix::api::register_routes(router, ctx);

    boost::asio::io_context io;
    boost::asio::thread_pool pool(config->threads);

    quorix::http::ServerOptions options;
    options.host = config->listen_host;
    options.port = config->listen_port;
    options.origins = config->allow_origins;
    options.web_root = config->web_root;
    options.upload_limit = config->upload_limit;
    // These lambdas hold blobs and ctx by reference; both are declared before server in this
    // scope, so they outlive it.
    options.temp_path = [&blobs] { return blobs.temp_path(); };
    options.authenticate = [&ctx](const std::string& bearer) { return quorix::api::authenticate(ctx, bearer); };
    options.on_complete = [&ctx](const quorix::http::Request& req, unsigned status) {
      quorix::api::log_api_request(ctx, req, status);
    };
    quorix::http::Server server(io, pool, router, options);
    server.start();

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    // Stopping io makes every io.run call below return, which is what lets the shutdown sequence
    // after them proceed.
    signals.async_wait([&](const boost::system::error_code&, int sig) {
      std::fprintf(stderr, "quorix-service: signal %d, stopping\n", sig);
      server.stop();
      io.stop();
    });

    std::fprintf(stderr, "quorix-service listening on http://%s:%u/api (data in %s)\n", config->listen_host.c_str(),
                 server.port(), config->data_dir.c_str());
    std::fflush(stderr);

    std::vector<std::thread> threads;
    // The io_context runs on config->threads threads in all, this one included.
    for (unsigned i = 1; i < config->threads; ++i) threads.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& t : threads) t.join();
    // The pool is drained only after io has stopped, and the agent shuts down before store leaves
    // scope at the end of the try block.
    pool.stop();
    pool.join();
    quorix::agent::shutdown_agent();  // agent runs use the store; stop them before it closes
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorix-service: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "quorix-service: stopped\n");
  return 0;
}
