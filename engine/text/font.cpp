/*
 * Turns a list of family names or a font file into a drawable font, rasterises its glyphs into one
 * shared texture, and places UTF-8 text as textured quads. Fontconfig picks the file, FreeType
 * opens it once through a cache, and the font holds that face plus fallback faces for symbols and
 * emoji. Layout asks the atlas for each glyph, and a glyph not yet there is rendered, packed and
 * remembered. FreeType faces carry their current pixel size as shared state, so the size has to be
 * set before metrics, kerning or a glyph are read. A full atlas is wiped and refilled, which ends
 * the life of glyph pointers handed out earlier.
 */
#include "text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <mutex>

namespace eng {

namespace {

// Started on first use and kept for the rest of the process. A failed start leaves null for good,
// which Face::open() turns into an ordinary failure to open.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // plain char can give for bytes above 0x7F.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Fontconfig has its own weight scale; this brings it back to the 100-based scale used by callers,
// so that asked and found weights can be subtracted in Font::system().
int css_weight(int fc_weight) { return static_cast<int>(FcWeightToOpenType(fc_weight)); }

// One fontconfig match; `family` empty asks for the default face.
bool match_font(const std::string& family, int weight, bool italic, FontMatch& out) {
    if (!FcInit()) return false;
    FcPattern* pat = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 100, 1000)));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been applied to the pattern first: the
    // configuration's rules, then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!m) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) {
        // A match always comes back: it counts only when its family is the one asked for.
        bool same = family.empty();
        FcChar8* fam = nullptr;
        std::string first;
        // A face may list several family names, for instance one per language, so each is
        // compared, ignoring case. The first one is kept as the name to report when no family was
        // asked for.
        for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
            std::string f = reinterpret_cast<const char*>(fam);
            if (i == 0) first = f;
            if (lower(f) == lower(family)) same = true;
        }
        if (same) {
            // The strings belong to the match pattern, so they are copied before it is destroyed.
            // `out` is written only on success, which lets a caller try several families with the
            // same object.
            out.file = reinterpret_cast<const char*>(file);
            int index = 0, w = FC_WEIGHT_REGULAR;
            FcPatternGetInteger(m, FC_INDEX, 0, &index);
            FcPatternGetInteger(m, FC_WEIGHT, 0, &w);
            out.index = index;
            out.weight = css_weight(w);
            out.family = family.empty() ? first : family;
            ok = true;
        }
    }
    FcPatternDestroy(m);
    return ok;
}

// Owns one FreeType face and remembers the size it was last set to. Fonts that use the same file
// and index share one instance, so no user may assume the size is still the one it set.
struct Face {
    FT_Face face = nullptr;
    int size = 0;           // pixel size set last
    bool color = false;     // bitmap colour strikes (emoji)
    bool embolden = false;  // weight asked well above the face's own
    ~Face() {
        if (face) FT_Done_Face(face);
    }
    bool open(const std::string& file, int index) {
        if (!library()) return false;
        // On failure the pointer is put back to null so that the destructor does not release a
        // face that was never made.
        if (FT_New_Face(library(), file.c_str(), index, &face) != 0) {
            face = nullptr;
            return false;
        }
        // A scalable font with colour tables does not count as colour here: it goes the outline
        // way and is drawn as plain coverage.
        color = FT_HAS_COLOR(face) && face->num_fixed_sizes > 0 && !FT_IS_SCALABLE(face);
        return true;
    }
    // Sets the size; colour strikes have fixed sizes, so the answer is the scale to apply.
    float set_size(int px) {
        if (color) {
            // -1 marks a strike as selected. The nearest strike is chosen once, and later calls
            // only work out a new scale: a strike of 128 asked for 32 pixels answers 0.25.
            if (size != -1) {
                int best = 0;
                for (int i = 0; i < face->num_fixed_sizes; ++i)
                    if (std::abs(face->available_sizes[i].height - px) < std::abs(face->available_sizes[best].height - px))
                        best = i;
                FT_Select_Size(face, best);
                size = -1;
            }
            float strike = static_cast<float>(face->size->metrics.y_ppem);
            return strike > 0 ? static_cast<float>(px) / strike : 1.0f;
        }
        if (size != px) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, px)));
            size = px;
        }
        return 1.0f;
    }
};

// Opens a face or returns the one already open for the same file and index. The cache holds weak
// pointers, so a face closes when its last font goes and is opened again on the next request. The
// lock spans the opening too, so two threads cannot both open the same face.
std::shared_ptr<Face> shared_face(const std::string& file, int index) {
    static std::mutex mu;
    static std::unordered_map<std::string, std::weak_ptr<Face>> cache;
    std::lock_guard lock(mu);
    std::string key = file + "#" + std::to_string(index);
    if (auto f = cache[key].lock()) return f;
    auto f = std::make_shared<Face>();
    if (!f->open(file, index)) return nullptr;
    cache[key] = f;
    return f;
}

}  // namespace

// Keeps the faces alive for as long as the font lives; find() hands out raw pointers into them.
// The order of `fallbacks` is the search order.
struct Font::Impl {
    std::shared_ptr<Face> main;
    std::vector<std::shared_ptr<Face>> fallbacks;  // symbols, then colour emoji
    bool embolden = false;

    // The face that has the code point, and its glyph index.
    std::pair<Face*, FT_UInt> find(char32_t cp) const {
        // Pictographs take the colour face first, even where a text face has a plain one.
        if (cp >= 0x1F000 && cp <= 0x1FAFF)
            for (auto& f : fallbacks)
                if (f->color)
                    if (FT_UInt i = FT_Get_Char_Index(f->face, cp)) return {f.get(), i};
        // FreeType answers index 0 for a code point the face lacks, so a zero index means the
        // search goes on.
        if (main)
            if (FT_UInt i = FT_Get_Char_Index(main->face, cp)) return {main.get(), i};
        for (auto& f : fallbacks)
            if (FT_UInt i = FT_Get_Char_Index(f->face, cp)) return {f.get(), i};
        return {nullptr, 0};
    }
};

// Constructor and destructor are defined here because the unique_ptr needs the complete Impl,
// which the header only declares.
Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

// The order of the list decides: an earlier family wins even if a later one has a closer weight.
// When even the default match fails, `file` stays empty, and Font::system() tests for that.
FontMatch find_system_font(const std::vector<std::string>& families, int weight, bool italic) {
    FontMatch m;
    for (const auto& f : families) {
        if (f.empty()) continue;
        if (match_font(f, weight, italic, m)) {
            m.installed = true;
            return m;
        }
    }
    match_font("", weight, italic, m);
    m.installed = false;
    return m;
}

namespace {
void add_fallbacks(Font::Impl& impl) {
    for (const char* fam : {"DejaVu Sans", "Noto Color Emoji"}) {
        FontMatch m;
        if (!match_font(fam, 400, false, m)) continue;
        // Skips a fallback that is already the main face, so that find() does not search it twice.
        if (auto f = shared_face(m.file, m.index); f && f != impl.main) impl.fallbacks.push_back(f);
    }
}
}  // namespace

std::shared_ptr<Font> Font::system(const std::vector<std::string>& families, int weight, bool italic) {
    FontMatch m = find_system_font(families, weight, italic);
    if (m.file.empty()) return nullptr;
    auto face = shared_face(m.file, m.index);
    if (!face) return nullptr;
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<Font> font(new Font());
    font->impl_->main = face;
    // Bold is imitated when the face found is much lighter than asked: 700 asked and 400 found
    // differ by 300, so it applies; 500 asked and 400 found do not. It works on outlines, hence
    // the test for a scalable face.
    font->impl_->embolden = weight - m.weight >= 200 && FT_IS_SCALABLE(face->face);
    font->family_ = m.family;
    font->weight_ = weight;
    font->fallback_ = !m.installed;
    add_fallbacks(*font->impl_);
    return font;
}

// Opens the first face in the file. The weight stays at its default of 400 and no emboldening is
// applied.
std::shared_ptr<Font> Font::from_file(const std::string& path, std::string* error) {
    auto face = shared_face(path, 0);
    if (!face) {
        if (error) *error = "no se puede abrir la fuente " + path;
        return nullptr;
    }
    std::shared_ptr<Font> font(new Font());
    font->impl_->main = face;
    font->family_ = face->face->family_name ? face->face->family_name : "";
    add_fallbacks(*font->impl_);
    return font;
}

// Sets the size first because the face is shared and may be at another one. FreeType gives metrics
// in 1/64 pixel: 960 becomes 15.
float Font::ascent(int px) {
    impl_->main->set_size(px);
    return static_cast<float>(impl_->main->face->size->metrics.ascender) / 64.0f;
}

float Font::descent(int px) {
    impl_->main->set_size(px);
    // FreeType counts the descender as negative below the baseline, so the sign is turned.
    return -static_cast<float>(impl_->main->face->size->metrics.descender) / 64.0f;
}

float Font::line_height(int px) {
    impl_->main->set_size(px);
    return static_cast<float>(impl_->main->face->size->metrics.height) / 64.0f;
}

bool Font::has_glyph(char32_t cp) const { return impl_->find(cp).first != nullptr; }

// ---- atlas ----

size_t GlyphAtlas::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<const void*>()(k.face);
    // Size is at most 512 and outline at most 64 after the clamps in glyph(), so their shifted
    // bits do not overlap. A collision costs only time, since the map still compares whole keys.
    h ^= (static_cast<size_t>(k.index) * 0x9E3779B97F4A7C15ull) + (static_cast<size_t>(k.size) << 20) +
         (static_cast<size_t>(k.outline) << 40);
    return h;
}

GlyphAtlas::GlyphAtlas(int width, int height)
    : texture_(Texture::from_image(Image(std::max(64, width), std::max(64, height)), false)) {
    texture_->repeat = false;
}

// Invalidates each Glyph pointer and texture coordinate given out before. The rising count lets a
// holder of old coordinates notice.
void GlyphAtlas::reset() {
    glyphs_.clear();
    texture_->mutable_image().fill(Color(0, 0, 0, 0));
    texture_->mark_changed();
    shelf_x_ = shelf_y_ = 1;
    shelf_h_ = 0;
    ++resets_;
}

// Packs pictures left to right on shelves, each shelf as tall as its tallest picture. The
// one-pixel gap around each picture keeps filtered sampling from picking up its neighbours. False
// means no room below, or a picture too large for the texture even when empty.
bool GlyphAtlas::place(int w, int h, int& x, int& y) {
    const Image& img = texture_->image();
    if (w + 2 > img.width() || h + 2 > img.height()) return false;
    if (shelf_x_ + w + 1 > img.width()) {
        shelf_y_ += shelf_h_ + 1;
        shelf_x_ = 1;
        shelf_h_ = 0;
    }
    if (shelf_y_ + h + 1 > img.height()) return false;
    x = shelf_x_;
    y = shelf_y_;
    shelf_x_ += w + 1;
    shelf_h_ = std::max(shelf_h_, h);
    return true;
}

// Returns the cached glyph or renders, packs and caches it. The pointer stays good while glyphs
// are added, but not past a reset, which any call that adds a glyph may cause.
const Glyph* GlyphAtlas::glyph(Font& font, char32_t cp, int pixel_size, int outline) {
    auto [face, index] = font.impl().find(cp);
    if (!face) return nullptr;
    // Clamped before the key is built, so out-of-range requests share the entry of the nearest
    // allowed value.
    pixel_size = std::clamp(pixel_size, 1, 512);
    outline = std::clamp(outline, 0, 64);
    if (face->color) outline = 0;  // colour pictures carry no outline of their own
    Key key{face, index, pixel_size, outline};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;

    float scale = face->set_size(pixel_size);
    FT_Int32 flags = face->color ? (FT_LOAD_COLOR | FT_LOAD_DEFAULT) : FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face->face, index, flags) != 0) return nullptr;
    FT_GlyphSlot slot = face->face->glyph;
    // The strength is in 1/64 pixel: at 32 pixels it is 96, or 1.5 pixels. The advance is not
    // widened.
    if (!face->color && font.impl().embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, pixel_size * 3);

    Glyph g;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f * scale;
    g.color = face->color;
    Image pic;
    float left = 0, top = 0;
    if (outline > 0 || slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Works on a copy of the slot's glyph, so stroking leaves the face's own slot alone.
        FT_Glyph gl = nullptr;
        if (FT_Get_Glyph(slot, &gl) != 0) return nullptr;
        if (outline > 0 && gl->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Stroker stroker = nullptr;
            FT_Stroker_New(library(), &stroker);
            FT_Stroker_Set(stroker, outline * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            // Keeps the outer border alone, which gives the whole letter grown by `outline`
            // pixels, a filled shape to lay under the plain glyph. The last argument frees the
            // unstroked copy.
            FT_Glyph_StrokeBorder(&gl, stroker, 0, 1);
            FT_Stroker_Done(stroker);
        }
        // On success the bitmap replaces the outline in `gl` and the old one is freed; on failure
        // `gl` is still ours to release.
        if (FT_Glyph_To_Bitmap(&gl, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
            FT_Done_Glyph(gl);
            return nullptr;
        }
        auto* bg = reinterpret_cast<FT_BitmapGlyph>(gl);
        const FT_Bitmap& b = bg->bitmap;
        pic = Image(static_cast<int>(b.width), static_cast<int>(b.rows));
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x) {
                // Rows are stepped by pitch, not width, since FreeType may pad them.
                uint8_t a = b.buffer[y * static_cast<unsigned>(std::abs(b.pitch)) + x];
                uint8_t* p = pic.data() + (static_cast<size_t>(y) * b.width + x) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = a;
            }
        left = static_cast<float>(bg->left);
        top = static_cast<float>(bg->top);
        FT_Done_Glyph(gl);
    } else {
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
        const FT_Bitmap& b = slot->bitmap;
        Image full(static_cast<int>(b.width), static_cast<int>(b.rows));
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x) {
                const uint8_t* s = b.buffer + y * static_cast<unsigned>(std::abs(b.pitch));
                uint8_t* p = full.data() + (static_cast<size_t>(y) * b.width + x) * 4;
                if (b.pixel_mode == FT_PIXEL_MODE_BGRA) {
                    // Premultiplied BGRA: back to straight RGBA.
                    const uint8_t* q = s + x * 4;
                    uint8_t a = q[3];
                    // Example: a channel of 64 under alpha 128 becomes 64 * 255 / 128 = 127. Zero
                    // alpha would divide by zero, so it gives 0.
                    auto un = [a](uint8_t c) { return a ? static_cast<uint8_t>(std::min(255, c * 255 / a)) : uint8_t(0); };
                    p[0] = un(q[2]);
                    p[1] = un(q[1]);
                    p[2] = un(q[0]);
                    p[3] = a;
                } else {
                    p[0] = p[1] = p[2] = 255;
                    p[3] = s[x];
                }
            }
        // Colour strikes come at one size: halve toward the asked one, draw scaled.
        float ratio = scale;
        // Repeated halving avoids the shimmer of shrinking a large picture in one step while
        // drawing. With a scale of 0.25, two halvings bring the ratio to 1.0; what remains of the
        // ratio goes into g.size.
        while (ratio < 0.75f && full.width() > 1 && full.height() > 1) {
            full = full.half_size();
            ratio *= 2.0f;
        }
        pic = std::move(full);
        // The bearings are still in strike pixels, untouched by the halving, so they take the full
        // scale and not the remaining ratio.
        left = static_cast<float>(slot->bitmap_left) * scale;
        top = static_cast<float>(slot->bitmap_top) * scale;
        g.size = Vec2(pic.width(), pic.height()) * ratio;
    }

    int x = 0, y = 0;
    // No room: start the atlas over and try once more. A second failure means the picture cannot
    // fit even an empty atlas. Blank glyphs such as spaces skip this and are cached for their
    // advance alone.
    if (!pic.empty() && !place(pic.width(), pic.height(), x, y)) {
        reset();
        if (!place(pic.width(), pic.height(), x, y)) return nullptr;
    }
    if (!pic.empty()) {
        texture_->mutable_image().blit(pic, x, y);
        texture_->mark_changed();
    }
    const Image& img = texture_->image();
    // FreeType measures `top` upward from the baseline while the layout's y runs down, hence the
    // minus.
    g.offset = Vec2(left, -top);
    // The outline branch sets no size, as its picture is already in the asked pixels.
    if (g.size.x == 0.0f) g.size = Vec2(pic.width(), pic.height());
    g.uv0 = Vec2(static_cast<float>(x) / img.width(), static_cast<float>(y) / img.height());
    g.uv1 = Vec2(static_cast<float>(x + pic.width()) / img.width(), static_cast<float>(y + pic.height()) / img.height());
    // unordered_map does not move its elements when it grows, so this address holds until the
    // entry is cleared.
    return &(glyphs_[key] = g);
}

// ---- layout ----

std::u32string utf8_to_u32(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        int extra = 0;
        // The lead byte tells how many continuation bytes follow, each adding six bits. E2 82 AC
        // starts as 2, becomes 130, then 8364, which is U+20AC.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte or an impossible lead byte is replaced on its own, and
            // decoding resumes at the next byte.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A broken sequence becomes one replacement character.
        int k = 1;
        for (; k <= extra && i + static_cast<size_t>(k) < s.size(); ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) break;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (k <= extra) {
            out.push_back(0xFFFD);
            // Skips the bytes accepted so far but not the one that broke the sequence: E2 82 41
            // gives one U+FFFD and then a normal "A". Text cut off at the end takes the same path.
            i += static_cast<size_t>(k);
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Works in two passes: first the text is cut into lines by summed advances, then each line is
// placed with a pen once the widest line is known. Both draw missing glyphs into the atlas as they
// go.
TextLayout layout_text(Font& font, GlyphAtlas& atlas, std::string_view utf8, int pixel_size, int outline,
                       TextAlign align, float max_width) {
    TextLayout t;
    t.ascent = font.ascent(pixel_size);
    t.line_height = font.line_height(pixel_size);
    std::u32string text = utf8_to_u32(utf8);

    // Break into lines, wrapping at spaces when a width is given.
    std::vector<std::u32string> lines;
    std::u32string cur;
    float cur_w = 0.0f;
    size_t last_space = std::u32string::npos;
    auto advance_of = [&](char32_t c) {
        const Glyph* g = atlas.glyph(font, c, pixel_size);
        return g ? g->advance : 0.0f;
    };
    for (char32_t c : text) {
        if (c == U'\n') {
            lines.push_back(cur);
            cur.clear();
            cur_w = 0;
            last_space = std::u32string::npos;
            continue;
        }
        float a = advance_of(c);
        // Wraps only if the line holds a space, so a word wider than the limit runs over it. With
        // 10-pixel characters and a limit of 50, "abc defg" overflows at "e": "abc" is stored, the
        // space dropped, and "d" starts the next line with width 10.
        if (max_width > 0 && cur_w + a > max_width && last_space != std::u32string::npos) {
            lines.push_back(cur.substr(0, last_space));
            cur = cur.substr(last_space + 1);
            cur_w = 0;
            for (char32_t k : cur) cur_w += advance_of(k);
            last_space = std::u32string::npos;
        }
        // Recorded before the character is appended, so it is the index of the space itself.
        if (c == U' ') last_space = cur.size();
        cur.push_back(c);
        cur_w += a;
    }
    // The last line is stored even when empty: empty text counts as one line, and a final newline
    // adds a blank one.
    lines.push_back(cur);

    FT_Face main_face = font.impl().main->face;
    bool kerning = FT_HAS_KERNING(main_face);
    std::vector<float> widths;
    float widest = 0.0f;
    for (auto& line : lines) {
        float w = 0;
        for (char32_t c : line) w += advance_of(c);
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    for (size_t li = 0; li < lines.size(); ++li) {
        // The pen starts `outline` pixels in to leave room for the border. Lines align against the
        // widest one, not against max_width: with widths of 100 and 60, the shorter shifts by 20
        // when centred and 40 when right-aligned.
        float x = static_cast<float>(outline);
        if (align == TextAlign::Center) x += (widest - widths[li]) * 0.5f;
        if (align == TextAlign::Right) x += widest - widths[li];
        // Example: outline 2, ascent 15 and line height 20 put the second baseline at 2 + 15 + 20
        // = 37.
        float baseline = static_cast<float>(outline) + t.ascent + static_cast<float>(li) * t.line_height;
        FT_UInt prev = 0;
        for (char32_t c : lines[li]) {
            const Glyph* g = atlas.glyph(font, c, pixel_size);
            if (!g) g = atlas.glyph(font, U'\uFFFD', pixel_size);
            if (!g) continue;
            // Kerning pairs exist within the main face only. A character it lacks has index 0,
            // which turns kerning off on both sides of it.
            FT_UInt idx = FT_Get_Char_Index(main_face, c);
            if (kerning && prev && idx) {
                FT_Vector k;
                // Cached glyphs do not touch the face, so it may still be at another size; kerning
                // depends on the current one.
                font.impl().main->set_size(pixel_size);
                if (FT_Get_Kerning(main_face, prev, idx, FT_KERNING_DEFAULT, &k) == 0) x += static_cast<float>(k.x) / 64.0f;
            }
            prev = idx;
            if (outline > 0 && !g->color)
                if (const Glyph* o = atlas.glyph(font, c, pixel_size, outline))
                    t.outline.push_back({Vec2(x, baseline) + o->offset, o->size, o->uv0, o->uv1, false});
            // Fetching the outline may have started the atlas over: look the glyph up again.
            if (outline > 0) g = atlas.glyph(font, c, pixel_size);
            if (!g) continue;
            // Blank glyphs add no quad but still move the pen.
            if (g->size.x > 0) t.glyphs.push_back({Vec2(x, baseline) + g->offset, g->size, g->uv0, g->uv1, g->color});
            x += g->advance;
        }
    }
    t.lines = static_cast<int>(lines.size());
    t.size = Vec2(widest + 2.0f * outline, t.line_height * static_cast<float>(lines.size()) + 2.0f * outline);
    return t;
}

// Does a full layout without outline or wrapping, so measuring also fills the atlas with the
// glyphs.
Vec2 measure_text(Font& font, GlyphAtlas& atlas, std::string_view utf8, int pixel_size) {
    return layout_text(font, atlas, utf8, pixel_size).size;
}

}  // namespace eng
