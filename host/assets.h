#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorix {

/// One stored screen file: its key (path without the leading "/") and its Brotli-compressed bytes.
struct AssetEntry {
    std::string_view key;
    std::span<const uint8_t> compressed;
    uint64_t size = 0;
};

/// The SHA-256 digest of one script file, as `'sha256-<base64>'`.
struct ScriptDigest {
    std::string_view key;
    std::string_view digest;
};

/// An answered request: the key that was served, its bytes and media type.
struct ServedAsset {
    std::string key;
    std::string media_type;
    std::shared_ptr<const std::string> bytes;
};

using DebugLog = std::function<void(const std::string&)>;

/// The immutable table of screen files compiled into the executable. Entries are decompressed
/// on their first request and kept, so later requests only look them up.
class AssetTable {
public:
    AssetTable(std::vector<AssetEntry> entries, std::vector<ScriptDigest> digests);

    /// The table linked into this executable.
    static const AssetTable& embedded();

    const std::vector<AssetEntry>& entries() const { return m_entries; }
    const std::vector<ScriptDigest>& script_digests() const { return m_digests; }
    bool contains(std::string_view key) const;

    /// The key that answers a request path (query and fragment already removed):
    /// one trailing "/" dropped, percent-decoded, then the key, key + ".html",
    /// key + "/index.html" and finally "index.html", logging each miss.
    std::string lookup_key(std::string_view request_path, const DebugLog& log = {}) const;

    /// Looks the path up and answers with the decompressed bytes. Fails only when the table
    /// holds no landing page or an entry does not decompress.
    std::optional<ServedAsset> serve(std::string_view request_path, const DebugLog& log = {}) const;

    /// Decompresses and keeps every entry whose key `wanted` accepts, ahead of its first
    /// request. Safe to run on another thread while requests are answered.
    size_t warm(const std::function<bool(std::string_view key)>& wanted) const;

    /// Whether the entry's decompressed bytes are already kept.
    bool is_kept(std::string_view key) const;

private:
    std::shared_ptr<const std::string> decompressed(const AssetEntry& entry) const;

    std::vector<AssetEntry> m_entries;
    std::vector<ScriptDigest> m_digests;
    std::unordered_map<std::string_view, size_t> m_index;
    mutable std::mutex m_cache_lock;
    mutable std::unordered_map<std::string_view, std::shared_ptr<const std::string>> m_cache;
};

/// Scripts and style sheets: the entries worth decompressing before they are asked for.
bool is_code_asset(std::string_view key);

/// The media type for a key, chosen by its extension.
std::string media_type_for(std::string_view key);

/// Brotli-decompresses `compressed`, which must expand to exactly `size` bytes.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> compressed, uint64_t size);

} // namespace quorix
