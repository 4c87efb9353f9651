#include <gtest/gtest.h>

#include <cmath>

#include "career/mega.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/label.h"

namespace {
constexpr int kW = 1280, kH = 720;
testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }
}  // namespace

// By day at 4 stars: the news helicopter over the player and the live caption at the
// top left. Kept as a picture.
TEST(NewsBroadcastLook, TheNewsHelicopterAndTheLiveCaptionByDay) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::mega* k = m->mega.get();
    vq::player* p = m->player.get();
    m->time_of_day = 0.45;
    m->wanted = 4;
    p->pitch = 0.0;
    g.frames(30);
    ASSERT_TRUE(k->live_l.get());
    ASSERT_TRUE(k->news_heli.get());
    EXPECT_TRUE(k->live_l.get()->visible());
    EXPECT_TRUE(k->live_l.get()->text().starts_with("● EN DIRECTO · CANAL 24H\n"));
    eng::Camera3D* cam = p->camera.get();
    ASSERT_TRUE(cam);
    // For the picture the helicopter is carried into the view, low in front of the player.
    eng::Vec3 fwd = -cam->global_transform().basis[2];
    fwd = glm::normalize(eng::Vec3(fwd.x, 0.0f, fwd.z));
    const eng::Vec3 at = p->global_position() + fwd * 16.0f + eng::Vec3(0.0f, 5.0f, 0.0f);
    k->news_heli.get()->set_global_position(at);
    k->news_heli.get()->set_rotation({0.0f, 0.6f, 0.0f});
    auto shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "tele_directo.png"), "");
    // White letters in the top left corner.
    int white_tl = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 420; ++x) {
            const eng::Color c = shot->get_pixel(x, y);
            white_tl += c.r > 0.9f && c.g > 0.9f && c.b > 0.9f;
        }
    EXPECT_GT(white_tl, 60);
}
