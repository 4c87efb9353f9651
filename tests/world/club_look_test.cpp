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

// Inside the dance club at night, from beside the door, with the floor lit in
// several hues, the DJ booth, the dancers and the three spot beams.
TEST(ClubLook, TheClubAtNightShowsItsLitFloorBoothDancersAndBeamsAndThePictureIsKept) {
    constexpr int W = 960, H = 600;
    auto gl = testing_support::open_offscreen_gl(W, H);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({W, H});

    eng::SceneTree tree;
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.02f, 0.02f, 0.05f);
    we->environment->ambient_color = eng::Color(0.08f, 0.08f, 0.12f);

    eng::rng().set_seed(20261113);
    auto* c = tree.root()->make_child<vq::city>();
    c->build();
    vq::look::set_night(true);
    tree.end_of_frame();  // the dancers start their idle
    c->update_props(0.7);
    ASSERT_EQ(c->club_tiles.size(), 24u);

    const Vec3 club(252, 0, 375);
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->fov = 70.0f;
    cam->far = 300.0f;
    cam->set_position(club + Vec3(-5.0f, 3.4f, -6.3f));
    cam->look_at(club + Vec3(0.5f, 1.4f, 5.0f));
    cam->set_cull_mask_value(2, false);
    cam->make_current();

    for (int i = 0; i < 3; ++i) r->draw(tree);
    auto img = r->capture();
    vq::look::set_night(false);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "club_interior.png"), "");
}
