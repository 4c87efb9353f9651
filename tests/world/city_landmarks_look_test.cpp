/*
 * Builds the whole city in daylight, renders it off screen from a chosen camera and keeps the
 * picture. Each test then projects known world points into the picture and checks the colour found
 * there, so a landmark that is missing or hidden shows up as a wrong pixel. Without a GL context
 * the tests skip before the costly city build.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "people/character.h"
#include "world/city.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"

using eng::Vec3;

namespace {

// The generator is seeded just before the city is made, so the layout is the same whatever earlier
// tests drew. The build passes run in a fixed order because they draw from that one generator.
struct DayCity {
    eng::SceneTree tree;
    vq::city* c = nullptr;
    DayCity() {
        auto* we = tree.root()->make_child<eng::WorldEnvironment>();
        we->environment->background_color = eng::Color(0.45f, 0.62f, 0.85f);
        we->environment->ambient_color = eng::Color(0.45f, 0.47f, 0.5f);
        auto* sun = tree.root()->make_child<eng::DirectionalLight3D>();
        sun->set_rotation({-0.9f, 0.5f, 0});
        sun->energy = 1.1f;
        sun->shadow = true;
        eng::rng().set_seed(20261113);
        c = tree.root()->make_child<vq::city>();
        c->build();
        c->build_ramps();
        c->build_atms();
        c->build_props();
    }
    // Advances the tree by n steps of 1/60 s without rendering; 90 steps give the fountain 1.5 s
    // to run.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            tree.begin_frame_time(1.0 / 60.0, 1.0 / 60.0);
            tree.run_frame_work();
            tree.end_of_frame();
        }
    }
};

}  // namespace

// The bank as the player first sees it, kept as a picture for people to look at.
TEST(LandmarksLook, TheBankFromTheStartShowsItsPorticoAndGoldSphereAndThePictureIsKept) {
    ASSERT_EQ(vq::character::preload(), "");
    auto gl = testing_support::open_offscreen_gl(800, 500);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({800, 500});

    DayCity day;
    day.frames(1);
    auto* cam = day.tree.root()->make_child<eng::Camera3D>();
    cam->far = 400.0f;
    cam->set_position(day.c->spawn_point + Vec3(0, 0.7f, 0));
    cam->set_rotation({0.42f, static_cast<float>(M_PI), 0});  // facing +z, looking up at the portico
    cam->set_cull_mask_value(2, false);
    cam->make_current();

    for (int i = 0; i < 3; ++i) r->draw(day.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "banco_fachada.png"), "");

    // Turns a world point into a pixel of the picture. The size given here must match the viewport
    // set above, or the lookup lands on the wrong spot.
    auto px = [&](Vec3 p) {
        Vec3 q = Vec3(cam->unproject_position(p, {800, 500}), 0);
        return img->get_pixel(static_cast<int>(q.x), static_cast<int>(q.y));
    };
    // The glowing sphere on the pediment is gold; a column is light stone.
    auto sphere = px({252, 17.3f, 231.6f - 0.85f});
    EXPECT_GT(sphere.r, sphere.b + 0.2f);
    auto column = px({244.5f, 6.0f, 232.6f - 0.7f});
    EXPECT_GT(column.r + column.g + column.b, 1.2f);
}

// A park seen from 20 m up, kept as a picture for people to look at.
TEST(LandmarksLook, AParkFromAboveShowsItsLawnAndFountainAndThePictureIsKept) {
    ASSERT_EQ(vq::character::preload(), "");
    auto gl = testing_support::open_offscreen_gl(800, 500);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({800, 500});

    DayCity day;
    day.frames(90);  // the fountain's jet fills
    const Vec3 mid = vq::city::block_origin(4, 4) + Vec3(28, 0, 28);
    auto* cam = day.tree.root()->make_child<eng::Camera3D>();
    cam->far = 400.0f;
    // From 20 up and 24 back, a pitch of 0.62 meets the ground 20 / tan(0.62) = 28 ahead, about 4
    // past the park's centre.
    cam->set_position(mid + Vec3(0, 20, -24));
    cam->set_rotation({-0.62f, static_cast<float>(M_PI), 0});
    cam->set_cull_mask_value(2, false);
    cam->make_current();

    for (int i = 0; i < 3; ++i) r->draw(day.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "parque.png"), "");

    auto px = [&](Vec3 p) {
        Vec3 q = Vec3(cam->unproject_position(p, {800, 500}), 0);
        return img->get_pixel(static_cast<int>(q.x), static_cast<int>(q.y));
    };
    // The water in the basin is blue, the lawn green.
    auto water = px(mid + Vec3(2.0f, 0.84f, -2.0f));
    EXPECT_GT(water.b, water.r + 0.1f);
    // This point is about 19 from the centre, clear of the fountain and of the palm ring at 12.
    auto lawn = px(mid + Vec3(-17.0f, 0.14f, -9.0f));
    EXPECT_GT(lawn.g, lawn.b);
}
