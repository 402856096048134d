#pragma once
// File contents on disk, addressed by random blob ids the database holds. User-given file
// names never reach the file system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/records.h"

namespace quorix::store {

class Store;

class Blobs {
 public:
  explicit Blobs(std::filesystem::path root);

  /// A fresh path in the temporary folder (same file system as the blobs, so adopting is a rename).
  std::filesystem::path temp_path() const;
  /// Moves a finished temporary file into the store; returns its blob id.
  std::string adopt(const std::filesystem::path& temp);
  /// Writes bytes as a new blob; returns its id.
  std::string write(std::string_view bytes);
  std::filesystem::path path(const std::string& id) const;
  std::optional<std::string> read(const std::string& id) const;
  void remove(const std::string& id) noexcept;

 private:
  std::filesystem::path m_dir;
  std::filesystem::path m_tmp;
};

/// Records a project file whose blob is written already. When the row cannot be stored its blob
/// is removed again; the blob of a file it replaces is removed once it is replaced.
void put_file(Store& store, Blobs& blobs, ProjectFile& file);

}  // namespace quorix::store
