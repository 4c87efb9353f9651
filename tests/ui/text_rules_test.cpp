/*
 * Checks the text rules that need neither a window nor a scene tree: wrapping, alignment, letter
 * case, UTF-8 decoding, markup and colour parsing. Text goes through layout_text or parse_markup
 * with a font of fixed widths, so line breaks and positions can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "ui/ui.h"

using namespace eng;

namespace {
std::shared_ptr<UiFont> box() { return std::make_shared<BoxFont>(); }
// Lines hold code points, so they are encoded back to UTF-8 for comparison with literals.
std::string line(const TextBlock& b, size_t i) { return utf8_encode(b.line_text(i)); }
}  // namespace

// BoxFont at 20 px: letters 10 px, blanks 6 px.
TEST(TextWrap, BreaksAtBlanksWithinTheWidth) {
    TextLayoutOptions o;
    o.wrap_width = 100;  // "aaaa bbbb" = 40 + 6 + 40 = 86 fits, a third word does not
    TextBlock b = layout_text("aaaa bbbb cccc", box(), 20, o);
    ASSERT_EQ(b.lines.size(), 2u);
    EXPECT_EQ(line(b, 0), "aaaa bbbb");
    EXPECT_EQ(line(b, 1), "cccc");
    // The blank at the break isn't counted; with it the width would be 92.
    EXPECT_FLOAT_EQ(b.lines[0].width, 86);
    EXPECT_FLOAT_EQ(b.size.y, 2 * 24);
}

TEST(TextWrap, WordLongerThanTheWidthBreaksBetweenLetters) {
    TextLayoutOptions o;
    // Three letters take 30 and a fourth would need 40, so the pieces are abc, def and g.
    o.wrap_width = 35;
    TextBlock b = layout_text("abcdefg", box(), 20, o);
    ASSERT_EQ(b.lines.size(), 3u);
    EXPECT_EQ(line(b, 0), "abc");
    EXPECT_EQ(line(b, 2), "g");
}

TEST(TextWrap, NewlinesAlwaysBreakAndATrailingOneAddsAnEmptyLine) {
    // With no wrap width given, only newlines break. The four lines are "ab", an empty one, "cd"
    // and an empty one, and empty lines count toward the height.
    TextBlock b = layout_text("ab\n\ncd\n", box(), 20);
    ASSERT_EQ(b.lines.size(), 4u);
    EXPECT_EQ(line(b, 1), "");
    EXPECT_EQ(line(b, 2), "cd");
    EXPECT_FLOAT_EQ(b.size.y, 4 * 24);
}

TEST(TextAlign, LinesSitLeftCentredOrRightInTheBox) {
    struct Case {
        HAlign align;
        // The line leaves 100 - 40 = 60 free: none of it goes before the text, then half, then
        // all.
        float first_x;
    } cases[] = {{HAlign::Left, 0}, {HAlign::Center, 30}, {HAlign::Right, 60}};
    for (auto& c : cases) {
        TextLayoutOptions o;
        o.align = c.align;
        o.box_width = 100;
        TextBlock b = layout_text("abcd", box(), 20, o);  // 40 px wide
        EXPECT_FLOAT_EQ(b.glyphs[0].pen.x, c.first_x) << static_cast<int>(c.align);
    }
}

TEST(TextAlign, BlanksAtAWrapDoNotPushARightAlignedLine) {
    TextLayoutOptions o;
    o.align = HAlign::Right;
    o.wrap_width = 50;
    o.box_width = 50;
    // The whole text takes 20 + 18 + 20 = 58, more than 50, so it wraps. Were the three blanks
    // counted, the first line would start at 12 instead of 30.
    TextBlock b = layout_text("ab   cd", box(), 20, o);
    ASSERT_EQ(b.lines.size(), 2u);
    EXPECT_FLOAT_EQ(b.lines[0].width, 20);
    EXPECT_FLOAT_EQ(b.glyphs[b.lines[0].first].pen.x, 30);
}

TEST(TextCase, UpperCasingCoversAccentedLetters) {
    EXPECT_EQ(to_upper("náutica"), "NÁUTICA");
    EXPECT_EQ(to_upper("¡añade él!"), "¡AÑADE ÉL!");
    EXPECT_EQ(to_upper("über ça"), "ÜBER ÇA");
    EXPECT_EQ(to_lower("MÓVIL"), "móvil");
    EXPECT_EQ(to_upper(""), "");
}

TEST(TextCase, BadUtf8BecomesReplacementCharacters) {
    // The literal is split because b is a hex digit and would join the \xff escape. FF can't occur
    // in UTF-8, and C3 opens a two-byte sequence that the text ends before completing. Each bad
    // byte becomes one character, so four bytes give four.
    std::u32string s = utf8_decode(std::string("a\xff" "b\xc3", 4));
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1], 0xFFFDu);
    EXPECT_EQ(s[3], 0xFFFDu);
}

TEST(RichText, BoldAndColourMarkupMakeRuns) {
    auto runs = parse_markup("a[b]b[/b][color=#ff0000]c[/color]", box(), 20, Color(1, 1, 1, 1));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].font->weight(), 700);
    EXPECT_EQ(runs[2].color, Color(1, 0, 0, 1));
    EXPECT_EQ(utf8_encode(runs[2].text), "c");
}

TEST(RichText, UnknownOrBrokenMarkupIsKeptAsText) {
    // Only a complete, known pair of tags disappears. Unclosed, unopened or unknown tags and named
    // colours stay as typed, and [lb] stands for a single opening bracket.
    struct Case {
        const char* in;
        const char* shown;
    } cases[] = {
        {"[i]x[/i]", "[i]x[/i]"},
        {"[color=red]x[/color]", "[color=red]x[/color]"},
        {"[b]open", "[b]open"},
        {"close[/b]", "close[/b]"},
        {"a [ b ] c", "a [ b ] c"},
        {"[", "["},
        {"[b]x[/b] [url]y", "x [url]y"},
        {"[color=#00ff00]ok[/color]", "ok"},
        {"[lb]b]x[lb]/b]", "[b]x[/b]"},
        {"[b][lb]J][/b]", "[J]"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(strip_markup(c.in), c.shown) << c.in;
        std::string joined;
        // The runs joined together must read the same as strip_markup, so both functions have to
        // agree on what counts as a tag.
        for (auto& r : parse_markup(c.in, box(), 16, {})) joined += utf8_encode(r.text);
        EXPECT_EQ(joined, c.shown) << c.in;
    }
}

TEST(RichText, EscapedTextShowsItsBracketsAndNoMarkup) {
    // Includes valid tags, which would vanish or restyle the text if escaping missed a bracket.
    const std::string shown = "[b]no[/b] [color=#ff0000]x[/color] [J] [";
    const std::string escaped = escape_markup(shown);
    EXPECT_EQ(strip_markup(escaped), shown);
    for (auto& r : parse_markup(escaped, box(), 16, eng::Color(1, 1, 1, 1))) {
        EXPECT_FALSE(r.bold);
        EXPECT_EQ(r.color, eng::Color(1, 1, 1, 1));
    }
}

TEST(RichText, HtmlColoursNeedSixOrEightHexDigits) {
    EXPECT_EQ(parse_html_color("#ffb347"), Color(1.0f, 0xb3 / 255.0f, 0x47 / 255.0f, 1));
    // The # is optional, and a fourth pair of digits is the alpha.
    EXPECT_EQ(parse_html_color("00000080")->a, 0x80 / 255.0f);
    EXPECT_FALSE(parse_html_color("#fff"));
    EXPECT_FALSE(parse_html_color("#gg0000"));
}

TEST(TextMeasure, MeasureSumsAdvances) {
    BoxFont f;
    // Three letters and a blank: 3 * 10 + 6 = 36.
    EXPECT_FLOAT_EQ(f.measure("ab c", 20), 36);
    BoxFont bold(700);
    // Bold letters are 12 px wide at this size, against 10 for regular ones.
    EXPECT_FLOAT_EQ(bold.measure("ab", 20), 24);
}
