/*
 * Builds the backdrop around the city, advances it by hand and checks its contents, its
 * repeatability, the highway traffic, the airliner, the rainbow, the night lights and the
 * fireworks. Checks that need no game use a backdrop alone in a tree; those that depend on night,
 * rain, the player or the sound bank start a solo game and set its flags. In both cases the tests
 * call the backdrop's step directly, so time passes for it alone. Countdowns and fades are read
 * straight from its fields, and the expected values follow from the sum of the steps run so far.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/audio_player.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "render/light.h"
#include "render/multimesh.h"
#include "render/particles.h"
#include "root/game_fixture.h"
#include "sound/sfx.h"
#include "world/life.h"
#include "world/scenery.h"

using vq::scenery;
using vqtest::Game;

namespace {

// Expected positions are worked out from this length: the cars loop between -350 and S + 350 =
// 924, and the airliner's circle is centred on S / 2 = 287. It is fixed here, so it has to change
// together with the size the backdrop is built for.
constexpr float S = 574.0f;

// Counts descendants at any depth but not n itself. An empty name matches all names, and nodes
// already queued for deletion still count.
template <class T>
int count_under(const eng::Node* n, const std::string& name = "") {
    int c = 0;
    for (const auto& ch : n->children()) {
        if (dynamic_cast<const T*>(ch.get()) && (name.empty() || ch->name() == name)) ++c;
        c += count_under<T>(ch.get(), name);
    }
    return c;
}

// Looks at direct children only and skips queued ones, because a node queued for deletion can stay
// in the list until the tree frees it.
int live_children(const eng::Node* n, const std::string& name) {
    int c = 0;
    for (const auto& ch : n->children()) c += ch->name() == name && !ch->is_queued_for_deletion();
    return c;
}

// A backdrop built on its own in a tree, with no root around it.
struct Alone {
    eng::SceneTree tree;
    scenery* sc = nullptr;
    Alone() {
        sc = tree.root()->make_child<scenery>();
        sc->build();
    }
};

// The backdrop of a game in play; the tests step it themselves, so the night
// and the rain stay as they set them.
struct Backdrop {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    scenery* sc = nullptr;
    Backdrop() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        sc = m->find_child_of_type<scenery>(false);
        m->is_night = false;
        m->life->raining = false;
    }
    // The small slack stops rounding from adding a step: ten additions of 0.1 give slightly less
    // than 1.0, so without it run(1.0) would step eleven times. A time that is no multiple of dt
    // is rounded up to the next whole step.
    void run(double secs, double dt = 0.1) {
        for (double t = 0; t < secs - 1e-9; t += dt) sc->step(dt);
    }
};

}  // namespace

TEST(Scenery, TheBuildDrawsNothingGlobalAndMakesNoCollider) {
    eng::rng().set_seed(99);
    // The draw counter is compared rather than the values, so even one draw from the shared
    // generator during the build fails. Such a draw would shift whatever else is generated from
    // the same seed.
    const uint64_t before = eng::rng().draws();
    Alone a;
    EXPECT_EQ(eng::rng().draws(), before);
    EXPECT_EQ(count_under<eng::PhysicsBody3D>(a.sc), 0);
    // Containers in five colours, the deck cargo, pillars, lamps and lane lines.
    EXPECT_EQ(count_under<eng::MultiMeshInstance3D>(a.sc, "Multi"), 9);
    EXPECT_EQ(a.sc->hw_cars.size(), 28u);
    EXPECT_EQ(a.sc->gulls.size(), 14u);
    EXPECT_EQ(a.sc->beams.size(), 2u);
    EXPECT_EQ(a.sc->rainbow_mats.size(), 6u);
    EXPECT_FALSE(a.sc->plane->visible());
    EXPECT_FALSE(a.sc->rainbow->visible());
    EXPECT_FALSE(a.sc->beacon->visible());
    EXPECT_EQ(count_under<eng::Particles3D>(a.sc), 0);
}

TEST(Scenery, TheSameBuildOnEveryRun) {
    // Both are built in one process with no reseeding in between, so a build that depended on
    // state left by the first would differ in the second.
    Alone a, b;
    for (size_t i = 0; i < a.sc->hw_cars.size(); ++i) {
        EXPECT_EQ(a.sc->hw_cars[i].node->position(), b.sc->hw_cars[i].node->position()) << i;
        EXPECT_EQ(a.sc->hw_cars[i].speed, b.sc->hw_cars[i].speed) << i;
    }
    for (size_t i = 0; i < a.sc->gulls.size(); ++i) EXPECT_EQ(a.sc->gulls[i].centre, b.sc->gulls[i].centre) << i;
    // The port's batches come first, then the highway's pillars, lamps and lane lines.
    std::vector<size_t> counts;
    // Batches are collected in child order and checked by index below, so building them in another
    // order breaks these checks even if the scene looks the same.
    for (const auto& ch : a.sc->children())
        if (auto* mm = dynamic_cast<eng::MultiMeshInstance3D*>(ch.get())) counts.push_back(mm->multimesh->instance_count());
    ASSERT_EQ(counts.size(), 9u);
    size_t containers = 0;
    for (size_t i = 0; i < 5; ++i) containers += counts[i];
    EXPECT_GE(containers, 88u);
    EXPECT_LE(containers, 352u);
    EXPECT_GE(counts[5], 14u);
    EXPECT_LE(counts[5], 42u);
    EXPECT_EQ(counts[6], 32u);
    EXPECT_EQ(counts[7], 64u);
    EXPECT_EQ(counts[8], 128u);
}

TEST(Scenery, HighwayCarsLoopAndKeepTheirLane) {
    Alone a;
    for (auto& c : a.sc->hw_cars) {
        EXPECT_GE(std::abs(c.speed), 22.0f);
        EXPECT_LE(std::abs(c.speed), 32.0f);
    }
    scenery::HwCar& fwd = a.sc->hw_cars[0];  // lane 0 drives toward +x
    scenery::HwCar& back = a.sc->hw_cars[2];
    ASSERT_GT(fwd.speed, 0.0f);
    ASSERT_LT(back.speed, 0.0f);
    const float z = fwd.node->position().z;
    // Both cars start 0.1 m short of their end. Even the slowest, at 22 m/s, covers 2.2 m in the
    // step and crosses it. The car is then put exactly on the opposite end, with the overshoot
    // dropped.
    fwd.node->set_position({S + 349.9f, 15.3f, z});
    back.node->set_position({-349.9f, 15.3f, back.node->position().z});
    a.sc->step(0.1);
    EXPECT_FLOAT_EQ(fwd.node->position().x, -350.0f);
    EXPECT_FLOAT_EQ(fwd.node->position().z, z);
    EXPECT_FLOAT_EQ(back.node->position().x, S + 350.0f);
}

TEST(Scenery, TheAirlinerFirstFliesAfterTwentySecondsAndReturnsLater) {
    Alone a;
    scenery* sc = a.sc;
    double t = 0.0, shown_at = -1.0, hidden_at = -1.0;
    const double dt = 0.05;
    // Stops at the step that hides the plane again, so plane_t below still holds the newly set
    // wait. The 200 s limit ends the loop if the plane never shows or never leaves.
    while (t < 200.0 && hidden_at < 0.0) {
        sc->step(dt);
        t += dt;
        if (shown_at < 0.0 && sc->plane->visible()) {
            shown_at = t;
            const eng::Vec3 p = sc->plane->position();
            EXPECT_NEAR(std::hypot(p.x - S / 2, p.z - S / 2), 1600.0f, 1.0f);
            EXPECT_GE(p.y, 260.0f);
            EXPECT_LE(p.y, 360.0f);
            // The nose (-z) points along the flight.
            const eng::Vec3 nose = -(sc->plane->transform().basis[2]);
            EXPECT_NEAR(glm::dot(nose, sc->plane_dir), 1.0f, 1e-4f);
        }
        if (shown_at >= 0.0 && hidden_at < 0.0 && !sc->plane->visible()) hidden_at = t;
    }
    EXPECT_NEAR(shown_at, 20.0, 0.06);
    ASSERT_GT(hidden_at, 0.0);
    EXPECT_GE(hidden_at - shown_at, 10.0);
    // The lower bound gives way by one step, as the new wait may already have been counted down
    // once.
    EXPECT_GE(sc->plane_t, 45.0 - dt);
    EXPECT_LE(sc->plane_t, 100.0);
}

TEST(Scenery, ARainEndingAtNightBringsNoRainbow) {
    Backdrop b;
    b.m->is_night = true;
    b.m->life->raining = true;
    // The backdrop has to step while it rains, or it could not notice the rain ending. The 5 s
    // afterwards outlast the 3.2 s a rainbow takes to fade in.
    b.run(1.0);
    b.m->life->raining = false;
    b.run(5.0);
    EXPECT_FLOAT_EQ(b.sc->rainbow_a, 0.0f);
    EXPECT_FALSE(b.sc->rainbow->visible());
}

TEST(Scenery, ARainbowFadesInStaysSeventySecondsAndFadesOutEvenAtNight) {
    Backdrop b;
    b.m->life->raining = true;
    b.run(1.0);
    b.m->life->raining = false;
    // The fade-in gains 0.05 a second, so 1.6 s gives 0.08 and the full 0.16 is reached after 3.2
    // s. The tolerance is just over one step's gain of 0.005.
    b.run(1.6);
    EXPECT_NEAR(b.sc->rainbow_a, 0.08f, 0.006f);
    EXPECT_TRUE(b.sc->rainbow->visible());
    b.run(1.7);
    EXPECT_FLOAT_EQ(b.sc->rainbow_a, 0.16f);
    for (const auto& mat : b.sc->rainbow_mats) EXPECT_FLOAT_EQ(mat->albedo_color.a, 0.16f);
    // A new rain and then the night do not cut it short.
    b.m->life->raining = true;
    b.run(20.0);
    b.m->is_night = true;
    b.run(46.0);  // 69.3 s after the rain ended
    EXPECT_FLOAT_EQ(b.sc->rainbow_a, 0.16f);
    // Now 71.3 s after the rain ended, past the 70 s stay, so the fade-out has begun but not
    // finished.
    b.run(2.0);
    EXPECT_LT(b.sc->rainbow_a, 0.16f);
    EXPECT_GT(b.sc->rainbow_a, 0.0f);
    b.run(3.0);
    EXPECT_FLOAT_EQ(b.sc->rainbow_a, 0.0f);
    EXPECT_FALSE(b.sc->rainbow->visible());
}

TEST(Scenery, FireworksStartEightSecondsIntoTheNightAndTheCountCarriesOver) {
    Backdrop b;
    b.run(30.0);  // by day nothing counts
    // The countdown runs only at night: 5 s of the first night leave 3 s, the day between takes
    // nothing, and 2.9 s of the second leave 0.1 s, so the next 0.2 s set off the burst.
    EXPECT_DOUBLE_EQ(b.sc->fw_t, 8.0);
    b.m->is_night = true;
    b.run(5.0);
    EXPECT_EQ(live_children(b.sc, "Firework"), 0);
    b.m->is_night = false;
    b.run(10.0);
    b.m->is_night = true;
    b.run(2.9);
    EXPECT_EQ(live_children(b.sc, "Firework"), 0);
    b.run(0.2);
    EXPECT_EQ(live_children(b.sc, "Firework"), 1);
    EXPECT_TRUE(b.sc->fw_t < 1.2 || (b.sc->fw_t >= 17.8 && b.sc->fw_t <= 35.0)) << b.sc->fw_t;
    // Every burst of the show hangs over the port and the sea.
    for (const auto& ch : b.sc->children())
        if (ch->name() == "Firework") {
            const eng::Vec3 p = static_cast<eng::Node3D*>(ch.get())->position();
            EXPECT_NEAR(p.x, 0.75f * S, 120.0f);
            EXPECT_GE(p.y, 110.0f);
            EXPECT_LE(p.y, 170.0f);
            EXPECT_GE(p.z, S + 120.0f);
            EXPECT_LE(p.z, S + 220.0f);
        }
}

TEST(Scenery, AFireworkFlashesFadesAndIsHeardOnlyNearWithARecording) {
    Backdrop b;
    vq::sfx* bank = b.m->sfx.get();
    ASSERT_TRUE(bank);
    // Sounds are looked for beside the bank, or under the bank itself when it has no parent.
    eng::Node* place = bank->parent() ? bank->parent() : bank;
    const eng::Vec3 me = b.m->player->global_position();
    auto heard = [&] { return count_under<eng::AudioPlayer3D>(place, "sound_at"); };

    const int before = heard();
    b.sc->_firework(me + eng::Vec3(0, 150, 100));
    EXPECT_EQ(heard(), before);  // no recording of "explosion"

    bank->real["explosion"] = {vq::sfx::_make(0.5, [](double) { return 0.0; }, false)};
    // The distance is about 716 m here and about 180 m for the next burst, which is the one heard.
    // The recording is silent, since only the number of players matters.
    b.sc->_firework(me + eng::Vec3(0, 150, 700));
    EXPECT_EQ(heard(), before);  // too far
    b.sc->_firework(me + eng::Vec3(0, 150, 100));
    EXPECT_EQ(heard(), before + 1);
    bank->real.erase("explosion");

    // Bursts without sound are still listed. It stays day throughout, so the show adds none of its
    // own and the list can run empty at the end.
    ASSERT_EQ(b.sc->bursts.size(), 3u);
    auto* flash = b.sc->bursts[1].flash.get();
    ASSERT_TRUE(flash);
    EXPECT_FLOAT_EQ(flash->energy, 10.0f);
    EXPECT_FLOAT_EQ(flash->range, 120.0f);
    auto* sparks = b.sc->bursts[1].sparks.get();
    ASSERT_TRUE(sparks);
    EXPECT_EQ(sparks->amount, 90);
    // The flash fades evenly over 1.2 s, so half its energy of 10 is left after 0.6 s. At 1.3 s it
    // is queued for deletion while the sparks live on, until they too are queued by 3.1 s. Both
    // pointers are read after that, so no tree frame that would free the nodes may run in between.
    b.run(0.6);
    EXPECT_NEAR(flash->energy, 5.0f, 0.01f);
    b.run(0.7);
    EXPECT_TRUE(flash->is_queued_for_deletion());
    EXPECT_FALSE(sparks->is_queued_for_deletion());
    b.run(1.8);
    EXPECT_TRUE(sparks->is_queued_for_deletion());
    EXPECT_TRUE(b.sc->bursts.empty());
}

TEST(Scenery, TheNightLightsTheBeamTheSearchlightsAndTheLamp) {
    Backdrop b;
    b.sc->step(0.5);
    EXPECT_FALSE(b.sc->beacon->visible());
    EXPECT_FALSE(b.sc->beams[0].pivot->visible());
    EXPECT_FLOAT_EQ(b.sc->lh_lamp->emission_energy, 1.0f);
    const float turned = b.sc->beacon->rotation().y;
    // Half a second at 0.8 radians a second. The second step brings it to 0.8, so nightfall does
    // not restart the turn.
    EXPECT_NEAR(turned, 0.4f, 1e-4f);  // it turns by day too
    b.m->is_night = true;
    b.sc->step(0.5);
    EXPECT_TRUE(b.sc->beacon->visible());
    for (const auto& beam : b.sc->beams) EXPECT_TRUE(beam.pivot->visible());
    EXPECT_FLOAT_EQ(b.sc->lh_lamp->emission_energy, 8.0f);
    EXPECT_NEAR(b.sc->beacon->rotation().y, 0.8f, 1e-4f);
}

TEST(Scenery, IsTheRootsFirstChildThatLightsFireworks) {
    Backdrop b;
    vq::firework_source* first = nullptr;
    // If no child matches, the last failed cast leaves first null and the comparison fails.
    for (const auto& ch : b.m->children())
        if ((first = dynamic_cast<vq::firework_source*>(ch.get()))) break;
    EXPECT_EQ(first, static_cast<vq::firework_source*>(b.sc));
}
