#include <gtest/gtest.h>

#include <filesystem>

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

// Inside the first shop by day: the counter with its clerk and till, and the
// spot's marker on the floor before it, kept as a picture for people to look at.
TEST(ShopLook, InsideAShopTheClerkStandsBehindTheCounterOverTheMarkerAndThePictureIsKept) {
    ASSERT_EQ(vq::character::preload(), "");
    auto gl = testing_support::open_offscreen_gl(800, 500);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({800, 500});

    eng::SceneTree tree;
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.45f, 0.62f, 0.85f);
    we->environment->ambient_color = eng::Color(0.45f, 0.47f, 0.5f);
    auto* sun = tree.root()->make_child<eng::DirectionalLight3D>();
    sun->set_rotation({-0.9f, 0.5f, 0});
    sun->energy = 1.0f;
    sun->shadow = true;  // as in the game: the roof keeps the sun off the shop floor

    eng::rng().set_seed(20261113);
    auto* c = tree.root()->make_child<vq::city>();
    c->build();
    c->build_atms();
    // One frame: the clerks take their idle pose.
    tree.begin_frame_time(1.0 / 60.0, 1.0 / 60.0);
    tree.run_frame_work();
    tree.end_of_frame();

    const vq::RobSpot& s = c->rob_spots[0];
    const Vec3 room = s.pos - Vec3(0, 0, 1.4f);
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->far = 200.0f;
    cam->set_position(room + Vec3(-2.5f, 2.4f, -5.6f));
    cam->set_rotation({-0.22f, static_cast<float>(M_PI) + 0.35f, 0});  // facing +z, toward the counter
    cam->set_cull_mask_value(2, false);
    cam->make_current();

    for (int i = 0; i < 3; ++i) r->draw(tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "tienda_interior.png"), "");

    auto px = [&](Vec3 p) {
        Vec3 q = Vec3(cam->unproject_position(p, {800, 500}), 0);
        return img->get_pixel(static_cast<int>(q.x), static_cast<int>(q.y));
    };
    // The marker's ring glows gold: red and green well over blue.
    auto ring = px(s.pos + Vec3(0, 0.18f, -1.25f));
    EXPECT_GT(ring.r, ring.b + 0.2f);
    EXPECT_GT(ring.g, ring.b + 0.1f);
    // The till's display glows green.
    auto till = px(room + Vec3(1.2f, 1.62f, 2.44f));
    EXPECT_GT(till.g, till.r + 0.1f);
}
