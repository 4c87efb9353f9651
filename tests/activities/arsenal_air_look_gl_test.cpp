#include <gtest/gtest.h>

#include <cmath>

#include "activities/arsenal.h"
#include "activities/tutorial.h"
#include "interface/hud.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/picture_game.h"
#include "vehicles/car.h"

using ArsenalLook = vqtest::StreetPicture;

namespace {

// A started daytime game with the interface quiet, the player looking at `look` from `at`.
void frame_view(vqtest::Game& g, const eng::Vec3& at, const eng::Vec3& look, double pitch, double arm) {
    vq::main* m = g.m;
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
TEST_F(ArsenalLook, TheHelipadWithARentedHelicopter) {
    vqtest::Game g({"--hora=17"});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::arsenal* a = g.m->arsenal.get();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->rent_heli(), nullptr);
    frame_view(g, a->pad + eng::Vec3(7.0f, 0.5f, 9.0f), a->pad, -0.45, 8.0);
    EXPECT_EQ(keep_shot(g, "helipuerto.png"), "");
}

// The military zone's fences, hut and sign with the tank on the quay, kept as a picture.
TEST_F(ArsenalLook, TheMilitaryZoneWithItsTank) {
    vqtest::Game g({"--hora=12"});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    g.frames(2);
    vq::arsenal* a = g.m->arsenal.get();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->tank);
    // From inside, at the quay's end, across the tank to the hut, the gate and its sign.
    frame_view(g, {548.0f, 2.6f, 731.0f}, {530.0f, 2.1f, 705.0f}, -0.22, 7.0);
    g.m->set_wanted(0);
    g.frames(2);
    EXPECT_EQ(keep_shot(g, "zona_militar.png"), "");
}
