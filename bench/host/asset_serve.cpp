// Time to answer a 1 MB script from the asset table: the first request (lookup + Brotli
// decompression) and later requests (lookup of the kept bytes). Prints figures.

#include "assets.h"

#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A script-like text of `size` bytes: repeated identifiers with some variety, so it compresses
// about as well as minified code does.
std::string script_of_size(size_t size)
{
    static const char* words[] = { "function", "return", "const", "let", "this.state", "props", "=>", "(", ")",
        "{", "}", ";", "render", "useEffect", "document", "window", "null", "undefined", "await", "async" };
    std::mt19937 random(42);
    std::string out;
    while (out.size() < size) {
        out += words[random() % std::size(words)];
        out += '_';
        out += std::to_string(random() % 5000);
        out += ' ';
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> compress(const std::string& text)
{
    size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<uint8_t> out(size);
    BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    using Clock = std::chrono::steady_clock;
    const std::string script = script_of_size(1 << 20);
    const std::vector<uint8_t> packed = compress(script);
    const std::string path = "/_static/editor-3f9a1c.js";
    const std::string key = path.substr(1);

    std::vector<double> first_ms;
    std::vector<double> kept_ms;
    for (int round = 0; round < 30; ++round) {
        // A fresh table each round, so every round pays for one decompression.
        quorix::AssetTable table({ { "index.html", {}, 0 }, { key, packed, script.size() } }, {});
        auto start = Clock::now();
        auto served = table.serve(path);
        auto first = Clock::now();
        auto again = table.serve(path);
        auto kept = Clock::now();
        if (!served || !again || served->bytes->size() != script.size()) {
            std::fputs("asset_serve: the script was not answered\n", stderr);
            return 1;
        }
        first_ms.push_back(std::chrono::duration<double, std::milli>(first - start).count());
        kept_ms.push_back(std::chrono::duration<double, std::milli>(kept - first).count());
    }
    std::printf("asset table: 1 MiB script (%zu bytes compressed)\n", packed.size());
    std::printf("  first request (decompress): median %.3f ms, max %.3f ms\n", median(first_ms),
        *std::max_element(first_ms.begin(), first_ms.end()));
    std::printf("  later requests (kept bytes): median %.4f ms, max %.4f ms\n", median(kept_ms),
        *std::max_element(kept_ms.begin(), kept_ms.end()));
    std::printf("  (the host decompresses scripts and style sheets in the background once its first page has\n"
                "   loaded, so a script's first request from a later screen is usually a kept-bytes answer)\n");
    return 0;
}
