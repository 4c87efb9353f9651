#include <gtest/gtest.h>

#include <filesystem>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "combat/weapons.h"
#include "interface/gauge.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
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

// Driving at dusk with three stars, escaping: every readout of play at once.
TEST(HudPicture, DrivingAtDuskWithStarsMinimapAndSpeedometer) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::hud* h = m->hud.get();
    m->time_of_day = 0.47;  // 17:16, the sun low
    vq::player* p = m->player.get();
    vq::car* c = m->cars.at(0).get();
    p->set_global_position(c->global_position() + eng::Vec3(1.5f, 0.0f, 0.0f));
    p->try_enter();
    ASSERT_EQ(p->vehicle.get(), c);
    p->pitch = -0.25;
    m->money = 48250;
    m->bank = 1250000;
    m->xp = 2300;
    m->stats["prestigio"] = 2;
    m->weapons->armor = 60;
    p->health = 82;
    m->radio_i = 3;
    // Two patrol cars close behind, their blips on the minimap.
    eng::Vec3 at = c->global_position();
    for (float dz : {14.0f, 26.0f}) m->police_cars.emplace_back(m->_spawn_car(at + eng::Vec3(3, 0, dz), 0, true, -1));
    g.frames(30);
    m->set_wanted(3);
    m->escape_ratio = 0.42;
    h->add_feed("Has robado un " + c->type_name(), {0.35f, 0.7f, 1.0f});
    h->add_feed("¡Cuidado! La policía te ha visto", {1.0f, 0.5f, 0.3f});
    g.frames(20);
    // Fast on the display's own steps, so the car stays where the picture is framed.
    c->speed = 34.0;
    c->nitro = c->nitro_cap() * 0.6;
    for (int i = 0; i < 60; ++i) h->_process(1.0 / 60.0);
    ASSERT_TRUE(h->prompt_box->visible());  // the vehicle's prompt
    // The objective chain and the districts answer nothing yet: their lines are written here.
    h->objective_lbl->set_text("Objetivo: despista a la policía y lleva el coche al desguace");
    h->objective_box->show();
    h->zone_lbl->set_text("Distrito Neón · Los Cuervos");

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "hud_juego.png"), "");
    const eng::Image& img = *shot;

    // The minimap shows the map layer: not one flat colour.
    eng::Rect2 map = h->minimap->global_rect();
    eng::Color first = img.get_pixel(static_cast<int>(map.position.x) + 5, static_cast<int>(map.position.y) + 5);
    int differ = 0;
    for (int y = static_cast<int>(map.position.y); y < static_cast<int>(map.end().y); ++y)
        for (int x = static_cast<int>(map.position.x); x < static_cast<int>(map.end().x); ++x) {
            eng::Color px = img.get_pixel(x, y);
            if (std::abs(px.r - first.r) + std::abs(px.g - first.g) + std::abs(px.b - first.b) > 0.1f) ++differ;
        }
    EXPECT_GT(differ, 40);
    // The speedometer's amber-to-red arc at 122 km/h of 160.
    eng::Rect2 dial = h->speedo->global_rect();
    int warm = 0;
    for (int y = static_cast<int>(dial.position.y); y < static_cast<int>(dial.end().y); ++y)
        for (int x = static_cast<int>(dial.position.x); x < static_cast<int>(dial.end().x); ++x) {
            eng::Color px = img.get_pixel(x, y);
            if (px.r > 0.9f && px.b < 0.35f) ++warm;
        }
    EXPECT_GT(warm, 200);
    // The life bar's green and the armour bar's blue in the frame's strip.
    eng::Rect2 life = h->life_bar->global_rect();
    eng::Color lg = img.get_pixel(static_cast<int>(life.position.x + 20), static_cast<int>(life.center().y));
    EXPECT_GT(lg.g, lg.r + 0.25f);
    eng::Rect2 armor = h->armor_bar->global_rect();
    eng::Color ab = img.get_pixel(static_cast<int>(armor.position.x + 20), static_cast<int>(armor.center().y));
    EXPECT_GT(ab.b, ab.r + 0.3f);
}

// The rain shader compiles and leaves drops over a plain dark scene.
TEST(HudPicture, RainDropsDrawOverTheScene) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    loop.set_virtual_clock(true);
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.12f, 0.13f, 0.16f, 1);
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->make_current();
    auto* h = tree.root()->make_child<vq::hud>();
    h->camera = cam;
    h->help_t = 0.0;
    loop.iteration();
    h->rain = 1.0;
    h->rain_shader->set_param("amount", 1.0f);
    h->rain_rect->show();

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_FALSE(h->rain_shader->failed());
    EXPECT_EQ(testing_support::keep_picture(*shot, "hud_lluvia.png"), "");
    // Drops lighten the dark sky here and there across the middle of the screen.
    int light = 0;
    for (int y = 200; y < 520; ++y)
        for (int x = 400; x < 880; ++x) light += shot->get_pixel(x, y).r > 0.2f ? 1 : 0;
    EXPECT_GT(light, 500);
}
