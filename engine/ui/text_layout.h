#pragma once
// Lines of text: word wrap, alignment and the small markup of rich text.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/font.h"

namespace eng {

enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Center, Bottom };

// A stretch of text in one face, size and colour.
struct TextRun {
    std::u32string text;
    std::shared_ptr<UiFont> font;
    int size = 16;
    Color color{1, 1, 1, 1};
    bool bold = false;
};

struct LaidGlyph {
    char32_t cp = 0;
    Vec2 pen{0.0f};  // on the baseline, from the block's top-left
    uint32_t run = 0;
};

struct LaidLine {
    float width = 0.0f;     // without the blanks where it was broken
    float top = 0.0f;       // from the block's top
    float baseline = 0.0f;  // from the block's top
    float height = 0.0f;
    uint32_t first = 0, count = 0;  // glyphs
};

struct TextBlock {
    std::vector<TextRun> runs;
    std::vector<LaidGlyph> glyphs;
    std::vector<LaidLine> lines;
    Vec2 size{0.0f};  // widest line, sum of line heights

    std::u32string line_text(size_t line) const;
};

struct TextLayoutOptions {
    // > 0: lines break at blanks to stay within it (a word longer than the
    // width breaks between letters); "\n" always breaks.
    float wrap_width = 0.0f;
    HAlign align = HAlign::Left;
    // Width lines are aligned in; 0 uses the widest line.
    float box_width = 0.0f;
    float line_spacing = 0.0f;  // extra pixels between lines
    bool uppercase = false;
};

TextBlock layout_text(std::vector<TextRun> runs, const TextLayoutOptions& options = {});
TextBlock layout_text(std::string_view utf8, std::shared_ptr<UiFont> font, int size,
                      const TextLayoutOptions& options = {}, Color color = {1, 1, 1, 1});

// Rich text: "[b]...[/b]" (the bold face), "[color=#rrggbb]...[/color]" (also
// #rrggbbaa). Anything else in brackets, a tag left open or a closing tag
// with nothing to close is kept as plain text.
std::vector<TextRun> parse_markup(std::string_view utf8, std::shared_ptr<UiFont> font, int size, Color color);
// The text without the markup that parse_markup understands.
std::string strip_markup(std::string_view utf8);
// Text shown as it stands inside markup: every "[" becomes "[lb]".
std::string escape_markup(std::string_view utf8);

// "#rrggbb", "#rrggbbaa" (the "#" optional); empty on anything else.
std::optional<Color> parse_html_color(std::string_view text);

}  // namespace eng
