// The agent conversation of a paper and its session memory. The agent writes both; these
// routes read, clear and edit them.

#include "api/common.h"
#include "api/handlers.h"

namespace quorix::api {

// Three conversation routes go through paper_route, so sign-in and ownership are checked before
// their lambda runs. The two session-memory routes repeat those checks inline and answer 404 with
// "Paper not found" instead.
void register_conversation_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/ai/conversation/{paperId}", paper_route(ctx, "paperId", [&ctx](http::Request&, const store::Paper& paper) {
    json turns = json::array();
    for (auto& t : ctx.store.turns(paper.id)) {
      json turn = {{"role", t.role}, {"content", t.content}, {"at", t.at}};
      // runId is present in a turn only when the stored turn has one, so clients must treat it as
      // optional.
      if (t.run_id) turn["runId"] = *t.run_id;
      turns.push_back(std::move(turn));
    }
    return http::json({{"turns", turns}});
  }));

  router.add("DELETE", "/ai/conversation/{paperId}", paper_route(ctx, "paperId", [&ctx](http::Request&, const store::Paper& paper) {
    ctx.store.clear_turns(paper.id);
    return http::json({{"ok", true}});
  }));

  router.add("DELETE", "/ai/conversation/{paperId}/last-stub", paper_route(ctx, "paperId", [&ctx](http::Request&, const store::Paper& paper) {
    // removed says whether the store popped anything. The answer is ok either way, so calling this
    // with no stub is not an error.
    bool removed = ctx.store.pop_last_stub(paper.id);
    return http::json({{"ok", true}, {"removed", removed}});
  }));

  router.add("GET", "/papers/{id}/session-memory", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto p = owned_paper(ctx, req);
    if (!p) return http::error(404, "Paper not found");
    return http::json({{"content", p->session_memory}});
  });

  router.add("PUT", "/papers/{id}/session-memory", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto p = owned_paper(ctx, req);
    if (!p) return http::error(404, "Paper not found");
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto content = f.text("content");
    // A missing content and a non-text content get the same 400. An empty string is accepted and
    // stored as is.
    if (!f.bad().empty() || !content) return http::error(400, "content must be text");
    ctx.store.set_session_memory(p->id, *content);
    return http::json({{"ok", true}, {"content", *content}});
  });
}

}  // namespace quorix::api
