/*
 * Serves interface glyphs from system fonts, all drawn into one shared atlas texture.
 * system_font() finds or makes the face for a list of families and a weight; the face's glyph()
 * then turns an atlas entry into an offset, texture coordinates and an advance. The atlas can
 * start over during a lookup, so coordinates hold only for one atlas generation.
 */
#include <cmath>
#include <map>
#include <tuple>

#include "text/font.h"
#include "ui/font.h"

namespace eng {

namespace {

// Every interface face draws into one atlas.
GlyphAtlas& ui_atlas() {
    static GlyphAtlas atlas(2048, 2048);
    return atlas;
}

class SystemFont : public UiFont {
public:
    SystemFont(std::shared_ptr<Font> font, std::vector<std::string> families, int weight)
        : font_(std::move(font)), families_(std::move(families)), weight_(weight) {}

    float ascent(int px) override { return std::round(font_->ascent(px)); }
    float descent(int px) override { return std::round(font_->descent(px)); }
    float line_height(int px) override { return std::round(font_->line_height(px)); }

    UiGlyph glyph(char32_t cp, int px, int outline) override {
        UiGlyph out;
        if (cp == U'\n' || cp == U'\r') return out;
        if (cp == U'\t') cp = U' ';
        const Glyph* g = ui_atlas().glyph(*font_, cp, px, outline);
        if (!g) {
            // No face has it: a visible box in its place.
            out.placeholder = true;
            // At 20 px the box is 12 wide, so missing characters still take up room.
            out.advance = std::round(0.6f * px);
            return out;
        }
        out.advance = g->advance;
        if (outline > 0) {
            // The outline's picture is wider, the pen moves as for the plain glyph.
            if (const Glyph* plain = ui_atlas().glyph(*font_, cp, px, 0)) out.advance = plain->advance;
            // Looking the plain glyph up may have started the atlas over.
            g = ui_atlas().glyph(*font_, cp, px, outline);
            // out already has its advance, so the text keeps its spacing without the picture.
            if (!g) return out;
        }
        out.offset = g->offset;
        out.size = g->size;
        out.uv0 = g->uv0;
        out.uv1 = g->uv1;
        out.color = g->color;
        return out;
    }

    std::shared_ptr<Texture> atlas() override { return ui_atlas().texture(); }
    int atlas_generation() const override { return ui_atlas().resets(); }
    // At least 700: weight 400 gives 700, 600 gives 800. Going through system_font shares the bold
    // face too.
    std::shared_ptr<UiFont> bold() override { return system_font(families_, std::max(700, weight_ + 200)); }
    int weight() const override { return weight_; }
    std::string family() const override { return font_->family(); }

private:
    std::shared_ptr<Font> font_;
    std::vector<std::string> families_;
    int weight_;
};

}  // namespace

int ui_atlas_generation() { return ui_atlas().resets(); }

std::shared_ptr<UiFont> system_font(const std::vector<std::string>& families, int weight) {
    // One object per request, so screens share faces.
    static std::map<std::tuple<std::vector<std::string>, int>, std::weak_ptr<UiFont>> cache;
    // The weak pointers let a face go once its last user drops it; the next request then makes it
    // anew under the same key.
    auto key = std::make_tuple(families, weight);
    if (auto it = cache.find(key); it != cache.end())
        if (auto f = it->second.lock()) return f;
    std::shared_ptr<UiFont> made;
    if (auto f = Font::system(families, weight))
        made = std::make_shared<SystemFont>(std::move(f), families, weight);
    else
        made = std::make_shared<BoxFont>(weight);
    // The box font that stands in when no system font is found is shared the same way.
    cache[key] = made;
    return made;
}

}  // namespace eng
