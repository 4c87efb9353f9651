/*
 * Records style boxes, text, shapes and control trees into draw lists and checks the vertices and
 * batches instead of pixels. The first tests fill a list directly and measure it with bounds,
 * filtering by colour or position to tell one part from another. The Screen tests draw through the
 * Gui of a scene tree, with a BoxFont as the default font. Checks by vertex index rely on the draw
 * order and on a plain rectangle or letter taking two triangles, six vertices.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "ui/ui.h"

using namespace eng;

namespace {

// Starts inside out, so the first vertex kept sets both corners. If none is kept it stays that
// way, with lo above hi.
struct Bounds {
    Vec2 lo{1e9f}, hi{-1e9f};
};
Bounds bounds(const DrawList& dl, const std::function<bool(const UiVertex&)>& keep = nullptr) {
    Bounds b;
    for (const UiVertex& v : dl.vertices) {
        if (keep && !keep(v)) continue;
        b.lo = glm::min(b.lo, v.pos);
        b.hi = glm::max(b.hi, v.pos);
    }
    return b;
}
// Alpha is left out of the comparison, so the faded vertices of a soft edge still count as part of
// their shape.
bool same_rgb(const Vec4& c, Color k) {
    return std::abs(c.r - k.r) < 1e-4f && std::abs(c.g - k.g) < 1e-4f && std::abs(c.b - k.b) < 1e-4f;
}

// Draws every code point above 0xFFFF as missing.
class GapFont : public BoxFont {
public:
    // Above 0xFFFF the base font's glyph is replaced by an empty one with only the placeholder
    // mark and an advance of 10, whatever the size asked for.
    UiGlyph glyph(char32_t cp, int px, int outline) override {
        UiGlyph g = BoxFont::glyph(cp, px, outline);
        if (cp > 0xFFFF) {
            g = UiGlyph();
            g.placeholder = true;
            g.advance = 10;
        }
        return g;
    }
};

}  // namespace

TEST(StyleBoxDrawing, ShadowReachesItsSizePlusTheOffset) {
    StyleBox s = StyleBox::flat(Color(0.2f, 0.3f, 0.4f), 12);
    s.shadow_size = 8;
    s.shadow_offset = {0, 4};
    s.shadow_color = Color(0, 0, 0, 0.45f);
    DrawList dl;
    dl.style_box(s, Rect2(10, 10, 100, 50));
    Bounds all = bounds(dl);
    // The offset moves the shadow only downwards: the top is at 6 and the bottom at 72, while the
    // left side stays at 10 - 8 = 2.
    EXPECT_NEAR(all.lo.y, 10 - 8 + 4, 0.01f);
    EXPECT_NEAR(all.hi.y, 60 + 8 + 4, 0.01f);
    EXPECT_NEAR(all.lo.x, 2, 0.01f);
    // The box itself with its one-pixel soft edge.
    Bounds box = bounds(dl, [&](const UiVertex& v) { return same_rgb(v.color, s.bg); });
    EXPECT_NEAR(box.lo.x, 9, 0.05f);
    EXPECT_NEAR(box.hi.y, 61, 0.05f);
}

TEST(StyleBoxDrawing, BorderIsDrawnOnlyOnTheSidesThatHaveOne) {
    // A lip under a button: a bottom border only.
    StyleBox s = StyleBox::flat(Color(0.2f, 0.36f, 0.62f), 10);
    Color lip(0.11f, 0.2f, 0.34f);
    s.border_width[kBottom] = 4;
    s.border_color = lip;
    // With no soft edge the vertices stop at the box's own edge, so the border can be expected to
    // end at 40 and not a pixel lower.
    s.anti_aliased = false;
    DrawList dl;
    dl.style_box(s, Rect2(0, 0, 120, 40));
    // Every triangle of the border colour that has area lies in the bottom corners' band.
    for (size_t i = 0; i + 2 < dl.vertices.size(); i += 3) {
        const UiVertex* t = &dl.vertices[i];
        if (!same_rgb(t[0].color, lip)) continue;
        // The cross product of two sides, which is twice the triangle's area. Flat triangles cover
        // no pixels, so they may lie outside the band.
        float area = std::abs((t[1].pos.x - t[0].pos.x) * (t[2].pos.y - t[0].pos.y) -
                              (t[2].pos.x - t[0].pos.x) * (t[1].pos.y - t[0].pos.y));
        if (area < 1e-3f) continue;
        // The corner radius is 10, so the band of the bottom corners starts at 40 - 10 = 30.
        for (int k = 0; k < 3; ++k) EXPECT_GE(t[k].pos.y, 40 - 10 - 0.01f);
    }
    Bounds border = bounds(dl, [&](const UiVertex& v) { return same_rgb(v.color, lip); });
    EXPECT_NEAR(border.hi.y, 40, 0.01f);
}

TEST(StyleBoxDrawing, RadiusNeverExceedsHalfTheShorterSide) {
    // A radius of 100 on a 40 by 20 box has to come down to 10, or the corner arcs would leave the
    // rectangle.
    StyleBox s = StyleBox::flat(Color(1, 1, 1), 100);
    s.anti_aliased = false;
    DrawList dl;
    dl.style_box(s, Rect2(0, 0, 40, 20));
    Bounds b = bounds(dl);
    EXPECT_GE(b.lo.x, -0.01f);
    EXPECT_LE(b.hi.x, 40.01f);
    EXPECT_GE(b.lo.y, -0.01f);
    EXPECT_LE(b.hi.y, 20.01f);
    // A square-cornered fill needs just two triangles, so a higher count shows that the corners
    // are still rounded after the limit.
    EXPECT_GT(dl.triangle_count(), 8u);
}

TEST(StyleBoxDrawing, EmptyBoxesAndEmptyRectanglesDrawNothing) {
    DrawList dl;
    // Margins alone give a box nothing to draw, and a filled box with zero width adds no vertices
    // either.
    dl.style_box(StyleBox::none().set_margin_all(10), Rect2(0, 0, 50, 50));
    dl.style_box(StyleBox::flat(Color(1, 0, 0)), Rect2(0, 0, 0, 50));
    EXPECT_TRUE(dl.empty());
    // Margins come off both sides: 100 - 24 - 24 = 52 wide and 60 - 20 - 20 = 20 high.
    EXPECT_EQ(StyleBox::none().set_margins(24, 20, 24, 20).content_rect(Rect2(0, 0, 100, 60)), Rect2(24, 20, 52, 20));
}

TEST(TextDrawing, ShadowThenOutlineThenLetters) {
    auto font = std::make_shared<BoxFont>();
    TextBlock b = layout_text("ab", font, 20);
    TextDrawStyle st;
    st.color = Color(1, 1, 1, 1);
    st.outline = 3;
    st.outline_color = Color(0, 0, 0, 1);
    st.shadow_color = Color(0.5f, 0, 0, 0.6f);
    st.shadow_offset = {3, 3};
    DrawList dl;
    dl.text(b, {0, 0}, st);
    // Two letters, two triangles each, three passes.
    ASSERT_EQ(dl.triangle_count(), 12u);
    // Each pass takes 12 vertices, so the shadow starts at 0, the outline at 12 and the letters at
    // 24. Later passes cover earlier ones, which is why the order matters.
    EXPECT_TRUE(same_rgb(dl.vertices[0].color, Color(0.5f, 0, 0)));
    EXPECT_TRUE(same_rgb(dl.vertices[12].color, Color(0, 0, 0)));
    EXPECT_TRUE(same_rgb(dl.vertices[24].color, Color(1, 1, 1)));
    // The outline's pictures are larger than the letters'.
    EXPECT_LT(dl.vertices[12].pos.x, dl.vertices[24].pos.x);
    EXPECT_EQ(dl.batches.front().texture, font->atlas());
}

TEST(TextDrawing, AGlyphNoFontHasDrawsAVisibleBox) {
    auto font = std::make_shared<GapFont>();
    TextBlock b = layout_text("a\U0010FFFDb", font, 20);
    // The missing glyph keeps its advance of 10 and the two letters make up the other 20, so the
    // text after it does not slide over the box.
    EXPECT_FLOAT_EQ(b.size.x, 30);
    DrawList dl;
    dl.text(b, {0, 0}, TextDrawStyle{Color(1, 1, 0, 1)});
    // Two letters (two triangles each) and a box outline of four bars.
    EXPECT_EQ(dl.triangle_count(), 4u + 8u);
    Bounds box = bounds(dl, [](const UiVertex& v) { return v.pos.x >= 10 && v.pos.x <= 20; });
    EXPECT_GT(box.hi.y - box.lo.y, 8);
}

TEST(DrawListAppend, TransformAndTintApplyToEveryVertex) {
    DrawList local;
    local.rect(Rect2(0, 0, 10, 10), Color(1, 1, 1, 1));
    DrawList frame;
    // The scale applies before the shift: corner (10, 10) becomes (20, 20) and then (120, 70).
    frame.append(local, xf_translate({100, 50}) * xf_scale({2, 2}), Color(1, 0.5f, 0.5f, 0.5f), Rect2(0, 0, 120, 60));
    Bounds b = bounds(frame);
    EXPECT_EQ(b.lo, Vec2(100, 50));
    // The clip rectangle ends at y = 60, yet the vertices still reach 70: clipping is kept on the
    // batch and does not trim the geometry.
    EXPECT_EQ(b.hi, Vec2(120, 70));
    EXPECT_FLOAT_EQ(frame.vertices[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(frame.vertices[0].color.g, 0.5f);
    ASSERT_EQ(frame.batches.size(), 1u);
    EXPECT_TRUE(frame.batches[0].clip);
}

TEST(DrawListBatches, ChangesOfTextureOrBlendStartANewBatch) {
    DrawList dl;
    dl.rect(Rect2(0, 0, 1, 1), Color());
    dl.circle({5, 5}, 3, Color());
    // The rectangle and the circle share texture and blend mode, so they join. The switch to Add
    // opens the second batch and the texture the third.
    EXPECT_EQ(dl.batches.size(), 1u);
    dl.blend = BlendMode::Add;
    dl.rect(Rect2(0, 0, 1, 1), Color());
    auto tex = Texture::from_image(Image(2, 2, Color(1, 1, 1, 1)));
    dl.texture_rect(tex, Rect2(0, 0, 2, 2));
    ASSERT_EQ(dl.batches.size(), 3u);
    EXPECT_EQ(dl.batches[1].blend, BlendMode::Add);
    EXPECT_EQ(dl.batches[2].texture, tex);
    uint32_t total = 0;
    for (auto& b : dl.batches) total += b.count;
    // The counts add up to the whole list, so no vertex is left out of the batches or counted
    // twice.
    EXPECT_EQ(total, dl.vertices.size());
}

TEST(DrawListShapes, ConcavePolygonsFillOnlyTheirInside) {
    // An arrowhead with a notch: the notch's middle stays empty.
    std::vector<Vec2> arrow{{0, 40}, {20, 0}, {40, 40}, {20, 28}};
    DrawList dl;
    dl.polygon(arrow, Color(1, 1, 1), false);
    ASSERT_EQ(dl.triangle_count(), 2u);
    // This point lies between the notch's tip at y = 28 and the line y = 40 joining the two tails,
    // so a fill that ignored the notch would cover it.
    Vec2 notch(20, 36);
    for (size_t i = 0; i < dl.vertices.size(); i += 3) {
        Vec2 a = dl.vertices[i].pos, b = dl.vertices[i + 1].pos, c = dl.vertices[i + 2].pos;
        // The sign tells on which side of the line from p to q the point r lies. Three equal signs
        // mean inside, and both windings are accepted.
        auto side = [](Vec2 p, Vec2 q, Vec2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
        float d1 = side(a, b, notch), d2 = side(b, c, notch), d3 = side(c, a, notch);
        bool inside = (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
        EXPECT_FALSE(inside);
    }
}

namespace {
// Counts how often its drawing is recorded, and fills its whole size so that each recording adds
// six vertices.
struct Counting : Control {
    int draws = 0;
    void _draw(DrawList& dl) override {
        ++draws;
        dl.rect(Rect2(Vec2(0.0f), size()), Color(1, 1, 1, 1));
    }
};
struct Screen : ::testing::Test {
    SceneTree tree;
    // Has to stay declared after tree, as members are set up in that order and the Gui is looked
    // up from the tree.
    Gui& gui = Gui::of(tree);
    void SetUp() override { set_default_font(std::make_shared<BoxFont>()); }
    void TearDown() override { set_default_font(nullptr); }
};
}  // namespace

TEST_F(Screen, DrawingIsRecordedOnceUntilARedrawIsAsked) {
    auto* c = tree.root()->make_child<Counting>();
    c->set_rect({0, 0, 10, 10});
    gui.draw();
    // Nothing changed since the first draw, so the recorded list is used again and _draw is not
    // called.
    gui.draw();
    EXPECT_EQ(c->draws, 1);
    c->queue_redraw();
    gui.draw();
    EXPECT_EQ(c->draws, 2);
    c->set_size({20, 10});  // a new size draws anew
    gui.draw();
    EXPECT_EQ(c->draws, 3);
}

TEST_F(Screen, HiddenControlsDrawNothingAndAlphaCarriesToChildren) {
    auto* parent = tree.root()->make_child<Counting>();
    parent->set_rect({0, 0, 10, 10});
    auto* child = parent->make_child<Counting>();
    child->set_rect({0, 0, 5, 5});
    parent->set_alpha(0.5f);
    child->set_self_modulate(Color(1, 1, 1, 0.5f));
    const DrawList& f = gui.draw();
    ASSERT_EQ(f.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(f.vertices[0].color.a, 0.5f);
    // The parent's alpha multiplies the child's own: 0.5 * 0.5 = 0.25. The child's vertices start
    // at 6, after the parent's rectangle.
    EXPECT_FLOAT_EQ(f.vertices[6].color.a, 0.25f);
    parent->hide();
    EXPECT_TRUE(gui.draw().empty());
    // The child was never hidden itself; it counts as hidden through its parent.
    EXPECT_FALSE(child->is_visible_in_tree());
}

TEST_F(Screen, LayersDrawInOrderOfTheirNumber) {
    // The layers are made in the order 20, -3 and the loose control comes last, so drawing in tree
    // order would give other colours than the ones expected below.
    auto* top = tree.root()->make_child<CanvasLayer>(20);
    auto* bottom = tree.root()->make_child<CanvasLayer>(-3);
    auto* a = top->make_child<ColorRect>(Color(1, 0, 0));
    a->set_rect({0, 0, 10, 10});
    auto* b = bottom->make_child<ColorRect>(Color(0, 1, 0));
    b->set_rect({0, 0, 10, 10});
    auto* loose = tree.root()->make_child<ColorRect>(Color(0, 0, 1));  // no layer: layer 0
    loose->set_rect({0, 0, 10, 10});
    const DrawList& f = gui.draw();
    ASSERT_EQ(f.vertices.size(), 18u);
    EXPECT_TRUE(same_rgb(f.vertices[0].color, Color(0, 1, 0)));
    EXPECT_TRUE(same_rgb(f.vertices[6].color, Color(0, 0, 1)));
    EXPECT_TRUE(same_rgb(f.vertices[12].color, Color(1, 0, 0)));
}

TEST_F(Screen, ScrollAreaCutsItsContentToItsRectangle) {
    auto* sc = tree.root()->make_child<ScrollContainer>();
    sc->set_rect({10, 20, 100, 50});
    auto* tall = sc->make_child<ColorRect>(Color(1, 0, 0));
    // The content is 300 high in an area of 50, so it would run far past the container without the
    // clip.
    tall->set_custom_minimum_size({50, 300});
    const DrawList& f = gui.draw();
    bool found = false;
    for (const DrawBatch& b : f.batches) {
        EXPECT_TRUE(b.clip);
        EXPECT_EQ(b.clip_rect, Rect2(10, 20, 100, 50));
        found = true;
    }
    // Without this check an empty frame would pass, as the loop above would test nothing.
    EXPECT_TRUE(found);
}
