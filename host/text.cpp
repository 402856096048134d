/*
 * Byte-level string helpers that repair text into valid UTF-8, decode percent escapes and lower
 * ASCII letters, each returning a new string without failing.
 */
#include "text.h"

#include <cstdint>

namespace quorix {

namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// Returns -1 for a non-hex character so the caller keeps the escape as written.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

std::string to_valid_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        uint32_t min_code = 0;
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The lead byte sets the sequence length and the smallest code point that length may
        // encode; any other byte above 0x7F keeps length 0 and is replaced alone.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            min_code = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            min_code = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            min_code = 0x10000;
        }
        // Consume the longest valid prefix of a broken sequence as one replacement character,
        // the way decoders in browsers do.
        uint32_t code = length ? lead & (0x7F >> length) : 0;
        size_t taken = 1;
        bool valid = length != 0;
        while (valid && taken < length) {
            if (i + taken >= bytes.size() || !is_continuation(static_cast<unsigned char>(bytes[i + taken]))) {
                valid = false;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(bytes[i + taken]) & 0x3F);
            ++taken;
        }
        // Rejects overlong forms such as "\xC0\xAF" (code 0x2F, below 0x80), values above U+10FFFF
        // and surrogates.
        if (valid && (code < min_code || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (valid)
            out.append(bytes.substr(i, length));
        else
            out.append(k_replacement);
        // Skips only the bytes that matched, so "\xE2\x82x" yields one replacement and then 'x'.
        i += taken;
    }
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after '%'; otherwise, or on a non-hex digit, '%' is copied and
        // scanning resumes at the next character.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Only 'A'..'Z' change, so multi-byte UTF-8 passes through intact.
std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace quorix
