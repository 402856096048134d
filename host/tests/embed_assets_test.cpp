// Runs the build's asset embedding tool on a small folder and checks what it generates.
#include "assets.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

using quorix::testing::TempFolder;

namespace {

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the tool on the "out" folder, writing blob, assembly and source into the temporary folder,
// with every path quoted and output discarded; the shell status is zero on success.
int run_tool(const TempFolder& folder)
{
    std::string command = std::string("\"") + EMBED_ASSETS_TOOL + "\" \"" + (folder.path() / "out").string() + "\" \""
        + (folder.path() / "blob.bin").string() + "\" \"" + (folder.path() / "blob.S").string() + "\" \""
        + (folder.path() / "table.cpp").string() + "\" > /dev/null 2>&1";
    return std::system(command.c_str());
}

} // namespace

// Inputs cover nested keys, a 5000-byte file, a key with a quote and one script.
TEST(EmbedAssets, CompressesEveryFileAndDigestsScripts)
{
    TempFolder folder;
    const std::map<std::string, std::string> files = {
        { "index.html", "<!doctype html><title>Quorix</title>" },
        { "_static/main-abc.js", "abc" },
        { "_static/style.css", "body { margin: 0 }" },
        { "onboarding/know-me-mocks/minimal.html", std::string(5000, 'm') },
        { "quote\"d.txt", "q" },
    };
    for (const auto& [key, content] : files)
        folder.write("out/" + key, content);
    ASSERT_EQ(run_tool(folder), 0);

    std::string source = read_text(folder.path() / "table.cpp");
    std::string blob = read_text(folder.path() / "blob.bin");
    // Captures each generated record's key literal, offset, compressed size and original size.
    std::regex record(R"re(\{ std::string_view\("((?:[^"\\]|\\.)*)", \d+\), (\d+)u, (\d+)u, (\d+)u \})re");
    std::map<std::string, std::string> decoded;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), record); it != std::sregex_iterator(); ++it) {
        // The generator writes a quote as a three-digit octal escape, and that is the only escape
        // these keys produce, so only it is turned back.
        std::string key = std::regex_replace((*it)[1].str(), std::regex(R"(\\042)"), "\"");
        size_t offset = std::stoul((*it)[2]);
        size_t compressed = std::stoul((*it)[3]);
        size_t size = std::stoul((*it)[4]);
        // Each record must lie inside the blob before it is decompressed to its recorded size.
        ASSERT_LE(offset + compressed, blob.size()) << key;
        auto bytes = quorix::brotli_decompress(
            std::span(reinterpret_cast<const uint8_t*>(blob.data()) + offset, compressed), size);
        ASSERT_TRUE(bytes.has_value()) << key;
        decoded[key] = *bytes;
    }
    // Equality shows every file appears once, with nothing extra, and round-trips exactly.
    EXPECT_EQ(decoded, files);

    // SHA-256 of "abc", in the form a script-source directive takes.
    EXPECT_NE(source.find("'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"), std::string::npos);
    size_t first = source.find("'sha256-");
    // main-abc.js is the only script, so a second digest would mean a non-script was digested.
    EXPECT_EQ(source.find("'sha256-", first + 1), std::string::npos) << "only scripts get digests";
    EXPECT_NE(read_text(folder.path() / "blob.S").find(".incbin"), std::string::npos);
}

// Without index.html at the top of the folder the tool must exit non-zero.
TEST(EmbedAssets, RefusesAFolderWithoutALandingPage)
{
    TempFolder folder;
    folder.write("out/editor.html", "x");
    EXPECT_NE(run_tool(folder), 0);
}
