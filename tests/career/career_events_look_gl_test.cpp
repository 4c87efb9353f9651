#include <gtest/gtest.h>

#include <cmath>

#include "career/mega.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/renderer.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/control.h"
#include "ui/label.h"
#include "world/city.h"
#include "world/life.h"

namespace {

// Where the last bolt came down: its light hangs 6 m above the ground point.
eng::Vec3 bolt_ground(vq::mega* k) {
    for (const auto& ch : k->bolt_node.get()->children())
        if (auto* l = dynamic_cast<eng::OmniLight3D*>(ch.get())) return l->position() - eng::Vec3(0.0f, 6.0f, 0.0f);
    return eng::Vec3(0.0f);
}
}  // namespace

class StreetEventsLook : public vqtest::StreetPicture {};

// A night street with a lightning bolt coming down in front of the player and the
// chaos combo's line at the top of the screen. Kept as a picture.
TEST_F(StreetEventsLook, ABoltAtNightLightsTheStreetUnderTheComboLine) {
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::mega* k = m->mega.get();
    vq::player* p = m->player.get();
    m->time_of_day = 0.75;
    g.frames(10);

    // Down the street the player stands on.
    const eng::Vec3 at = p->global_position();
    const auto near_line = [](float v) {
        const float i = std::round((v - vq::city::ROAD * 0.5f) / vq::city::CELL);
        return std::abs(v - vq::city::road_line(static_cast<int>(i)));
    };
    const bool along_z = near_line(at.x) < near_line(at.z);
    p->yaw = along_z ? 0.0 : M_PI * 0.5;
    p->pitch = 0.18;
    k->combo = 3;
    k->combo_t = 14.0;
    g.frames(10);
    eng::Camera3D* cam = p->camera.get();
    ASSERT_TRUE(cam);
    eng::Vec3 fwd = -cam->global_transform().basis[2];
    fwd = glm::normalize(eng::Vec3(fwd.x, 0.0f, fwd.z));
    k->bolt();
    ASSERT_TRUE(k->bolt_node.get());
    // The bolt is drawn where it fell; for the picture it is carried 55 m down the street.
    const eng::Vec3 target = eng::Vec3(at.x, 0.0f, at.z) + fwd * 55.0f;
    k->bolt_node.get()->set_position(target - bolt_ground(k));
    g.frames(2);
    ASSERT_TRUE(k->bolt_node.get());
    ASSERT_TRUE(k->combo_box.get()->visible());
    EXPECT_EQ(k->combo_title.get()->text(), "RACHA DE CAOS  x3");

    auto shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "rayo_noche.png"), "");
    // Blue-white light around the bolt's lower part; orange letters in the top quarter.
    const eng::Vec2 low = cam->unproject_position(target + eng::Vec3(0.0f, 12.0f, 0.0f), {kW, kH});
    int bolt_px = 0, orange_top = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const eng::Color c = shot->get_pixel(x, y);
            if (std::abs(x - low.x) < 60 && std::abs(y - low.y) < 60)
                bolt_px += c.r > 0.7f && c.g > 0.75f && c.b > 0.85f;
            if (y < kH / 4) orange_top += c.r > 0.85f && c.g > 0.35f && c.g < 0.75f && c.b < 0.35f;
        }
    EXPECT_GT(bolt_px, 40);
    EXPECT_GT(orange_top, 150);

    // A blink later it is gone.
    g.frames(20);
    EXPECT_FALSE(k->bolt_node.get());
}
