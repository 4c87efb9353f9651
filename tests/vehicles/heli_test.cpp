/*
 * Follows the police helicopter from its arrival to its removal. Air holds a started game; the
 * tests set the wanted stars and then call police() or step(), so the chase advances in steps they
 * choose. In step() the helicopter flies first, so the police update sees this step's light, not
 * the last one's. m->heli is empty until an update has run with enough stars, so each test updates
 * before it takes the pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interface/hud.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "vehicles/heli.h"

using vqtest::Game;
using vq::car;
using vq::heli;

namespace {

// Seconds per step, so the loop counts below read as tenths of a second: 80 steps are 8 s.
constexpr double STEP = 0.1;
const eng::Vec3 GROUND{240.0f, 0.0f, 240.0f};

bool finite(const eng::Transform3D& t) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(t.basis[i][j])) return false;
    return std::isfinite(t.origin.x) && std::isfinite(t.origin.y) && std::isfinite(t.origin.z);
}

// A game in play whose police update and helicopter run by hand; patrol cars
// are held far away, so only the helicopter can keep the player in sight.
struct Air {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Air() {
        // EXPECT, as ASSERT returns from the function and googletest does not allow that in a
        // constructor.
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        m->hud->lines.clear();
        m->player->set_global_position(GROUND);
    }
    vq::player* p() const { return m->player.get(); }
    eng::Vec3 me() const { return p()->global_position(); }
    // The cars are moved after the update, so one that the update has just added is already about
    // 707 m off (500 m on both axes) when the next update runs.
    void police(double dt = STEP) {
        m->_update_police(dt);
        for (const auto& w : m->police_cars)
            if (car* c = w.get()) {
                c->remote_driven = true;
                c->set_global_position(me() + eng::Vec3(500, 0, 500));
            }
    }
    // One step of the chase: the helicopter flies, then the police update reads it.
    void step(bool night = false) {
        if (heli* h = m->heli.get()) h->fly(STEP, me(), night);
        police();
    }
    // Puts the player 1 m beside the new car before try_enter(), then checks that the player
    // really sits in it; on foot other star limits would apply.
    car* ride(const std::string& type, const eng::Vec3& pos) {
        car* c = m->_spawn_car(pos, 0.0f, false, vq::origin::event, type);
        m->cars.emplace_back(c);
        p()->set_global_position(pos + eng::Vec3(1.0f, 0, 0));
        p()->try_enter();
        EXPECT_EQ(p()->vehicle.get(), c);
        return c;
    }
};

}  // namespace

TEST(Heli, ComesAtFourStarsAboveAndBehindThePlayerWithItsParts) {
    Air a;
    a.m->set_wanted(3);
    a.police();
    EXPECT_FALSE(a.m->heli);
    a.m->set_wanted(4);
    a.police();
    heli* h = a.m->heli.get();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->main, a.m);
    EXPECT_EQ(h->parent(), a.m);
    // No flight step has run yet, so this is the arrival offset: with the player at (240, 0, 240)
    // the helicopter stands at (240, 60, 150).
    const eng::Vec3 off = h->global_position() - a.me();
    EXPECT_NEAR(off.x, 0.0f, 1e-3f);
    EXPECT_NEAR(off.y, 60.0f, 1e-3f);
    EXPECT_NEAR(off.z, -90.0f, 1e-3f);
    EXPECT_FALSE(h->lit);
    int told = 0;
    for (const auto& l : a.m->hud->lines) told += l.text == "¡Helicóptero de la policía en el aire!";
    EXPECT_EQ(told, 1);

    ASSERT_TRUE(h->beam && h->spot && h->rotor && h->tail && h->mark && h->label);
    EXPECT_EQ(h->beam->parent(), a.m);  // in world space, under the root
    EXPECT_EQ(h->label->text, "POLICÍA");
    EXPECT_EQ(h->mark->layers, 1u << 1);  // the map layer only
    EXPECT_FLOAT_EQ(h->spot->range, 90.0f);
    EXPECT_FLOAT_EQ(h->spot->spot_angle, 14.0f);
    EXPECT_FALSE(h->spot->shadow);
    // See-through boxes are glassy; glowing boxes glow in their own colour.
    const auto* glass = h->_box({1, 1, 1}, {0, 0, 0}, {0.5f, 0.7f, 0.9f, 0.6f});
    const auto gm = std::dynamic_pointer_cast<eng::StandardMaterial>(glass->material_override);
    ASSERT_TRUE(gm);
    EXPECT_TRUE(gm->transparent);
    EXPECT_FLOAT_EQ(gm->metallic, 0.6f);
    EXPECT_FLOAT_EQ(gm->roughness, 0.05f);
    EXPECT_FALSE(gm->emission_enabled);

    // Another update makes no second one.
    a.police();
    EXPECT_EQ(a.m->heli.get(), h);
}

TEST(Heli, LightsAStillPlayerWithinSecondsAndHoldsTheEscape) {
    Air a;
    a.m->set_wanted(4);
    a.police();
    heli* h = a.m->heli.get();
    ASSERT_NE(h, nullptr);
    int t = 0;
    for (; t < 100 && !h->lit; ++t) a.step();
    EXPECT_TRUE(h->lit);
    EXPECT_LT(t, 60);  // under six seconds
    // Another 20 s with the player still: the light may not drop for even one step, and the escape
    // stays at zero.
    for (int i = 0; i < 200; ++i) {
        a.step();
        ASSERT_TRUE(h->lit) << i;
        ASSERT_DOUBLE_EQ(a.m->escape_ratio, 0.0) << i;
    }
    EXPECT_EQ(a.m->wanted, 4);
    // On its circle, 42 m up and 22 m out.
    const eng::Vec3 off = h->global_position() - a.me();
    EXPECT_NEAR(off.y, 42.0f, 0.5f);
    EXPECT_NEAR(std::hypot(off.x, off.z), 22.0f, 0.5f);
}

TEST(Heli, APlayerAtThirtyMetresASecondLeavesTheLight) {
    Air a;
    a.m->set_wanted(4);
    a.police();
    heli* h = a.m->heli.get();
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 80; ++i) a.step();
    ASSERT_TRUE(h->lit);
    int t = 0;
    // The player moves before each step, so the flight gets the newest position. At 3 m a step the
    // cap of 300 allows 30 s, or 900 m.
    for (; t < 300 && h->lit; ++t) {
        a.p()->set_global_position(a.me() + eng::Vec3(3.0f, 0, 0));  // 30 m/s
        a.step();
    }
    EXPECT_FALSE(h->lit);
    a.p()->set_global_position(a.me() + eng::Vec3(3.0f, 0, 0));
    a.step();
    EXPECT_GT(a.m->escape_t, 0.0);
}

TEST(Heli, DroppingToThreeStarsOnFootFreesItAndItsBeamAtOnce) {
    Air a;
    a.m->set_wanted(4);
    a.police();
    heli* h = a.m->heli.get();
    ASSERT_NE(h, nullptr);
    // Watched on its own because the beam hangs under the game root, not the helicopter, and so
    // would not go with the helicopter's children.
    auto* beam = h->beam.get();
    ASSERT_NE(beam, nullptr);
    a.m->set_wanted(3);
    a.police();
    EXPECT_FALSE(a.m->heli);
    EXPECT_TRUE(h->is_queued_for_deletion());
    EXPECT_TRUE(beam->is_queued_for_deletion());
    // The queued nodes still exist here; the weak pointer is taken now and must turn empty once a
    // frame has carried out the deletions.
    eng::Weak<eng::MeshInstance3D> gone = beam;
    a.g.frames(1);
    EXPECT_FALSE(gone);
}

TEST(Heli, InTheRentedHelicopterTwoStarsBringItAndSteppingOutSendsItAway) {
    Air a;
    car* air = a.ride("helicoptero", GROUND + eng::Vec3(0, 0.6f, 0));
    a.m->set_wanted(1);
    a.police();
    EXPECT_FALSE(a.m->heli);
    // Two stars are enough in the rented helicopter, while on foot it takes four. Stepping out
    // with the stars unchanged must therefore send the police one away.
    a.m->set_wanted(2);
    a.police();
    ASSERT_TRUE(a.m->heli);
    a.p()->exit_vehicle();
    a.police();
    EXPECT_FALSE(a.m->heli);
    EXPECT_FALSE(air->is_queued_for_deletion());
}

TEST(Heli, TheBeamShowsOnlyAtNightFromTheHelicopterToTheGround) {
    Air a;
    a.m->set_wanted(5);
    a.police();
    heli* h = a.m->heli.get();
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 80; ++i) a.step(false);
    ASSERT_NE(h->beam.get(), nullptr);
    EXPECT_FALSE(h->beam->visible());
    const eng::Vec3 aim_day = h->aim;
    a.step(false);
    EXPECT_NE(h->aim, aim_day);  // the searchlight still wanders
    EXPECT_LE(std::abs(h->aim.x - a.me().x), 2.5f + 1e-3f);
    EXPECT_LE(std::abs(h->aim.z - a.me().z), 2.5f + 1e-3f);
    EXPECT_NEAR(h->aim.y, a.me().y, 1e-3f);

    a.step(true);
    ASSERT_TRUE(h->beam->visible());
    const eng::Transform3D b = h->beam->global_transform();
    // The beam starts 1 m under the helicopter's origin. With the helicopter 42 m up and the aim
    // at height 0, its centre lies at 20.5 m.
    const eng::Vec3 top = h->global_position() - eng::Vec3(0, 1, 0);
    EXPECT_NEAR(glm::distance(b.origin, (top + h->aim) * 0.5f), 0.0f, 1e-3f);
    // The narrow end (+y) at the helicopter, stretched to the whole way down.
    EXPECT_NEAR(glm::distance(b.xform({0, 0.5f, 0}), top), 0.0f, 1e-2f);
    EXPECT_NEAR(glm::distance(b.xform({0, -0.5f, 0}), h->aim), 0.0f, 1e-2f);
    // The searchlight points at the same spot.
    const eng::Transform3D s = h->spot->global_transform();
    const eng::Vec3 to = glm::normalize(h->aim - s.origin);
    EXPECT_NEAR(glm::dot(-glm::normalize(s.basis[2]), to), 1.0f, 1e-4f);
}

TEST(Heli, WithThePlayerStraightBelowItKeepsItsFacingAndWritesNoNan) {
    Air a;
    a.m->set_wanted(4);
    a.police();
    heli* h = a.m->heli.get();
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 10; ++i) a.step(true);
    // Straight above the player there is no horizontal direction to take a yaw from, so the old
    // one has to stay.
    const float yaw = h->yaw;
    h->set_global_position(a.me() + eng::Vec3(0, 42, 0));
    h->fly(0.0, a.me(), true);  // nothing moves in no time: still straight above
    EXPECT_FLOAT_EQ(h->yaw, yaw);
    EXPECT_TRUE(finite(h->global_transform()));
    EXPECT_TRUE(finite(h->spot->global_transform()));
    EXPECT_TRUE(finite(h->beam->global_transform()));

    // A beam whose ends meet has no direction: hidden that frame.
    const eng::Transform3D before = h->beam->global_transform();
    // Night is passed as true, so only the zero length can be what hides the beam; its last
    // placement must stay.
    h->_place_beam(a.me(), a.me(), true);
    EXPECT_FALSE(h->beam->visible());
    EXPECT_TRUE(finite(h->beam->global_transform()));
    EXPECT_EQ(h->beam->global_transform().origin, before.origin);
}
