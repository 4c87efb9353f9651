/*
 * Checks the interface kit's shared theme and fonts, its colour rules, the boxes built from them
 * and its two animations. Most tests call the static helpers of ui and compare the values they
 * return, with no scene at all. The theme test puts controls under a themed root to see that they
 * find the kit's boxes, and the animation test steps a main loop on a virtual clock. Nothing is
 * drawn, so these tests need no window.
 */
#include <gtest/gtest.h>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "text/font.h"
#include "interface/ui.h"
#include "ui/ui.h"

using vq::ui;

namespace {

// Compares channel by channel with a small tolerance, since the wanted colours come from float
// arithmetic. The text names the failing case when this is called from a loop.
void expect_color(eng::Color got, eng::Color want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-5) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5) << what;
    EXPECT_NEAR(got.a, want.a, 1e-5) << what;
}

}  // namespace

TEST(WidgetKit, ThemeAndFontsAreSharedObjects) {
    // Compares addresses, not contents: asking twice must hand out the same object. A call without
    // a name means the "ui" font.
    EXPECT_EQ(ui::theme().get(), ui::theme().get());
    EXPECT_EQ(ui::font().get(), ui::font("ui").get());
    EXPECT_EQ(ui::font("big").get(), ui::font("big").get());
    EXPECT_NE(ui::font("big").get(), ui::font("ui").get());
    EXPECT_EQ(ui::font("menu").get(), ui::font("menu").get());
    EXPECT_EQ(ui::font("big")->weight(), 800);
    EXPECT_EQ(ui::font("menu")->weight(), 600);
    EXPECT_EQ(ui::theme()->default_font.get(), ui::font("ui").get());
    EXPECT_EQ(ui::theme()->default_font_size, 20);
}

TEST(WidgetKit, FacesComeFromTheFirstInstalledFamily) {
    // Roboto is on both lists and installed by the setup script; the others are not free faces.
    if (!eng::find_system_font({"Roboto"}).installed) GTEST_SKIP() << "Roboto is not installed";
    // Any of these would be picked ahead of Roboto, and the family check below would then fail on
    // a machine that is set up correctly.
    if (eng::find_system_font({"Bahnschrift", "Impact", "Arial Black"}).installed)
        GTEST_SKIP() << "a face listed before Roboto is installed";
    for (const char* kind : {"big", "ui"}) EXPECT_EQ(ui::font(kind)->family(), "Roboto") << kind;
}

TEST(WidgetKit, ButtonColourFollowsTheLabelsFirstLetters) {
    const eng::Color green{0.16f, 0.55f, 0.3f}, amber{0.75f, 0.55f, 0.12f}, red{0.6f, 0.18f, 0.16f},
        orange{0.82f, 0.38f, 0.1f}, blue{0.2f, 0.36f, 0.62f};
    struct Case {
        const char* label;
        eng::Color want;
    };
    // Matching looks at the start of the label, ignores case and doesn't stop at word ends: "Irse
    // a casa" and "IRONÍA" both count as "ir". Nothing is trimmed, so " comprar" with its leading
    // space falls back to blue, as does an empty label.
    const Case cases[] = {
        {"Pedir otro encargo", green}, {"COMPRAR (500 €)", green}, {"Alquilar lancha", green},
        {"Guardar coche", amber},      {"Sacar 1.000 €", amber},   {"vender", amber},
        {"Quitar mejora", red},        {"Saltar tutorial", red},   {"Abandonar", red},
        {"Ir al punto", orange},       {"Irse a casa", orange},    {"IRONÍA", orange},
        {"Empezar golpe", orange},     {"Pelear", orange},         {"Ponérmelo", blue},
        {"", blue},                    {"Cerrar", blue},           {" comprar", blue},
    };
    for (const Case& c : cases) expect_color(ui::button_color(c.label), c.want, c.label);
}

TEST(WidgetKit, AccentComesFromTheFirstKeyInTheTitle) {
    struct Case {
        const char* title;
        eng::Color want;
    };
    // The order of the keys decides, not their place in the title: "CLUB BAR" gets the bar colour
    // although CLUB comes first. The two CARRERA titles differ in colour, so the shared word alone
    // must not settle it. A title without a key, or an empty one, ends up gold.
    const Case cases[] = {
        {"ARMERÍA DEL PUERTO", {0.85f, 0.3f, 0.25f}},
        {"Casino Blackjack", {1.0f, 0.8f, 0.2f}},
        {"CARRERA CRIMINAL", {1.0f, 0.55f, 0.15f}},
        {"CARRERAS CALLEJERAS", {0.4f, 0.75f, 1.0f}},
        {"sombra motors · negocio", {0.4f, 0.8f, 1.0f}},
        // Substrings, not words: the bar colour wins in any title holding those letters.
        {"BARBERÍA", {1.0f, 0.65f, 0.2f}},
        {"CLUB BAR", {1.0f, 0.65f, 0.2f}},
        {"club nocturno", {1.0f, 0.3f, 0.9f}},
        // Upper-casing covers accented letters.
        {"náutica del muelle", {0.3f, 0.8f, 1.0f}},
        {"LAVANDERÍA", {0.4f, 0.75f, 1.0f}},
        {"HOSPITAL", ui::GOLD},
        {"", ui::GOLD},
    };
    for (const Case& c : cases) expect_color(ui::accent_for(c.title), c.want, c.title);
}

TEST(WidgetKit, ColourOperations) {
    eng::Color c{0.5f, 0.2f, 1.0f, 0.4f};
    // Darkening scales each colour channel by 1 - 0.5, so 0.2 becomes 0.1. Lightening covers half
    // the way to white, so 0.2 becomes 0.6. Both leave alpha at 0.4.
    expect_color(ui::darken(c, 0.5f), {0.25f, 0.1f, 0.5f, 0.4f}, "darken");
    expect_color(ui::lighten(c, 0.5f), {0.75f, 0.6f, 1.0f, 0.4f}, "lighten");
    // Unlike the two above, blending moves alpha as well: halfway from 0.4 to 1 is 0.7.
    expect_color(ui::blend(c, {1, 1, 1, 1}, 0.5f), {0.75f, 0.6f, 1.0f, 0.7f}, "blend");
}

TEST(WidgetKit, BoxDrawsBorderAndShadowOnlyWhenAsked) {
    eng::StyleBox plain = ui::box(ui::BG);
    EXPECT_FALSE(plain.has_border());
    EXPECT_EQ(plain.shadow_size, 0.0f);
    EXPECT_EQ(plain.corner_radius, 12.0f);
    EXPECT_EQ(plain.corner_detail, 6);
    EXPECT_EQ(plain.minimum_size(), eng::Vec2(28, 20));

    // The margins run left, top, right, bottom, which is why the bottom one reads 22 below.
    eng::StyleBox framed = ui::box(ui::BG, 16, ui::GOLD, 2, 18, {24, 20, 24, 22});
    for (float w : framed.border_width) EXPECT_EQ(w, 2.0f);
    EXPECT_EQ(framed.shadow_size, 18.0f);
    // The shadow falls straight down by 0.4 of its size: 18 * 0.4 = 7.2.
    EXPECT_NEAR(framed.shadow_offset.y, 7.2f, 1e-5);
    EXPECT_EQ(framed.shadow_offset.x, 0.0f);
    EXPECT_NEAR(framed.shadow_color.a, 0.45f, 1e-6);
    EXPECT_EQ(framed.margin(eng::kBottom), 22.0f);

    // A border colour without a width draws nothing.
    EXPECT_FALSE(ui::box(ui::BG, 12, ui::GOLD, 0).has_border());
}

TEST(WidgetKit, ButtonStatesDeriveFromTheBaseColour) {
    eng::Button b("Comprar");
    eng::Color base = ui::button_color(b.text());
    ui::button_styles(b, base);
    const eng::StyleBox& normal = b.get_stylebox("normal");
    expect_color(normal.bg, base, "normal");
    // The border is on the bottom edge only and forms a darker lip 4 px high. Pressing cuts it to
    // 1 px.
    EXPECT_EQ(normal.border_width[eng::kBottom], 4.0f);
    EXPECT_EQ(normal.border_width[eng::kTop], 0.0f);
    expect_color(normal.border_color, ui::darken(base, 0.45f), "lip");
    expect_color(b.get_stylebox("hover").bg, ui::lighten(base, 0.18f), "hover");
    const eng::StyleBox& pressed = b.get_stylebox("pressed");
    expect_color(pressed.bg, ui::darken(base, 0.15f), "pressed");
    EXPECT_EQ(pressed.border_width[eng::kBottom], 1.0f);
    // The label drops 3 px and the button keeps its height.
    EXPECT_EQ(pressed.margin(eng::kTop) - normal.margin(eng::kTop), 3.0f);
    // The 3 px taken from the lip reappear in the top margin. Without that balance the button
    // would shrink when pressed and shift the layout around it.
    EXPECT_EQ(pressed.minimum_size(), normal.minimum_size());
    EXPECT_EQ(b.get_stylebox("disabled").shadow_size, 0.0f);
    const eng::StyleBox& focus = b.get_stylebox("focus");
    expect_color(focus.border_color, ui::GOLD, "focus");
    // The focus box is a frame only; a filled centre would hide the colour of the state beneath
    // it.
    EXPECT_FALSE(focus.draw_center);
    expect_color(b.get_color("font_disabled_color"), {0.55f, 0.57f, 0.62f}, "disabled text");
}

TEST(WidgetKit, ThemeLooksUpTheKitsBoxes) {
    eng::SceneTree tree;
    auto* root = tree.root()->make_child<eng::Control>();
    // Set on the root alone. The children carry no theme of their own, so each lookup has to climb
    // to their parent.
    root->theme = ui::theme();
    auto* panel = root->make_child<eng::PanelContainer>();
    auto* field = root->make_child<eng::LineEdit>();
    auto* button = root->make_child<eng::Button>("Cerrar");
    auto* label = root->make_child<eng::Label>("texto");
    expect_color(panel->get_stylebox("panel").bg, ui::BG, "panel");
    EXPECT_EQ(panel->get_stylebox("panel").margin(eng::kLeft), 24.0f);
    expect_color(field->get_stylebox("focus").border_color, ui::GOLD, "field focus");
    expect_color(field->get_color("caret_color"), ui::GOLD, "caret");
    expect_color(field->get_color("font_placeholder_color"), ui::MUTED, "placeholder");
    // button_styles isn't called here, so this blue comes from the theme.
    expect_color(button->get_stylebox("normal").bg, ui::NEUTRAL_BLUE, "button");
    expect_color(label->get_color("font_color"), ui::TEXT, "label");
    EXPECT_EQ(label->get_font_size(), 20);
}

// No tween can run for a control that isn't in a tree. If pop_in still set its starting values,
// the control would stay at alpha 0 for good.
TEST(WidgetKit, PopInOutsideTheSceneChangesNothing) {
    eng::Control c;
    c.set_size({200, 100});
    ui::pop_in(&c);
    ui::punch(&c);
    EXPECT_EQ(c.scale(), eng::Vec2(1.0f));
    EXPECT_EQ(c.alpha(), 1.0f);
    EXPECT_EQ(c.pivot_offset(), eng::Vec2(0.0f));
}

TEST(WidgetKit, AnimationsRunWhileTimeStandsStill) {
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    loop.set_virtual_clock(true);
    // Game time is stopped, as in a pause, yet menus must still open, so the animations may not
    // depend on the scaled time.
    tree.time_scale().set(eng::TimeSource::Pause, 0.0);
    auto* c = tree.root()->make_child<eng::Control>();
    c->set_size({200, 100});
    ui::pop_in(c);
    // Pivot, scale and alpha are set by the call itself, before any frame has run, so the control
    // never flashes at full size. The pivot is half of 200 x 100.
    EXPECT_EQ(c->pivot_offset(), eng::Vec2(100, 50));
    EXPECT_NEAR(c->scale().x, 0.9f, 1e-6);
    EXPECT_EQ(c->alpha(), 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 18; ++i) {  // 0.3 s
        loop.iteration();
        peak = std::max(peak, c->scale().x);
    }
    EXPECT_GT(peak, 1.0f);  // the back curve overshoots
    EXPECT_NEAR(c->scale().x, 1.0f, 1e-5);
    EXPECT_NEAR(c->alpha(), 1.0f, 1e-5);

    auto* n = tree.root()->make_child<eng::Control>();
    n->set_size({60, 40});
    ui::punch(n, 0.2f);
    peak = 0.0f;
    // Starts above any scale reached here. Values are collected only once the peak has passed 1.1,
    // so the low point belongs to the way back and not to the rise.
    float low = 2.0f;
    for (int i = 0; i < 18; ++i) {
        loop.iteration();
        peak = std::max(peak, n->scale().x);
        if (peak > 1.1f) low = std::min(low, n->scale().x);
    }
    EXPECT_GT(peak, 1.15f);
    // The strength of 0.2 is added to the normal scale, so 1.2 is the ceiling; the small extra
    // allows for float rounding.
    EXPECT_LE(peak, 1.2f + 1e-5f);
    EXPECT_LT(low, 1.0f);  // the elastic return swings past its end
    EXPECT_NEAR(n->scale().x, 1.0f, 1e-5);
    EXPECT_EQ(n->pivot_offset(), eng::Vec2(30, 20));
}
