/*
 * Floating texts and damage numbers are drawn over a wall through an offscreen GL context, and the
 * captured frame is stored and checked for green and red pixels. The wall and the texts are placed
 * from the player's camera, so its transform is read after ten frames have run. Without a context
 * the test is skipped.
 */
#include <gtest/gtest.h>

#include "career/mega.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/window.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"

// Money, experience and damage texts in front of a wall, kept as a picture.
TEST(CareerLook, FloatingTextsKeepTheirColoursOverAWallAndArePictured) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    g.m->time_of_day = 0.25;
    g.m->player->pitch = -0.1;
    g.frames(10);
    r->settings = g.m->render_settings;
    eng::Camera3D* cam = g.m->player->camera.get();
    ASSERT_TRUE(cam);
    const eng::Transform3D view = cam->global_transform();
    // The camera looks along its negative z axis, so forward is the third basis column negated.
    // The texts then sit about 7 units ahead, in front of the wall at 10.
    const eng::Vec3 fwd = -view.basis[2], right = view.basis[0], up = view.basis[1];
    const eng::Vec3 at = view.origin + fwd * 7.0f;

    auto* wall = g.m->make_child<eng::MeshInstance3D>(eng::Mesh::box({24, 12, 0.4f}),
                                                      std::make_shared<eng::StandardMaterial>(eng::Color{0.55f, 0.5f, 0.45f}));
    wall->set_global_position(view.origin + fwd * 10.0f);
    wall->look_at(view.origin, {0, 1, 0});

    vq::mega* k = g.m->mega.get();
    k->_float_text(at + up * 1.2f - right * 2.0f, "+1.200 €", {0.45f, 1.0f, 0.45f}, 80);
    k->_float_text(at + up * 2.4f + right * 3.4f, "-350 €", {1.0f, 0.45f, 0.4f}, 50);
    k->_float_text(at - up * 1.0f - right * 3.2f, "+150 XP", {0.55f, 0.8f, 1.0f}, 40);
    k->dmg_number(at + right * 1.6f, 75);
    k->dmg_number(at - up * 1.5f, 23);
    for (int i = 0; i < 3; ++i) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "carrera_textos.png"), "");

    int green = 0, red = 0;
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x) {
            const eng::Color c = img->get_pixel(x, y);
            // The comparison adds 0 or 1 per pixel. The income text at {0.45, 1, 0.45} passes the
            // green limits, while the wall at {0.55, 0.5, 0.45} fails both tests.
            green += c.g > 0.8f && c.r < 0.6f && c.b < 0.6f;
            red += c.r > 0.85f && c.g < 0.5f && c.b < 0.45f;
        }
    EXPECT_GT(green, 50);
    EXPECT_GT(red, 50);
}
