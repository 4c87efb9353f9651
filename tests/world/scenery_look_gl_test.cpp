#include <gtest/gtest.h>

#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "world/scenery.h"

namespace {

// Strongly red pixels: the cranes' and the ship's lights and the red steel.
int red_pixels(const eng::Image& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const eng::Color c = img.get_pixel(x, y);
            n += c.r > 0.5f && c.g < 0.3f && c.b < 0.3f ? 1 : 0;
        }
    return n;
}

}  // namespace

// The port at night seen from above the east end of the beach, kept as a picture for people to look at.
TEST(SceneryLook, ThePortAtNightWithTheBeamSearchlightsAndAFirework) {
    constexpr int W = 1280, H = 720;
    auto gl = testing_support::open_offscreen_gl(W, H);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({W, H});

    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    m->time_of_day = 0.75;  // midnight
    auto* sc = m->find_child_of_type<vq::scenery>(false);
    ASSERT_TRUE(sc);
    const float s = sc->size;
    m->player->set_global_position({20.0f, 0.5f, s + 20.0f});

    vqtest::look_camera(m, {700.0f, 50.0f, s + 10.0f}, {200.0f, 95.0f, s + 80.0f}, 55.0f, 2000.0f);
    sc->fw_t = 1e9;  // only the burst placed below
    g.frames(30);
    ASSERT_TRUE(m->is_night);
    sc->_firework({420.0f, 150.0f, s + 230.0f});
    g.frames(30);
    vqtest::hide_popups(m);
    auto img = vqtest::scene_shot(r, g);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "puerto_noche.png"), "");
    EXPECT_GT(red_pixels(*img), 20);
}
