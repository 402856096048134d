#pragma once

#include "result.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorix {

using Json = nlohmann::ordered_json;

/// The host's one piece of shared state: the linked project folder, in canonical form.
/// Lives only in memory; absent until `set_project_root` succeeds, never cleared.
class AppState {
public:
    /// Guards `m_root`. A listing holds it for its whole directory scan.
    std::mutex& root_lock() { return m_root_lock; }
    /// Only valid while `root_lock()` is held.
    std::optional<std::filesystem::path>& root_locked() { return m_root; }

    /// A copy of the root, taken under the lock.
    std::optional<std::filesystem::path> root() const;

private:
    mutable std::mutex m_root_lock;
    std::optional<std::filesystem::path> m_root;
};

/// One entry of a folder listing.
struct FileInfo {
    std::string name;
    std::string path;
    uint64_t size = 0;
    std::string extension;

    bool operator==(const FileInfo&) const = default;
};

/// Serialises with the keys in the order name, path, size, extension.
Json to_json(const FileInfo& info);

/// Lower-cased extensions that a listing keeps.
bool is_listed_extension(std::string_view lower_extension);

/// Resolves `path` (absolute, or relative to the root) and checks that it lies inside the root.
Result<std::filesystem::path> validate_path(AppState& state, std::string_view path);

/// Links `dir` (resolved against the working directory when relative) as the project root.
Result<std::monostate> set_project_root(AppState& state, std::string_view dir);

/// The data files directly inside `dir`, sorted by name in byte order.
Result<std::vector<FileInfo>> list_project_files(AppState& state, std::string_view dir);

/// The same listing as `list_project_files`, under its second name.
Result<std::vector<FileInfo>> get_directory_state(AppState& state, std::string_view dir);

/// The whole content of a file inside the root.
Result<std::vector<uint8_t>> read_file_bytes(AppState& state, std::string_view path);

} // namespace quorix
