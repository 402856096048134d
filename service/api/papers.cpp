// Papers, their sections, blocks and references; the shared view; DOI verification.

#include <algorithm>
#include <set>

#include "agent/routes.h"
#include "api/common.h"
#include "api/handlers.h"
#include "refs/crossref.h"
#include "util/util.h"

namespace quorix::api {

namespace {

// Values PATCH accepts for a paper's status. Any other text is a 400.
const std::set<std::string> kStatuses = {"draft", "complete", "review"};
const std::set<std::string> kBlockTypes = {"figure", "table", "equation"};

// Starting content for a block sent without data. A table gets two empty columns and one empty
// row, an equation gets empty latex, and a figure gets an empty object.
json default_block_data(const std::string& type) {
  if (type == "table")
    return {{"headers", json::array({"Column 1", "Column 2"})}, {"rows", json::array({json::array({"", ""})})}};
  if (type == "equation") return {{"latex", ""}};
  return json::object();
}

/// `num` may come as text or as a number.
std::optional<std::string> num_text(const json& body, bool& bad) {
  // A missing or null num gives no value and leaves bad unset. A string is taken as is and the
  // integer 3 becomes "3". Anything else, such as 2.5 or an array, sets bad.
  auto it = body.find("num");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  bad = true;
  return std::nullopt;
}

// Labels depend on a block's place among all of the paper's blocks, so the whole list is built and
// searched for this one id. Returns JSON null if the id is absent.
json block_with_label(Context& ctx, const std::string& paper_id, const std::string& block_id) {
  for (auto& b : blocks_json(ctx.store.blocks(paper_id)))
    if (b["id"] == block_id) return b;
  return nullptr;
}

}  // namespace

void register_paper_routes(http::Router& router, Context& ctx) {
  // Papers ---------------------------------------------------------------------------------
  router.add("GET", "/papers", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    json out = json::array();
    for (auto& p : ctx.store.papers(req.identity.user_id)) out.push_back(paper_summary_json(p));
    return http::json(out);
  });

  router.add("POST", "/papers", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto title = f.text("title");
    if (!f.bad().empty()) return f.bad_response();
    store::Paper p;
    p.owner_id = req.identity.user_id;
    // A missing title becomes "Untitled Paper". An empty string is kept as sent.
    p.title = title.value_or("Untitled Paper");
    ctx.store.create_paper(p);
    return http::json(paper_json(ctx, p), 201);
  });

  router.add("GET", "/papers/{id}", paper_route(ctx, [&ctx](http::Request&, const store::Paper& paper) {
    return http::json(paper_json(ctx, paper));
  }));

  router.add("PATCH", "/papers/{id}", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    store::PaperPatch patch;
    // Every field is read before bad() is checked, so bad() names the first wrongly typed field in
    // this reading order.
    patch.title = f.text("title");
    patch.status = f.text("status");
    patch.abstract_text = f.text("abstract");
    patch.paper_type = f.text("paper_type");
    patch.research_field = f.text("research_field");
    patch.target_venue = f.text("target_venue");
    patch.citation_format = f.text("citation_format");
    patch.language = f.text("language");
    patch.authors = f.text_list("authors");
    patch.keywords = f.text_list("keywords");
    patch.shared = f.flag("shared");
    if (body->contains("todos")) {
      if (!(*body)["todos"].is_array()) return http::error(400, "Invalid field: todos");
      if (http::json_depth((*body)["todos"].dump()) > 8) return http::error(400, "Invalid field: todos");
      patch.todos = (*body)["todos"];
    }
    if (!f.bad().empty()) return f.bad_response();
    // status is checked against kStatuses only once the type checks have passed.
    if (patch.status && !kStatuses.count(*patch.status)) return http::error(400, "Invalid field: status");
    ctx.store.update_paper(paper.id, patch);
    // Re-reads the paper so the answer shows its stored state after the patch.
    auto updated = ctx.store.paper(req.identity.user_id, paper.id);
    return http::json(paper_summary_json(*updated));
  }));

  router.add("DELETE", "/papers/{id}", paper_route(ctx, [&ctx](http::Request&, const store::Paper& paper) {
    // delete_paper returns the blob handles of the paper's stored files, and each one is removed
    // from disk. agent::forget_paper is then told the id.
    for (auto& blob : ctx.store.delete_paper(paper.id)) ctx.blobs.remove(blob);
    agent::forget_paper(paper.id);
    return http::json({{"ok", true}, {"id", paper.id}});
  }));

  router.add("GET", "/shared/{id}", [&ctx](http::Request& req) {
    // No session check is made: anyone with the id gets the read-only form, but only of a paper
    // the store returns as shared.
    auto p = ctx.store.shared_paper(req.param("id"));
    if (!p) return http::not_found();
    return http::json(shared_paper_json(ctx, *p));
  });

  // Sections -------------------------------------------------------------------------------
  router.add("POST", "/papers/{id}/sections", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    bool bad_num = false;
    auto num = num_text(*body, bad_num);
    auto title = f.text("title");
    auto content = f.text("content");
    auto order = f.integer("order");
    auto level = f.integer("level");
    // An error in num is reported ahead of any other field's error.
    if (bad_num) return http::error(400, "Invalid field: num");
    if (!f.bad().empty()) return f.bad_response();
    // level must lie in 1..16 and defaults to 1 when absent.
    if (level && (*level < 1 || *level > 16)) return http::error(400, "Invalid field: level");
    store::Section s;
    s.paper_id = paper.id;
    s.num = num.value_or("");
    s.title = title.value_or("");
    s.content = content.value_or("");
    s.level = static_cast<int>(level.value_or(1));
    // A missing order becomes 2^30 (1073741824). Any given order is clamped to 0..2^30 before the
    // int cast, so -5 becomes 0 and huge values cannot overflow int.
    long long at = order.value_or(1LL << 30);
    // position is left at 0 here; the index passed to insert_section is what places the section.
    s.position = 0;
    ctx.store.insert_section(s, static_cast<int>(std::clamp(at, 0LL, 1LL << 30)));
    return http::json(section_json(s), 201);
  }));

  router.add("PUT", "/papers/{id}/sections/order", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto ids = f.text_list("orderedIds");
    // A wrongly typed orderedIds also ends here, with this message rather than bad_response.
    if (!ids) return http::error(400, "orderedIds must list the paper's section ids");
    std::vector<std::string> wanted = ids->get<std::vector<std::string>>();
    std::vector<std::string> have;
    for (auto& s : ctx.store.sections(paper.id)) have.push_back(s.id);
    // Sorted copies are compared, so the list must be a permutation of the current ids. With have
    // {a,b}, a wanted list of {b,b} sorts to {b,b} and fails, as do omissions and foreign ids.
    auto a = wanted, b = have;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) return http::error(400, "orderedIds must list exactly the paper's section ids");
    ctx.store.reorder_sections(paper.id, wanted);
    return http::json({{"ok", true}, {"orderedIds", wanted}});
  }));

  router.add("PATCH", "/papers/{id}/sections/{sectionId}", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto title = f.text("title");
    auto content = f.text("content");
    if (!f.bad().empty()) return f.bad_response();
    // At least one of title and content must be sent. An absent one is passed on as nullopt.
    if (!title && !content) return http::error(400, "Send content or title");
    if (!ctx.store.update_section(paper.id, req.param("sectionId"), title, content)) return http::not_found();
    // Re-reads the section so the answer shows its stored state.
    return http::json(section_json(*ctx.store.section(paper.id, req.param("sectionId"))));
  }));

  router.add("DELETE", "/papers/{id}/sections/{sectionId}", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    if (!ctx.store.delete_section(paper.id, req.param("sectionId"))) return http::not_found();
    return http::json({{"ok", true}, {"id", req.param("sectionId")}});
  }));

  // Blocks ---------------------------------------------------------------------------------
  router.add("POST", "/papers/{id}/blocks", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto section_id = f.text("sectionId");
    auto type = f.text("blockType");
    auto caption = f.text("caption");
    auto data = f.object("data");
    if (!f.bad().empty()) return f.bad_response();
    if (!type || !kBlockTypes.count(*type)) return http::error(400, "blockType must be figure, table or equation");
    // The section must belong to this paper. An unknown section id is a 400, not a 404.
    if (!section_id || !ctx.store.section(paper.id, *section_id)) return http::error(400, "Unknown section");
    store::Block b;
    b.paper_id = paper.id;
    b.section_id = *section_id;
    b.block_type = *type;
    b.caption = caption.value_or("");
    b.data = data.value_or(default_block_data(*type));
    ctx.store.create_block(b);
    // The answer includes the label the new block gets from its place in the paper.
    return http::json(block_with_label(ctx, paper.id, b.id), 201);
  }));

  router.add("PATCH", "/papers/{id}/blocks/{blockId}", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto caption = f.text("caption");
    auto data = f.object("data");
    // The optional expectedUpdatedAt goes to update_block. On stale, the store fills current, and
    // the 409 returns its updated_at so the client can reload and retry.
    auto expected = f.text("expectedUpdatedAt");
    if (!f.bad().empty()) return f.bad_response();
    store::Block current;
    switch (ctx.store.update_block(paper.id, req.param("blockId"), caption, data, expected, current)) {
      case store::BlockUpdate::missing:
        return http::not_found();
      case store::BlockUpdate::stale:
        return http::json({{"error", "Block was updated elsewhere"}, {"currentUpdatedAt", current.updated_at}}, 409);
      case store::BlockUpdate::updated:
        break;
    }
    return http::json(block_with_label(ctx, paper.id, current.id));
  }));

  router.add("DELETE", "/papers/{id}/blocks/{blockId}", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    if (!ctx.store.delete_block(paper.id, req.param("blockId"))) return http::not_found();
    return http::json({{"ok", true}, {"id", req.param("blockId")}});
  }));

  // References -----------------------------------------------------------------------------
  auto apply_reference_fields = [](Fields& f, store::Reference& r) {
    if (auto v = f.text("authors")) r.authors = *v;
    if (f.has("year")) {
      auto v = f.integer("year");
      r.year = v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
    }
    if (auto v = f.integer("num")) r.num = static_cast<int>(*v);
    if (auto v = f.text("title")) r.title = *v;
    if (auto v = f.text("journal")) r.journal = *v;
    // With nullable_text an absent field leaves the value alone, while JSON null stores an empty
    // optional.
    if (auto v = f.nullable_text("doi")) r.doi = *v;
    if (auto v = f.flag("verified")) r.verified = *v;
    if (auto v = f.nullable_text("abstract")) r.abstract_text = *v;
    if (auto v = f.nullable_text("key_claims_json")) r.key_claims_json = *v;
    if (auto v = f.nullable_text("limitations")) r.limitations = *v;
  };

  router.add("POST", "/papers/{id}/refs", paper_route(ctx, [&ctx, apply_reference_fields](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    store::Reference r;
    r.paper_id = paper.id;
    int next = 1;
    // The next number is one past the highest existing num, starting at 1. With nums 1, 2 and 5 it
    // is 6. A num in the body overrides it.
    for (auto& existing : ctx.store.references(paper.id)) next = std::max(next, existing.num + 1);
    r.num = next;
    apply_reference_fields(f, r);
    // bad() is checked after all fields are applied, so a record with any wrongly typed field is
    // never created.
    if (!f.bad().empty()) return f.bad_response();
    ctx.store.create_reference(r);
    return http::json(reference_json(r), 201);
  }));

  router.add("PATCH", "/papers/{id}/refs/{refId}", paper_route(ctx, [&ctx, apply_reference_fields](http::Request& req, const store::Paper& paper) {
    // The reference is loaded first, so a missing one answers 404 before the body is parsed.
    auto r = ctx.store.reference(paper.id, req.param("refId"));
    if (!r) return http::not_found();
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    apply_reference_fields(f, *r);
    if (!f.bad().empty()) return f.bad_response();
    ctx.store.save_reference(*r);
    return http::json(reference_json(*r));
  }));

  router.add("DELETE", "/papers/{id}/refs/{refId}", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    if (!ctx.store.delete_reference(paper.id, req.param("refId"))) return http::not_found();
    return http::json({{"ok", true}, {"id", req.param("refId")}});
  }));

  router.add("GET", "/references/verify/{doi}", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    // The DOI from the path is normalized first, and an empty result is a 400. The lookup then
    // maps not_found to 404 and failed to 502; otherwise the work JSON is returned.
    auto doi = refs::normalize_doi(req.param("doi"));
    if (doi.empty()) return http::error(400, "Missing DOI");
    auto result = refs::lookup_doi(ctx.config.crossref_url, doi);
    if (result.status == refs::LookupStatus::not_found) return http::error(404, "DOI not found");
    if (result.status == refs::LookupStatus::failed) return http::error(502, "CrossRef could not be reached");
    return http::json(result.work);
  });
}

}  // namespace quorix::api
