#include "api/routes.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "agent/routes.h"
#include "api/handlers.h"

// The writing agent registers its routes here once service/agent/ provides them:
//   #include "agent/routes.h"   ...   register_agent_routes(router, ctx);

namespace quorix::api {

void register_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/health", [](http::Request&) { return http::json({{"ok", true}}); });
  // A stream that only sends heartbeats: lets monitors (and the benchmark) hold a streamed
  // connection open the way an observed agent run does.
  router.add_stream("GET", "/health/stream", [](http::Request&, http::Stream& out) -> boost::asio::awaitable<void> {
    const nlohmann::json hello = {{"type", "heartbeat"}};
    if (!co_await out.send_event(hello)) co_return;
    boost::asio::steady_timer timer(out.executor());
    while (out.open()) {
      timer.expires_after(std::chrono::seconds(15));
      co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
      if (!co_await out.write(": ping\n\n")) break;
    }
  });
  register_auth_routes(router, ctx);
  register_key_routes(router, ctx);
  register_paper_routes(router, ctx);
  register_file_routes(router, ctx);
  register_conversation_routes(router, ctx);
  register_profile_routes(router, ctx);
  agent::register_agent_routes(router, ctx);
}

}  // namespace quorix::api
