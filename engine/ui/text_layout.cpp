/*
 * Turns text into positioned glyphs and reads the small markup language that produces styled runs.
 * parse_markup splits a string into runs of one font and colour; layout_text flattens the runs
 * into characters, breaks them into lines, places each glyph on its baseline and then shifts the
 * lines for alignment. The markup functions share find_tags, so the styled and the stripped text
 * agree on what counts as a tag. Glyphs point to their run by index, so a block carries its own
 * runs.
 */
#include "ui/text_layout.h"

#include <algorithm>
#include <cmath>

namespace eng {

// Blanks dropped at a wrap belong to no line, so joining the lines doesn't give back the whole
// text.
std::u32string TextBlock::line_text(size_t line) const {
    std::u32string out;
    if (line >= lines.size()) return out;
    const LaidLine& l = lines[line];
    for (uint32_t i = l.first; i < l.first + l.count; ++i) out.push_back(glyphs[i].cp);
    return out;
}

namespace {

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

// One character with its run and width. A flat list over all runs lets line breaking ignore where
// runs meet, so a half-bold word stays together.
struct Item {
    char32_t cp;
    uint32_t run;
    float advance;
};

}  // namespace

TextBlock layout_text(std::vector<TextRun> runs, const TextLayoutOptions& opt) {
    TextBlock block;
    std::vector<Item> items;
    for (uint32_t r = 0; r < runs.size(); ++r) {
        TextRun& run = runs[r];
        if (!run.font) run.font = default_font();
        if (opt.uppercase)
            for (char32_t& c : run.text) c = to_upper(c);
        for (char32_t c : run.text) {
            // Dropped, so "\r\n" makes one line break.
            if (c == U'\r') continue;
            float adv = c == U'\n' ? 0.0f : run.font->glyph(c, run.size).advance;
            items.push_back({c, r, adv});
        }
    }
    // Moved only after measuring; the items hold run indexes, not pointers, and stay valid.
    block.runs = std::move(runs);

    // Break into lines: [begin, end) item ranges, trailing blanks trimmed from the width.
    struct Range {
        size_t begin, end;
    };
    std::vector<Range> ranges;
    size_t i = 0;
    const float wrap = opt.wrap_width;
    while (true) {
        size_t begin = i;
        float width = 0.0f;
        size_t last_break = SIZE_MAX;  // index of a blank where the line may end
        size_t end = items.size();
        size_t next = items.size();
        for (; i < items.size(); ++i) {
            const Item& it = items[i];
            if (it.cp == U'\n') {
                end = i;
                next = i + 1;
                break;
            }
            // A blank never starts a wrap, so blanks may hang over the edge. i > begin puts at
            // least one character on a line, without which a width smaller than one glyph would
            // loop forever. With advances of 10 and wrap 50, "hello world" breaks at the w and
            // gives [0, 5) and [6, 11).
            if (wrap > 0.0f && !is_blank(it.cp) && width + it.advance > wrap + 0.001f && i > begin) {
                if (last_break != SIZE_MAX) {
                    end = last_break;
                    next = last_break;
                    while (next < items.size() && is_blank(items[next].cp)) ++next;
                } else {
                    // No blank to break at, so the word itself is split: "abcdefg" in the same
                    // width gives "abcde" and "fg".
                    end = i;
                    next = i;
                }
                break;
            }
            if (is_blank(it.cp)) last_break = i;
            width += it.advance;
        }
        if (i >= items.size()) {
            end = items.size();
            next = items.size();
        }
        // Empty text comes through here as well and gives one empty line, which still has a height
        // if there is a run.
        ranges.push_back({begin, end});
        i = next;
        if (i >= items.size()) {
            // A text ending in "\n" has an empty last line.
            if (end < items.size() && items[end].cp == U'\n' && next == items.size()) ranges.push_back({next, next});
            break;
        }
    }
    if (ranges.empty()) ranges.push_back({0, 0});

    float y = 0.0f;
    float widest = 0.0f;
    for (const Range& rg : ranges) {
        LaidLine line;
        float asc = 0.0f, height = 0.0f;
        for (size_t k = rg.begin; k < rg.end; ++k) {
            const TextRun& run = block.runs[items[k].run];
            asc = std::max(asc, run.font->ascent(run.size));
            height = std::max(height, run.font->line_height(run.size));
        }
        if (rg.begin == rg.end) {
            // An empty line takes the height of the run it sits in (or the first run).
            const TextRun* run = nullptr;
            if (rg.begin < items.size())
                run = &block.runs[items[rg.begin].run];
            else if (!block.runs.empty())
                run = &block.runs[rg.begin > 0 ? items[rg.begin - 1].run : 0];
            if (run) {
                asc = run->font->ascent(run->size);
                height = run->font->line_height(run->size);
            }
        }
        float w = 0.0f;
        // Trailing blanks count for nothing in the width, so right-aligned text ends at its last
        // visible character, but they still become glyphs below.
        size_t trimmed_end = rg.end;
        while (trimmed_end > rg.begin && is_blank(items[trimmed_end - 1].cp)) --trimmed_end;
        for (size_t k = rg.begin; k < trimmed_end; ++k) w += items[k].advance;
        line.width = w;
        line.top = y;
        line.height = height;
        // Centre the ascent in the line's extra leading.
        float desc_guess = 0.0f;
        for (size_t k = rg.begin; k < rg.end; ++k) {
            const TextRun& run = block.runs[items[k].run];
            desc_guess = std::max(desc_guess, run.font->descent(run.size));
        }
        // With height 24, ascent 15 and descent 5, the leading is 4 and the baseline sits 17 below
        // the line's top.
        float leading = std::max(0.0f, height - asc - desc_guess);
        line.baseline = y + asc + std::floor(leading * 0.5f);
        line.first = static_cast<uint32_t>(block.glyphs.size());
        float x = 0.0f;
        for (size_t k = rg.begin; k < rg.end; ++k) {
            block.glyphs.push_back({items[k].cp, Vec2(x, line.baseline), items[k].run});
            x += items[k].advance;
        }
        line.count = static_cast<uint32_t>(block.glyphs.size()) - line.first;
        block.lines.push_back(line);
        widest = std::max(widest, w);
        y += height + opt.line_spacing;
    }
    // Spacing goes between lines only: three lines of 20 with spacing 4 make 68, not 72.
    if (!block.lines.empty()) y -= opt.line_spacing;
    block.size = Vec2(widest, y);

    float box = opt.box_width > 0.0f ? opt.box_width : widest;
    if (opt.align != HAlign::Left) {
        for (LaidLine& line : block.lines) {
            float shift = box - line.width;
            if (opt.align == HAlign::Center) shift = std::floor(shift * 0.5f);
            for (uint32_t k = line.first; k < line.first + line.count; ++k) block.glyphs[k].pen.x += shift;
        }
    }
    return block;
}

TextBlock layout_text(std::string_view utf8, std::shared_ptr<UiFont> font, int size, const TextLayoutOptions& options,
                      Color color) {
    std::vector<TextRun> runs(1);
    runs[0].text = utf8_decode(utf8);
    runs[0].font = std::move(font);
    runs[0].size = size;
    runs[0].color = color;
    return layout_text(std::move(runs), options);
}

// Takes six or eight hex digits with or without "#", and alpha is 1 when left out: "#ff8000" gives
// 1, 0.502, 0, 1. Short three-digit forms are refused.
std::optional<Color> parse_html_color(std::string_view t) {
    if (!t.empty() && t[0] == '#') t.remove_prefix(1);
    if (t.size() != 6 && t.size() != 8) return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    float v[4] = {1, 1, 1, 1};
    for (size_t k = 0; k < t.size() / 2; ++k) {
        int hi = hex(t[2 * k]), lo = hex(t[2 * k + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color(v[0], v[1], v[2], v[3]);
}

namespace {

// LeftBracket ("[lb]") stands for a literal "[" in text that must carry no markup.
enum class TagKind { None, BoldOpen, BoldClose, ColorOpen, ColorClose, LeftBracket };

struct Tag {
    TagKind kind = TagKind::None;
    size_t length = 0;
    Color color;
};

// The tag starting at s[0] == '[', or None.
Tag read_tag(std::string_view s) {
    size_t close = s.find(']');
    if (close == std::string_view::npos) return {};
    std::string_view body = s.substr(1, close - 1);
    Tag t;
    t.length = close + 1;
    if (body == "lb") {
        t.kind = TagKind::LeftBracket;
    } else if (body == "b") {
        t.kind = TagKind::BoldOpen;
    } else if (body == "/b") {
        t.kind = TagKind::BoldClose;
    } else if (body == "/color") {
        t.kind = TagKind::ColorClose;
    } else if (body.substr(0, 6) == "color=") {
        auto c = parse_html_color(body.substr(6));
        // A colour that can't be read makes the whole tag plain text.
        if (!c) return {};
        t.kind = TagKind::ColorOpen;
        t.color = *c;
    }
    return t;
}

// Positions and lengths are bytes in the UTF-8 source, not code points.
struct Span {
    TagKind kind;
    size_t at, length;
    Color color;
    bool used = false;  // matched with its partner
};

// Known tags, each kept only when it pairs up; the rest stays text.
std::vector<Span> find_tags(std::string_view s) {
    std::vector<Span> tags;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '[') continue;
        Tag t = read_tag(s.substr(i));
        // Moves on by one character only, since a real tag may start inside: in "[a[b]" the
        // bracket before "b" is still found.
        if (t.kind == TagKind::None) continue;
        tags.push_back({t.kind, i, t.length, t.color});
        i += t.length - 1;
    }
    // Indexes into tags that still wait for a partner. Closing takes out the innermost of its kind
    // even if another kind was opened later, so "[b][color=#ff0000]x[/b]y[/color]" pairs both.
    std::vector<size_t> open;
    for (size_t k = 0; k < tags.size(); ++k) {
        TagKind kd = tags[k].kind;
        if (kd == TagKind::LeftBracket) {
            tags[k].used = true;
            continue;
        }
        if (kd == TagKind::BoldOpen || kd == TagKind::ColorOpen) {
            open.push_back(k);
            continue;
        }
        TagKind want = kd == TagKind::BoldClose ? TagKind::BoldOpen : TagKind::ColorOpen;
        // Close the innermost open tag of the same kind.
        for (size_t j = open.size(); j-- > 0;) {
            if (tags[open[j]].kind == want) {
                tags[open[j]].used = true;
                tags[k].used = true;
                open.erase(open.begin() + static_cast<long>(j));
                break;
            }
        }
    }
    std::vector<Span> out;
    for (auto& t : tags)
        if (t.used) out.push_back(t);
    return out;
}

}  // namespace

// Walks the paired tags with a bold depth and a stack of colours, so nested tags fall back to the
// outer style when the inner one closes.
std::vector<TextRun> parse_markup(std::string_view s, std::shared_ptr<UiFont> font, int size, Color color) {
    if (!font) font = default_font();
    std::shared_ptr<UiFont> bold_font;
    std::vector<Span> tags = find_tags(s);
    std::vector<TextRun> runs;
    int bold = 0;
    std::vector<Color> colors{color};
    auto emit = [&](std::string_view text) {
        if (text.empty()) return;
        TextRun r;
        r.text = utf8_decode(text);
        r.bold = bold > 0;
        if (r.bold) {
            // Fetched at the first bold text, so plain markup never asks for a bold face.
            if (!bold_font) bold_font = font->bold();
            r.font = bold_font;
        } else {
            r.font = font;
        }
        r.size = size;
        r.color = colors.back();
        // Neighbours of the same look are joined, so "a[lb]b" makes one run and not three.
        if (!runs.empty() && runs.back().font == r.font && runs.back().color == r.color) {
            runs.back().text += r.text;
            return;
        }
        runs.push_back(std::move(r));
    };
    size_t pos = 0;
    for (const Span& t : tags) {
        emit(s.substr(pos, t.at - pos));
        switch (t.kind) {
            case TagKind::BoldOpen: ++bold; break;
            case TagKind::BoldClose: bold = std::max(0, bold - 1); break;
            case TagKind::ColorOpen: colors.push_back(t.color); break;
            case TagKind::ColorClose:
                // The base colour stays at the bottom, so colors.back() always has something to
                // read.
                if (colors.size() > 1) colors.pop_back();
                break;
            case TagKind::LeftBracket: emit("["); break;
            default: break;
        }
        pos = t.at + t.length;
    }
    emit(s.substr(pos));
    return runs;
}

// Unpaired and unknown tags stay in the result, just as parse_markup shows them.
std::string strip_markup(std::string_view s) {
    std::string out;
    size_t pos = 0;
    for (const Span& t : find_tags(s)) {
        out.append(s.substr(pos, t.at - pos));
        if (t.kind == TagKind::LeftBracket) out += '[';
        pos = t.at + t.length;
    }
    out.append(s.substr(pos));
    return out;
}

// Replacing "[" is enough, as no tag can start without it: "[b]" becomes "[lb]b]", which shows as
// "[b]" again. Escape just once, or the reader sees "[lb]".
std::string escape_markup(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '[')
            out += "[lb]";
        else
            out += c;
    }
    return out;
}

}  // namespace eng
