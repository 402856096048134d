/*
 * Table-driven checks of UTF-8 repair and percent decoding against exact bytes.
 */
#include "text.h"

#include <gtest/gtest.h>

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters)
{
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    // Truncated, overlong, surrogate, above-U+10FFFF and stray bytes each become one replacement
    // per broken sequence, while an embedded NUL passes unchanged.
    const Case cases[] = {
        { "plain", "plain" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
        { "caf\xE9", "caf" + r },
        { "\xE9t\xE9", r + "t" + r },
        { "\xC3", r },
        { "\xE2\x82", r },
        { "\xE2\x82x", r + "x" },
        { "\xC0\xAF", r },
        { "\xED\xA0\x80", r },
        { "\xF4\x90\x80\x80", r },
        { "\x80", r },
        { "\xFF\xFE", r + r },
        { std::string("a\0b", 3), std::string("a\0b", 3) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorix::to_valid_utf8(c.in), c.out) << c.in;
}

TEST(PercentDecoding, DecodesValidEscapesOnly)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Malformed escapes stay literal, "%%41" keeps the first '%' and decodes the rest, and '+'
    // stays '+'.
    const Case cases[] = {
        { "/a%20b", "/a b" },
        { "%2F%2f", "//" },
        { "%", "%" },
        { "%4", "%4" },
        { "%zz", "%zz" },
        { "%%41", "%A" },
        { "100%", "100%" },
        { "%00", std::string("\0", 1) },
        { "%C3%A9", "\xC3\xA9" },
        { "+", "+" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorix::percent_decode(c.in), c.out) << c.in;
}
