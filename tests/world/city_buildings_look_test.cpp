/*
 * Builds a seeded city, draws it by day and then by night through the same camera, and keeps both
 * pictures. Only the background, the ambient light, the sun and the city's night look change in
 * between, so both show the same buildings. The checks cover the capture and the saving; how the
 * street looks is left to people.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "os/random.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/renderer.h"
#include "support/offscreen_gl.h"
#include "world/city.h"
#include "world/look.h"

using eng::Vec3;

// Down road line 3 at eye height toward the first landmark tower, by day and
// then by night, kept as pictures for people to look at.
TEST(BuildingsLook, RoadLineThreeTowardALandmarkByDayAndByNightIsKept) {
    constexpr int W = 960, H = 600;
    auto gl = testing_support::open_offscreen_gl(W, H);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({W, H});

    eng::SceneTree tree;
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.45f, 0.62f, 0.85f);
    we->environment->ambient_color = eng::Color(0.5f, 0.53f, 0.6f);
    auto* sun = tree.root()->make_child<eng::DirectionalLight3D>();
    sun->set_rotation({-0.9f, 2.4f, 0});
    sun->energy = 1.2f;
    sun->shadow = true;
    sun->shadow_max_distance = 200.0f;

    // Seeded before the city is made and built, so its random draws start from the same place on
    // each run.
    eng::rng().set_seed(20261113);
    auto* c = tree.root()->make_child<vq::city>();
    c->build();
    c->build_props();
    c->set_night(false);

    const Vec3 tower = vq::city::block_origin(2, 3) + Vec3(28, 0, 34);
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->fov = 70.0f;
    cam->far = 1500.0f;
    cam->set_position({112.0f, 1.7f, vq::city::road_line(3) - 2.0f});
    cam->look_at(tower + Vec3(0, 34, -14));
    cam->set_cull_mask_value(2, false);
    cam->make_current();

    for (int i = 0; i < 3; ++i) r->draw(tree);
    auto day = r->capture();
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(testing_support::keep_picture(*day, "ciudad_calle_dia.png"), "");

    we->environment->background_color = eng::Color(0.02f, 0.03f, 0.07f);
    we->environment->ambient_color = eng::Color(0.08f, 0.09f, 0.14f);
    // The city is not given this sun, so the test dims it itself, from 1.2 to 0.05, along with the
    // night look.
    sun->energy = 0.05f;
    c->set_night(true);
    for (int i = 0; i < 3; ++i) r->draw(tree);
    auto night = r->capture();
    ASSERT_TRUE(night.has_value());
    EXPECT_EQ(testing_support::keep_picture(*night, "ciudad_calle_noche.png"), "");
    c->set_night(false);
}
