/*
 * Tests URL routing, percent decoding and the lookup of static files under a web root.
 * Router::match returns the route and its decoded parameters, plus path_known, which tells a path
 * served under another method from one nothing serves. resolve_web_path maps request paths to
 * files inside a temporary root and falls back to index.html.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http/router.h"
#include "http/server.h"

namespace quorix::http {
namespace {

Router make_router() {
  Router r;
  // Every route shares one handler, since only matching is under test.
  auto h = [](Request&) { return json({}); };
  r.add("GET", "/papers/{id}", h);
  r.add("PATCH", "/papers/{id}/sections/{sectionId}", h);
  r.add("PUT", "/papers/{id}/sections/order", h);
  r.add("GET", "/papers/{id}/files/{name}/raw", h);
  r.add("GET", "/keys/logs/all", h);
  r.add("PATCH", "/keys/{id}", h);
  return r;
}

TEST(Router, MatchesPatternsAndDecodesEachSegmentOnce) {
  auto r = make_router();
  // A literal segment beats a parameter under the same method, so PUT .../sections/order picks the
  // order route, while PATCH binds "order" to {sectionId}. %252F decodes once to %2F, and an
  // encoded slash stays inside its segment. A trailing slash is ignored, and a bad escape matches
  // nothing.
  struct Case {
    const char* method;
    const char* path;
    const char* pattern_tail;  // nullptr: no route
    std::map<std::string, std::string> params;
    bool path_known;
  } cases[] = {
      {"GET", "/papers/p1", "{id}", {{"id", "p1"}}, false},
      {"GET", "/papers/p1/", "{id}", {{"id", "p1"}}, false},
      {"GET", "/papers/p1/files/a%20b%23c%2Fd.txt/raw", "raw", {{"id", "p1"}, {"name", "a b#c/d.txt"}}, false},
      {"GET", "/papers/p1/files/%252F/raw", "raw", {{"id", "p1"}, {"name", "%2F"}}, false},
      {"PUT", "/papers/p1/sections/order", "order", {{"id", "p1"}}, false},
      {"PATCH", "/papers/p1/sections/order", "{sectionId}", {{"id", "p1"}, {"sectionId", "order"}}, false},
      {"GET", "/keys/logs/all", "all", {}, false},
      {"DELETE", "/papers/p1", nullptr, {}, true},
      {"GET", "/papers/p1/files/bad%zz/raw", nullptr, {}, false},
      {"GET", "/nothing", nullptr, {}, false},
  };
  for (auto& c : cases) {
    auto m = r.match(c.method, c.path);
    if (!c.pattern_tail) {
      EXPECT_EQ(m.route, nullptr) << c.path;
      // path_known is true for DELETE /papers/p1 because GET serves that path.
      EXPECT_EQ(m.path_known, c.path_known) << c.path;
      continue;
    }
    ASSERT_NE(m.route, nullptr) << c.method << " " << c.path;
    EXPECT_EQ(m.route->pattern.back(), c.pattern_tail) << c.path;
    EXPECT_EQ(m.params, c.params) << c.path;
  }
}

TEST(PercentDecode, RefusesBrokenEscapes) {
  EXPECT_EQ(percent_decode("a%20b"), "a b");
  // A plus sign becomes a space only when the second argument is true.
  EXPECT_EQ(percent_decode("a+b", true), "a b");
  EXPECT_EQ(percent_decode("a+b"), "a+b");
  // A lone percent sign, a single hex digit, non-hex digits or a trailing percent sign each yield
  // no value.
  for (auto bad : {"%", "%2", "%zz", "ab%"}) EXPECT_FALSE(percent_decode(bad)) << bad;
}

TEST(WebRoot, FollowsTheHostLookupRule) {
  namespace fs = std::filesystem;
  auto root = fs::temp_directory_path() / ("quorix-webroot-" + std::to_string(::getpid()));
  fs::create_directories(root / "sub" / "deep");
  for (auto f : {"index.html", "editor.html", "sub/deep.html", "sub/deep/index.html", "sub/index.html", "a b.js"})
    std::ofstream(root / f) << f;
  // A file beside the root lets the traversal cases show that paths leaving the root fall back to
  // index.html.
  std::ofstream(root.parent_path() / "quorix-outside.txt") << "outside";
  // Lookup order: the exact file, then the name plus .html, then the directory's index. So /sub
  // picks sub/index.html, and /sub/deep picks sub/deep.html over sub/deep/index.html. Any path
  // with a .. segment gets index.html, encoded or not, even one that would stay inside the root.
  struct Case {
    const char* path;
    const char* file;
  } cases[] = {
      {"/", "index.html"}, {"", "index.html"}, {"/editor", "editor.html"}, {"/editor/", "editor.html"},
      {"/editor.html", "editor.html"}, {"/sub/deep", "sub/deep.html"}, {"/sub", "sub/index.html"},
      {"/a%20b.js", "a b.js"}, {"/missing", "index.html"}, {"/../quorix-outside.txt", "index.html"},
      {"/%2E%2E/quorix-outside.txt", "index.html"}, {"/sub/../editor", "index.html"},
  };
  for (auto& c : cases) {
    auto p = resolve_web_path(root, c.path);
    ASSERT_TRUE(p) << c.path;
    EXPECT_EQ(*p, root / c.file) << c.path;
  }
  fs::remove_all(root);
  fs::remove(root.parent_path() / "quorix-outside.txt");
  // With the root and its index gone there is nothing to fall back to, so the lookup returns
  // empty.
  EXPECT_FALSE(resolve_web_path(root, "/"));
}

}  // namespace
}  // namespace quorix::http
