/*
 * Draws a screen full of controls over a 3D scene in a hidden window, captures the picture and
 * checks chosen pixels. The window and both renderers are made once, on first use, and a test
 * skips when they can't be made. In a frame the 3D renderer draws first and the UI renderer draws
 * over it, after which the result is read back. Sample positions come from the controls' own
 * rectangles after layout, so moving a control moves its checks too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/mesh_instance.h"
#include "render/render_target.h"
#include "render/renderer.h"
#include "render/window.h"
#include "ui/ui.h"
#include "ui/ui_renderer.h"

using namespace eng;

namespace {

// The window, the viewport and the pixel checks share this size, so a UI coordinate is also a
// pixel coordinate.
constexpr int kW = 800, kH = 600;

// One hidden window for the run; the test skips without GL.
struct Gl {
    // Members are destroyed in reverse order, so both renderers go before the window whose context
    // they were created on. Keep the window first.
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<UiRenderer> ui;
    std::string error;
};

// Creation happens on the first call, and a step runs only if the one before it succeeded. A null
// ui therefore stands for a failure at any stage, with the reason left in error.
Gl& gl() {
    static Gl g = [] {
        // The node registry must outlive this static: the renderer owns a node.
        { Node first_node; }
        Gl out;
        WindowOptions o;
        o.width = kW;
        o.height = kH;
        o.hidden = true;
        o.vsync = false;
        o.resizable = false;
        out.window = Window::open(o, &out.error);
        if (out.window) out.renderer = Renderer::create_gl(*out.window, &out.error);
        if (out.renderer) out.ui = UiRenderer::create_gl(*out.window, &out.error);
        return out;
    }();
    return g;
}

// An unshaded material shows its colour as given, so the pixel checks don't depend on lights.
std::shared_ptr<StandardMaterial> unlit(Color c) {
    auto m = std::make_shared<StandardMaterial>(c);
    m->unshaded = true;
    return m;
}

// Ranges from 0 for black to 3 for white.
float brightness(const Color& c) { return c.r + c.g + c.b; }

// Custom drawing: circles, an arc, lines, a polygon, additive glows.
class Doodle : public Control {
public:
    Doodle() : Control("Doodle") { mouse_filter = MouseFilter::Ignore; }
    void _draw(DrawList& dl) override {
        // Coordinates are local to the control. This nearly black backing also gives the additive
        // glows a known base of 0.02 red.
        dl.rect(Rect2(Vec2(0.0f), size()), Color(0.02f, 0.02f, 0.03f, 1));
        dl.circle({40, 40}, 28, Color(0.2f, 0.8f, 0.4f));
        dl.arc({110, 40}, 26, -3.1416f, 0.5f, 24, Color(1.0f, 0.74f, 0.26f), 6);
        dl.line({150, 15}, {200, 65}, Color(1, 1, 1), 3);
        dl.polygon({{215, 65}, {240, 12}, {265, 65}, {240, 48}}, Color(0.3f, 0.6f, 1.0f));
        dl.polyline({{10, 90}, {60, 75}, {110, 95}, {160, 78}}, Color(1, 0.4f, 0.8f), 2);
        // The blend mode applies to the commands that follow it, so it is put back to Mix after
        // the glows.
        dl.blend = BlendMode::Add;
        // With radius 22 and centres 20 apart, the circles overlap from x = 208 to 232. The checks
        // use x = 196 for one glow alone and x = 220 for both.
        dl.circle({210, 110}, 22, Color(0.5f, 0.0f, 0.0f));
        dl.circle({230, 110}, 22, Color(0.5f, 0.0f, 0.0f));
        dl.blend = BlendMode::Mix;
    }
};

// Derives the four state styles from one base colour. The later styles start as copies of normal,
// so a change to normal reaches them all unless they set that field themselves.
Button* button(Node* parent, const std::string& text, Color base) {
    auto* b = parent->make_child<Button>(text);
    // Scales the colour and keeps its alpha: x = 0.45 turns 1.0 into 0.55.
    auto darken = [](Color c, float x) { return Color(c.r * (1 - x), c.g * (1 - x), c.b * (1 - x), c.a); };
    StyleBox normal = StyleBox::flat(base, 10);
    normal.corner_detail = 6;
    normal.shadow_size = 4;
    normal.shadow_color = Color(0, 0, 0, 0.45f);
    normal.shadow_offset = Vec2(0, 1.6f);
    normal.set_margins(18, 8, 18, 10);
    normal.border_width[kBottom] = 4;
    normal.border_color = darken(base, 0.45f);
    StyleBox hover = normal;
    // Moves each channel 18% of the way to white, so 0.5 becomes 0.59 and nothing passes 1.
    hover.bg = Color(base.r + (1 - base.r) * 0.18f, base.g + (1 - base.g) * 0.18f, base.b + (1 - base.b) * 0.18f);
    StyleBox pressed = normal;
    pressed.bg = darken(base, 0.15f);
    pressed.border_width[kBottom] = 1;
    // Top and bottom margins still add up to 18 (8 + 10 before, 11 + 7 now), so the text drops 3
    // px on a press while the content height is unchanged.
    pressed.content_margin[kTop] = 11;
    pressed.content_margin[kBottom] = 7;
    StyleBox disabled = normal;
    disabled.bg = Color(0.22f, 0.23f, 0.27f, 0.9f);
    disabled.border_color = Color(0.12f, 0.12f, 0.14f);
    disabled.shadow_size = 0;
    b->add_theme_stylebox_override("normal", normal);
    b->add_theme_stylebox_override("hover", hover);
    b->add_theme_stylebox_override("pressed", pressed);
    b->add_theme_stylebox_override("disabled", disabled);
    b->add_theme_color_override("font_color", Color(1, 1, 1));
    b->add_theme_color_override("font_disabled_color", Color(0.55f, 0.57f, 0.62f));
    return b;
}

}  // namespace

TEST(UiScreen, EveryControlDrawsOverTheThreeDViewAndThePictureIsKept) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    SceneTree tree;
    auto font = system_font({"DejaVu Sans", "Roboto"}, 400);
    auto heavy = system_font({"DejaVu Sans", "Roboto"}, 800);
    // Works on a copy, so the new fonts don't leak into the shared fallback theme.
    auto theme = std::make_shared<Theme>(*Theme::fallback());
    theme->default_font = font;
    theme->default_font_size = 15;

    // The 3D view: a dark blue world, and an off-screen view of a red box with a green one above it.
    auto* we = tree.root()->make_child<WorldEnvironment>();
    we->environment->background_color = Color(0.05f, 0.08f, 0.16f, 1);
    tree.root()->make_child<Camera3D>()->make_current();
    // The same size as the TextureRect that shows it below, so the view isn't rescaled.
    auto* target = tree.root()->make_child<RenderTarget3D>(glm::ivec2(160, 120));
    target->clear_color = Color(0.1f, 0.2f, 0.6f, 1);
    auto* tcam = target->make_child<Camera3D>();
    tcam->set_position({0, 0, 4});
    tcam->make_current();
    // The boxes hang from the root, not from the target: the off-screen camera sees the same world
    // as the main one. Red spans y from -0.6 to 0.6 and green from 1.05 to 1.35, which leaves a
    // gap between them.
    tree.root()->make_child<MeshInstance3D>(Mesh::box({1.2f, 1.2f, 1.2f}), unlit(Color(1, 0, 0)));
    tree.root()->make_child<MeshInstance3D>(Mesh::box({0.5f, 0.3f, 0.5f}), unlit(Color(0, 1, 0)))->set_position({0, 1.2f, 0});

    auto* layer = tree.root()->make_child<CanvasLayer>(5);
    auto* root = layer->make_child<Control>("Screen");
    // Set on the topmost control, from where the controls below it inherit their look.
    root->theme = theme;
    root->set_anchors_preset(LayoutPreset::FullRect);
    root->mouse_filter = MouseFilter::Ignore;

    // Left: a panel with a column of controls.
    auto* panel = root->make_child<PanelContainer>();
    StyleBox pbox = StyleBox::flat(Color(0.055f, 0.065f, 0.09f, 0.97f), 16);
    pbox.set_border(2, Color(0.8f, 0.59f, 0.21f));
    pbox.shadow_size = 18;
    pbox.shadow_color = Color(0, 0, 0, 0.45f);
    pbox.shadow_offset = Vec2(0, 7.2f);
    pbox.set_margins(20, 16, 20, 16);
    panel->add_theme_stylebox_override("panel", pbox);
    // Height 0 is below the minimum, so layout grows the panel to fit its column.
    panel->set_rect({16, 16, 420, 0});
    auto* col = panel->make_child<VBoxContainer>();
    col->add_theme_constant_override("separation", 6);

    auto* title = col->make_child<Label>("¡atención, náutica!");
    // The source text is lower case, so this also puts accented capitals and the inverted mark
    // through the font.
    title->set_uppercase(true);
    title->add_theme_font_override("font", heavy);
    title->set_font_size(28);
    title->set_font_color(Color(1.0f, 0.74f, 0.26f));
    title->set_outline(4, Color(0, 0, 0, 1));
    title->set_shadow(Color(0, 0, 0, 0.6f), {3, 3});
    auto* para = col->make_child<Label>(
        "Texto que se parte en varias líneas para caber en el ancho del panel, centrado.");
    para->set_autowrap(true);
    para->set_horizontal_alignment(HAlign::Center);
    // An unknown tag must stay visible as text, and the last character is a private-use code point
    // that brings in the placeholder glyph.
    col->make_child<RichTextLabel>("[b]Negrita[/b], [color=#ff6b5b]rojo[/color] y [desconocido] tal cual \U0010FFFD")
        ->set_fit_content(true);
    col->make_child<HSeparator>();

    auto* buttons = col->make_child<HBoxContainer>();
    button(buttons, "Comprar", Color(0.16f, 0.55f, 0.3f));
    button(buttons, "Vender", Color(0.75f, 0.55f, 0.12f))->set_disabled(true);
    auto* toggle = button(buttons, "ALTA", Color(0.2f, 0.36f, 0.62f));
    toggle->toggle_mode = true;
    toggle->set_pressed(true, true);

    auto* row = col->make_child<HBoxContainer>();
    auto* check = row->make_child<CheckBox>("Sombras");
    check->set_pressed(true, true);
    auto* opt = row->make_child<OptionButton>();
    for (const char* q : {"BAJA", "MEDIA", "ALTA", "ULTRA"}) opt->add_item(q);
    opt->select(2);
    auto* slider = row->make_child<HSlider>();
    // The slider takes whatever width the check box and the option button leave over.
    slider->size_flags_horizontal = kSizeExpandFill;
    slider->set_value(60);

    auto* name = col->make_child<LineEdit>();
    name->set_text("Jugador123");
    auto* addr = col->make_child<LineEdit>();
    // Left without text, so the placeholder is what gets drawn.
    addr->placeholder = "Servidor";
    auto* bar = col->make_child<ProgressBar>();
    bar->set_custom_minimum_size({0, 12});
    bar->set_value(70);

    auto* tabs = col->make_child<TabContainer>();
    tabs->set_custom_minimum_size({0, 90});
    auto* p1 = tabs->make_child<VBoxContainer>("Golpes");
    p1->make_child<Label>("Página de golpes");
    tabs->make_child<Label>("Resumen", "Resumen");
    auto* scroll = col->make_child<ScrollContainer>();
    scroll->set_custom_minimum_size({0, 70});
    auto* list = scroll->make_child<VBoxContainer>();
    // Eight rows are taller than the 70 px window, so the area has to clip and scroll.
    for (int i = 1; i <= 8; ++i) list->make_child<Label>("Fila " + std::to_string(i));

    // Right: pictures, a grid, a flowing row, custom drawing, a shader.
    auto* right = root->make_child<VBoxContainer>();
    right->set_rect({460, 16, 324, 0});
    right->add_theme_constant_override("separation", 8);
    auto* view = right->make_child<TextureRect>(target->texture());
    view->set_custom_minimum_size({160, 120});
    // Without this the column would stretch the picture to its full 324 px, and the view would no
    // longer match the target's shape.
    view->size_flags_horizontal = kSizeShrinkBegin;
    Gradient grad{{0.0f, Color(1, 0.45f, 0.75f)}, {1.0f, Color(0.3f, 0.8f, 1.0f)}};
    auto* ramp = right->make_child<TextureRect>(make_gradient_texture(grad, 64, 4));
    ramp->set_custom_minimum_size({0, 24});
    auto* grid = right->make_child<GridContainer>(4);
    Color swatches[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1.0f, 0.74f, 0.26f}, {0.055f, 0.065f, 0.09f},
                        {0.66f, 0.69f, 0.76f}, {0.93f, 0.94f, 0.97f}};
    for (Color c : swatches) grid->make_child<ColorRect>(c)->set_custom_minimum_size({30, 18});
    auto* flow = right->make_child<FlowContainer>();
    for (const char* t : {"uno", "dos", "tres", "cuatro", "cinco", "seis"}) flow->make_child<Button>(t);
    auto* doodle = right->make_child<Doodle>();
    doodle->set_custom_minimum_size({0, 135});
    // With amount at 0.5 the colour works out as (0.5, 0.25, 0.5), the values checked below.
    auto shader = ShaderMaterial::from_code(
        "uniform float amount;\n"
        "void fragment(inout Surface s) { s.albedo = vec3(amount, amount * 0.5, 1.0 - amount); s.alpha = 1.0; }\n",
        "prueba");
    shader->set_param("amount", 0.5f);
    auto* fx = right->make_child<Control>("Shader");
    fx->set_custom_minimum_size({0, 30});
    // The callback holds its own reference to the material, which keeps it alive as long as the
    // control can draw.
    fx->on_draw = [shader](Control& c, DrawList& dl) { dl.shader_rect(shader, Rect2(Vec2(0.0f), c.size())); };
    // The container keeps the red square at 60 by 20 instead of stretching it.
    auto* centre = right->make_child<CenterContainer>();
    centre->set_custom_minimum_size({0, 30});
    auto* red = centre->make_child<ColorRect>(Color(1, 0, 0));
    red->set_custom_minimum_size({60, 20});

    name->grab_focus();
    Renderer& r = *gl().renderer;
    UiRenderer& ui = *gl().ui;
    r.set_viewport_size({kW, kH});
    // Two frames: the first lays out, the second draws what the layout settled on.
    std::optional<Image> shot;
    for (int i = 0; i < 2; ++i) {
        r.draw(tree);
        ui.draw(tree);
        shot = ui.capture();
        // Stops here without a picture, since everything below reads through the optional.
        ASSERT_TRUE(shot.has_value());
        // Pictures show from the frame they are first uploaded in.
        Rect2 rr = ramp->global_rect();
        Color left = shot->get_pixel(static_cast<int>(rr.position.x) + 2, static_cast<int>(rr.center().y));
        // The left end of the ramp has red 1 and green 0.45. The far end (0.3, 0.8) would break
        // both limits, so a mirrored ramp shows up as well.
        EXPECT_GT(left.r, 0.9f) << "frame " << i;
        EXPECT_LT(left.g, 0.6f) << "frame " << i;
    }
    std::filesystem::create_directories(VQ_ARTIFACT_DIR);
    std::string path = std::string(VQ_ARTIFACT_DIR) + "/ui_controles.png";
    // An empty string means the file was written; otherwise the message appears in the test's
    // output.
    EXPECT_EQ(shot->save_png(path), "");
    const Image& img = *shot;
    ASSERT_EQ(img.width(), kW);

    auto at = [&](Vec2 p) { return img.get_pixel(static_cast<int>(p.x), static_cast<int>(p.y)); };
    auto centre_of = [](Control* c) { return c->global_rect().center(); };

    // The world's background shows where no control is.
    Color world = img.get_pixel(kW - 4, kH - 4);
    EXPECT_NEAR(world.b, 0.16f, 0.03f);

    // Plain colour and the shader's parameter.
    Color rc = at(centre_of(red));
    EXPECT_GT(rc.r, 0.97f);
    EXPECT_LT(rc.g, 0.03f);
    Color sc = at(centre_of(fx));
    EXPECT_NEAR(sc.r, 0.5f, 0.03f);
    EXPECT_NEAR(sc.g, 0.25f, 0.03f);
    EXPECT_NEAR(sc.b, 0.5f, 0.03f);

    // The off-screen view shows the right way up: red in the middle, green above it.
    Rect2 v = view->global_rect();
    Color mid = at(v.center());
    EXPECT_GT(mid.r, 0.9f);
    EXPECT_LT(mid.g, 0.1f);
    bool green_above = false;
    // Scans only the upper half, from the top edge to the middle. An upside-down picture would
    // have its green in the lower half.
    for (int y = static_cast<int>(v.position.y); y < static_cast<int>(v.center().y); ++y)
        if (img.get_pixel(static_cast<int>(v.center().x), y).g > 0.9f) green_above = true;
    EXPECT_TRUE(green_above);

    // Additive glows add up where they overlap.
    Vec2 d = doodle->global_rect().position;
    // One glow gives 0.02 + 0.5 = 0.52. Two would give 1.02, which the picture cuts to 1, so the
    // margin of 0.35 still leaves room.
    Color single = at(d + Vec2(196, 110)), both = at(d + Vec2(220, 110));
    EXPECT_NEAR(single.r, 0.52f, 0.05f);
    EXPECT_GT(both.r, single.r + 0.35f);

    // Text: light letters and their dark outline inside the title's box.
    Rect2 t = title->global_rect();
    int light = 0, dark = 0;
    for (int y = static_cast<int>(t.position.y); y < static_cast<int>(t.end().y); ++y)
        for (int x = static_cast<int>(t.position.x); x < static_cast<int>(t.end().x); ++x) {
            Color c = img.get_pixel(x, y);
            if (c.r > 0.9f && c.g > 0.6f) ++light;
            // The panel behind the title sums to about 0.21 and stays near 0.08 under the 60%
            // shadow, so only the black outline gets below 0.05.
            if (brightness(c) < 0.05f) ++dark;
        }
    EXPECT_GT(light, 100);
    EXPECT_GT(dark, 100);

    // The panel's gold border runs down its left edge.
    Rect2 pr = panel->global_rect();
    // One pixel in lies inside the 2 px border, and half way down is clear of the rounded corners.
    Color edge = at(Vec2(pr.position.x + 1, pr.center().y));
    EXPECT_GT(edge.r, 0.6f);
    EXPECT_LT(edge.b, 0.35f);
    EXPECT_GT(ui.draw_calls, 0u);
}
