/*
 * Serves the screen files compiled into the program. A request path becomes a key through a chain
 * of fallbacks. The key's entry is Brotli-decompressed on first use, and the shared bytes go into
 * a map guarded by a mutex, so later requests and background warming reuse one copy. The media
 * type comes from the key's last extension via a fixed table, and is_code_asset uses that type to
 * pick out scripts and style sheets.
 */
#include "assets.h"

#include "text.h"

#include <brotli/decode.h>
#include <optional>

namespace quorix {

namespace {

constexpr std::string_view k_landing_key = "index.html";

struct MediaType {
    std::string_view extension;
    std::string_view type;
};

constexpr MediaType k_media_types[] = {
    { "html", "text/html; charset=utf-8" },
    { "htm", "text/html; charset=utf-8" },
    { "js", "text/javascript; charset=utf-8" },
    { "mjs", "text/javascript; charset=utf-8" },
    { "css", "text/css; charset=utf-8" },
    { "json", "application/json" },
    { "map", "application/json" },
    { "txt", "text/plain; charset=utf-8" },
    { "woff2", "font/woff2" },
    { "woff", "font/woff" },
    { "ttf", "font/ttf" },
    { "otf", "font/otf" },
    { "svg", "image/svg+xml" },
    { "png", "image/png" },
    { "jpg", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "gif", "image/gif" },
    { "webp", "image/webp" },
    { "avif", "image/avif" },
    { "ico", "image/x-icon" },
    { "wasm", "application/wasm" },
};

} // namespace

// Only the part after the last slash is searched for a dot. For example, "js/app.min.js" gives
// name "app.min.js" and extension "js", so the type is text/javascript. "notes/README" or
// "dir.v2/file" have no dot in the name and fall through to application/octet-stream.
std::string media_type_for(std::string_view key)
{
    size_t slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension = ascii_lower(name.substr(dot + 1));
        for (const MediaType& media : k_media_types) {
            if (media.extension == extension)
                return std::string(media.type);
        }
    }
    return "application/octet-stream";
}

// The check is by prefix, so the "; charset=utf-8" suffix on the type does not matter.
bool is_code_asset(std::string_view key)
{
    std::string type = media_type_for(key);
    return type.starts_with("text/javascript") || type.starts_with("text/css");
}

std::optional<std::string> brotli_decompress(std::span<const uint8_t> compressed, uint64_t size)
{
    // The buffer is sized to the expected length up front. Any result other than success with
    // exactly `size` bytes yields nullopt.
    std::string out(size, '\0');
    size_t decoded_size = out.size();
    auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size,
        reinterpret_cast<uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != size)
        return std::nullopt;
    return out;
}

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<ScriptDigest> digests)
    : m_entries(std::move(entries))
    , m_digests(std::move(digests))
{
    // With duplicate keys, emplace keeps the first entry's position, so later duplicates are never
    // served.
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.emplace(m_entries[i].key, i);
}

bool AssetTable::contains(std::string_view key) const { return m_index.contains(key); }

std::string AssetTable::lookup_key(std::string_view request_path, const DebugLog& log) const
{
    // Only one trailing slash is dropped. For example, "/docs/" becomes "docs" and tries "docs",
    // "docs.html", "docs/index.html", then "index.html". "/" and "" both decode to empty and go
    // straight to the landing key.
    std::string_view path = request_path;
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    std::string decoded = to_valid_utf8(percent_decode(path));

    std::string key;
    if (decoded.empty())
        key = k_landing_key;
    else
        key = decoded.front() == '/' ? decoded.substr(1) : decoded;

    // Each miss is logged only when a log callback was given.
    auto miss = [&](const std::string& missing, const std::string& next) {
        if (log)
            log("asset not found: \"" + missing + "\", trying \"" + next + "\"");
    };
    if (contains(key))
        return key;
    std::string with_html = key + ".html";
    miss(key, with_html);
    if (contains(with_html))
        return with_html;
    std::string with_index = key + "/index.html";
    miss(with_html, with_index);
    if (contains(with_index))
        return with_index;
    miss(with_index, std::string(k_landing_key));
    return std::string(k_landing_key);
}

std::optional<ServedAsset> AssetTable::serve(std::string_view request_path, const DebugLog& log) const
{
    // lookup_key ends on the landing key, so a miss here happens only when the table has no
    // "index.html" entry.
    std::string key = lookup_key(request_path, log);
    auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    auto bytes = decompressed(m_entries[found->second]);
    if (!bytes)
        return std::nullopt;
    return ServedAsset { .key = key, .media_type = media_type_for(key), .bytes = std::move(bytes) };
}

// Counts every accepted entry that decompresses, including ones already kept, so a second call
// returns the same count.
size_t AssetTable::warm(const std::function<bool(std::string_view key)>& wanted) const
{
    size_t kept = 0;
    for (const AssetEntry& entry : m_entries) {
        if (wanted(entry.key) && decompressed(entry))
            ++kept;
    }
    return kept;
}

bool AssetTable::is_kept(std::string_view key) const
{
    std::lock_guard lock(m_cache_lock);
    return m_cache.contains(key);
}

std::shared_ptr<const std::string> AssetTable::decompressed(const AssetEntry& entry) const
{
    {
        std::lock_guard lock(m_cache_lock);
        auto cached = m_cache.find(entry.key);
        if (cached != m_cache.end())
            return cached->second;
    }
    // Decompress outside the lock; two first requests for one entry may both decode it,
    // and the first to finish is kept.
    auto bytes = brotli_decompress(entry.compressed, entry.size);
    if (!bytes)
        return nullptr;
    auto shared = std::make_shared<const std::string>(std::move(*bytes));
    std::lock_guard lock(m_cache_lock);
    // emplace does not overwrite, so if another thread stored this key first, its copy is returned
    // and this decode is dropped.
    return m_cache.emplace(entry.key, std::move(shared)).first->second;
}

} // namespace quorix
