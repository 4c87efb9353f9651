/*
 * Checks system font lookup, the glyph atlas and text layout. Fonts are resolved from the families
 * installed on the machine, so the results depend on Roboto, DejaVu Sans and an emoji face being
 * there. Glyph tests use an atlas of their own and look at its glyph records, texture version and
 * pixels.
 */
#include <gtest/gtest.h>

#include "text/font.h"

using namespace eng;

TEST(Fonts, FirstInstalledFamilyOfTheListWins) {
    // Lookup has to pass over the made-up name, and Roboto then wins over DejaVu Sans by its place
    // in the list.
    auto f = Font::system({"Familia Que No Existe", "Roboto", "DejaVu Sans"});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->family(), "Roboto");
    EXPECT_FALSE(f->is_fallback());
}

TEST(Fonts, UninstalledFamilyFallsBackToTheDefaultFace) {
    FontMatch m = find_system_font({"Familia Que No Existe"});
    EXPECT_FALSE(m.installed);
    EXPECT_FALSE(m.file.empty());
    auto f = Font::system({"Familia Que No Existe"});
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->is_fallback());
    EXPECT_TRUE(f->has_glyph(U'A'));
}

TEST(Fonts, WeightPicksTheBoldFace) {
    FontMatch regular = find_system_font({"Roboto"}, 400);
    FontMatch bold = find_system_font({"Roboto"}, 700);
    EXPECT_EQ(bold.weight, 700);
    EXPECT_NE(regular.file, bold.file);
}

TEST(Fonts, SymbolsAndEmojiComeFromFallbackFaces) {
    auto f = Font::system({"Roboto"});
    ASSERT_NE(f, nullptr);
    GlyphAtlas atlas(512, 512);
    const Glyph* star = atlas.glyph(*f, U'\u2605', 32);
    ASSERT_NE(star, nullptr);
    EXPECT_FALSE(star->color);
    EXPECT_GT(star->size.x, 0.0f);
    const Glyph* smile = atlas.glyph(*f, U'\U0001F600', 32);
    ASSERT_NE(smile, nullptr);
    EXPECT_TRUE(smile->color);
    // Any height from 20 to 44 passes, as a colour face need not match the asked size exactly.
    EXPECT_NEAR(smile->size.y, 32.0f, 12.0f);
}

TEST(Fonts, GlyphsAreCachedAndOutlinesAreLarger) {
    auto f = Font::system({"DejaVu Sans"});
    ASSERT_NE(f, nullptr);
    GlyphAtlas atlas(512, 512);
    const Glyph* a = atlas.glyph(*f, U'A', 40);
    ASSERT_NE(a, nullptr);
    size_t n = atlas.glyph_count();
    uint64_t v = atlas.texture()->version();
    // The same pointer, an unchanged count and an unchanged texture version together show that the
    // second request drew nothing new.
    EXPECT_EQ(atlas.glyph(*f, U'A', 40), a);
    EXPECT_EQ(atlas.glyph_count(), n);
    EXPECT_EQ(atlas.texture()->version(), v);
    const Glyph* o = atlas.glyph(*f, U'A', 40, 4);
    ASSERT_NE(o, nullptr);
    EXPECT_GT(o->size.x, a->size.x + 6.0f);
    // The picture holds coverage: some pixel inside the glyph is opaque.
    const Image& img = atlas.texture()->image();
    bool any = false;
    for (int y = static_cast<int>(a->uv0.y * img.height()); y < a->uv1.y * img.height(); ++y)
        for (int x = static_cast<int>(a->uv0.x * img.width()); x < a->uv1.x * img.width(); ++x)
            any = any || img.get_pixel(x, y).a > 0.9f;
    EXPECT_TRUE(any);
}

TEST(Fonts, FullAtlasStartsOverAndKeepsAnswering) {
    auto f = Font::system({"DejaVu Sans"});
    ASSERT_NE(f, nullptr);
    GlyphAtlas atlas(64, 64);
    // The alphabet at this size does not fit in 64 by 64, so the atlas has to reset on the way and
    // still answer each letter.
    for (char32_t c = U'A'; c <= U'Z'; ++c) EXPECT_NE(atlas.glyph(*f, c, 30), nullptr);
    EXPECT_GT(atlas.resets(), 0);
    EXPECT_EQ(atlas.glyph(*f, U'Q', 200), nullptr);  // bigger than the whole atlas
}

TEST(TextLayout, LinesWrapAndOutlinesFollowGlyphs) {
    auto f = Font::system({"Roboto"});
    ASSERT_NE(f, nullptr);
    GlyphAtlas atlas;
    TextLayout one = layout_text(*f, atlas, "Hola, señor", 24);
    EXPECT_EQ(one.lines, 1);
    EXPECT_EQ(one.glyphs.size(), 10u);  // the space draws nothing
    EXPECT_GT(one.size.x, 80.0f);
    TextLayout two = layout_text(*f, atlas, "uno\ndos", 24);
    EXPECT_EQ(two.lines, 2);
    EXPECT_GT(two.size.y, one.size.y * 1.8f);
    TextLayout wrapped = layout_text(*f, atlas, "uno dos tres cuatro cinco seis", 24, 0, TextAlign::Left, 80.0f);
    EXPECT_GT(wrapped.lines, 1);
    EXPECT_LE(wrapped.size.x, 80.0f + 1.0f);
    TextLayout outlined = layout_text(*f, atlas, "TIENDA", 24, 3);
    EXPECT_EQ(outlined.outline.size(), outlined.glyphs.size());
}

TEST(TextLayout, BadUtf8BecomesReplacementCharacters) {
    // C3 B1 is ñ, FF can start no sequence, and the cut-off E2 82 gives one replacement, not two.
    // The literal is split after \xFF because the b would otherwise be read as another hex digit.
    std::u32string s = utf8_to_u32("a\xC3\xB1\xFF" "b\xE2\x82");
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[1], U'\u00F1');
    EXPECT_EQ(s[2], U'\uFFFD');
    EXPECT_EQ(s[3], U'b');
    EXPECT_EQ(s[4], U'\uFFFD');
}
