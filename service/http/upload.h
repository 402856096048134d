#pragma once
// Collects a multipart form: text fields in memory, file parts streamed to temporary files.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "http/message.h"
#include "http/multipart.h"

namespace quorix::http {

class FormCollector : public PartHandler {
 public:
  FormCollector(std::function<std::filesystem::path()> temp_path, std::uint64_t file_limit);
  ~FormCollector() override;  // removes the temporary files unless released

  bool part_begin(const PartHeaders& headers) override;
  bool part_data(std::string_view bytes) override;
  bool part_end() override;

  /// True when a file part went over the limit (the parse was aborted for that reason).
  bool too_large() const { return m_too_large; }
  /// True when writing a temporary file failed.
  bool io_failed() const { return m_io_failed; }
  /// Hands the form (and the duty to remove its files) to the caller.
  Form release();

 private:
  static constexpr std::size_t kMaxFieldBytes = 64 * 1024;
  static constexpr std::size_t kMaxParts = 32;

  std::function<std::filesystem::path()> m_temp_path;
  std::uint64_t m_limit;
  Form m_form;
  PartHeaders m_current;
  std::string m_text;
  std::FILE* m_out = nullptr;
  std::size_t m_parts = 0;
  bool m_too_large = false;
  bool m_io_failed = false;
};

/// Removes the temporary files of a form.
void discard_files(Form& form) noexcept;

}  // namespace quorix::http
