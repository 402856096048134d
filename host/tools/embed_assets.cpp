// Builds the asset table from the exported screens: every file Brotli-compressed into one blob
// that an assembly file pulls in with .incbin, a generated source holding each key with its
// offset, and the SHA-256 digest of every script file.
//
// usage: embed_assets <screens folder> <blob out> <assembly out> <source out>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string key;
    uint64_t offset = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;
};

std::string read_all(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

bool ends_with(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Files that are already compressed gain little from the slowest setting.
int quality_for(const std::string& key)
{
    for (std::string_view packed : { ".woff2", ".woff", ".png", ".jpg", ".jpeg", ".webp", ".gif", ".avif", ".zip" }) {
        if (ends_with(key, packed))
            return 5;
    }
    return BROTLI_MAX_QUALITY;
}

std::string compress(const std::string& bytes, int quality)
{
    size_t out_size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (out_size == 0)
        out_size = bytes.size() + 1024;
    std::string out(out_size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
            reinterpret_cast<const uint8_t*>(bytes.data()), &out_size, reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(out_size);
    return out;
}

// 'sha256-' + Base64 of the digest + ', ready for a script-source directive.
std::string script_digest(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr))
        throw std::runtime_error("sha-256 failed");
    std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(digest_size));
    base64.resize(static_cast<size_t>(written));
    return "'sha256-" + base64 + "'";
}

// A C++ string literal holding exactly these bytes.
std::string literal(const std::string& bytes)
{
    std::string out = "std::string_view(\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(static_cast<char>(c));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    out += "\", " + std::to_string(bytes.size()) + ")";
    return out;
}

void write_if_changed(const fs::path& path, const std::string& content)
{
    std::error_code error;
    if (fs::exists(path, error) && read_all(path) == content)
        return;
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: embed_assets <screens folder> <blob out> <assembly out> <source out>\n";
        return 2;
    }
    try {
        fs::path root = argv[1];
        if (!fs::is_regular_file(root / "index.html")) {
            std::cerr << "embed_assets: " << root.string()
                      << " holds no index.html; build the screens first (npm run build:web)\n";
            return 1;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());

        std::string blob;
        std::vector<Entry> entries;
        std::vector<std::pair<std::string, std::string>> digests;
        for (const fs::path& file : files) {
            std::string key = fs::relative(file, root).generic_string();
            std::string bytes = read_all(file);
            std::string packed = compress(bytes, quality_for(key));
            entries.push_back({ key, blob.size(), packed.size(), bytes.size() });
            blob += packed;
            if (ends_with(key, ".js") || ends_with(key, ".mjs"))
                digests.emplace_back(key, script_digest(bytes));
        }

        write_if_changed(argv[2], blob);

        std::string assembly;
        assembly += "    .section .rodata\n";
        assembly += "    .global quorix_asset_blob\n";
        assembly += "    .type quorix_asset_blob, @object\n";
        assembly += "    .balign 16\n";
        assembly += "quorix_asset_blob:\n";
        assembly += "    .incbin \"" + fs::absolute(argv[2]).string() + "\"\n";
        assembly += "    .byte 0\n";
        assembly += "    .size quorix_asset_blob, . - quorix_asset_blob\n";
        assembly += "    .section .note.GNU-stack,\"\",@progbits\n";
        write_if_changed(argv[3], assembly);

        std::ostringstream source;
        source << "// Generated by embed_assets from the exported screens. Do not edit.\n"
               << "#include \"assets.h\"\n\n"
               << "#include <iterator>\n\n"
               << "extern \"C\" const uint8_t quorix_asset_blob[];\n\n"
               << "namespace quorix {\n\nnamespace {\n\n"
               << "struct Record {\n    std::string_view key;\n    uint64_t offset;\n"
               << "    uint64_t compressed_size;\n    uint64_t size;\n};\n\n"
               << "const Record k_records[] = {\n";
        for (const Entry& entry : entries) {
            source << "    { " << literal(entry.key) << ", " << entry.offset << "u, " << entry.compressed_size
                   << "u, " << entry.size << "u },\n";
        }
        source << "};\n\nconst ScriptDigest k_digests[] = {\n";
        for (const auto& [key, digest] : digests)
            source << "    { " << literal(key) << ", " << literal(digest) << " },\n";
        if (digests.empty())
            source << "    { std::string_view(), std::string_view() },\n";
        source << "};\n\n} // namespace\n\n"
               << "const AssetTable& AssetTable::embedded()\n{\n"
               << "    static const AssetTable table = [] {\n"
               << "        std::vector<AssetEntry> entries;\n"
               << "        for (const Record& record : k_records) {\n"
               << "            entries.push_back({ record.key,\n"
               << "                std::span<const uint8_t>(quorix_asset_blob + record.offset, record.compressed_size),\n"
               << "                record.size });\n"
               << "        }\n"
               << "        std::vector<ScriptDigest> digests;\n"
               << "        for (const ScriptDigest& digest : k_digests) {\n"
               << "            if (!digest.key.empty())\n"
               << "                digests.push_back(digest);\n"
               << "        }\n"
               << "        return AssetTable(std::move(entries), std::move(digests));\n"
               << "    }();\n"
               << "    return table;\n}\n\n} // namespace quorix\n";
        write_if_changed(argv[4], source.str());
        std::cout << "embed_assets: " << entries.size() << " files, " << blob.size() << " bytes compressed, "
                  << digests.size() << " script digests\n";
    } catch (const std::exception& error) {
        std::cerr << "embed_assets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
