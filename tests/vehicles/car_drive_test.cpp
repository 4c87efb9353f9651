/*
 * Drives vehicles step by step over a flat ground high above the city and checks speeds, times,
 * damage and the events reported to the game root. The fixture sets up the world with the player
 * far away; tests spawn a vehicle, make the player its driver, press input actions and run physics
 * steps of 1/60 s. Pressed actions stay pressed until released, and the root is shared by the
 * cases within a test, so looping tests release keys, free the car and reset the recorded events.
 * The frame-rate test builds two worlds of its own, because it needs other frame lengths.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "vehicles/car.h"
#include "vehicles/test_ground.h"
#include "world/city.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "root/main.h"
#include "os/files.h"
#include "physics/physics_body.h"
#include "people/player.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/particles.h"

using vq::car;

namespace {

// A game root that writes down what vehicles report to it.
class HookRoot : public vq::main {
public:
    using vq::main::main;
    // The overrides below only record and do not call the base class, so the base's own reaction
    // to a stunt, drift, skid or crash does not take place here. Lists and counters keep growing
    // until a test resets them.
    std::vector<double> stunts, crashes;
    int drifts = 0;
    int skids = 0;
    void on_stunt(double t) override { stunts.push_back(t); }
    void on_drift(double, double) override { ++drifts; }
    void add_skid(const eng::Vec3&, float) override { ++skids; }
    void on_player_crash(double force) override { crashes.push_back(force); }
};

// The top of a flat test ground high above the city, where nothing else stands.
constexpr float kTop = vqtest::kGroundTop;
// Vehicles come to rest with their origin about 0.1 m below the ground's top, as the falling test
// confirms, so a car spawned here starts near its resting height and needs only a few steps to
// settle.
constexpr eng::Vec3 kSpot{300.0f, kTop - 0.1f, 300.0f};

class Driving : public vqtest::TestGround<HookRoot> {
protected:
    void SetUp() override {
        TestGround::SetUp();
        put_player(1000.0f);
    }

    // The player stands this far along +x from the test spot.
    void put_player(float away) { me->set_global_position(kSpot + eng::Vec3(away, 0, 0)); }

    car* spawn(const std::string& type, int id = vq::origin::event, bool police = false,
               eng::Vec3 at = kSpot) {
        // The root takes its arguments in another order than this helper. The heading 0 faces -z,
        // which wall_ahead() relies on.
        car* c = m->_spawn_car(at, 0.0f, police, id, type);
        return c;
    }
    // The local player takes the wheel.
    void drive(car* c) { c->driver = me; }

    // Physics steps until the vehicle stands still (or the limit).
    int steps_to_rest(car* c, int limit) {
        for (int n = 1; n <= limit; ++n) {
            loop.step(1.0 / 60.0);
            // The exact comparison works only if braking stops at zero and does not swing past it.
            // The count starts at 1 for the first step, and -1 for a car that never stopped fails
            // the caller's check.
            if (c->speed == 0.0) return n;
        }
        return -1;
    }
    void hold(const std::string& action, float strength = 1.0f) { tree.input().action_press(action, strength); }
    void let_go(const std::string& action) { tree.input().action_release(action); }

    // A wall across the way ahead (-z) of a vehicle at the test spot.
    void wall_ahead(const car* c, float gap) {
        const float front = kSpot.z - c->type()->size.l / 2;
        // The box is 6 high, so a centre 3 above the ground stands it on the surface, and half its
        // thickness of 1 puts the near face exactly gap ahead of the bumper. The place is reckoned
        // from the test spot, not from where the car is now.
        solid({30, 6, 1}, {kSpot.x, kTop + 3.0f, front - gap - 0.5f});
    }

};

}  // namespace

TEST_F(Driving, CoastingAndHandbrakeStopTimes) {
    struct Case {
        bool handbrake;
        int steps;  // 4 s at 5 m/s², 0.5 s at 40 m/s²
    };
    for (const Case k : {Case{false, 240}, Case{true, 30}}) {
        SCOPED_TRACE(k.handbrake);
        car* c = spawn("berlina");
        drive(c);
        steps(5);  // settle on the ground
        c->speed = 20.0;
        if (k.handbrake) hold("jump");
        const int n = steps_to_rest(c, 400);
        let_go("jump");
        EXPECT_NEAR(n, k.steps, 1);
        // 20 m/s is fast enough to drift, but without steering the handbrake only brakes.
        EXPECT_FALSE(c->drifting);
        c->queue_free();
        steps(1);
    }
}

TEST_F(Driving, ReverseBrakesHardThenBacksUpToTwelve) {
    car* c = spawn("berlina");
    drive(c);
    steps(5);
    c->speed = 10.0;
    hold("back");
    steps(1);
    // Holding back while rolling forward brakes at 2.5 times the car's acceleration, and the
    // rolling drag of 5 m/s² is not added on top. Once stopped, the same key reverses, and the
    // speed is held at exactly -12.
    EXPECT_NEAR(c->speed, 10.0 - 2.5 * c->accel / 60.0, 1e-6);
    steps(600);
    EXPECT_DOUBLE_EQ(c->speed, -12.0);
}

TEST_F(Driving, NitroTankByLevelStartsAtTwoAndRefills) {
    car* probe = spawn("berlina");
    for (int level = 0; level <= 3; ++level) {
        probe->tune["nitro"] = level;
        EXPECT_DOUBLE_EQ(probe->nitro_cap(), 2.0 + 1.5 * level);
    }
    probe->tune["nitro"] = 0;

    // Level 0: a full tank lasts 2 s of boost (it stops at 0.05 s left).
    car* c = spawn("berlina", vq::origin::event, false, kSpot + eng::Vec3(-100, 0, 0));
    drive(c);
    steps(5);
    hold("forward");
    hold("sprint");
    int boosted = 0;
    // The boost uses one second of nitro a second, so from 2.0 down to 0.05 it lasts 1.95 s, or
    // 117 steps. The limit of 400 ends the loop if the boost never runs out.
    for (steps(1); c->boosting && boosted < 400; steps(1)) ++boosted;
    EXPECT_NEAR(boosted, 117, 1);
    let_go("forward");
    let_go("sprint");

    // Level 3: starts at 2 s whatever the level, fills at 0.22 s a second while driven.
    car* t = spawn("berlina", vq::origin::event, false, kSpot + eng::Vec3(100, 0, 0));
    t->tune["nitro"] = 3;
    EXPECT_DOUBLE_EQ(t->nitro, 2.0);
    steps(60);
    EXPECT_DOUBLE_EQ(t->nitro, 2.0);  // nobody drives it
    drive(t);
    steps(600);
    EXPECT_NEAR(t->nitro, 2.0 + 0.22 * 10.0, 0.01);
    steps(1800);
    // Thirty more seconds would add 6.6 to the 4.2 already there; the level 3 cap, 2.0 + 1.5 * 3 =
    // 6.5, stops it.
    EXPECT_DOUBLE_EQ(t->nitro, 6.5);
}

TEST_F(Driving, HandbrakeDriftNeedsMoreThanTwelve) {
    struct Case {
        double speed;
        float steer;
        bool drift;
    };
    for (const Case k : {Case{11.0, 1.0f, false}, Case{13.0, 0.3f, true}}) {
        SCOPED_TRACE(k.speed);
        car* c = spawn("berlina");
        drive(c);
        steps(5);
        m->drifts = 0;
        m->skids = 0;
        c->speed = k.speed;
        c->steer_in = k.steer;  // already steering
        hold("jump");
        hold("left", k.steer);
        steps(1);
        EXPECT_EQ(c->drifting, k.drift);
        EXPECT_EQ(m->drifts, k.drift ? 1 : 0);
        EXPECT_EQ(c->tire_smoke->emitting, k.drift);
        // Drifting brakes at 6 m/s² on top of the 5 of rolling; otherwise the full brake.
        EXPECT_NEAR(c->speed, k.speed - (k.drift ? 11.0 : 40.0) / 60.0, 1e-6);
        if (k.drift) {
            EXPECT_EQ(m->skids, 2);  // both rear wheels
            steps(3);
            // 0.05 s is three steps, so the first step lays one pair of marks and the next three
            // steps add just one more pair.
            EXPECT_EQ(m->skids, 4);  // every 0.05 s
        }
        let_go("jump");
        let_go("left");
        c->queue_free();
        steps(1);
    }
}

TEST_F(Driving, WallCrashDamagesByArmourAndTellsTheRoot) {
    struct Case {
        const char* type;
        int armour;
        bool police;
        double damage;
    };
    const Case cases[] = {
        {"berlina", 0, false, 28.0},
        {"compacto", 3, false, 28.0 * (100.0 / 85.0) * 0.4},
        {"policia", 0, true, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        car* c = spawn(k.type, vq::origin::event, k.police);
        c->tune["blindaje"] = k.armour;
        c->apply_stats();
        drive(c);
        steps(5);
        // The gap must be shorter than one step of travel: at 20 m/s that is 0.33 m, so the car
        // meets the wall within the single step run below.
        wall_ahead(c, 0.2f);
        m->crashes.clear();
        // 20 m/s when it meets the wall, after one step of rolling.
        c->speed = 20.0 + 5.0 / 60.0;
        steps(1);
        EXPECT_NEAR(c->speed, 0.0, 0.05);
        // Meeting the wall at 20 m/s costs 28 health before scaling. The compacto takes 28 * 100 /
        // 85 * 0.4, about 13.18, and the police car takes nothing and reports no crash.
        EXPECT_NEAR(100.0 - c->health, k.damage, 1e-3);
        ASSERT_EQ(m->crashes.size(), k.police ? 0u : 1u);
        if (!k.police) {
            EXPECT_NEAR(m->crashes[0], 20.0, 1e-3);
        }
        c->queue_free();
        steps(1);
        // Next case on a clean ground.
        for (const auto& ch : m->children())
            if (auto* sb = dynamic_cast<eng::StaticBody3D*>(ch.get()); sb && sb->position().y > kTop + 1)
                sb->queue_free();
        // Deletion is only queued above, so a step has to run before the old wall is gone. Walls
        // are told from the ground by height: their centre lies 3 m above its top.
        steps(1);
    }
}

TEST_F(Driving, OnlyALongJumpOfThePlayersCarPays) {
    struct Case {
        double air;  // seconds of free fall
        bool player;
        bool pays;
    };
    for (const Case k : {Case{0.5, true, false}, Case{0.8, true, true}, Case{0.8, false, false}}) {
        SCOPED_TRACE(testing::Message() << k.air << " " << k.player);
        // Height for the wanted time of free fall, h = g * t² / 2. The 90 steps that follow last
        // 1.5 s, which covers the longest fall of 0.8 s and the landing.
        const float drop = static_cast<float>(0.5 * car::GRAVITY * k.air * k.air);
        car* c = k.player ? spawn("berlina") : m->spawn_traffic_car(kSpot, 0.0f);
        c->set_global_position(kSpot + eng::Vec3(0, drop, 0));
        if (k.player) drive(c);
        m->stunts.clear();
        steps(90);
        ASSERT_EQ(m->stunts.size(), k.pays ? 1u : 0u);
        if (k.pays) {
            // The reported time may be off by about two steps of 1/60 s, since leaving and
            // touching the ground are noticed only at whole steps.
            EXPECT_NEAR(m->stunts[0], k.air, 0.04);
        }
        EXPECT_LT(c->bounce_v, 0.0);  // every landing after 0.35 s kicks the body
        EXPECT_DOUBLE_EQ(c->air_t, 0.0);
        c->queue_free();
        steps(1);
    }
}

TEST_F(Driving, ParkedCarSleepsOnlyWithThePlayerAway) {
    struct Case {
        float player_away;
        bool sleeps;
    };
    for (const Case k : {Case{30.0f, true}, Case{20.0f, false}}) {
        SCOPED_TRACE(k.player_away);
        put_player(k.player_away);
        car* c = spawn("berlina", 3);
        steps(60);
        EXPECT_FALSE(c->asleep);  // not yet 1.5 s at rest
        steps(60);
        // By now the car has rested for 2 s, past the 1.5 s it needs, so only the player's
        // distance decides: at 30 m it sleeps, at 20 m it stays awake.
        EXPECT_EQ(c->asleep, k.sleeps);
        // Speed given from outside wakes it.
        c->speed = 5.0;
        steps(1);
        EXPECT_FALSE(c->asleep);
        c->queue_free();
        steps(1);
    }
}

TEST_F(Driving, ParkedCarLeftInTheAirFallsBeforeItSleeps) {
    put_player(1000.0f);
    car* c = spawn("berlina", 4, false, kSpot + eng::Vec3(0, 80, 0));
    steps(120);  // 2 s: long past the rest time, still falling
    // A falling car has no driving speed, so a rest timer that looked at speed alone would put it
    // to sleep in mid-air and leave it hanging. The 3 s that follow give it time to land and then
    // rest.
    EXPECT_FALSE(c->asleep);
    EXPECT_LT(c->global_position().y, kSpot.y + 80 - 40);
    steps(180);
    EXPECT_TRUE(c->asleep);
    EXPECT_NEAR(c->global_position().y, kSpot.y, 0.05);
}

TEST(DrivingRate, SameTrajectoryAtThirtyAndAHundredFortyFourFramesASecond) {
    auto run = [](double frame) {
        char tmpl[] = "/tmp/vq_drive_XXXXXX";
        std::string dir = mkdtemp(tmpl);
        // Set before the root is created, and new for each run, so that nothing saved by the first
        // run can influence the second.
        eng::set_user_data_dir(dir);
        eng::SceneTree tree;
        eng::MainLoop loop(tree);
        auto g = std::make_unique<HookRoot>();
        HookRoot* m = g.get();
        tree.root()->add_child(std::move(g));
        auto ground = std::make_unique<eng::StaticBody3D>(
            m->city->world(), std::vector<eng::Shape>{eng::Shape::box({400, 1, 400})});
        ground->set_position({300, kTop - 0.5f, 300});
        m->add_child(std::move(ground));
        auto p = std::make_unique<vq::player>();
        vq::player* me = static_cast<vq::player*>(m->add_child(std::move(p)));
        me->set_global_position({0, 0, 0});
        m->player = me;
        car* c = m->_spawn_car(kSpot + eng::Vec3(0, 1, 0), 0.3f, false, vq::origin::event, "deportivo");
        c->base_speed = 40.0;  // the drawn top speed differs from run to run
        // Works max_speed out again from the fixed base_speed; without it the drawn value would
        // stay in force and the two runs would differ.
        c->apply_stats();
        c->driver = me;
        tree.input().action_press("forward");
        tree.input().action_press("left", 0.6f);
        // Counts physics steps, not frames, so both runs cover the same 2.5 s. At 30 frames a
        // second each frame holds two steps, and 150 is even, so the loop ends exactly on the
        // target.
        const uint64_t start = tree.physics_frames();
        while (tree.physics_frames() - start < 150) loop.step(frame);
        eng::Vec3 out = c->global_position();
        double yaw = c->rotation().y;
        // The root is destroyed while its data folder still exists, and the folder is removed
        // after that. The car goes with the root, so position and heading were copied out first.
        tree.root()->remove_child(m).reset();
        eng::set_user_data_dir("");
        eng::remove_path(dir, true);
        return std::pair{out, yaw};
    };
    const auto [a, yaw_a] = run(1.0 / 30.0);
    const auto [b, yaw_b] = run(1.0 / 144.0);
    // Two cars that never moved would also agree, so the distance has to be checked before the
    // comparison means anything.
    EXPECT_GT(glm::distance(a, kSpot), 20.0f);  // it really went somewhere
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
    EXPECT_NEAR(yaw_a, yaw_b, 1e-6);
}

TEST_F(Driving, HelicopterWithoutPilotSpinsDownAndSinks) {
    car* h = spawn("helicoptero", vq::origin::event, false, kSpot + eng::Vec3(0, 60, 0));
    h->rotor_speed = 32.0;
    steps(120);
    EXPECT_LT(h->rotor_speed, 18.0);
    // The sinking speed is limited to 9 m/s, so in these 2 s it loses at most 18 of its 60 m and
    // is still in the air when checked.
    EXPECT_GE(h->velocity.y, -9.0f - 1e-3f);
    EXPECT_LT(h->velocity.y, -5.0f);
    EXPECT_LT(h->global_position().y, kSpot.y + 60.0f);
}

TEST_F(Driving, BoatIsPulledToTheWaterLevel) {
    car* b = spawn("lancha", vq::origin::boat_rent, false, {700, 3, 900});  // open sea, nothing below
    steps(240);
    EXPECT_NEAR(b->global_position().y, car::WATER_Y, 0.1);
    // Settling onto the water must not count as time in the air, or it could be taken for a jump.
    EXPECT_DOUBLE_EQ(b->air_t, 0.0);
}

TEST_F(Driving, ARayFindsTheVehicleAsADamageableBody) {
    car* c = spawn("berlina");
    steps(5);
    const eng::Vec3 above = c->global_position() + eng::Vec3(0, 10, 0);
    auto hit = m->city->world().ray(above, above - eng::Vec3(0, 20, 0));
    ASSERT_TRUE(hit);
    vq::damageable* d = vq::damageable::of(hit->owner.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->hit_node(), c);
    EXPECT_FALSE(d->is_police);
    d->damage(30);
    EXPECT_DOUBLE_EQ(c->health, 70.0);
    // The ground beside it is no damageable body.
    auto ground = m->city->world().ray(above + eng::Vec3(20, 0, 0), above + eng::Vec3(20, -20, 0));
    // The second ray must hit something too: this shows that a hit alone is not enough and that
    // the lookup gives null for an owner that cannot be damaged.
    ASSERT_TRUE(ground);
    EXPECT_EQ(vq::damageable::of(ground->owner.get()), nullptr);
}

TEST_F(Driving, AfterABoostSpeedEasesBackToTheTop) {
    car* c = spawn("berlina");
    drive(c);
    steps(5);
    hold("forward");
    c->speed = 1.3 * c->max_speed;
    steps(30);
    // Above the top speed the excess goes at 12 m/s², 6 m/s in this half second, instead of being
    // cut off at once. Two seconds later the speed must equal the top exactly, so the easing may
    // not overshoot it.
    EXPECT_NEAR(c->speed, 1.3 * c->max_speed - 12.0 * 0.5, 1e-6);
    steps(120);
    EXPECT_DOUBLE_EQ(c->speed, c->max_speed);
}

TEST_F(Driving, PilotedHelicopterStopsClimbingAtTheCeiling) {
    // From a crossing of the city's streets: open sky above.
    car* h = spawn("helicoptero", vq::origin::heli_rent, false, {77.0f, 0.2f, 77.0f});
    drive(h);
    h->rotor_speed = 32.0;
    hold("jump");
    steps(60 * 20);
    // The climb eases off above 150 m, so it overshoots by the easing alone.
    EXPECT_GT(h->global_position().y, 150.0f);
    EXPECT_LT(h->global_position().y, 155.0f);
    // No vertical speed shows that it has settled there; the height alone could also be met by a
    // helicopter still passing through.
    EXPECT_NEAR(h->velocity.y, 0.0f, 0.05f);
    EXPECT_GE(m->stat("altura_max"), 150);
}
