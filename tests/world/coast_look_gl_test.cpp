#include <gtest/gtest.h>

#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "world/coast.h"

namespace {

// Pixels of a warm glow (the lamps along the bridge and the pier).
int lamp_pixels(const eng::Image& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const eng::Color c = img.get_pixel(x, y);
            n += c.r > 0.85f && c.g > 0.6f && c.b < 0.55f ? 1 : 0;
        }
    return n;
}

}  // namespace

// The sea front from the beach at noon, kept as a picture for people to look at.
TEST(CoastLook, TheBridgePierKioskAndBoatOfficeStandOnTheSeaFront) {
    auto gl = testing_support::open_offscreen_gl(960, 480);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({960, 480});

    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    m->time_of_day = 0.25;  // noon
    const float s = m->coast->size;
    m->player->set_global_position({20.0f, 0.5f, s + 20.0f});

    vqtest::look_camera(m, {100.0f, 16.0f, s + 22.0f}, {250.0f, 0.0f, s + 110.0f}, 60.0f, 900.0f);
    g.frames(20);
    vqtest::hide_popups(m);
    auto img = vqtest::scene_shot(r, g);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "costa_puente_muelle.png"), "");
    EXPECT_GT(lamp_pixels(*img), 20);
}
