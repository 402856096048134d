/*
 * Runs the project-folder commands against real temporary folders. Each test links an AppState to
 * a root through the fixture, then lists, reads or validates relative or absolute paths and checks
 * the results and the exact error strings. Together the tests fix which extensions are listed and
 * the byte-order sort. They also fix the root-relative form of paths and the refusal of paths and
 * symbolic links that resolve outside the root. Finally they cover failed relinks keeping the old
 * root, repair of non-UTF-8 names, and consistent listings while another thread swaps the root.
 */
#include "commands.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using quorix::AppState;
using quorix::FileInfo;
using quorix::testing::TempFolder;

namespace {

// Reduces a listing to its names so order and membership can be compared without sizes or
// extensions.
std::vector<std::string> names_of(const std::vector<FileInfo>& files)
{
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.name);
    return names;
}

class ProjectFolder : public ::testing::Test {
protected:
    // Fails the test if the link is refused; a fatal assertion inside a helper only returns from
    // the helper, so the calling test carries on.
    void link(const fs::path& dir)
    {
        auto linked = quorix::set_project_root(state, dir.string());
        ASSERT_TRUE(linked.ok()) << linked.error();
    }

    TempFolder folder;
    AppState state;
};

} // namespace

// With no root linked, listing, reading and validating all expect the same error, even for an
// absolute path to a real file, and nothing is stored as the root.
TEST_F(ProjectFolder, EveryCommandButSetRootNeedsARoot)
{
    folder.write("data.csv", "1,2");
    EXPECT_EQ(quorix::list_project_files(state, folder.path().string()).error(), "No project folder set");
    EXPECT_EQ(quorix::get_directory_state(state, "").error(), "No project folder set");
    EXPECT_EQ(quorix::read_file_bytes(state, (folder.path() / "data.csv").string()).error(), "No project folder set");
    EXPECT_EQ(quorix::validate_path(state, ".").error(), "No project folder set");
    EXPECT_FALSE(state.root().has_value());
}

// Expects only regular files with a data extension, sorted by raw bytes so upper-case 'A' and 'R'
// precede 'b'; the extension is lower-cased ("PDF" gives "pdf"), and the folder sub.csv and its
// contents are left out.
TEST_F(ProjectFolder, ListingKeepsDataFilesInByteOrder)
{
    folder.write("beta.csv", "b");
    folder.write("Alpha.csv", "a,a");
    folder.write("Report.PDF", "%PDF");
    folder.write("notes.md", "# notes");
    folder.mkdir("sub.csv");
    folder.write("sub.csv/inner.csv", "x");
    link(folder.path());

    auto listed = quorix::list_project_files(state, "");
    ASSERT_TRUE(listed.ok()) << listed.error();
    std::vector<FileInfo> expected = {
        { "Alpha.csv", "Alpha.csv", 3, "csv" },
        { "Report.PDF", "Report.PDF", 4, "pdf" },
        { "beta.csv", "beta.csv", 1, "csv" },
    };
    EXPECT_EQ(listed.value(), expected);
}

TEST_F(ProjectFolder, ListingFiltersByExtension)
{
    struct Case {
        std::string name;
        bool listed;
    };
    // The extension after the last dot decides, ignoring case; a dot-file with no stem (".csv") or
    // a name ending in a dot is left out, while ".hidden.csv" is listed.
    const Case cases[] = {
        { "a.pdf", true }, { "b.xls", true }, { "c.xlsx", true }, { "d.csv", true }, { "e.txt", true },
        { "f.dat", true }, { "g.raw", true }, { "h.zip", true }, { "i.xy", true }, { "J.XY", true },
        { ".hidden.csv", true }, { "archive.tar.ZIP", true }, { "notes.md", false }, { "README", false },
        { ".DS_Store", false }, { ".csv", false }, { "trailing.", false }, { "image.png", false },
        { "csv", false }, { "data.csv.bak", false },
    };
    for (const Case& c : cases)
        folder.write(c.name, "x");
    link(folder.path());

    auto listed = quorix::list_project_files(state, ".");
    ASSERT_TRUE(listed.ok()) << listed.error();
    auto names = names_of(listed.value());
    for (const Case& c : cases) {
        bool present = std::find(names.begin(), names.end(), c.name) != names.end();
        EXPECT_EQ(present, c.listed) << c.name;
    }
    // Each listed file carries a non-empty lower-cased extension taken from its last dot, so
    // "archive.tar.ZIP" gives "zip".
    for (const FileInfo& file : listed.value()) {
        EXPECT_FALSE(file.extension.empty()) << file.name;
        if (file.name == "J.XY") {
            EXPECT_EQ(file.extension, "xy");
        }
        if (file.name == "archive.tar.ZIP") {
            EXPECT_EQ(file.extension, "zip");
        }
    }
}

// Byte order puts 'Z' (0x5A) before '_' (0x5F) before 'd', and a name that is a prefix of another
// comes first.
TEST_F(ProjectFolder, PrefixNamesSortFirst)
{
    folder.write("data.csv.zip");
    folder.write("data.csv");
    folder.write("Zeta.txt");
    folder.write("_under.txt");
    link(folder.path());
    auto listed = quorix::list_project_files(state, "");
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(names_of(listed.value()), (std::vector<std::string> { "Zeta.txt", "_under.txt", "data.csv", "data.csv.zip" }));
}

// The root given as its absolute path, as "" or as "." lists the same files, and
// get_directory_state matches list_project_files.
TEST_F(ProjectFolder, RootGivenThreeWaysListsTheSame)
{
    folder.write("one.csv", "1");
    folder.write("two.dat", "22");
    link(folder.path());
    auto by_absolute = quorix::list_project_files(state, folder.path().string());
    auto by_empty = quorix::list_project_files(state, "");
    auto by_dot = quorix::list_project_files(state, ".");
    auto by_second_name = quorix::get_directory_state(state, ".");
    ASSERT_TRUE(by_absolute.ok() && by_empty.ok() && by_dot.ok() && by_second_name.ok());
    EXPECT_EQ(names_of(by_absolute.value()), (std::vector<std::string> { "one.csv", "two.dat" }));
    EXPECT_EQ(by_absolute.value(), by_empty.value());
    EXPECT_EQ(by_absolute.value(), by_dot.value());
    EXPECT_EQ(by_absolute.value(), by_second_name.value());
    for (const FileInfo& file : by_absolute.value())
        EXPECT_EQ(file.path, file.name);
}

// A sub-folder, named relatively with a space or by absolute path, lists paths relative to the
// root that include the folder names, and such a path reads back directly.
TEST_F(ProjectFolder, SubFolderPathsCarryTheFolderName)
{
    folder.write("runs/day 1/scan.xy", "0 1");
    folder.write("runs/top.csv", "c");
    link(folder.path());

    auto nested = quorix::list_project_files(state, "runs/day 1");
    ASSERT_TRUE(nested.ok()) << nested.error();
    ASSERT_EQ(nested.value().size(), 1u);
    EXPECT_EQ(nested.value()[0].path, "runs/day 1/scan.xy");

    auto absolute = quorix::list_project_files(state, (folder.path() / "runs").string());
    ASSERT_TRUE(absolute.ok());
    ASSERT_EQ(absolute.value().size(), 1u);
    EXPECT_EQ(absolute.value()[0].path, "runs/top.csv");

    auto read = quorix::read_file_bytes(state, nested.value()[0].path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(std::string(read.value().begin(), read.value().end()), "0 1");
}

TEST_F(ProjectFolder, ListingAFileIsNotADirectory)
{
    folder.write("data.csv", "x");
    link(folder.path());
    EXPECT_EQ(quorix::list_project_files(state, "data.csv").error(), "Not a directory");
    EXPECT_EQ(quorix::list_project_files(state, "missing").error(), "File not found");
}

// The root is folder/p, so "p2" shares the root's name as a string prefix yet lies outside it.
TEST_F(ProjectFolder, PathsThatLeaveTheRootAreRefused)
{
    auto root = folder.mkdir("p");
    folder.write("p/inside.csv", "in");
    folder.write("outside.csv", "out");
    folder.write("p2/sibling.csv", "sib");
    link(root);

    struct Case {
        std::string path;
        std::string error;
    };
    // A missing target reports "File not found" even outside the root. "sub/../../outside.csv"
    // fails as not found because sub does not exist, so ".." is resolved on disk rather than
    // dropped by text. The NUL case passes all 29 bytes.
    const Case cases[] = {
        { "../outside.csv", "Access denied" },
        { "../missing.csv", "File not found" },
        { "../p2/sibling.csv", "Access denied" },
        { (folder.path() / "p2" / "sibling.csv").string(), "Access denied" },
        { (folder.path() / "outside.csv").string(), "Access denied" },
        { "sub/../../outside.csv", "File not found" },
        { "./../p/../outside.csv", "Access denied" },
        { "/", "Access denied" },
        { std::string("inside.csv\0/../../outside.csv", 29), "File not found" },
    };
    for (const Case& c : cases) {
        auto read = quorix::read_file_bytes(state, c.path);
        EXPECT_FALSE(read.ok()) << c.path;
        EXPECT_EQ(read.error(), c.error) << c.path;
    }
    // Listing applies the same containment check as reading, for a sibling folder and for the
    // root's parent.
    EXPECT_EQ(quorix::list_project_files(state, "../p2").error(), "Access denied");
    EXPECT_EQ(quorix::list_project_files(state, folder.path().string()).error(), "Access denied");

    // A path that leaves the root and comes back in is accepted, since only where it ends up
    // counts.
    auto inside = quorix::read_file_bytes(state, "../p/inside.csv");
    ASSERT_TRUE(inside.ok()) << inside.error();
    EXPECT_EQ(std::string(inside.value().begin(), inside.value().end()), "in");
}

TEST_F(ProjectFolder, SymbolicLinkToAFileOutsideIsNeitherListedNorRead)
{
    auto root = folder.mkdir("root");
    auto secret = folder.write("secret.csv", "secret");
    folder.write("root/own.csv", "own");
    fs::create_symlink(secret, root / "link.csv");
    fs::create_symlink(root / "own.csv", root / "inner-link.csv");
    link(root);

    // Only own.csv is listed, and reading through the link whose target is outside the root is
    // refused.
    auto listed = quorix::list_project_files(state, "");
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(names_of(listed.value()), (std::vector<std::string> { "own.csv" }));
    EXPECT_EQ(quorix::read_file_bytes(state, "link.csv").error(), "Access denied");

    // A link that stays inside the root is not listed (it is not a regular file) but reads.
    auto through_inner = quorix::read_file_bytes(state, "inner-link.csv");
    ASSERT_TRUE(through_inner.ok()) << through_inner.error();
    EXPECT_EQ(through_inner.value().size(), 3u);
}

// Linking through a directory symlink plus "." stores the resolved folder as the root, and an
// absolute path through the alias is still recognised as the root.
TEST_F(ProjectFolder, RootReachedThroughALinkIsStoredCanonical)
{
    auto real = folder.mkdir("real");
    folder.write("real/a.csv", "a");
    fs::create_directory_symlink(real, folder.path() / "alias");
    link(folder.path() / "alias" / ".");
    EXPECT_EQ(state.root(), real);
    auto listed = quorix::list_project_files(state, (folder.path() / "alias").string());
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(listed.value().at(0).path, "a.csv");
}

TEST_F(ProjectFolder, ReadingReturnsExactBytes)
{
    std::string binary("\x00\x01\xff\x80\n\r", 6);
    folder.write("empty.dat");
    folder.write("binary.raw", binary);
    folder.mkdir("folder.zip");
    link(folder.path());

    auto empty = quorix::read_file_bytes(state, "empty.dat");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());

    auto bytes = quorix::read_file_bytes(state, (folder.path() / "binary.raw").string());
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.value(), std::vector<uint8_t>(binary.begin(), binary.end()));

    // A directory with a data extension and the empty path both fail as read errors, not as access
    // or lookup errors.
    EXPECT_EQ(quorix::read_file_bytes(state, "folder.zip").error(), "Failed to read file");
    EXPECT_EQ(quorix::read_file_bytes(state, "").error(), "Failed to read file");
}

// A file with no permission bits still lies inside the root, so it fails at the read itself; the
// test is skipped for effective uid 0, whose reads ignore permission bits.
TEST_F(ProjectFolder, UnreadableFileFailsToRead)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    auto file = folder.write("locked.csv", "x");
    fs::permissions(file, fs::perms::none);
    link(folder.path());
    EXPECT_EQ(quorix::read_file_bytes(state, "locked.csv").error(), "Failed to read file");
}

// Each refused relink must leave the root at "first"; the NUL case passes 7 bytes, "first", a NUL
// and "x", and expects "Invalid directory".
TEST_F(ProjectFolder, SetProjectRootFailuresKeepThePreviousRoot)
{
    auto first = folder.mkdir("first");
    auto file = folder.write("first/data.csv", "x");
    link(first);

    struct Case {
        std::string dir;
        std::string error;
    };
    const Case cases[] = {
        { (folder.path() / "nowhere").string(), "Invalid directory" },
        { "", "Invalid directory" },
        { file.string(), "Not a directory" },
        { std::string("first\0x", 7), "Invalid directory" },
    };
    for (const Case& c : cases) {
        auto result = quorix::set_project_root(state, c.dir);
        EXPECT_EQ(result.error(), c.error) << c.dir;
        EXPECT_EQ(state.root(), first);
    }

    auto second = folder.mkdir("second");
    link(second);
    EXPECT_EQ(state.root(), second);
}

// Both work/inner and first/inner exist, so the result shows a relative root is resolved against
// the working directory, not against the previous root.
TEST_F(ProjectFolder, RelativeRootResolvesAgainstTheWorkingDirectory)
{
    folder.mkdir("work/inner");
    folder.mkdir("first/inner");
    link(folder.path() / "first");
    auto previous = fs::current_path();
    fs::current_path(folder.path() / "work");
    auto linked = quorix::set_project_root(state, "inner");
    // Restored before the assertion, because a fatal failure returns from the test and would leave
    // later tests in a folder about to be removed.
    fs::current_path(previous);
    ASSERT_TRUE(linked.ok()) << linked.error();
    EXPECT_EQ(state.root(), folder.path() / "work" / "inner");
}

// The name holds one byte that is not valid UTF-8; both name and path expect it replaced by the
// three-byte encoding of U+FFFD.
TEST_F(ProjectFolder, InvalidUtf8NamesAreReplaced)
{
    folder.write("caf\xE9.csv", "x");
    link(folder.path());
    auto listed = quorix::list_project_files(state, "");
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 1u);
    EXPECT_EQ(listed.value()[0].name, "caf\xEF\xBF\xBD.csv");
    EXPECT_EQ(listed.value()[0].path, "caf\xEF\xBF\xBD.csv");
    // The listing must serialise as JSON without failing.
    EXPECT_NO_THROW((void)quorix::to_json(listed.value()[0]).dump());
}

// Keys are expected in declaration order, not alphabetical.
TEST_F(ProjectFolder, FileInfoKeysKeepTheirOrder)
{
    auto json = quorix::to_json(FileInfo { "a.csv", "sub/a.csv", 12, "csv" });
    EXPECT_EQ(json.dump(), R"({"name":"a.csv","path":"sub/a.csv","size":12,"extension":"csv"})");
}

// Folder a holds 50 .csv files and b holds 50 .txt files, so a listing from one root has one
// extension throughout; a mix or a wrong count means one listing saw both roots.
TEST_F(ProjectFolder, ListingWhileTheRootChangesStaysConsistent)
{
    auto a = folder.mkdir("a");
    auto b = folder.mkdir("b");
    for (int i = 0; i < 50; ++i) {
        folder.write("a/file" + std::to_string(i) + ".csv", "a");
        folder.write("b/file" + std::to_string(i) + ".txt", "b");
    }
    link(a);
    // Set after the listing loop to end the relinker, which is then joined.
    std::atomic<bool> stop = false;
    std::thread relinker([&] {
        for (int i = 0; !stop; ++i)
            (void)quorix::set_project_root(state, (i % 2 ? a : b).string());
    });
    for (int i = 0; i < 200; ++i) {
        auto listed = quorix::list_project_files(state, "");
        ASSERT_TRUE(listed.ok()) << listed.error();
        ASSERT_EQ(listed.value().size(), 50u);
        const std::string& extension = listed.value()[0].extension;
        for (const FileInfo& file : listed.value()) {
            EXPECT_EQ(file.extension, extension);
            EXPECT_EQ(file.path, file.name);
        }
    }
    stop = true;
    relinker.join();
}
