/*
 * Runs the SQLite store against a fresh database file for each test. StoreTest makes a temporary
 * directory named from the process id and the test name, opens the store there, and seeds one
 * owner user and one paper that every test writes into. The tests cover email uniqueness, section
 * ordering and deletion, block update stamps, cleanup of chat turns, single-use CLI codes and
 * reopening an existing file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "store/sqlite_store.h"

namespace quorix::store {
namespace {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id plus the test name keeps separate runs and separate tests from sharing a
    // database, and leftovers from an earlier run are removed first.
    dir = fs::temp_directory_path() / ("quorix-store-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    store = open_sqlite((dir / "db.sqlite").string());
    User u;
    u.email = "owner@lab.example";
    u.name = "Owner";
    u.password_hash = "x";
    // The test reads u.id right after create_user succeeds, and the paper's owner_id is taken from
    // it.
    ASSERT_TRUE(store->create_user(u));
    owner = u.id;
    paper.owner_id = owner;
    paper.title = "P";
    store->create_paper(paper);
  }
  void TearDown() override {
    // The store is released before the directory is removed.
    store.reset();
    fs::remove_all(dir);
  }
  // Inserts a section at the requested order and returns it with the id the store filled in.
  Section add(const std::string& title, int order, int level) {
    Section s;
    s.paper_id = paper.id;
    s.title = title;
    s.level = level;
    store->insert_section(s, order);
    return s;
  }
  fs::path dir;
  std::unique_ptr<Store> store;
  std::string owner;
  Paper paper;
};

TEST_F(StoreTest, RefusesADuplicateEmailInAnyCase) {
  User u;
  // Email matching ignores surrounding spaces and letter case, so this address collides with the
  // owner.
  u.email = " OWNER@Lab.Example ";
  u.name = "Again";
  u.password_hash = "y";
  EXPECT_FALSE(store->create_user(u));
  EXPECT_TRUE(store->user_by_email("owner@LAB.example"));
}

TEST_F(StoreTest, ClampsTheInsertPositionAndKeepsOrderDense) {
  add("b", 5, 1);     // past the end: appended
  add("a", -3, 1);    // before the start: first
  // With a and b already present, order 2 puts c last. Positions come back renumbered 0, 1, 2 with
  // no gaps.
  add("c", 2, 1);
  std::vector<std::string> titles;
  std::vector<int> positions;
  for (auto& s : store->sections(paper.id)) {
    titles.push_back(s.title);
    positions.push_back(s.position);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
}

TEST_F(StoreTest, DeletingASectionRemovesItsSubtreeAndBlocksOnly) {
  // A1 and the deeper A1x sit between A and B. Deleting A1 must also remove A1x and the figure in
  // A1x, while A, B and B's table stay.
  auto a = add("A", 0, 1);
  auto a1 = add("A1", 1, 2);
  auto a1x = add("A1x", 2, 3);
  auto b = add("B", 3, 1);
  Block fig;
  fig.paper_id = paper.id;
  fig.section_id = a1x.id;
  fig.block_type = "figure";
  store->create_block(fig);
  Block tab = fig;
  // Clearing the copied id lets create_block assign a new one instead of reusing the figure's.
  tab.id.clear();
  tab.section_id = b.id;
  tab.block_type = "table";
  store->create_block(tab);
  EXPECT_TRUE(store->delete_section(paper.id, a1.id));
  std::vector<std::string> left;
  for (auto& s : store->sections(paper.id)) left.push_back(s.title);
  EXPECT_EQ(left, (std::vector<std::string>{"A", "B"}));
  auto blocks = store->blocks(paper.id);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].id, tab.id);
  // A second delete of the same id reports false.
  EXPECT_FALSE(store->delete_section(paper.id, a1.id));
  (void)a;
}

TEST_F(StoreTest, BlockStampsChangeOnEveryWriteEvenWithinOneMillisecond) {
  auto s = add("S", 0, 1);
  Block b;
  b.paper_id = paper.id;
  b.section_id = s.id;
  b.block_type = "equation";
  store->create_block(b);
  std::set<std::string> stamps{b.updated_at};
  std::string held = b.updated_at;
  // Each update passes the stamp the caller last saw. The store then fills cur with the block,
  // whose stamp is strictly larger and never repeated, even across 50 rapid writes. Replaying the
  // old stamp returns stale, and the current block comes back as well.
  for (int i = 0; i < 50; ++i) {
    Block cur;
    ASSERT_EQ(store->update_block(paper.id, b.id, "c" + std::to_string(i), std::nullopt, held, cur), BlockUpdate::updated);
    EXPECT_GT(cur.updated_at, held);
    EXPECT_TRUE(stamps.insert(cur.updated_at).second);
    Block stale;
    EXPECT_EQ(store->update_block(paper.id, b.id, "late", std::nullopt, held, stale), BlockUpdate::stale);
    EXPECT_EQ(stale.updated_at, cur.updated_at);
    held = cur.updated_at;
  }
  Block none;
  // An unknown block id reports missing.
  EXPECT_EQ(store->update_block(paper.id, "missing", std::nullopt, std::nullopt, std::nullopt, none), BlockUpdate::missing);
}

TEST_F(StoreTest, PopsOnlyATrailingAssistantStub) {
  // A last turn is popped only when it is an assistant message that is wholly a bracketed stub. A
  // stub followed by a user turn, brackets inside ordinary text, a user turn that looks like a
  // stub, and an empty history all leave the turns as they are.
  struct Step {
    const char* role;
    const char* content;
  };
  struct Case {
    std::vector<Step> turns;
    bool popped;
    std::size_t left;
  } cases[] = {
      {{{"user", "go"}, {"assistant", "[cancelled by user before completing]"}}, true, 1},
      {{{"user", "go"}, {"assistant", "[error: boom]"}, {"user", "again"}}, false, 3},
      {{{"user", "go"}, {"assistant", "A reply [with brackets]"}}, false, 2},
      {{{"user", "[looks like a stub]"}}, false, 1},
      {{}, false, 0},
  };
  for (auto& c : cases) {
    // Each case starts from an empty history on the shared paper.
    store->clear_turns(paper.id);
    for (auto& t : c.turns) {
      Turn turn;
      turn.paper_id = paper.id;
      turn.role = t.role;
      turn.content = t.content;
      store->add_turn(turn);
    }
    EXPECT_EQ(store->pop_last_stub(paper.id), c.popped);
    EXPECT_EQ(store->turns(paper.id).size(), c.left);
  }
}

TEST_F(StoreTest, CliCodesAreApprovedOnceAndConsumedOnce) {
  // A code must be approved before it can be consumed, approval and consumption each succeed once,
  // and a code whose expiry has passed cannot be approved.
  CliCode code{"ABCD-EFGH", "hash", "2999-01-01 00:00:00", std::nullopt, false};
  store->create_cli_code(code);
  EXPECT_FALSE(store->consume_cli_code(code.code)) << "not approved yet";
  EXPECT_TRUE(store->approve_cli_code(code.code, owner));
  EXPECT_FALSE(store->approve_cli_code(code.code, owner));
  EXPECT_TRUE(store->consume_cli_code(code.code));
  EXPECT_FALSE(store->consume_cli_code(code.code));
  CliCode old{"OLDC-ODE1", "hash", "2000-01-01 00:00:00", std::nullopt, false};
  store->create_cli_code(old);
  EXPECT_FALSE(store->approve_cli_code(old.code, owner)) << "expired";
}

TEST_F(StoreTest, ReopeningKeepsDataAndSchema) {
  add("kept", 0, 1);
  store.reset();
  // Opening the same file again must find the rows and the schema, and the reported schema version
  // is at least 1.
  store = open_sqlite((dir / "db.sqlite").string());
  auto sections = store->sections(paper.id);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].title, "kept");
  EXPECT_GE(sqlite_schema_version(), 1);
}

}  // namespace
}  // namespace quorix::store
