/*
 * Feeds clean_text a table of strings and compares the single line that comes back. Line breaks,
 * tabs and separators turn into spaces, other control characters and direction marks into question
 * marks, and a whole escape sequence into just one.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/log.h"

namespace {

struct Case {
    const char* what;
    // A std::string can hold a NUL: "a\0b\x07" is built with length 4, where a bare literal would
    // end at the NUL.
    std::string in;
    // Counts code points of the cleaned text: "ñañañaña" with 3 keeps "ñañ", which is 5 bytes.
    size_t cap;
    std::string out;
};

TEST(CleanText, LeavesOneHonestLineOfWhatAPeerSent) {
    const Case cases[] = {
        {"plain text stays", "Hola, ¿qué tal? 🚗", 50, "Hola, ¿qué tal? 🚗"},
        {"a line break cannot start a line", "a\n[servidor] x", 50, "a [servidor] x"},
        {"carriage return and tab", "a\rb\tc", 50, "a b c"},
        {"other control characters", std::string("a\0b\x07", 4) + "c\x7f", 50, "a?b?c?"},
        {"colour escape", "\x1b[31;1mrojo\x1b[0m", 50, "?rojo?"},
        {"title escape to its bell", "\x1b]0;falso\x07ok", 50, "?ok"},
        {"title escape to its terminator", "\x1b]2;falso\x1b\\ok", 50, "?ok"},
        {"a bare escape", "\x1b" "c" "ok", 50, "?ok"},
        {"eight-bit control sequence", "\xc2\x9b" "2Jok", 50, "?ok"},
        {"next-line and separators", "a\xc2\x85" "b\u2028c\u2029d", 50, "a b c d"},
        {"right-to-left override", "\u202Eodnum", 50, "?odnum"},
        {"every direction control", "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C", 50,
         "???????????"},
        {"broken UTF-8", "a\xff\xc3(b\xe2\x82", 50, "a?" "?(b??"},
        {"overlong slash", "\xc0\xaf", 50, "??"},
        {"encoded surrogate", "\xed\xa0\x80", 50, "???"},
        {"cut by code points", "ñañañaña", 3, "ñañ"},
        {"cut after cleaning", "\n\n\nabc", 4, "   a"},
    };
    for (const Case& c : cases) EXPECT_EQ(eng::clean_text(c.in, c.cap), c.out) << c.what;
}

}  // namespace
