/*
 * Stores file contents under random hex ids in a blobs folder, with a tmp folder beside it for
 * files being written. Writes go to a temp path and are then renamed into place by adopt, so a
 * blob path only ever holds a finished file. put_file pairs the database row with its blob. It
 * removes the new blob when the row cannot be stored, and the replaced blob once the row is
 * stored.
 */
#include "store/blobs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "store/store.h"
#include "util/util.h"

namespace quorix::store {

namespace fs = std::filesystem;

// Creating both folders here lets temp_path and adopt assume they exist.
Blobs::Blobs(fs::path root) : m_dir(root / "blobs"), m_tmp(root / "tmp") {
  fs::create_directories(m_dir);
  fs::create_directories(m_tmp);
  // Leftovers of an interrupted upload are never referenced by the database.
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(m_tmp, ec)) fs::remove(entry.path(), ec);
}

fs::path Blobs::temp_path() const { return m_tmp / ("up-" + util::random_hex(12)); }

std::string Blobs::adopt(const fs::path& temp) {
  // The id from random_hex must pass path(), which refuses any character outside 0-9 and a-f.
  auto id = util::random_hex(16);
  fs::rename(temp, path(id));
  return id;
}

std::string Blobs::write(std::string_view bytes) {
  auto temp = temp_path();
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after the write and before it closes. A failed temp file is left in
    // tmp, which the constructor empties on the next start.
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  return adopt(temp);
}

fs::path Blobs::path(const std::string& id) const {
  // Ids are ours (hex); anything else is refused rather than joined into a path.
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) throw std::invalid_argument("bad blob id");
  return m_dir / id;
}

std::optional<std::string> Blobs::read(const std::string& id) const {
  std::ifstream in(path(id), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A missing file only sets ec, and the exception for a bad id is swallowed, so removal never
// throws.
void Blobs::remove(const std::string& id) noexcept {
  std::error_code ec;
  try {
    fs::remove(path(id), ec);
  } catch (...) {
  }
}

void put_file(Store& store, Blobs& blobs, ProjectFile& file) {
  std::optional<std::string> replaced;
  try {
    replaced = store.put_file(file);
  } catch (...) {
    blobs.remove(file.blob);
    throw;
  }
  // The old blob goes only after the row points at the new one.
  if (replaced) blobs.remove(*replaced);
}

}  // namespace quorix::store
