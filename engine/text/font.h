#pragma once
// Fonts by family name, a glyph atlas cache and text layout, for the
// interface and 3D labels. Works with no display (the atlas is an Image).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/math.h"
#include "render/texture.h"

namespace eng {

// A face file on this system.
struct FontMatch {
    std::string file;
    int index = 0;           // face inside the file
    std::string family;      // family of the face found
    int weight = 400;        // its weight (100..900)
    bool installed = false;  // false: none of the asked families is installed (platform default face)
};

// The first installed family of the list with the nearest weight; without
// any, the platform's default face.
FontMatch find_system_font(const std::vector<std::string>& families, int weight = 400, bool italic = false);

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Never null while the system has any font; null only with no font at all.
    static std::shared_ptr<Font> system(const std::vector<std::string>& families, int weight = 400,
                                        bool italic = false);
    static std::shared_ptr<Font> from_file(const std::string& path, std::string* error = nullptr);

    const std::string& family() const { return family_; }
    int weight() const { return weight_; }
    // True when none of the asked families was installed.
    bool is_fallback() const { return fallback_; }

    // Metrics in pixels at a pixel size.
    float ascent(int pixel_size);
    float descent(int pixel_size);  // positive, below the baseline
    float line_height(int pixel_size);
    bool has_glyph(char32_t cp) const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Font();
    std::unique_ptr<Impl> impl_;
    std::string family_;
    int weight_ = 400;
    bool fallback_ = false;
};

// A glyph drawn into the atlas.
struct Glyph {
    Vec2 offset{0.0f};  // from the pen on the baseline to the picture's top-left (y down)
    Vec2 size{0.0f};    // pixels of the picture
    Vec2 uv0{0.0f}, uv1{0.0f};
    float advance = 0.0f;
    bool color = false;  // a colour picture (emoji): drawn as is, not tinted
};

// Glyph pictures of every font, size and outline, packed into one RGBA8
// texture: white with coverage in alpha (tint when drawing), colour emoji as is.
class GlyphAtlas {
public:
    explicit GlyphAtlas(int width = 1024, int height = 1024);

    // Null for a code point no face has (after the symbol and emoji fallbacks).
    const Glyph* glyph(Font& font, char32_t cp, int pixel_size, int outline = 0);
    // The atlas picture; its version changes whenever glyphs are added.
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    size_t glyph_count() const { return glyphs_.size(); }
    // Times the atlas filled up and started over (every glyph drawn anew).
    int resets() const { return resets_; }

private:
    struct Key {
        const void* face;
        uint32_t index;
        int size;
        int outline;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    bool place(int w, int h, int& x, int& y);
    void reset();

    std::shared_ptr<Texture> texture_;
    std::unordered_map<Key, Glyph, KeyHash> glyphs_;
    int shelf_x_ = 1, shelf_y_ = 1, shelf_h_ = 0;
    int resets_ = 0;
};

struct PlacedGlyph {
    Vec2 position{0.0f};  // top-left in pixels, from the text's top-left
    Vec2 size{0.0f};
    Vec2 uv0{0.0f}, uv1{0.0f};
    bool color = false;
};

enum class TextAlign : uint8_t { Left, Center, Right };

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<PlacedGlyph> outline;  // drawn first, under the glyphs
    Vec2 size{0.0f};                   // pixels of the whole block
    float ascent = 0.0f;
    float line_height = 0.0f;
    int lines = 0;
};

// Lays out UTF-8 text ("\n" breaks lines; a max_width > 0 wraps at spaces).
TextLayout layout_text(Font& font, GlyphAtlas& atlas, std::string_view utf8, int pixel_size, int outline = 0,
                       TextAlign align = TextAlign::Left, float max_width = 0.0f);
Vec2 measure_text(Font& font, GlyphAtlas& atlas, std::string_view utf8, int pixel_size);

// Decodes UTF-8; bad bytes become U+FFFD.
std::u32string utf8_to_u32(std::string_view s);

}  // namespace eng
