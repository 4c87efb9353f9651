#include <gtest/gtest.h>

#include <cmath>

#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "activities/tutorial.h"
#include "interface/hud.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "vehicles/car.h"

namespace {
constexpr int kW = 1280, kH = 720;
}

// The ring race among the towers from a rented helicopter: the current ring green, the next amber.
TEST(AirJobsLook, TheRingRaceBetweenTheTowers) {
    auto& gl = testing_support::shared_offscreen_gl_ui(kW, kH);
    if (!gl.ui) GTEST_SKIP() << "no GL context: " << gl.error;
    vqtest::Game g({"--hora=13"});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    m->stats["tuto"] = vq::tutorial::SKIPPED;
    vqtest::clear_street(m);
    vq::arsenal* a = m->arsenal.get();
    vq::airjobs* j = m->airjobs.get();
    vq::car* h = a->rent_heli();
    ASSERT_NE(h, nullptr);
    g.frames(1);
    vq::player* p = m->player.get();
    p->set_global_position(h->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
    g.frames(1);
    p->try_enter();
    ASSERT_EQ(p->vehicle.get(), h);

    // Three rings passed: the one over crossing (3, 3) is the current, (2, 3) the next.
    j->start("rings");
    const auto rings = vq::airjobs::ring_points();
    for (int k = 0; k < 3; ++k) {
        h->set_global_position(rings[static_cast<size_t>(k)]);
        j->tick(0.0);
    }
    ASSERT_EQ(j->job->i, 3);
    // From the road row short of them, across both rings at a slant; the helicopter itself is
    // hidden so that it does not stand in front of what the picture is for.
    const eng::Vec3 mid = (rings[3] + rings[4]) * 0.5f;
    const eng::Vec3 at = mid + eng::Vec3(55.0f, 3.0f, -55.0f);
    const eng::Vec3 dir = glm::normalize(mid - at);
    // The camera looks along -z turned by yaw, and follows the vehicle's heading.
    const float yaw = std::atan2(-dir.x, -dir.z);
    h->set_visible(false);
    vq::hud* hd = m->hud.get();
    auto hold = [&] {
        h->set_global_position(at);
        h->set_rotation({0.0f, yaw, 0.0f});
        h->speed = 0.0;
        h->velocity = eng::Vec3(0.0f);
        p->yaw = yaw;
        p->pitch = -0.05;
        hd->big_t = 0.0;
        hd->msg_t = 0.0;
        hd->bars_t = 0.0;
        hd->help_t = 0.0;
    };
    for (int k = 0; k < 90; ++k) {
        hold();
        g.frames(1);
    }
    ASSERT_TRUE(j->job);
    EXPECT_TRUE(j->rings[3]->visible());
    EXPECT_TRUE(j->rings[4]->visible());
    EXPECT_FALSE(j->rings[5]->visible());

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl, g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "anillos.png"), "");
}
