#include <gtest/gtest.h>

#include "people/player.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "world/coast.h"

// A line out from the pier head at dusk, kept as a picture for people to look at.
TEST(FishingLook, TheLineRunsFromTheRodToTheBobberOnOpenWater) {
    auto gl = testing_support::open_offscreen_gl(960, 480);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({960, 480});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();
    vq::main* m = g.m;
    m->time_of_day = 0.49;  // dusk
    vq::coast* co = m->coast.get();
    const float s = co->size;
    m->player->set_global_position({77.0f, 0.9f, s + 180.0f});
    g.frames(10);
    co->cast();
    ASSERT_TRUE(co->fish);
    co->fish->t = 100.0;

    auto* cam = m->make_child<eng::Camera3D>("LookCamera");
    cam->cull_mask = 1u;
    cam->far = 900.0f;
    cam->fov = 60.0f;
    cam->set_global_position({78.5f, 3.0f, s + 184.0f});
    cam->look_at({70.5f, 0.2f, s + 180.0f});
    cam->make_current();
    g.frames(60);
    ASSERT_TRUE(co->fish);
    ASSERT_TRUE(co->line);
    EXPECT_TRUE(co->line.get()->is_visible_in_tree());
    EXPECT_TRUE(co->bobber.get()->is_visible_in_tree());
    for (const auto& ch : m->children())
        if (auto* l = dynamic_cast<eng::Label3D*>(ch.get())) l->set_visible(false);
    r->settings = m->render_settings;
    for (int k = 0; k < 2; ++k) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "pesca_muelle.png"), "");
}
