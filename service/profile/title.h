#pragma once
// The title of an uploaded paper: PDF (poppler's tools), Word (.docx) or plain text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorix::profile {

enum class TitleStatus { found, not_found, unsupported };

struct TitleResult {
  TitleStatus status = TitleStatus::not_found;
  std::string title;
};

/// Reads the title of the file at `path`, whose client-given name is `name`.
TitleResult extract_title(const std::filesystem::path& path, const std::string& name);

/// Title of a plain or Markdown/LaTeX text: \title{...}, a "# " heading, else the first line.
std::optional<std::string> title_from_text(std::string_view text);
/// Title from a .docx archive's bytes: the document property, else its first paragraph.
std::optional<std::string> title_from_docx(std::string_view bytes);
/// Reads one member of a zip archive (stored or deflated); nullopt when absent or damaged.
std::optional<std::string> zip_member(std::string_view archive, std::string_view member, std::size_t max_size);

}  // namespace quorix::profile
