#pragma once
// Incremental multipart/form-data parser: bytes go in as they arrive from the socket, part
// events come out, and nothing but a small window is buffered, so file parts can go straight
// to disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorix::http {

struct PartHeaders {
  std::string name;                     // form field name
  std::optional<std::string> filename;  // present for file parts (may be empty)
  std::string content_type;
};

/// Receives the parts in order; returning false from any member stops parsing (`aborted`).
class PartHandler {
 public:
  virtual ~PartHandler() = default;
  virtual bool part_begin(const PartHeaders& headers) = 0;
  virtual bool part_data(std::string_view bytes) = 0;
  virtual bool part_end() = 0;
};

class MultipartParser {
 public:
  enum class Status { ok, malformed, aborted };

  MultipartParser(std::string boundary, PartHandler& handler);

  /// Feeds the next bytes of the body. Once a status other than `ok` is returned, every later
  /// call returns it too.
  Status feed(std::string_view bytes);
  /// Ends the body: `malformed` unless the closing delimiter was seen.
  Status finish();

 private:
  enum class State { preamble, after_delimiter, headers, body, done };
  Status run();
  bool parse_headers(std::string_view block);

  std::string m_delimiter;  // "\r\n--" + boundary
  PartHandler& m_handler;
  std::string m_buf;
  PartHeaders m_part;
  State m_state = State::preamble;
  Status m_status = Status::ok;
};

/// The boundary parameter of a multipart/form-data media type; nullopt when the type is not
/// multipart/form-data or the boundary is missing or invalid.
std::optional<std::string> multipart_boundary(std::string_view content_type);

/// Parses one Content-Disposition value; false when it is not "form-data" with a name.
bool parse_content_disposition(std::string_view value, PartHeaders& out);

}  // namespace quorix::http
