#include <gtest/gtest.h>

#include <filesystem>

#include "vehicles/car.h"
#include "root/game_fixture.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/daylight.h"
#include "support/offscreen_gl.h"

using eng::Vec3;

// The player's own view on foot beside a parked car, kept as a picture for people to look at.
TEST(PlayerLook, TheCameraOnFootShowsTheParkedCarBesideThePlayer) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    testing_support::add_daylight(g.tree.root(), {-0.9f, 0.6f, 0});

    vq::player* p = g.m->player.get();
    vq::car* c = g.m->cars.front().get();
    ASSERT_TRUE(c);
    g.frames(30);  // the car settles
    // Three metres off the car's left side, looking at its flank.
    const eng::Transform3D t = c->global_transform();
    const Vec3 left = -glm::normalize(t.basis * Vec3(1, 0, 0));
    p->set_global_position(t.origin + left * 4.0f + Vec3(0, 0.2f, 0));
    p->yaw = std::atan2(left.x, left.z);  // the camera looks along -z turned by yaw: toward the car
    p->pitch = -0.25;
    p->spring_length = 4.5;
    g.frames(20);

    eng::Camera3D* cam = p->camera.get();
    ASSERT_TRUE(cam && cam->current());
    for (int i = 0; i < 3; ++i) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "jugador_junto_al_coche.png"), "");

    // The car stands in front of the camera, in the picture.
    EXPECT_FALSE(cam->is_position_behind(c->global_position()));
    const eng::Vec2 px = cam->unproject_position(c->global_position() + Vec3(0, 0.8f, 0), {640, 360});
    EXPECT_GT(px.x, 0.0f);
    EXPECT_LT(px.x, 640.0f);
    EXPECT_GT(px.y, 0.0f);
    EXPECT_LT(px.y, 360.0f);
    // The camera stays behind the player, above the shoulder and not inside the car.
    const Vec3 eye = cam->global_position();
    EXPECT_GT(eye.y, p->global_position().y + 1.7f);
    EXPECT_GT(glm::distance(eye, c->global_position()), glm::distance(p->global_position(), c->global_position()));
}
