#pragma once

#include <string>
#include <string_view>

namespace quorix {

/// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

/// Decodes %XX escapes; an escape that is not followed by two hex digits stays as written.
/// The result is raw bytes and may be invalid UTF-8.
std::string percent_decode(std::string_view text);

/// Lower-cases ASCII letters and leaves every other byte alone.
std::string ascii_lower(std::string_view text);

} // namespace quorix
