/*
 * Exercises a Run as an append-only event log and the registry that keeps one live run per paper.
 * Events go in through emit, focus_section and finish, and come out through read. read copies
 * framed lines from an absolute position and returns the new one, so a reader can poll from any
 * point. finish is terminal: later writes are dropped, a focused section is released first, and
 * watchers and waiters are woken. Confirmations pair open_confirm with answer_confirm or
 * request_cancel while another thread blocks in wait_confirm.
 */
#include "agent/run.h"
#include "agent/run_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

namespace quorix::agent {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using AgentRun = ::quorix::agent::Run;

// The default id is evaluated on each call, so every run gets a fresh id unless a test fixes one
// to find it again in the events.
RunInfo info_for(const std::string& paper, const std::string& run_id = random_id()) {
    RunInfo info;
    info.run_id = run_id;
    info.paper_id = paper;
    info.user_id = "u1";
    info.instruction = "Draft";
    return info;
}

// Every log line is one server-sent-events frame: "data: ", then JSON, then a blank line. Skipping
// the six prefix characters leaves JSON whose trailing newlines the parser ignores as whitespace.
json parse_line(const EventLine& line) {
    EXPECT_TRUE(line->starts_with("data: "));
    EXPECT_TRUE(line->ends_with("\n\n"));
    return json::parse(line->substr(6));
}

TEST(Run, StampsIdsUniqueAcrossRunsAndKeepsTheLog) {
    AgentRun a(info_for("p1", "ra"), false), b(info_for("p2", "rb"), false);
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        ids.insert(a.emit({{"type", "delta"}, {"text", "x"}})["id"].get<std::string>());
        ids.insert(b.emit({{"type", "delta"}, {"text", "y"}})["id"].get<std::string>());
    }
    // 100 distinct ids from two runs of 50 events each shows that ids do not repeat across runs,
    // not only within one.
    EXPECT_EQ(ids.size(), 100u);
    std::vector<EventLine> lines;
    EXPECT_EQ(a.read(0, lines), 50u);
    auto first = parse_line(lines.front());
    EXPECT_EQ(first["runId"], "ra");
    EXPECT_EQ(first["type"], "delta");
    lines.clear();
    // read takes and returns an absolute log position. From 48 it appends the last 2 of 50 lines
    // and still returns 50, which a caller passes back on its next poll.
    EXPECT_EQ(a.read(48, lines), 50u);
    EXPECT_EQ(lines.size(), 2u);
}

TEST(Run, FinishIsTerminalAndWakesWatchers) {
    AgentRun run(info_for("p1"), false);
    std::atomic<int> wakes{0};
    auto handle = run.watch([&] { ++wakes; });
    run.emit({{"type", "run.start"}});
    run.finish(RunStatus::complete, {{"type", "run.complete"}, {"summary", "ok"}});
    run.emit({{"type", "delta"}, {"text", "late"}});  // dropped
    run.finish(RunStatus::error, {{"type", "run.error"}});  // dropped
    // Only run.start and the first finish wake the watcher. The late emit and the second finish
    // neither append nor notify, so the size stays 2 and the status stays complete.
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(run.size(), 2u);
    EXPECT_EQ(run.status(), RunStatus::complete);
    EXPECT_TRUE(run.finished());
    // A zero timeout returns at once, here with true because the run has already finished.
    EXPECT_TRUE(run.wait_finished(0ms));
    run.unwatch(handle);
    EXPECT_EQ(run.watcher_count(), 0u);
}

/// The log as (type, sectionId) pairs; events without a section give an empty id.
std::vector<std::pair<std::string, std::string>> focus_log(const AgentRun& run) {
    std::vector<EventLine> lines;
    run.read(0, lines);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : lines) {
        auto event = parse_line(line);
        // value falls back to an empty id for events without sectionId, such as run.complete.
        out.emplace_back(event["type"].get<std::string>(), event.value("sectionId", ""));
    }
    return out;
}

TEST(Run, FocusMovesReleaseTheOldSectionAndTheEndReleasesTheLast) {
    using Log = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::function<void(AgentRun&)> act;
        Log expected;
        std::optional<std::string> focused_before_end;
    };
    const std::vector<Case> cases = {
        {"no focus, no release",
         [](AgentRun&) {},
         {}, std::nullopt},
        {"focus again on the same section only pulses it",
         [](AgentRun& r) { r.focus_section("s1", json::object()); r.focus_section("s1", {{"blockId", "b1"}}); },
         {{"focus.section", "s1"}, {"focus.section", "s1"}}, "s1"},
        {"a move releases the old section before focusing the new one",
         [](AgentRun& r) { r.focus_section("s1", json::object()); r.focus_section("s2", json::object()); },
         {{"focus.section", "s1"}, {"unfocus.section", "s1"}, {"focus.section", "s2"}}, "s2"},
        {"removing the focused section releases it once",
         [](AgentRun& r) {
             r.focus_section("s1", json::object());
             r.release_focus_if([](const std::string& id) { return id == "s1"; });
             // The focus is already gone, so even a predicate that matches everything sends no
             // second unfocus.
             r.release_focus_if([](const std::string&) { return true; });
         },
         {{"focus.section", "s1"}, {"unfocus.section", "s1"}}, std::nullopt},
        {"removing another section keeps the focus",
         [](AgentRun& r) {
             r.focus_section("s1", json::object());
             r.release_focus_if([](const std::string& id) { return id == "s9"; });
         },
         {{"focus.section", "s1"}}, "s1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentRun run(info_for("p1"), false);
        c.act(run);
        EXPECT_EQ(focus_log(run), c.expected);
        EXPECT_EQ(run.focused_section(), c.focused_before_end);
        // Ending the run sends unfocus.section for a still-focused section before the final event,
        // as the expected log built below spells out.
        run.finish(RunStatus::complete, {{"type", "run.complete"}});
        auto expected = c.expected;
        if (c.focused_before_end) expected.emplace_back("unfocus.section", *c.focused_before_end);
        expected.emplace_back("run.complete", "");
        EXPECT_EQ(focus_log(run), expected);
        EXPECT_EQ(run.focused_section(), std::nullopt);
        // After finish the run is terminal, so this focus is dropped and the log is unchanged.
        run.focus_section("s3", json::object());  // after the end nothing is sent
        EXPECT_EQ(focus_log(run), expected);
    }
}

TEST(Run, FocusEventCarriesBlockAndCitation) {
    AgentRun run(info_for("p1"), false);
    // Extra fields passed with the focus, here a block and a citation, are copied onto the
    // focus.section event.
    run.focus_section("s1", {{"blockId", "b1"}, {"citationRefId", "r1"}});
    std::vector<EventLine> lines;
    run.read(0, lines);
    auto event = parse_line(lines.at(0));
    EXPECT_EQ(event["type"], "focus.section");
    EXPECT_EQ(event["sectionId"], "s1");
    EXPECT_EQ(event["blockId"], "b1");
    EXPECT_EQ(event["citationRefId"], "r1");
}

TEST(Run, ObserverFromAnyPointSeesEveryEventOnceInOrder) {
    AgentRun run(info_for("p1"), false);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) run.emit({{"type", "delta"}, {"text", std::to_string(i)}});
        run.finish(RunStatus::complete, {{"type", "run.complete"}});
    });
    // The reader still starts at position 0, so events written before it joined are replayed from
    // the log, not lost.
    std::this_thread::sleep_for(1ms);  // join mid-run
    std::size_t pos = 0;
    int expected = 0;
    bool done = false;
    while (!done) {
        std::vector<EventLine> lines;
        // Each poll appends only lines past pos. Counting the text values up from 0 proves that
        // none is skipped, repeated or reordered while the writer races ahead.
        pos = run.read(pos, lines);
        for (auto& l : lines) {
            auto e = parse_line(l);
            if (e["type"] == "run.complete") done = true;
            else EXPECT_EQ(e["text"], std::to_string(expected++));
        }
        if (lines.empty()) std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(expected, 2000);
}

TEST(Run, ConfirmationAnsweredRefusedOrCancelled) {
    struct Case {
        const char* name;
        std::function<void(AgentRun&, const std::string&)> act;
        std::optional<std::string> answer;
    } cases[] = {
        {"answered", [](AgentRun& r, const std::string& id) { EXPECT_TRUE(r.answer_confirm(id, "yes")); }, "yes"},
        {"cancelled while waiting", [](AgentRun& r, const std::string&) { r.request_cancel(); }, std::nullopt},
        {"unknown id changes nothing", [](AgentRun& r, const std::string&) { EXPECT_FALSE(r.answer_confirm("nope", "yes")); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentRun run(info_for("p1"), false);
        // open_confirm returns the id that wait_confirm, answer_confirm and has_confirm all key
        // on.
        auto id = run.open_confirm();
        EXPECT_TRUE(run.has_confirm(id));
        auto waiting = std::async(std::launch::async, [&] { return run.wait_confirm(id, 300ms); });
        // The pause lets the waiter block in wait_confirm before the case acts on it.
        std::this_thread::sleep_for(20ms);
        c.act(run, id);
        // A cancel, and the 300 ms timeout that follows answering an unknown id, both come back as
        // no answer.
        EXPECT_EQ(waiting.get(), c.answer);
        // However the wait ended, the confirm is gone afterwards, so it cannot be answered again.
        EXPECT_FALSE(run.has_confirm(id));
        EXPECT_FALSE(run.answer_confirm(id, "no"));  // answered or gone: a second answer is refused
    }
}

TEST(RunRegistry, OneActiveRunPerPaperAndForceReplaces) {
    RunRegistry registry;
    // start takes the run info, a flag that replaces a live run of the same paper, and a flag this
    // test later reads back through yolo().
    auto first = registry.start(info_for("p1"), false, false);
    ASSERT_TRUE(first.run);
    auto other_paper = registry.start(info_for("p2"), false, false);
    EXPECT_TRUE(other_paper.run);

    // Starting again on a busy paper without force gives no run, points at the live one and leaves
    // it uncancelled.
    auto conflict = registry.start(info_for("p1"), false, false);
    EXPECT_FALSE(conflict.run);
    EXPECT_EQ(conflict.active, first.run);
    EXPECT_FALSE(first.run->cancel_requested());

    // Forcing replaces the live run: the old one is asked to cancel and returned as replaced, yet
    // find by id still reaches it.
    auto forced = registry.start(info_for("p1"), true, true);
    ASSERT_TRUE(forced.run);
    EXPECT_EQ(forced.replaced, first.run);
    EXPECT_TRUE(first.run->cancel_requested());
    EXPECT_TRUE(forced.run->yolo());
    EXPECT_EQ(registry.active("p1"), forced.run);
    EXPECT_EQ(registry.find(first.run->id()), first.run);

    // A finished run frees its paper even before its thread is retired.
    forced.run->finish(RunStatus::complete, {{"type", "run.complete"}});
    // active counts only unfinished runs, so finish alone frees the paper for the next start.
    EXPECT_EQ(registry.active("p1"), nullptr);
    EXPECT_TRUE(registry.start(info_for("p1"), false, false).run);
}

TEST(RunRegistry, SpawnedRunLeavesTheTableAndConfirmationsResolve) {
    RunRegistry registry;
    auto started = registry.start(info_for("p1"), false, false);
    auto run = started.run;
    // The promise hands the confirm id from the spawned thread to the test, so the test knows what
    // to answer.
    std::promise<std::string> confirm_id;
    registry.spawn(run, [run, &confirm_id] {
        auto id = run->open_confirm();
        confirm_id.set_value(id);
        auto answer = run->wait_confirm(id, 2s);
        run->finish(RunStatus::complete, {{"type", "run.complete"}, {"summary", answer.value_or("none")}});
    });
    auto id = confirm_id.get_future().get();
    // find_by_confirm looks up the run that holds this open confirm.
    auto holder = registry.find_by_confirm(id);
    ASSERT_EQ(holder, run);
    EXPECT_TRUE(holder->answer_confirm(id, "b"));
    EXPECT_TRUE(run->wait_finished(2s));
    std::vector<EventLine> lines;
    run->read(0, lines);
    // The answer b passes through wait_confirm into the summary of the last event.
    EXPECT_NE(lines.back()->find("\"summary\":\"b\""), std::string::npos);
    EXPECT_EQ(registry.find_by_confirm(id), nullptr);
    registry.shutdown();
    EXPECT_EQ(registry.active("p1"), nullptr);
}

}  // namespace
}  // namespace quorix::agent
