/*
 * Draws a filled place menu over a plain coloured scene and checks it by sampling pixels. The menu
 * stands in a bare scene tree without a game; the loop runs on a virtual clock until the entrance
 * is over, then a mouse move raises the first card. Positions come from the controls' own
 * rectangles, so samples follow the layout. Colours are compared by relation or within wide
 * margins, not by exact value.
 */
#include <gtest/gtest.h>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "interface/ui.h"
#include "render/camera.h"
#include "render/environment.h"
#include "support/offscreen_gl.h"
#include "ui/ui.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

// A price of -1 stands for no price, and the empty callback gives the button an action that does
// nothing.
vq::PlaceItem row(std::string name, std::string desc, int64_t price, std::string label, bool enabled = true) {
    vq::PlaceItem it;
    it.name = std::move(name);
    it.desc = std::move(desc);
    it.price = price;
    it.label = std::move(label);
    it.enabled = enabled;
    it.cb = [] {};
    return it;
}

// Weighted brightness, with green counting most, so that two cards can be compared by one number.
float luma(eng::Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

}  // namespace

TEST(PlaceMenuPicture, FilledMenuWithTabsAndRowsOverADimmedScene) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    // Frames advance by a fixed step, so 60 iterations cover the same animation time on a slow
    // machine as on a fast one.
    loop.set_virtual_clock(true);
    eng::Gui::of(tree).set_viewport_size({kW, kH});
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.32f, 0.42f, 0.55f, 1);
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->set_position({0, 1, 6});
    cam->make_current();

    auto* s = tree.root()->make_child<vq::shop>();
    loop.iteration();
    s->show_place("CARRERA CRIMINAL", "Rango 4 · Matón  ·  12.400 € en mano  ·  3 puntos de habilidad",
                  {
                      row("Labia", "Los precios de las tiendas bajan un 5 % por nivel.", 25000, "Comprar"),
                      row("Recompensa diaria", "Vuelve mañana para mantener la racha.", 0, "Cobrar"),
                      row("Chaleco antibalas", "Absorbe la mitad del daño de las balas.", 1500, "Lo tienes", false),
                      row("Atracos completados: 12", "", -1, "—", false),
                      row("Subir al rango 5", "Necesitas 2.000 de experiencia más.", 60000, "Comprar", false),
                  },
                  {vq::PlaceTab{"Resumen", [] {}, true}, vq::PlaceTab{"Habilidades", [] {}, false},
                   vq::PlaceTab{"Prestigio", [] {}, false}, vq::PlaceTab{"Retos", [] {}, false}});
    for (int i = 0; i < 60; ++i) loop.iteration();  // past the entrance and the cards' fade

    auto* first = dynamic_cast<eng::PanelContainer*>(s->list->child(0));
    auto* second = dynamic_cast<eng::PanelContainer*>(s->list->child(1));
    ASSERT_TRUE(first && second);
    eng::InputEvent move;
    move.type = eng::InputEventType::MouseMotion;
    move.position = first->global_rect().position + eng::Vec2(60, 20);
    // The event is sent straight into the tree; one more iteration then lets the card take its
    // raised style before the picture is drawn.
    tree.dispatch_input(move);
    loop.iteration();
    ASSERT_EQ(s->hot_card(), first);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "menu_lugar.png"), "");
    const eng::Image& img = *shot;
    auto at = [&](eng::Vec2 p) { return img.get_pixel(static_cast<int>(p.x), static_cast<int>(p.y)); };

    // The scene shows dimmed around the centred panel.
    eng::Rect2 pr = s->panel->global_rect();
    // At 1280 wide the panel reaches its full 760 and spans x from 260 to 1020, so the sample at x
    // = 8 lies well outside it.
    EXPECT_NEAR(pr.size.x, 760.0f, 0.5f);
    EXPECT_NEAR(pr.position.x + pr.size.x * 0.5f, kW * 0.5f, 1.0f);
    eng::Color edge = at({8, kH / 2.0f});
    // The background's blue is 0.55. Dimming must bring it below 0.275, yet it must stay above
    // 0.02, so that the scene is darkened and not blacked out.
    EXPECT_LT(edge.b, 0.55f * 0.5f);
    EXPECT_GT(edge.b, 0.02f);

    // The card under the pointer is lighter than the one below it.
    eng::Color hot = at(first->global_rect().position + eng::Vec2(40, 6));
    // The same offset in both cards, near the top edge, so that the difference comes from the
    // card's background.
    eng::Color cool = at(second->global_rect().position + eng::Vec2(40, 6));
    EXPECT_GT(luma(hot), luma(cool));
    // The first row's buy button is green, the owned row's greyed.
    eng::Rect2 buy = s->row_button(0)->global_rect();
    eng::Color green = at(buy.position + eng::Vec2(8, 8));
    // Sampled 8 pixels in from the corner, to land on the button's fill and not on its text.
    EXPECT_GT(green.g, green.r + 0.2f);
    eng::Rect2 owned = s->row_button(2)->global_rect();
    eng::Color grey = at(owned.position + eng::Vec2(8, 8));
    // Red and blue nearly equal means grey; the blue used for owned items must not show on a
    // disabled button.
    EXPECT_NEAR(grey.r, grey.b, 0.08f);
    EXPECT_EQ(s->row_button(3), nullptr);  // information only
}
