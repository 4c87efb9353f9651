#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "career/mega.h"
#include "interface/hud.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/renderer.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/label.h"

class NewsBroadcastLook : public vqtest::StreetPicture {};

// By day at 4 stars: the news helicopter over the player and the live caption at the
// top left. Kept as a picture.
TEST_F(NewsBroadcastLook, TheNewsHelicopterAndTheLiveCaptionByDay) {
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::mega* k = m->mega.get();
    vq::player* p = m->player.get();
    m->time_of_day = 0.45;
    m->wanted = 4;
    g.frames(30);
    ASSERT_TRUE(k->live_l.get());
    ASSERT_TRUE(k->news_heli.get());
    EXPECT_TRUE(k->live_l.get()->visible());
    EXPECT_TRUE(k->live_l.get()->text().starts_with("● EN DIRECTO · CANAL 24H\n"));
    eng::Camera3D* cam = p->camera.get();
    ASSERT_TRUE(cam);
    // The play arm: with the intro's tween cleared the camera would stay on the intro's long arm.
    p->spring_length = 4.5;
    // The player looks up at the helicopter where it circles, as a player would.
    eng::Node3D* heli = k->news_heli.get();
    const eng::Vec3 to = heli->global_position() - p->global_position();
    p->yaw = std::atan2(-to.x, -to.z);
    p->pitch = vq::player::PITCH_MAX;
    p->mouse_idle = 0.0;
    // The money text of the start floats on for good once its tween is cleared.
    for (const auto& c : m->children())
        if (auto* l = dynamic_cast<eng::Label3D*>(c.get())) l->queue_free();
    // No help panel or money message over the chase: they belong to the first seconds of play.
    m->hud->help_t = 0.0;
    m->hud->msg_t = 0.0;
    g.frames(3);
    const eng::Vec2 at = cam->unproject_position(heli->global_position(), {float(kW), float(kH)});
    ASSERT_FALSE(cam->is_position_behind(heli->global_position()));
    ASSERT_GT(at.x, 40.0f);
    ASSERT_LT(at.x, kW - 40.0f);
    ASSERT_GT(at.y, 60.0f);
    ASSERT_LT(at.y, kH - 40.0f);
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
    // The same view without the helicopter: what changes around its place is the helicopter.
    heli->set_visible(false);
    auto bare = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    heli->set_visible(true);
    ASSERT_TRUE(bare.has_value());
    int body = 0, sign = 0;
    const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
    for (int y = std::max(0, cy - 60); y < std::min(kH, cy + 30); ++y)
        for (int x = std::max(0, cx - 60); x < std::min(kW, cx + 60); ++x) {
            const eng::Color c = shot->get_pixel(x, y), b = bare->get_pixel(x, y);
            if (std::abs(c.r - b.r) + std::abs(c.g - b.g) + std::abs(c.b - b.b) < 0.3f) continue;
            body += y > cy - 15 && c.r > 0.7f && c.g > 0.7f && c.b > 0.7f;
            sign += y < cy && c.r > c.g + 0.2f && c.r > c.b + 0.2f;
        }
    EXPECT_GT(body, 40) << "white body around (" << cx << ", " << cy << ")";
    EXPECT_GT(sign, 40) << "red sign above (" << cx << ", " << cy << ")";
}
