/*
 * Streams a multipart/form-data body and parses the boundary and Content-Disposition values it
 * depends on. MultipartParser takes bytes in any chunking through feed() and must end with
 * finish(); run() drives a state machine from preamble through after_delimiter, headers and body,
 * back to after_delimiter for each part, until done, keeping unconsumed bytes in m_buf. Events
 * reach the PartHandler in the order part_begin, part_data zero or more times, then part_end, and
 * a false return aborts. A status other than ok sticks for every later call.
 */
#include "http/multipart.h"

#include "http/router.h"

namespace quorix::http {

namespace {

constexpr std::size_t kMaxHeaderBlock = 16 * 1024;
constexpr std::size_t kMaxPreamble = 64 * 1024;

std::string_view trim_view(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Compares ASCII letters without regard to case; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

/// Reads `key=value` parameters after the first ";" of a header value. Values may be quoted
/// with backslash escapes. Returns false on an unterminated quote.
template <typename F>
bool for_each_param(std::string_view value, F&& f) {
  // Parameters start after the first ';'; with none, this returns true without calling f.
  auto semi = value.find(';');
  if (semi == std::string_view::npos) return true;
  std::size_t i = semi + 1;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == ';')) ++i;
    auto eq = value.find('=', i);
    // A trailing piece without '=' ends the scan without an error.
    if (eq == std::string_view::npos) return true;
    auto key = trim_view(value.substr(i, eq - i));
    i = eq + 1;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    std::string val;
    if (i < value.size() && value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < value.size()) {
        char c = value[i++];
        // A backslash copies the next character literally, so "a\"b" yields a"b.
        if (c == '\\' && i < value.size()) {
          val.push_back(value[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          val.push_back(c);
        }
      }
      if (!closed) return false;
    } else {
      // An unquoted value runs to the next ';' and is trimmed of blanks.
      auto end = value.find(';', i);
      if (end == std::string_view::npos) end = value.size();
      val = std::string(trim_view(value.substr(i, end - i)));
      i = end;
    }
    f(key, std::move(val));
  }
  return true;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  auto semi = content_type.find(';');
  auto type = trim_view(content_type.substr(0, semi));
  // The media type is compared case-insensitively; any other type gives nullopt.
  if (!iequals(type, "multipart/form-data")) return std::nullopt;
  std::optional<std::string> boundary;
  bool ok = for_each_param(content_type, [&](std::string_view key, std::string val) {
    if (iequals(key, "boundary")) boundary = std::move(val);
  });
  // An unterminated quote, a missing or empty boundary, or one over 200 characters is refused;
  // when boundary repeats, the last one wins.
  if (!ok || !boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  // CR and LF are refused because the delimiter is matched as "\r\n--" followed by the boundary.
  for (char c : *boundary)
    if (c == '\r' || c == '\n') return std::nullopt;
  return boundary;
}

bool parse_content_disposition(std::string_view value, PartHeaders& out) {
  auto semi = value.find(';');
  if (!iequals(trim_view(value.substr(0, semi)), "form-data")) return false;
  std::optional<std::string> name, filename, filename_ext;
  bool ok = for_each_param(value, [&](std::string_view key, std::string val) {
    if (iequals(key, "name")) name = std::move(val);
    else if (iequals(key, "filename")) filename = std::move(val);
    else if (iequals(key, "filename*")) filename_ext = std::move(val);
  });
  if (!ok || !name) return false;
  out.name = std::move(*name);
  out.filename = std::move(filename);
  // A decodable filename* replaces filename, so "UTF-8''a%20b.txt" gives "a b.txt"; without two
  // quotes, or when decoding fails, the plain filename stays.
  if (filename_ext) {
    // RFC 5987: charset'language'percent-encoded
    auto q1 = filename_ext->find('\'');
    auto q2 = q1 == std::string::npos ? q1 : filename_ext->find('\'', q1 + 1);
    if (q2 != std::string::npos) {
      if (auto decoded = percent_decode(std::string_view(*filename_ext).substr(q2 + 1))) out.filename = *decoded;
    }
  }
  return true;
}

// Because the delimiter starts with CRLF, the line break before each boundary belongs to the
// delimiter and is never passed on as part data.
MultipartParser::MultipartParser(std::string boundary, PartHandler& handler)
    : m_delimiter("\r\n--" + boundary), m_handler(handler) {
  // The first delimiter has no line break before it; pretend the body starts with one.
  m_buf = "\r\n";
}

MultipartParser::Status MultipartParser::feed(std::string_view bytes) {
  if (m_status != Status::ok) return m_status;
  if (m_state == State::done) return Status::ok;  // epilogue is ignored
  m_buf.append(bytes);
  m_status = run();
  return m_status;
}

MultipartParser::Status MultipartParser::finish() {
  if (m_status != Status::ok) return m_status;
  // Only a body that reached the closing "--" succeeds; a truncated body is malformed here.
  if (m_state != State::done) m_status = Status::malformed;
  return m_status;
}

// Lines are split on CRLF and blank ones skipped. A line without a colon or a missing
// Content-Disposition rejects the block, and other headers are ignored. m_part is replaced only on
// success.
bool MultipartParser::parse_headers(std::string_view block) {
  PartHeaders headers;
  bool have_disposition = false;
  std::size_t start = 0;
  while (start < block.size()) {
    auto end = block.find("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    auto line = block.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    auto key = trim_view(line.substr(0, colon));
    auto value = trim_view(line.substr(colon + 1));
    if (iequals(key, "content-disposition")) {
      if (!parse_content_disposition(value, headers)) return false;
      have_disposition = true;
    } else if (iequals(key, "content-type")) {
      headers.content_type = std::string(value);
    }
  }
  if (!have_disposition) return false;
  m_part = std::move(headers);
  return true;
}

MultipartParser::Status MultipartParser::run() {
  for (;;) {
    switch (m_state) {
      case State::preamble: {
        // Limits are checked so that the outcome never depends on how the body was chunked.
        auto pos = m_buf.find(m_delimiter);
        if (pos == std::string::npos) {
          // A buffer longer than the limit plus the delimiter can only hold a delimiter that
          // starts past the limit, so refusing now matches the pos check below with all bytes in
          // hand.
          if (m_buf.size() > kMaxPreamble + m_delimiter.size()) return Status::malformed;
          return Status::ok;
        }
        if (pos > kMaxPreamble) return Status::malformed;
        m_buf.erase(0, pos + m_delimiter.size());
        m_state = State::after_delimiter;
        break;
      }
      case State::after_delimiter: {
        if (m_buf.size() < 2) return Status::ok;
        // "--" right after a delimiter closes the body; any epilogue is dropped.
        if (m_buf.compare(0, 2, "--") == 0) {
          m_state = State::done;
          m_buf.clear();
          return Status::ok;
        }
        // Transport padding (blanks) may follow a delimiter before its line break.
        std::size_t i = 0;
        while (i < m_buf.size() && (m_buf[i] == ' ' || m_buf[i] == '\t')) ++i;
        // More than 256 blanks of padding is refused, which bounds this wait.
        if (i > 256) return Status::malformed;
        // Wait for both bytes of the CRLF before judging the line.
        if (i + 2 > m_buf.size()) return Status::ok;
        if (m_buf.compare(i, 2, "\r\n") != 0) return Status::malformed;
        m_buf.erase(0, i + 2);
        m_state = State::headers;
        break;
      }
      case State::headers: {
        // An empty header block ends at once with "\r\n".
        std::size_t end;
        std::size_t skip;
        if (m_buf.compare(0, 2, "\r\n") == 0) {
          end = 0;
          skip = 2;
        } else {
          end = m_buf.find("\r\n\r\n");
          skip = 4;
          if (end == std::string::npos) {
            // The +3 lets a "\r\n\r\n" starting exactly at the limit still be partly buffered; the
            // end > limit check below then decides the same way for any chunking.
            if (m_buf.size() > kMaxHeaderBlock + 3) return Status::malformed;
            return Status::ok;
          }
        }
        if (end > kMaxHeaderBlock) return Status::malformed;
        std::string block = m_buf.substr(0, end);
        m_buf.erase(0, end + skip);
        if (!parse_headers(block)) return Status::malformed;
        if (!m_handler.part_begin(m_part)) return Status::aborted;
        m_state = State::body;
        break;
      }
      case State::body: {
        auto pos = m_buf.find(m_delimiter);
        if (pos == std::string::npos) {
          // Keep a tail that could be the start of the delimiter.
          std::size_t keep = m_delimiter.size() - 1;
          if (m_buf.size() > keep) {
            std::size_t emit = m_buf.size() - keep;
            if (!m_handler.part_data(std::string_view(m_buf).substr(0, emit))) return Status::aborted;
            m_buf.erase(0, emit);
          }
          return Status::ok;
        }
        // An empty part body produces no part_data call, but part_end is still called.
        if (pos > 0 && !m_handler.part_data(std::string_view(m_buf).substr(0, pos))) return Status::aborted;
        if (!m_handler.part_end()) return Status::aborted;
        // After a delimiter the parser expects either "--" for the end or padding and CRLF before
        // the next part's headers.
        m_buf.erase(0, pos + m_delimiter.size());
        m_state = State::after_delimiter;
        break;
      }
      case State::done:
        return Status::ok;
    }
  }
}

}  // namespace quorix::http
