/*
 * Casts a fishing line in a running game, draws the scene off screen and keeps the image once the
 * line and bobber are known to be visible.
 */
#include <gtest/gtest.h>

#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "world/coast.h"

// A line out from the pier head at dusk, kept as a picture for people to look at.
TEST(FishingLook, TheLineRunsFromTheRodToTheBobberOnOpenWater) {
    auto gl = testing_support::open_offscreen_gl(960, 480);
    // A machine without a GL context cannot draw, so the test is skipped there and not failed.
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({960, 480});

    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    m->time_of_day = 0.49;  // dusk
    vq::coast* co = m->coast.get();
    const float s = co->size;
    m->player->set_global_position({77.0f, 0.9f, s + 180.0f});
    g.frames(10);
    co->cast();
    ASSERT_TRUE(co->fish);
    // A wait of 100 seconds outlasts the frames drawn below; otherwise a bite could start and end,
    // taking the line away before the picture.
    co->fish->t = 100.0;

    vqtest::look_camera(m, {78.5f, 3.0f, s + 184.0f}, {70.5f, 0.2f, s + 180.0f}, 60.0f, 900.0f);
    g.frames(60);
    ASSERT_TRUE(co->fish);
    ASSERT_TRUE(co->line);
    EXPECT_TRUE(co->line.get()->is_visible_in_tree());
    EXPECT_TRUE(co->bobber.get()->is_visible_in_tree());
    vqtest::hide_popups(m);
    auto img = vqtest::scene_shot(r, g);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "pesca_muelle.png"), "");
}
