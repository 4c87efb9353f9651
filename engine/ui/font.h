#pragma once
// Fonts as the interface sees them: metrics, advances and glyph pictures in a
// shared atlas. System faces come from the text module; BoxFont is a fixed,
// display-free face whose numbers are simple enough for tests to reckon with.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "render/texture.h"

namespace eng {

struct UiGlyph {
    float advance = 0.0f;
    Vec2 offset{0.0f};  // pen on the baseline -> picture's top-left (y down)
    Vec2 size{0.0f};    // 0 for a glyph with no picture (space)
    Vec2 uv0{0.0f}, uv1{0.0f};
    bool color = false;        // drawn as is (emoji), not tinted
    bool placeholder = false;  // no face has it: a visible box stands in
};

class UiFont {
public:
    virtual ~UiFont() = default;
    virtual float ascent(int px) = 0;
    virtual float descent(int px) = 0;  // positive, below the baseline
    virtual float line_height(int px) = 0;
    // `outline` > 0 asks for the picture grown by that many pixels (drawn under the text).
    virtual UiGlyph glyph(char32_t cp, int px, int outline = 0) = 0;
    // The texture that holds the pictures; null when there are none.
    virtual std::shared_ptr<Texture> atlas() = 0;
    // Times the atlas started over: recorded glyph coordinates are stale after it.
    virtual int atlas_generation() const { return 0; }
    // The same families one step heavier (for bold runs).
    virtual std::shared_ptr<UiFont> bold() = 0;
    virtual int weight() const = 0;
    virtual std::string family() const = 0;

    // Width of one line of UTF-8 text.
    float measure(std::string_view utf8, int px);
};

// Advances: space 0.3 px, every other code point 0.5 px (0.6 px at weight 700
// and above), rounded; ascent 0.8, descent 0.2, line height 1.2 of the size.
// Pictures are solid boxes in a small atlas of its own.
class BoxFont : public UiFont {
public:
    explicit BoxFont(int weight = 400) : weight_(weight) {}
    float ascent(int px) override { return 0.8f * px; }
    float descent(int px) override { return 0.2f * px; }
    float line_height(int px) override { return 1.2f * px; }
    UiGlyph glyph(char32_t cp, int px, int outline = 0) override;
    std::shared_ptr<Texture> atlas() override;
    std::shared_ptr<UiFont> bold() override;
    int weight() const override { return weight_; }
    std::string family() const override { return "box"; }

private:
    int weight_;
    std::shared_ptr<Texture> atlas_;
};

// The first installed family of the list at the nearest weight, the
// platform's default face when none is; a BoxFont when the system has no
// font support at all. Greyscale antialiased, light hinting.
std::shared_ptr<UiFont> system_font(const std::vector<std::string>& families, int weight = 400);
// The face used when a control has none: the system's default UI face.
std::shared_ptr<UiFont> default_font();
// Replaces what default_font() answers (tests use a BoxFont).
void set_default_font(std::shared_ptr<UiFont> font);
// Times the system faces' shared glyph atlas started over.
int ui_atlas_generation();

// ---- UTF-8 text ----
// Bad bytes become U+FFFD.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
void utf8_append(std::string& out, char32_t cp);
// Upper case for Latin, Greek and Cyrillic letters, accented ones included ("á" -> "Á", "ñ" -> "Ñ").
char32_t to_upper(char32_t cp);
char32_t to_lower(char32_t cp);
std::string to_upper(std::string_view utf8);
std::string to_lower(std::string_view utf8);

}  // namespace eng
