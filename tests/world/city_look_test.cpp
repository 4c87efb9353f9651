#include <gtest/gtest.h>

#include <filesystem>

#include "world/city.h"
#include "world/coast.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/daylight.h"
#include "support/offscreen_gl.h"

using eng::Vec3;

// The city seen from straight above at noon, kept as a picture for people to look at.
TEST(CityLook, FromAboveAtNoonRoadsAreDarkerThanSidewalksAndThePictureIsKept) {
    auto gl = testing_support::open_offscreen_gl(640, 640);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 640});

    eng::SceneTree tree;
    // High noon sun, a little off the vertical.
    testing_support::add_daylight(tree.root(), {-1.35f, 0.4f, 0})->shadow_max_distance = 900.0f;

    eng::rng().set_seed(20261113);
    auto* c = tree.root()->make_child<vq::city>();
    c->build();
    c->build_ramps();
    c->build_atms();
    c->build_props();
    vq::coast co;
    co.build(c);

    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->projection = eng::Projection::Orthogonal;
    cam->size = 660.0f;
    cam->far = 2000.0f;
    cam->set_position({287, 600, 300});
    cam->set_rotation({-1.5707963f, 0, 0});
    cam->set_cull_mask_value(2, false);  // the player's view: no map layer
    cam->make_current();

    for (int i = 0; i < 3; ++i) r->draw(tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "ciudad_mediodia.png"), "");

    auto at = [&](Vec3 p) {
        Vec3 px = Vec3(cam->unproject_position(p, {640, 640}), 0);
        auto col = img->get_pixel(static_cast<int>(px.x), static_cast<int>(px.y));
        return col.r + col.g + col.b;
    };
    // A road's lane in the middle of a span (clear of its markings) against the middle of a
    // park-free, empty block's sidewalk.
    EXPECT_LT(at({42, 0, 150.2f}), at({42, 0, 112}) - 0.15f);
    EXPECT_LT(at({360.2f, 0, 42}), at({322, 0, 42}) - 0.15f);
}
