/*
 * Collects a multipart form as a PartHandler: part_begin opens a temporary file for each part that
 * has a file name, part_data appends bytes to that file or to an in-memory text buffer, and
 * part_end closes the file or stores the text as a field. A false return from any hook reports a
 * failure, and too_large or io_failed tells which kind. The collector owns the temporary files and
 * removes them in its destructor until release hands them over.
 */
#include "http/upload.h"

namespace quorix::http {

FormCollector::FormCollector(std::function<std::filesystem::path()> temp_path, std::uint64_t file_limit)
    : m_temp_path(std::move(temp_path)), m_limit(file_limit) {}

FormCollector::~FormCollector() {
  if (m_out) std::fclose(m_out);
  discard_files(m_form);
}

bool FormCollector::part_begin(const PartHeaders& headers) {
  // Every part counts, file or text, so the part after the kMaxParts-th is refused before anything
  // is opened.
  if (++m_parts > kMaxParts) return false;
  m_current = headers;
  m_text.clear();
  if (headers.filename) {
    UploadedFile f;
    f.field = headers.name;
    f.filename = *headers.filename;
    f.content_type = headers.content_type;
    f.path = m_temp_path();
    // The entry joins m_form.files only after the file is open, so a failed open leaves no path
    // for discard_files to remove.
    m_out = std::fopen(f.path.c_str(), "wb");
    if (!m_out) {
      m_io_failed = true;
      return false;
    }
    m_form.files.push_back(std::move(f));
  }
  return true;
}

bool FormCollector::part_data(std::string_view bytes) {
  if (m_current.filename) {
    auto& f = m_form.files.back();
    if (f.size + bytes.size() > m_limit) {
      m_too_large = true;
      return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_out) != bytes.size()) {
      m_io_failed = true;
      return false;
    }
    f.size += bytes.size();
    return true;
  }
  if (m_text.size() + bytes.size() > kMaxFieldBytes) return false;
  m_text.append(bytes);
  return true;
}

bool FormCollector::part_end() {
  if (m_current.filename) {
    bool ok = std::fclose(m_out) == 0;
    m_out = nullptr;
    if (!ok) {
      m_io_failed = true;
      return false;
    }
  } else {
    m_form.fields[m_current.name] = std::move(m_text);
    m_text.clear();
  }
  return true;
}

Form FormCollector::release() {
  Form out = std::move(m_form);
  // Resetting m_form leaves the destructor's discard_files with no files, which is how ownership
  // passes to the caller.
  m_form = Form{};
  return out;
}

void discard_files(Form& form) noexcept {
  for (auto& f : form.files) {
    std::error_code ec;
    std::filesystem::remove(f.path, ec);
  }
  form.files.clear();
}

}  // namespace quorix::http
