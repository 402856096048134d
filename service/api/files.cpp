// Project files of a paper: upload (multipart, streamed to disk), list, rename, delete, text
// content and raw bytes. Names are any text and only ever live in the database.

#include "api/common.h"
#include "api/handlers.h"
#include "http/client.h"
#include "http/server.h"
#include "util/util.h"

namespace quorix::api {

namespace {

// The limit counts bytes, not characters, so multi-byte UTF-8 names reach it sooner.
constexpr std::size_t kMaxNameBytes = 1024;
// This 16 MiB cap applies only to the text-content GET. The raw route streams the file and has no
// size check.
constexpr std::int64_t kMaxTextContent = 16ll * 1024 * 1024;

std::string base_media_type(const std::string& type) {
  // Drops parameters: "text/plain; charset=utf-8" becomes "text/plain". With no ';' find gives
  // npos and substr keeps the whole string.
  auto semi = type.find(';');
  return util::trim(type.substr(0, semi));
}

/// The stored media type: the part's own unless missing or generic, else from the extension.
std::string media_type(const std::string& name, const std::string& declared) {
  // Declared "Image/PNG" is lowercased to "image/png" and kept. An empty or
  // "application/octet-stream" declaration falls back to the type media_type_for gives for the
  // name, minus its parameters and not lowercased.
  auto base = util::lower(base_media_type(declared));
  if (!base.empty() && base != "application/octet-stream") return base;
  return base_media_type(http::media_type_for(name));
}

bool valid_name(const std::string& name) {
  // Rejects empty or overlong names and control bytes (below 0x20 and DEL). Slashes, dots and
  // non-ASCII bytes are allowed, because the name only keys a database row and blobs are reached
  // by their own handle.
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// Sends both header forms. filename is a quoted ASCII version where quotes, backslashes, slashes,
// controls and every non-ASCII byte become '_', so a"b.txt gives "a_b.txt". filename* carries the
// real UTF-8 name percent-encoded.
std::string content_disposition(const std::string& name) {
  std::string ascii;
  for (unsigned char c : name) {
    bool plain = c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '/';
    ascii.push_back(plain ? static_cast<char>(c) : '_');
  }
  return "inline; filename=\"" + ascii + "\"; filename*=UTF-8''" + http::url_encode(name);
}

/// Stores the uploaded part "file" among the paper's project files.
http::Response store_upload(Context& ctx, http::Request& req, const std::string& paper_id) {
  // The part has already been streamed to a file at part->path, and part->size is its length. This
  // function reads only that metadata.
  auto* part = req.form.file("file");
  if (!part) return http::error(400, "Missing file part");
  if (!valid_name(part->filename)) return http::error(400, "Invalid file name");
  store::ProjectFile f;
  f.paper_id = paper_id;
  f.name = part->filename;
  f.type = media_type(part->filename, part->content_type);
  f.size = static_cast<std::int64_t>(part->size);
  // adopt is handed the uploaded file's path and returns the blob handle the row will point at.
  // The bytes are not read here.
  f.blob = ctx.blobs.adopt(part->path);
  store::put_file(ctx.store, ctx.blobs, f);
  return http::json({{"ok", true}, {"file", file_json(f)}}, 201);
}

}  // namespace

void register_file_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/papers/{id}/files", paper_route(ctx, [&ctx](http::Request&, const store::Paper& paper) {
    json list = json::array();
    for (auto& f : ctx.store.files(paper.id)) list.push_back(file_json(f));
    return http::json({{"projectFiles", list}});
  }));

  router.add_upload("POST", "/papers/{id}/files/upload", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    return store_upload(ctx, req, paper.id);
  }));

  router.add_upload("POST", "/files/upload", [&ctx](http::Request& req) {
    if (!req.identity.signed_in()) return http::unauthorized();
    auto paper_id = req.form.field("paperId");
    // The paper is named by a form field rather than the path, so ownership is checked by hand.
    // The lookup is scoped to the caller's user id, so another account's paper answers 404.
    if (!paper_id || paper_id->empty()) return http::error(400, "paperId is required");
    auto p = ctx.store.paper(req.identity.user_id, *paper_id);
    if (!p) return http::not_found();
    auto res = store_upload(ctx, req, p->id);
    return res;
  });

  router.add("PATCH", "/papers/{id}/files/{name}", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields f(*body);
    auto new_name = f.text("newName");
    if (!f.bad().empty()) return f.bad_response();
    // A wrongly typed newName answers with bad_response naming it. A missing newName or an invalid
    // one gets the generic invalid-name 400.
    if (!new_name || !valid_name(*new_name)) return http::error(400, "Invalid file name");
    try {
      // The call returns false when the old name is missing and throws runtime_error("exists")
      // when the new name is taken. Any other exception is rethrown.
      if (!ctx.store.rename_file(paper.id, req.param("name"), *new_name)) return http::not_found();
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()) == "exists") return http::error(409, "A file with that name already exists");
      throw;
    }
    // Re-reads the row under its new name so the answer shows the stored record.
    return http::json({{"ok", true}, {"file", file_json(*ctx.store.file(paper.id, *new_name))}});
  }));

  router.add("DELETE", "/papers/{id}/files/{name}", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    // The row is deleted first, and the blob handle it returns is then removed from disk.
    auto blob = ctx.store.delete_file(paper.id, req.param("name"));
    if (!blob) return http::not_found();
    ctx.blobs.remove(*blob);
    return http::json({{"ok", true}, {"name", req.param("name")}});
  }));

  router.add("GET", "/papers/{id}/files/{name}/content", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto f = ctx.store.file(paper.id, req.param("name"));
    if (!f) return http::not_found();
    // The size comes from the stored row, so an oversized file is refused before any bytes are
    // read.
    if (f->size > kMaxTextContent) return http::error(413, "File too large to show as text");
    auto text = ctx.blobs.read(f->blob);
    // A row whose blob cannot be read gets 500, not 404, because the file itself exists in the
    // database.
    if (!text) return http::error(500, "File content is missing");
    return http::json({{"name", f->name}, {"type", f->type}, {"content", *text}});
  }));

  router.add("PUT", "/papers/{id}/files/{name}/content", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto body = json_body(req);
    if (!body) return body.failure();
    Fields fields(*body);
    auto content = fields.text("content");
    if (!fields.bad().empty() || !content) return http::error(400, "content must be text");
    const auto& name = req.param("name");
    // The name comes from the path and is validated only here. Writing to a name that does not
    // exist creates a new file.
    if (!valid_name(name)) return http::error(400, "Invalid file name");
    store::ProjectFile f;
    f.paper_id = paper.id;
    f.name = name;
    auto existing = ctx.store.file(paper.id, name);
    // An existing file keeps its type. A new file takes its type from its extension.
    f.type = existing ? existing->type : media_type(name, "");
    // The size is the byte length of the text, not its character count.
    f.size = static_cast<std::int64_t>(content->size());
    f.blob = ctx.blobs.write(*content);
    store::put_file(ctx.store, ctx.blobs, f);
    return http::json({{"ok", true}, {"file", file_json(f)}});
  }));

  router.add("GET", "/papers/{id}/files/{name}/raw", paper_route(ctx, [&ctx](http::Request& req, const store::Paper& paper) {
    auto f = ctx.store.file(paper.id, req.param("name"));
    if (!f) return http::not_found();
    http::Response res;
    // The response carries a file path instead of a body, and the bytes are read from disk when
    // the answer is sent.
    res.file = ctx.blobs.path(f->blob);
    res.content_type = f->type.empty() ? "application/octet-stream" : f->type;
    res.headers.emplace_back("Content-Disposition", content_disposition(f->name));
    // Uploaded bytes are shown, never run: no sniffing, and HTML/SVG get no script or origin.
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    res.headers.emplace_back("Content-Security-Policy", "sandbox");
    return res;
  }));
}

}  // namespace quorix::api
