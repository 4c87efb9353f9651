/*
 * Provides the font pieces that need no font data: text width, a face of plain boxes, the shared
 * default face, and UTF-8 and letter case conversion. Strings are decoded to code points, handled
 * one at a time and encoded again. The default face is shared by the whole program behind a mutex,
 * and replacing it bumps the style epoch.
 */
#include "ui/font.h"

#include "ui/control.h"

#include <cmath>
#include <mutex>

namespace eng {

// Sums the advances as if on one line; neither kerning nor line breaks are considered.
float UiFont::measure(std::string_view utf8, int px) {
    float w = 0.0f;
    for (char32_t cp : utf8_decode(utf8)) w += glyph(cp, px).advance;
    return w;
}

// ---- BoxFont ----

UiGlyph BoxFont::glyph(char32_t cp, int px, int outline) {
    // At px 20 and weight 400 the advance is 10 and the box 8 x 14 at (1, -14). An outline of 2
    // makes it 12 x 18 at (-1, -16) but keeps the advance, so outlined text lines up with its
    // fill.
    UiGlyph g;
    float unit = weight_ >= 700 ? 0.6f : 0.5f;
    if (cp == U' ' || cp == U'\t' || cp == 0xA0) {
        g.advance = std::round(0.3f * px);
        return g;
    }
    if (cp == U'\n' || cp == U'\r') return g;
    g.advance = std::round(unit * px);
    // A box a little inside the advance, from the cap line to the baseline.
    float w = std::max(1.0f, g.advance - 2.0f), h = std::round(0.7f * px);
    g.offset = Vec2(1.0f - outline, -h - outline);
    g.size = Vec2(w + 2 * outline, h + 2 * outline);
    g.uv0 = Vec2(0.25f);
    g.uv1 = Vec2(0.75f);
    return g;
}

std::shared_ptr<Texture> BoxFont::atlas() {
    // Created on first use, so measuring text needs no texture.
    if (!atlas_) atlas_ = Texture::from_image(Image(4, 4, Color(1, 1, 1, 1)), false);
    return atlas_;
}

std::shared_ptr<UiFont> BoxFont::bold() { return std::make_shared<BoxFont>(std::max(700, weight_)); }

// ---- default face ----

namespace {
std::mutex g_font_mutex;
std::shared_ptr<UiFont> g_default_font;
}  // namespace

std::shared_ptr<UiFont> default_font() {
    std::lock_guard lock(g_font_mutex);
    // Runs under the lock, so system_font() must not call default_font(), as std::mutex is not
    // recursive. A null result is not kept: the next call tries again.
    if (!g_default_font) g_default_font = system_font({}, 400);
    return g_default_font;
}

void set_default_font(std::shared_ptr<UiFont> font) {
    {
        std::lock_guard lock(g_font_mutex);
        g_default_font = std::move(font);
    }
    // Called after the lock is released, so that whatever it sets off may use default_font(). A
    // null font brings back the system face on the next request.
    bump_style_epoch();
}

// ---- UTF-8 ----

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A bad lead byte or cut-off sequence yields one U+FFFD and skips one byte, so decoding
        // picks up again at the next valid lead. E2 82 at the end gives two.
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest value allowed for each length, which rejects overlong forms: C0 80 decodes to
        // 0, below 0x80. A valid E2 82 AC gives 0x20AC.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

void utf8_append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) utf8_append(out, cp);
    return out;
}

// Maps one code point to one, so letters whose capital would need two, such as 0xDF, stay
// unchanged.
char32_t to_upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c < 0x80) return c;
    if (c == 0xB5) return 0x39C;  // micro sign
    if (c == 0xFF) return 0x178;
    if ((c >= 0xE0 && c <= 0xFE) && c != 0xF7) return c - 32;
    // Latin Extended-A: pairs with the capital on the even code point, with two runs offset by one.
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131) return U'I';  // dotless i
        // In these runs capitals are odd, so 0x13A gives 0x139; elsewhere 0x101 gives 0x100.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        if (c == 0x17F) return U'S';
        if (c == 0x138 || c == 0x149) return c;
        return (c & 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;  // Greek
    // Final sigma shares its capital with 0x3C3; subtracting 32 would land on the unassigned
    // 0x3A2.
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    if (c >= 0x430 && c <= 0x44F) return c - 32;  // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

// Not an exact inverse of to_upper(): 0x3C2 goes up to 0x3A3 and comes back as 0x3C3.
char32_t to_lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) return U'i';
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// The byte length may change, and malformed input comes back as U+FFFD.
std::string to_upper(std::string_view utf8) {
    std::u32string s = utf8_decode(utf8);
    for (char32_t& c : s) c = to_upper(c);
    return utf8_encode(s);
}

std::string to_lower(std::string_view utf8) {
    std::u32string s = utf8_decode(utf8);
    for (char32_t& c : s) c = to_lower(c);
    return utf8_encode(s);
}

}  // namespace eng
