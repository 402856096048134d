#pragma once

#include "assets.h"

#include <brotli/encode.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace quorix::testing {

/// Builds an asset table from (key, content) pairs, compressing each content the way the
/// build does. Owns the compressed bytes and keys the table points into.
class AssetFixture {
public:
    AssetFixture(std::initializer_list<std::pair<std::string, std::string>> files)
    {
        std::vector<AssetEntry> entries;
        for (const auto& [key, content] : files) {
            m_keys.push_back(key);
            size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
            std::vector<uint8_t> packed(size);
            BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                reinterpret_cast<const uint8_t*>(content.data()), &size, packed.data());
            packed.resize(size);
            m_packed.push_back(std::move(packed));
            entries.push_back({ m_keys.back(), m_packed.back(), content.size() });
        }
        m_table.emplace(std::move(entries), std::vector<ScriptDigest> {});
    }

    const AssetTable& table() const { return *m_table; }

private:
    std::deque<std::string> m_keys;
    std::deque<std::vector<uint8_t>> m_packed;
    std::optional<AssetTable> m_table;
};

} // namespace quorix::testing
