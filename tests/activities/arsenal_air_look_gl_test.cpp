#include <gtest/gtest.h>

#include <cmath>

#include "activities/arsenal.h"
#include "activities/tutorial.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "vehicles/car.h"

namespace {
constexpr int kW = 1280, kH = 720;

// A started daytime game with the interface quiet, the player looking at `look` from `at`.
void frame_view(vqtest::Game& g, const eng::Vec3& at, const eng::Vec3& look, double pitch, double arm) {
    vq::main* m = g.m;
    if (auto* start = m->menu.get()) start->queue_free();
    m->stats["tuto"] = vq::tutorial::SKIPPED;
    vq::player* p = m->player.get();
    p->set_global_position(at);
    // The camera looks along -z turned by yaw.
    p->yaw = std::atan2(-(look.x - at.x), -(look.z - at.z));
    p->pitch = pitch;
    p->spring_length = arm;
    g.frames(10);
    vq::hud* h = m->hud.get();
    h->big_t = 0.0;
    h->msg_t = 0.0;
    h->bars_t = 0.0;
    h->help_t = 0.0;
    g.frames(2);
}
}  // namespace

// The helipad with its "H", green lights and a rented helicopter, kept as a picture.
TEST(ArsenalLook, TheHelipadWithARentedHelicopter) {
    auto& gl = testing_support::shared_offscreen_gl_ui(kW, kH);
    if (!gl.ui) GTEST_SKIP() << "no GL context: " << gl.error;
    vqtest::Game g({"--hora=17"});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();
    vq::arsenal* a = g.m->arsenal.get();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->rent_heli(), nullptr);
    frame_view(g, a->pad + eng::Vec3(7.0f, 0.5f, 9.0f), a->pad, -0.45, 8.0);
    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl, g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "helipuerto.png"), "");
}

// The military zone's fences, hut and sign with the tank on the quay, kept as a picture.
TEST(ArsenalLook, TheMilitaryZoneWithItsTank) {
    auto& gl = testing_support::shared_offscreen_gl_ui(kW, kH);
    if (!gl.ui) GTEST_SKIP() << "no GL context: " << gl.error;
    vqtest::Game g({"--hora=12"});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();
    g.frames(2);
    vq::arsenal* a = g.m->arsenal.get();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->tank);
    // From inside, at the quay's end, across the tank to the hut, the gate and its sign.
    frame_view(g, {548.0f, 2.6f, 731.0f}, {530.0f, 2.1f, 705.0f}, -0.22, 7.0);
    g.m->set_wanted(0);
    g.frames(2);
    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl, g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "zona_militar.png"), "");
}
