/*
 * Exercises the JSON body reader. Only a top-level object or an all-whitespace body is accepted,
 * and every refusal fills err. Nesting depth is measured by json_depth, so an extremely deep body
 * fails with a fixed message.
 */
#include <gtest/gtest.h>

#include "http/body.h"

namespace quorix::http {
namespace {

TEST(ReadJsonObject, AcceptsObjectsAndTheEmptyBody) {
  std::string err;
  auto empty = read_json_object("  \r\n", err);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->is_object());
  EXPECT_TRUE(empty->empty());
  // The braces and brackets inside string values must not end the object early, and the title
  // comes back with its escaped quotes decoded.
  auto obj = read_json_object(R"({"title":"a \"}\" b","n":[1,{"x":"]"}]})", err);
  ASSERT_TRUE(obj);
  EXPECT_EQ((*obj)["title"], "a \"}\" b");
}

TEST(ReadJsonObject, RefusesEverythingElseWithAReason) {
  const char* cases[] = {"{", "}", "[1]", "\"text\"", "42", "null", "{\"a\":1,}", "{\"a\":1} trailing",
                         "{\"a\":\"\\u12\"}", "\xff\xfe{}"};
  for (auto body : cases) {
    std::string err;
    EXPECT_FALSE(read_json_object(body, err)) << body;
    EXPECT_FALSE(err.empty()) << body;
  }
}

TEST(ReadJsonObject, RefusesDeepNestingBeforeParsing) {
  std::string err;
  // The outer object plus kMaxJsonDepth - 1 brackets reaches exactly kMaxJsonDepth, the deepest
  // body still accepted.
  std::string ok = "{\"a\":" + std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']') + "}";
  EXPECT_TRUE(read_json_object(ok, err)) << err;
  std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_FALSE(read_json_object(deep, err));
  EXPECT_EQ(err, "JSON body nested too deeply");
}

TEST(JsonDepth, CountsBracketsOutsideStrings) {
  struct Case {
    const char* text;
    int depth;
  } cases[] = {{"{}", 1}, {"{\"a\":[{}]}", 3}, {"{\"a\":\"[[[[\"}", 1}, {"{\"a\":\"\\\"[\"}", 1}, {"]", -1}, {"{[}", -1}, {"", 0}};
  for (auto& c : cases) EXPECT_EQ(json_depth(c.text), c.depth) << c.text;
}

}  // namespace
}  // namespace quorix::http
