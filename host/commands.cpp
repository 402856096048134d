#include "commands.h"

#include "text.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <variant>
#include <system_error>

namespace fs = std::filesystem;

namespace quorix {

namespace {

constexpr std::array<std::string_view, 9> k_listed_extensions = {
    "pdf", "xls", "xlsx", "csv", "txt", "dat", "raw", "zip", "xy",
};

// An embedded NUL would silently cut the path short in every system call.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Canonical form without throwing; nullopt when the path does not resolve.
std::optional<fs::path> canonical_or_none(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return resolved;
}

// Whether `path` is `root` or lies below it, compared whole component by component.
bool lies_under(const fs::path& path, const fs::path& root)
{
    auto [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    if (root_end == root.end())
        return true;
    // A root written with a trailing separator ends in one empty component.
    return std::next(root_end) == root.end() && root_end->empty() && path_end == path.end();
}

// The extension of a file name without its dot, or "" when the name has none
// (a name whose only dot is its first character has none either).
std::string_view extension_of(std::string_view name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

// `path` relative to `root` joined by "/", or the whole absolute path when outside the root.
std::string path_for_listing(const fs::path& path, const fs::path& root)
{
    if (!lies_under(path, root))
        return path.string();
    std::string relative;
    auto [root_end, rest] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    (void)root_end;
    for (; rest != path.end(); ++rest) {
        if (rest->empty())
            continue;
        if (!relative.empty())
            relative.push_back('/');
        relative += rest->string();
    }
    return relative;
}

struct Validated {
    fs::path path;
    fs::path root;
};

// validate_path, also yielding the root the path was checked against.
Result<Validated> validate_against_root(AppState& state, std::string_view path)
{
    std::lock_guard lock(state.root_lock());
    const auto& root = state.root_locked();
    if (!root)
        return Result<Validated>::failure("No project folder set");
    if (has_nul(path))
        return Result<Validated>::failure("File not found");

    fs::path requested(path);
    fs::path joined = requested.is_absolute() ? requested : (path.empty() ? *root : *root / requested);
    auto resolved = canonical_or_none(joined);
    if (!resolved)
        return Result<Validated>::failure("File not found");
    if (!lies_under(*resolved, *root))
        return Result<Validated>::failure("Access denied");
    return Result<Validated>::success({ *resolved, *root });
}

Result<std::vector<FileInfo>> list_folder(AppState& state, std::string_view dir)
{
    auto validated = validate_against_root(state, dir);
    if (!validated)
        return Result<std::vector<FileInfo>>::failure(validated.error());
    const fs::path& folder = validated.value().path;

    std::error_code error;
    if (!fs::is_directory(folder, error))
        return Result<std::vector<FileInfo>>::failure("Not a directory");

    std::lock_guard lock(state.root_lock());
    // Should the root be replaced between the check and the scan, paths stay relative to the
    // root the folder was checked against, so the listing is consistent with itself.
    const fs::path& root = validated.value().root;

    std::vector<FileInfo> files;
    fs::directory_iterator entries(folder, error);
    if (error)
        return Result<std::vector<FileInfo>>::success({});
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const fs::directory_entry& entry = *it;
        std::error_code entry_error;
        fs::file_status status = entry.symlink_status(entry_error);
        if (entry_error || !fs::is_regular_file(status))
            continue;
        std::string raw_name = entry.path().filename().string();
        std::string extension = ascii_lower(extension_of(raw_name));
        if (extension.empty() || !is_listed_extension(extension))
            continue;
        uint64_t size = entry.file_size(entry_error);
        if (entry_error)
            continue;
        fs::path resolved = canonical_or_none(entry.path()).value_or(entry.path());
        files.push_back(FileInfo {
            .name = raw_name,
            .path = to_valid_utf8(path_for_listing(resolved, root)),
            .size = size,
            .extension = to_valid_utf8(extension),
        });
    }
    // Byte order of the names as stored on disk; std::string compares bytes as unsigned.
    std::sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    for (FileInfo& file : files)
        file.name = to_valid_utf8(file.name);
    return Result<std::vector<FileInfo>>::success(std::move(files));
}

} // namespace

std::optional<fs::path> AppState::root() const
{
    std::lock_guard lock(m_root_lock);
    return m_root;
}

Json to_json(const FileInfo& info)
{
    Json object = Json::object();
    object["name"] = info.name;
    object["path"] = info.path;
    object["size"] = info.size;
    object["extension"] = info.extension;
    return object;
}

bool is_listed_extension(std::string_view lower_extension)
{
    return std::find(k_listed_extensions.begin(), k_listed_extensions.end(), lower_extension)
        != k_listed_extensions.end();
}

Result<fs::path> validate_path(AppState& state, std::string_view path)
{
    auto validated = validate_against_root(state, path);
    if (!validated)
        return Result<fs::path>::failure(validated.error());
    return Result<fs::path>::success(std::move(validated.value().path));
}

Result<std::monostate> set_project_root(AppState& state, std::string_view dir)
{
    if (has_nul(dir))
        return Result<std::monostate>::failure("Invalid directory");
    auto resolved = canonical_or_none(fs::path(dir));
    if (!resolved)
        return Result<std::monostate>::failure("Invalid directory");
    std::error_code error;
    if (!fs::is_directory(*resolved, error))
        return Result<std::monostate>::failure("Not a directory");

    std::lock_guard lock(state.root_lock());
    state.root_locked() = *resolved;
    return Result<std::monostate>::success({});
}

Result<std::vector<FileInfo>> list_project_files(AppState& state, std::string_view dir)
{
    return list_folder(state, dir);
}

Result<std::vector<FileInfo>> get_directory_state(AppState& state, std::string_view dir)
{
    return list_folder(state, dir);
}

Result<std::vector<uint8_t>> read_file_bytes(AppState& state, std::string_view path)
{
    auto validated = validate_path(state, path);
    if (!validated)
        return Result<std::vector<uint8_t>>::failure(validated.error());

    auto failed = [] { return Result<std::vector<uint8_t>>::failure("Failed to read file"); };
    std::error_code error;
    if (fs::is_directory(validated.value(), error) || error)
        return failed();
    std::ifstream file(validated.value(), std::ios::binary);
    if (!file)
        return failed();
    std::vector<uint8_t> bytes;
    std::array<char, 1 << 16> buffer;
    while (file) {
        file.read(buffer.data(), buffer.size());
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + file.gcount());
    }
    if (file.bad())
        return failed();
    return Result<std::vector<uint8_t>>::success(std::move(bytes));
}

} // namespace quorix
