/*
 * Gives each test a uniquely named folder under the temporary directory, creates files and folders
 * in it, and removes the whole tree on destruction; copying is deleted so one owner does the
 * removal.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace quorix::testing {

/// A fresh folder under the system's temporary directory, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        auto base = std::filesystem::temp_directory_path();
        // create_directory returns false for a name that already exists, so new random names are
        // drawn until a fresh folder is made.
        do {
            m_path = base / ("quorix-test-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(m_path));
        // Kept canonical so it compares equal to roots that commands resolve through symbolic
        // links.
        m_path = std::filesystem::canonical(m_path);
    }
    ~TempFolder()
    {
        // Removal errors are swallowed so the destructor cannot throw.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    /// Writes `content` to `relative`, creating parent folders.
    std::filesystem::path write(const std::string& relative, std::string_view content = {}) const
    {
        auto file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

    std::filesystem::path mkdir(const std::string& relative) const
    {
        auto folder = m_path / relative;
        std::filesystem::create_directories(folder);
        return folder;
    }

private:
    std::filesystem::path m_path;
};

} // namespace quorix::testing
