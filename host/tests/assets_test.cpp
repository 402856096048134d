/*
 * Checks how the asset table turns a requested path into a key, serves decompressed bytes with a
 * media type, and keeps or warms decompressed copies. Most tests share one fixture of compressed
 * screens; tests that need no landing page, a corrupt entry or a fresh keep-state build their own
 * table. For every path here that matches no key or can't be decoded, lookup answers index.html;
 * only serving can fail.
 */
#include "asset_fixture.h"
#include "assets.h"

#include <gtest/gtest.h>

#include <thread>

using quorix::testing::AssetFixture;

namespace {

// Built on first use and shared by every test that calls it, so the compression runs once per
// process.
const AssetFixture& screens()
{
    // The keys cover nested folders, a UTF-8 name, a name with a space, an empty file and binary
    // content; the font uses an explicit length so its NUL byte stays in the string.
    static const AssetFixture fixture {
        { "index.html", "<title>landing</title>" },
        { "404.html", "<title>404</title>" },
        { "_not-found.html", "<title>not found</title>" },
        { "auth.html", "<title>auth</title>" },
        { "dashboard.html", "<title>dashboard</title>" },
        { "editor.html", "<title>editor</title>" },
        { "editor.txt", "payload" },
        { "mock/agent-memory.html", "<title>memory</title>" },
        { "onboarding.html", "<title>onboarding</title>" },
        { "onboarding/know-me-mocks.html", "<title>mocks</title>" },
        { "onboarding/know-me-mocks/minimal.html", "<title>minimal</title>" },
        { "docs/index.html", "<title>docs</title>" },
        { "_static/app-1a2b.js", "console.log(1)" },
        { "_static/app-1a2b.css", "body{}" },
        { "_static/Inter.woff2", std::string("wOF2\0\1", 6) },
        { "illustrations/desk.svg", "<svg/>" },
        { "caf\xC3\xA9.html", "<title>cafe</title>" },
        { "a b.html", "<title>space</title>" },
        { "empty.txt", "" },
    };
    return fixture;
}

} // namespace

TEST(AssetLookup, RequestedPathsServeTheseKeys)
{
    struct Case {
        std::string path;
        std::string key;
    };
    // The cases show the lookup order: the path as given, then with .html added, then as a
    // folder's index.html, then the landing page. One trailing slash is dropped ("/auth/" finds
    // auth.html) but doubled slashes are not collapsed, so "//" and "/editor//" land on
    // index.html. Percent escapes are decoded first ("%61" is "a"); a broken escape, a NUL byte, a
    // "/.." path or invalid UTF-8 with no matching key all get the landing page.
    const Case cases[] = {
        { "", "index.html" },
        { "/", "index.html" },
        { "/index.html", "index.html" },
        { "/index", "index.html" },
        { "/editor", "editor.html" },
        { "/editor.html", "editor.html" },
        { "/editor.txt", "editor.txt" },
        { "/dashboard/", "dashboard.html" },
        { "/auth/", "auth.html" },
        { "/404.html", "404.html" },
        { "/_not-found", "_not-found.html" },
        { "/no-such-route", "index.html" },
        { "/no/such/deep/route/", "index.html" },
        { "/mock/agent-memory", "mock/agent-memory.html" },
        { "/onboarding/know-me-mocks", "onboarding/know-me-mocks.html" },
        { "/onboarding/know-me-mocks/minimal/", "onboarding/know-me-mocks/minimal.html" },
        { "/docs", "docs/index.html" },
        { "/docs/", "docs/index.html" },
        { "/_static/app-1a2b.js", "_static/app-1a2b.js" },
        { "/_static/%61pp-1a2b.css", "_static/app-1a2b.css" },
        { "/caf%C3%A9", "caf\xC3\xA9.html" },
        { "/a%20b", "a b.html" },
        { "//", "index.html" },
        { "/editor//", "index.html" },
        // Bad input: the landing page, never a failure.
        { "/%", "index.html" },
        { "/%zz", "index.html" },
        { "/%4", "index.html" },
        { "/editor%00.html", "index.html" },
        { std::string("/editor\0", 8), "index.html" },
        { "/caf%E9", "index.html" },
        { "/%FF%FE%FD", "index.html" },
        { "/../../etc/passwd", "index.html" },
        { "/" + std::string(1 << 20, 'q'), "index.html" },
        { "/" + std::string(100000, '/'), "index.html" },
    };
    // Only the first 80 characters of a failing path are printed, so the 1 MiB case keeps its
    // message short.
    for (const Case& c : cases)
        EXPECT_EQ(screens().table().lookup_key(c.path), c.key) << c.path.substr(0, 80);
}

TEST(AssetLookup, EachFailedStepIsLogged)
{
    std::vector<std::string> lines;
    auto log = [&](const std::string& line) { lines.push_back(line); };

    // One failed step is logged before editor.html matches, and that single line names both quoted
    // keys.
    EXPECT_EQ(screens().table().lookup_key("/editor", log), "editor.html");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"editor\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"editor.html\""), std::string::npos) << lines[0];

    lines.clear();
    // "docs" and "docs.html" both miss, giving two lines before docs/index.html matches.
    EXPECT_EQ(screens().table().lookup_key("/docs", log), "docs/index.html");
    EXPECT_EQ(lines.size(), 2u);

    lines.clear();
    // Three misses; the last line names the folder index that missed and the landing page taken
    // instead.
    EXPECT_EQ(screens().table().lookup_key("/nothing", log), "index.html");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("\"nothing/index.html\""), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\"index.html\""), std::string::npos) << lines[2];

    lines.clear();
    // The root maps straight to the landing page, so nothing is logged.
    EXPECT_EQ(screens().table().lookup_key("/", log), "index.html");
    EXPECT_TRUE(lines.empty());
}

TEST(AssetLookup, InvalidUtf8IsReplacedBeforeLookup)
{
    // Invalid UTF-8 is not refused: %E9 decodes to a lone byte that becomes U+FFFD (EF BF BD), and
    // the key holding that character is found.
    AssetFixture fixture { { "index.html", "landing" }, { "caf\xEF\xBF\xBD.html", "replaced" } };
    EXPECT_EQ(fixture.table().lookup_key("/caf%E9"), "caf\xEF\xBF\xBD.html");
}

TEST(AssetServing, AnswersDecompressedBytesWithMediaType)
{
    struct Case {
        std::string path;
        std::string content;
        std::string media_type;
    };
    // The query part is not stripped: "editor?ignored" matches no key and gets the landing page.
    // Text types carry charset=utf-8, fonts and images do not, and the empty file still serves
    // with zero bytes.
    const Case cases[] = {
        { "/", "<title>landing</title>", "text/html; charset=utf-8" },
        { "/editor?ignored", "<title>landing</title>", "text/html; charset=utf-8" },
        { "/editor", "<title>editor</title>", "text/html; charset=utf-8" },
        { "/_static/app-1a2b.js", "console.log(1)", "text/javascript; charset=utf-8" },
        { "/_static/app-1a2b.css", "body{}", "text/css; charset=utf-8" },
        { "/_static/Inter.woff2", std::string("wOF2\0\1", 6), "font/woff2" },
        { "/illustrations/desk.svg", "<svg/>", "image/svg+xml" },
        { "/editor.txt", "payload", "text/plain; charset=utf-8" },
        { "/empty.txt", "", "text/plain; charset=utf-8" },
    };
    for (const Case& c : cases) {
        auto served = screens().table().serve(c.path);
        ASSERT_TRUE(served.has_value()) << c.path;
        EXPECT_EQ(*served->bytes, c.content) << c.path;
        EXPECT_EQ(served->media_type, c.media_type) << c.path;
    }
}

TEST(AssetServing, KeepsDecompressedBytes)
{
    // Both paths resolve to dashboard.html and must share one decompressed buffer, compared by
    // pointer.
    auto first = screens().table().serve("/dashboard");
    auto second = screens().table().serve("/dashboard/");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes.get(), second->bytes.get());
}

TEST(AssetServing, FailsWithoutALandingPageOrOnCorruptEntries)
{
    AssetFixture no_landing { { "editor.html", "editor" } };
    // With no landing page, a path that matches no key has nowhere to fall back and serving fails,
    // while an exact page still serves.
    EXPECT_FALSE(no_landing.table().serve("/missing").has_value());
    EXPECT_TRUE(no_landing.table().serve("/editor").has_value());

    const uint8_t garbage[] = { 0xde, 0xad, 0xbe, 0xef };
    // Four bytes that are not valid Brotli, declared to expand to 100 bytes, make serving fail.
    quorix::AssetTable corrupt({ { "index.html", garbage, 100 } }, {});
    EXPECT_FALSE(corrupt.serve("/").has_value());
}

TEST(AssetServing, RejectsEntriesOfTheWrongSize)
{
    AssetFixture fixture { { "index.html", "12345" } };
    const auto& entry = fixture.table().entries().front();
    // Decompression must yield exactly the declared size: 5 works, 4 and 6 fail.
    EXPECT_TRUE(quorix::brotli_decompress(entry.compressed, 5).has_value());
    EXPECT_FALSE(quorix::brotli_decompress(entry.compressed, 4).has_value());
    EXPECT_FALSE(quorix::brotli_decompress(entry.compressed, 6).has_value());
}

TEST(MediaTypes, ChosenByExtension)
{
    struct Case {
        std::string key;
        std::string type;
    };
    // Extensions match case-insensitively (.JS); a dot in a folder name, as in dir.v2/file, is not
    // an extension, and unknown or missing extensions get application/octet-stream.
    const Case cases[] = {
        { "index.html", "text/html; charset=utf-8" },
        { "_static/a.JS", "text/javascript; charset=utf-8" },
        { "_static/a.mjs", "text/javascript; charset=utf-8" },
        { "_static/font.woff", "font/woff" },
        { "_static/font.ttf", "font/ttf" },
        { "template-thumbnails/ieee.png", "image/png" },
        { "photo.jpeg", "image/jpeg" },
        { "favicon.ico", "image/x-icon" },
        { "data.json", "application/json" },
        { "dir.v2/file", "application/octet-stream" },
        { "README", "application/octet-stream" },
        { "archive.bin", "application/octet-stream" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorix::media_type_for(c.key), c.type) << c.key;
}

TEST(AssetServing, WarmingKeepsOnlyTheChosenEntries)
{
    AssetFixture fixture { { "index.html", "landing" }, { "_static/a.js", "a()" }, { "_static/b.css", "b{}" },
        { "_static/font.woff2", "font" } };
    // Warming keeps only the entries the predicate picks, here the script and the style sheet, and
    // the count it returns is 2; the font and the page stay unkept.
    EXPECT_EQ(fixture.table().warm(quorix::is_code_asset), 2u);
    EXPECT_TRUE(fixture.table().is_kept("_static/a.js"));
    EXPECT_TRUE(fixture.table().is_kept("_static/b.css"));
    EXPECT_FALSE(fixture.table().is_kept("_static/font.woff2"));
    EXPECT_FALSE(fixture.table().is_kept("index.html"));
    auto served = fixture.table().serve("/_static/a.js");
    ASSERT_TRUE(served);
    EXPECT_EQ(*served->bytes, "a()");
}

TEST(AssetServing, WarmingWhileServingGivesOneCopy)
{
    // A 200000-byte script makes decompression long enough for warming and serving to overlap;
    // afterwards later serves must return the very buffer the first serve got.
    AssetFixture fixture { { "index.html", "landing" }, { "_static/a.js", std::string(200000, 'a') } };
    std::thread warmer([&] { fixture.table().warm(quorix::is_code_asset); });
    auto served = fixture.table().serve("/_static/a.js");
    warmer.join();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->bytes->size(), 200000u);
    EXPECT_EQ(fixture.table().serve("/_static/a.js")->bytes.get(), served->bytes.get());
}
