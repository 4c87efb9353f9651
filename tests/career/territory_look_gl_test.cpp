#include <gtest/gtest.h>

#include "career/territory.h"
#include "people/gang.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"

// The Cuervos' wall by day from the street in front of it, with its gang beside it;
// kept as a picture for people to look at.
TEST(TerritoryLook, TheCuervosWallGlowsRedWithItsTagAndItsGangBesideIt) {
    auto gl = testing_support::open_offscreen_gl(640, 400);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 400});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    m->time_of_day = 0.25;  // midday
    vq::territory* t = m->terr.get();
    const eng::Vec3 spot = t->walls[0].pos;
    // Far from the wall the members stand still where they are put.
    m->player->set_global_position(spot + eng::Vec3(0.0f, 0.1f, -200.0f));
    m->player->set_visible(false);
    int k = 0;
    for (vq::gang* gm : t->zone_members(0)) {
        gm->set_global_position(spot + eng::Vec3(-2.4f + 2.4f * static_cast<float>(k++), vq::gang::GROUND, 0.4f));
        gm->set_rotation({0.0f, 3.14159f, 0.0f});  // facing the street
        gm->face = 3.14159;
    }
    g.frames(10);

    const eng::Vec3 eye = spot + eng::Vec3(0.0f, 2.2f, -3.4f);
    vqtest::look_camera(m, eye, spot + eng::Vec3(0.0f, 1.2f, 1.4f), 62.0f, 300.0f);
    g.frames(2);
    r->settings = m->render_settings;
    for (int i = 0; i < 3; ++i) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "territorio_muro.png"), "");

    // The wall's red fills a good share of the middle of the picture.
    int red = 0;
    for (int y = img->height() / 5; y < img->height() * 4 / 5; ++y)
        for (int x = img->width() / 5; x < img->width() * 4 / 5; ++x) {
            const eng::Color c = img->get_pixel(x, y);
            red += c.r > 0.35f && c.r > 2.0f * c.g && c.r > 2.0f * c.b;
        }
    EXPECT_GT(red, 2000);
}
