#include <gtest/gtest.h>

#include <filesystem>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"
#include "interface/ui.h"
#include "ui/ui.h"
#include "ui/ui_renderer.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

}  // namespace

TEST(HudPicture, BannerFeedHeadlineAndChatDrawOverTheScene) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    loop.set_virtual_clock(true);

    // A plain scene: a grey-blue sky and one unlit box.
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.32f, 0.42f, 0.55f, 1);
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->set_position({0, 1, 6});
    cam->make_current();
    auto mat = std::make_shared<eng::StandardMaterial>(eng::Color(0.55f, 0.5f, 0.45f));
    mat->unshaded = true;
    tree.root()->make_child<eng::MeshInstance3D>(eng::Mesh::box({6, 2, 1}), mat);

    auto* h = tree.root()->make_child<vq::hud>();
    h->camera = cam;
    loop.iteration();
    h->big_screen("NIVEL 3", "Ahora eres Atracador", vq::ui::GOLD);
    h->show_msg("¡Golpe completado! +1.200 €", {0.35f, 1.0f, 0.45f}, 3.0);
    h->add_feed("Has robado un Berlina", {0.35f, 0.7f, 1.0f});
    h->add_feed("Multa por exceso de velocidad: -150 €. La policía te vigila más de cerca durante un rato.",
                {1.0f, 0.35f, 0.3f});
    h->add_feed("Logro: Primer golpe", vq::ui::GOLD);
    h->add_chat("[servidor] Bienvenido a la partida", {0.6f, 0.8f, 1.0f});
    h->add_chat("Ana: [b]hola[/b] a todos");
    h->add_chat("Consejo: pulsa E junto a una tienda para atracarla", {1.0f, 0.85f, 0.35f});
    h->radio_popup("Neón 88 · synthwave");
    h->hit_from({6, 0, 0}, true);
    // Long enough for the cards to fade in, the bars to grow and the title to settle.
    for (int i = 0; i < 45; ++i) loop.iteration();

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "hud_mensajes.png"), "");
    const eng::Image& img = *shot;
    auto at = [&](eng::Vec2 p) { return img.get_pixel(static_cast<int>(p.x), static_cast<int>(p.y)); };

    // Letterbox bars at the top and bottom edges.
    eng::Color top = img.get_pixel(kW / 2, 20), bottom = img.get_pixel(kW / 2, kH - 20);
    EXPECT_LT(top.r + top.g + top.b, 0.05f);
    EXPECT_LT(bottom.r + bottom.g + bottom.b, 0.05f);
    // The sky shows between the bars away from every message (and clear of the vignette's rim).
    eng::Color sky = img.get_pixel(kW / 2 + 300, 110);
    EXPECT_NEAR(sky.b, 0.55f, 0.05f);

    // The banner's green letters.
    eng::Rect2 br = h->banner->global_rect();
    int green = 0;
    for (int y = static_cast<int>(br.position.y); y < static_cast<int>(br.end().y); ++y)
        for (int x = static_cast<int>(br.position.x); x < static_cast<int>(br.end().x); ++x) {
            eng::Color c = img.get_pixel(x, y);
            if (c.g > 0.8f && c.r < 0.5f) ++green;
        }
    EXPECT_GT(green, 200);

    // Each card's left edge in its colour: the last one gold.
    eng::Rect2 last = h->feed.back().panel->global_rect();
    eng::Color edge = at({last.position.x + 2, last.center().y});
    EXPECT_GT(edge.r, 0.85f);
    EXPECT_LT(edge.b, 0.4f);
    EXPECT_EQ(h->feed.size(), 3u);
    // Older cards sit above newer ones.
    EXPECT_LT(h->feed.front().panel->global_rect().position.y, last.position.y);
}
