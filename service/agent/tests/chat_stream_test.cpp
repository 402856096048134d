/*
 * Tests ChatStreamParser by feeding streamed chat-completion bodies in pieces of several sizes.
 * They check the assembled content, tool calls, reasoning, usage and reported errors. The parse
 * helper drives feed and finish, collects content pieces, keeps the first error and returns
 * take_result.
 */
#include "agent/chat_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorix::agent {
namespace {

// Feeds `body` cut into pieces of `step` bytes (0 = whole).
ChatResult parse(const std::string& body, std::size_t step, std::vector<std::string>* pieces = nullptr,
                 std::optional<std::string>* error = nullptr) {
    ChatStreamHandlers h;
    if (pieces) h.on_content = [pieces](std::string_view p) { pieces->emplace_back(p); };
    ChatStreamParser parser(h);
    // Step 0 means one piece holding the whole body; an empty body gets step 1 so the loop never
    // advances by zero.
    if (step == 0) step = body.size() ? body.size() : 1;
    for (std::size_t i = 0; i < body.size(); i += step) {
        auto e = parser.feed(std::string_view(body).substr(i, step));
        // Only the first error, from any feed, is kept.
        if (e && error && !*error) *error = e;
    }
    // finish runs after the last piece, so a final line without a line feed is still handled.
    if (auto e = parser.finish(); e && error && !*error) *error = e;
    return parser.take_result();
}

// Tool call 0's arguments arrive in two deltas split around call 1, so the parser must assemble by
// index rather than by order. The body ends with a usage chunk whose choices are empty, then
// [DONE].
const std::string k_tool_stream =
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\",\"content\":\"Let me \"}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"look.\"}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"call_a\",\"type\":\"function\","
    "\"function\":{\"name\":\"chunk_read\",\"arguments\":\"\"}}]}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"arguments\":\"{\\\"id\\\":\"}}]}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"tool_calls\":[{\"index\":1,\"id\":\"call_b\",\"function\":{\"name\":\"ref_list\","
    "\"arguments\":\"{}\"}}]}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"arguments\":\"\\\"s1\\\"}\"}}]}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"tool_calls\"}]}\n\n"
    "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":120,\"completion_tokens\":30,\"total_tokens\":150}}\n\n"
    "data: [DONE]\n\n";

TEST(ChatStreamParser, AssemblesInterleavedToolCallsWhateverTheCut) {
    // Step 1 cuts inside every escape and key; 3 and 7 cut at shifting offsets; 0 and 64 keep
    // larger runs together.
    for (std::size_t step : {0, 1, 3, 7, 64}) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<std::string> pieces;
        auto r = parse(k_tool_stream, step, &pieces);
        EXPECT_EQ(r.content, "Let me look.");
        // Two content deltas give two on_content calls however the bytes are cut.
        EXPECT_EQ(pieces.size(), 2u);
        ASSERT_EQ(r.tool_calls.size(), 2u);
        EXPECT_EQ(r.tool_calls[0].id, "call_a");
        EXPECT_EQ(r.tool_calls[0].name, "chunk_read");
        // The parts {"id": and "s1"} join into one argument string.
        EXPECT_EQ(r.tool_calls[0].arguments, "{\"id\":\"s1\"}");
        EXPECT_EQ(r.tool_calls[1].id, "call_b");
        EXPECT_EQ(r.tool_calls[1].arguments, "{}");
        EXPECT_EQ(r.finish_reason, "tool_calls");
        ASSERT_TRUE(r.usage.has_value());
        EXPECT_EQ(r.usage->prompt_tokens, 120);
        EXPECT_EQ(r.usage->total_tokens, 150);
        // done is set by the [DONE] line.
        EXPECT_TRUE(r.done);
    }
}

TEST(ChatStreamParser, ToleratesNoiseAndReportsServerErrors) {
    struct Case {
        const char* name;
        std::string body;
        std::string content;
        bool error;
    } cases[] = {
        {"comments, CRLF and unparseable lines are skipped",
         ": keep-alive\r\n\r\ndata: not json\r\ndata: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\r\n\r\n", "Hi", false},
        {"a last line without line feed is still read", "data: {\"choices\":[{\"delta\":{\"content\":\"end\"}}]}", "end", false},
        {"multi-byte text split across pieces stays whole",
         "data: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3\xA9 \xE2\x80\x94 ok\"}}]}\n", "caf\xC3\xA9 \xE2\x80\x94 ok", false},
        {"an error object is reported", "data: {\"error\":{\"message\":\"rate limited\"}}\n", "", true},
        {"choices that are not objects are ignored", "data: {\"choices\":[5]}\ndata: {\"choices\":\"x\"}\n", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is fed whole, byte by byte and in 5-byte pieces.
        for (std::size_t step : {0, 1, 5}) {
            std::optional<std::string> error;
            auto r = parse(c.body, step, nullptr, &error);
            EXPECT_EQ(r.content, c.content);
            // The error may come from feed or from finish.
            EXPECT_EQ(error.has_value(), c.error);
        }
    }
}

TEST(ChatStreamParser, ReadsReasoningAndCountsUsageWithoutTotal) {
    auto r = parse(
        "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"Think\"}}]}\n"
        "data: {\"choices\":[{\"delta\":{\"reasoning\":\"ing\"}}]}\n"
        "data: {\"usage\":{\"prompt_tokens\":5,\"completion_tokens\":2}}\n",
        4);
    // Both reasoning_content and reasoning deltas append to the same field.
    EXPECT_EQ(r.reasoning, "Thinking");
    ASSERT_TRUE(r.usage);
    // With total_tokens absent, the total is computed from the parts: 5 + 2 = 7.
    EXPECT_EQ(r.usage->total_tokens, 7);
}

TEST(ChatStreamParser, ObjectArgumentsAreKeptAsJsonText) {
    auto r = parse("data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"c\",\"function\":{\"name\":\"x\","
                   "\"arguments\":{\"a\":1}}}]}}]}\n",
                   0);
    ASSERT_EQ(r.tool_calls.size(), 1u);
    // An arguments value sent as an object comes back as compact JSON text.
    EXPECT_EQ(r.tool_calls[0].arguments, "{\"a\":1}");
}

}  // namespace
}  // namespace quorix::agent
