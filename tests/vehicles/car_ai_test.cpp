/*
 * Drives traffic, police and emergency vehicles on a flat ground above the city and checks what
 * their drivers do. A test places cars, the player or walls, advances the simulation with steps(),
 * and reads the car's route, timers, speed and lamps. Sixty steps make one second, so the step
 * limits are times. Some tests call the driving functions directly to check a single answer
 * without moving anything. Crossings come from the city grid, and only their x and z are used.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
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
#include "os/random.h"
#include "physics/physics_body.h"
#include "people/player.h"
#include "sound/sfx.h"
#include "audio/audio.h"
#include "audio/audio_player.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh_instance.h"

using vq::car;
using vq::city;
using vq::Crossing;

namespace {

// A flat test ground high above the city, under the crossings 2..6 of both axes.
constexpr float kTop = vqtest::kGroundTop;
constexpr float kHalfPi = 1.57079633f;

// Yaw that points a vehicle's front (-z) along +x.
constexpr float kFaceX = -kHalfPi;

// Adds car and wall helpers to the shared test ground, which supplies the main node m, the player
// me, steps() and solid(). Positions are taken from the city's crossings and lifted onto the
// ground with up_top, so routes on the grid match the places where the cars stand.
class AiDriving : public vqtest::TestGround<> {
protected:
    // A fixed seed set before the world is built makes random choices, such as the next crossing,
    // the same on every run.
    void before_root() override { eng::rng().set_seed(11); }
    // A point on the test ground over a city position.
    static eng::Vec3 up_top(eng::Vec3 p) { return {p.x, kTop - 0.1f, p.z}; }

    // A traffic car in the right-hand lane of the road from `from` to `to`
    // (along +x), `along` metres past `from`.
    car* traffic(Crossing from, Crossing to, float along) {
        // Facing +x, the right-hand side is +z, so the lane centre lies 3.2 m to that side of the
        // road's middle.
        const eng::Vec3 a = city::intersection(from);
        car* c = m->_spawn_car(up_top(a + eng::Vec3(along, 0, 3.2f)), kFaceX, false, vq::origin::traffic, "berlina");
        // Marks the car as ordinary traffic; the two route fields then name the road it is on,
        // from the crossing it left to the one ahead.
        c->is_civil = true;
        c->route_prev = from;
        c->route_next = to;
        m->cars.emplace_back(c);
        return c;
    }

    // A wall across the way of a car facing +x, `gap` metres before its front.
    void wall_ahead(const car* c, float gap) {
        const eng::Vec3 p = c->global_position();
        // The box is 1 m thick and placed by its centre, so half the car's length plus the gap
        // plus 0.5 leaves its near face exactly gap metres from the front. At 30 m wide it can't
        // be driven around within the lane.
        solid({1, 6, 30}, {p.x + c->type()->size.l / 2 + gap + 0.5f, kTop + 3.0f, p.z});
    }

    // Steps until the vehicle starts backing out; -1 when it never does.
    int until_reversing(car* c, int limit) {
        // Steps one at a time so that the result is exact: the returned count divided by 60 is the
        // time in seconds.
        for (int n = 1; n <= limit; ++n) {
            steps(1);
            if (c->reverse_t > 0.0) return n;
        }
        return -1;
    }

};

// Distance over the ground only; differences in height are ignored.
float flat(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

TEST_F(AiDriving, TrafficKeepsToItsLaneAndTurnsOnAtTheNextCrossing) {
    const Crossing from{3, 3}, to{4, 3};
    car* c = traffic(from, to, 10.0f);
    const float lane_z = city::intersection(from).z + 3.2f;
    const float end_x = city::intersection(to).x;
    float worst = 0.0f;
    double fastest = 0.0;
    int n = 0;
    // Leaves the loop once the car takes the crossing as its new starting point, or after 15 s.
    for (; n < 900 && c->route_prev == from; ++n) {
        steps(1);
        // The last 10 m are left out, since the car may leave its lane there to turn.
        if (c->global_position().x < end_x - 10.0f) worst = std::max(worst, std::abs(c->global_position().z - lane_z));
        fastest = std::max(fastest, c->speed);
    }
    ASSERT_EQ(c->route_prev, to) << "never reached the crossing";
    EXPECT_LT(worst, 0.5f);
    EXPECT_NEAR(fastest, 11.0, 0.5);  // the straight-road limit
    // The next road leaves the crossing, never back the way it came.
    const std::vector<Crossing> out = city::neighbors(to);
    EXPECT_NE(std::find(out.begin(), out.end(), c->route_next), out.end());
    EXPECT_NE(c->route_next, from);

    // It makes the turn and reaches the following crossing too.
    const Crossing third = c->route_next;
    // Turning and driving the next road get 20 s in all.
    for (n = 0; n < 1200 && c->route_prev == to; ++n) steps(1);
    EXPECT_EQ(c->route_prev, third);
}

TEST_F(AiDriving, TrafficQueuesBehindACarAheadAndDrivesOnWhenItLeaves) {
    car* c = traffic({3, 3}, {4, 3}, 5.0f);
    // Placed 30 m ahead in the same lane with no route given, so it simply stands there.
    car* ahead = m->_spawn_car(c->global_position() + eng::Vec3(30, 0, 0), kFaceX, false, vq::origin::event,
                               "berlina");
    m->cars.emplace_back(ahead);
    steps(600);  // 10 s: far longer than it takes to stop
    EXPECT_DOUBLE_EQ(c->speed, 0.0);
    // Measured between the centres, so it includes half of each car's length.
    const float gap = glm::distance(c->global_position(), ahead->global_position());
    EXPECT_GT(gap, 5.0f);
    EXPECT_LT(gap, 9.0f);
    EXPECT_DOUBLE_EQ(c->reverse_t, 0.0);  // waiting in a queue is not being stuck

    // The freed car stays listed in m->cars, and the traffic car must still notice that the way is
    // clear.
    ahead->queue_free();
    steps(120);
    EXPECT_GT(c->speed, 3.0);
}

TEST_F(AiDriving, TrafficWaitsForThePlayerStandingInItsLane) {
    car* c = traffic({3, 3}, {4, 3}, 10.0f);
    const eng::Vec3 start = c->global_position();
    // The car starts at rest with the player 5 m from its centre, so it shouldn't set off at all.
    me->set_global_position(start + eng::Vec3(5, 0, 0));
    steps(150);  // 2.5 s
    EXPECT_DOUBLE_EQ(c->speed, 0.0);
    EXPECT_LT(flat(c->global_position(), start), 0.1f);
    // Past 1.8 s of waiting it honks (the timer drops to -3) when there is a sound bank.
    if (m->sfx)
        EXPECT_LT(c->honk_t, 0.0);
    else
        EXPECT_GT(c->honk_t, 1.8);
}

TEST_F(AiDriving, TrafficHonksAtThePlayerAfterWaitingThenEveryFewSeconds) {
    auto bank = std::make_unique<vq::sfx>();
    // The tree takes ownership of the bank in the next line, so the raw pointer is stored before
    // the move.
    m->sfx = bank.get();
    m->add_child(std::move(bank));
    car* c = traffic({3, 3}, {4, 3}, 10.0f);
    me->set_global_position(c->global_position() + eng::Vec3(5, 0, 0));
    std::vector<int> honks;
    double before = c->honk_t;
    for (int n = 1; n <= 480; ++n) {  // 8 s
        steps(1);
        // The waiting timer only falls when the horn sounds, so a drop marks a honk.
        if (c->honk_t < before) honks.push_back(n);
        before = c->honk_t;
    }
    // 1.8 s, then 4.8 s more (from -3 past 1.8 again).
    ASSERT_EQ(honks.size(), 2u);
    // 1.8 s is 108 steps, and the next one passes the limit. The second honk comes 4.8 * 60 = 288
    // steps later, and a third would need 685 steps, beyond the 480 run here.
    EXPECT_NEAR(honks[0], 109, 1);
    EXPECT_NEAR(honks[1] - honks[0], 288, 1);
}

TEST_F(AiDriving, TrafficMakesWayForAFastPoliceCarOnlyWhileThePlayerIsWanted) {
    for (const int stars : {1, 0}) {
        SCOPED_TRACE(stars);
        car* c = traffic({3, 3}, {4, 3}, 10.0f);
        const eng::Vec3 start = c->global_position();
        // Alongside in the other lane, held at chase speed where it stands.
        car* pc = m->_spawn_car(start + eng::Vec3(12, 0, -6.4f), kFaceX, true, vq::origin::police);
        pc->remote_driven = true;
        pc->speed = 20.0;
        m->police_cars.emplace_back(pc);
        m->wanted = stars;
        double fastest = 0.0;
        for (int n = 0; n < 180; ++n) {
            steps(1);
            fastest = std::max(fastest, c->speed);
        }
        // The same fast police car is present in both rounds, so the wanted level alone decides
        // whether traffic gives way.
        EXPECT_EQ(c->yielding, stars > 0);
        if (stars > 0) {
            EXPECT_LT(fastest, 3.3);
            EXPECT_GT(c->global_position().z, start.z + 0.3f);  // edged to the right
        } else {
            EXPECT_GT(fastest, 5.0);
        }
        // Both lists are emptied before the cars are freed, and the extra step completes the
        // freeing. The second round then starts with an empty road.
        m->police_cars.clear();
        m->cars.clear();
        c->queue_free();
        pc->queue_free();
        steps(1);
    }
}

TEST_F(AiDriving, StuckTrafficBacksOutAfterFourSeconds) {
    car* c = traffic({3, 3}, {4, 3}, 10.0f);
    wall_ahead(c, 0.2f);
    const int n = until_reversing(c, 400);
    // 4 s is 240 steps. The bump across the 0.2 m gap comes first, which explains the room up to
    // 270.
    EXPECT_GT(n, 240);  // 4 s pressed against the wall, after the bump
    EXPECT_LT(n, 270);
    steps(10);
    EXPECT_LT(c->speed, 0.0);
    // With the 10 steps above this makes 90 steps, or 1.5 s, longer than the 1.2 s of backing out.
    steps(80);  // 1.2 s in all, then forward again
    EXPECT_LE(c->reverse_t, 0.0);
}

TEST_F(AiDriving, WedgedPursuerBacksOutAndRoutesAfresh) {
    const eng::Vec3 at = up_top(city::intersection({4, 4}) + eng::Vec3(-20, 0, 3));
    car* c = m->_spawn_car(at, kFaceX, true, vq::origin::police);
    // A target 120 m away is far enough for the pursuer to drive by way of crossings, so there is
    // a waypoint to forget.
    me->set_global_position(at + eng::Vec3(120, 0, 0));
    wall_ahead(c, 0.2f);
    const int n = until_reversing(c, 200);
    // 1.2 s is 72 steps. A pursuer gives up much sooner than the traffic car in the test above.
    EXPECT_GT(n, 72);  // 1.2 s below 1.5 m/s
    EXPECT_LT(n, 100);
    EXPECT_FALSE(c->has_wp);  // forgotten, and picked again from where it stands
    steps(1);
    EXPECT_TRUE(c->has_wp);
    steps(9);
    EXPECT_LT(c->speed, 0.0);
}

TEST_F(AiDriving, PursuitSteersTowardItsTargetAndClosesIn) {
    const eng::Vec3 at = up_top(city::intersection({4, 4}) + eng::Vec3(0, 0, 20));
    car* c = m->_spawn_car(at, 0.0f, true, vq::origin::police);  // front toward -z
    ASSERT_TRUE(c->ai_target.valid());
    // 14 m to the left and 18 m ahead is about 23 m away, close enough to steer straight at the
    // player without a waypoint. Positive steering means left.
    me->set_global_position(at + eng::Vec3(-14, 0, -18));  // ahead and to the left, near
    steps(1);
    EXPECT_GT(c->steer_vis, 0.0);
    EXPECT_FALSE(c->has_wp);
    float best = flat(c->global_position(), me->global_position());
    // Keeps the closest approach instead of the last distance, because the car may overshoot.
    for (int n = 0; n < 300 && best > 5.0f; ++n) {
        steps(1);
        best = std::min(best, flat(c->global_position(), me->global_position()));
    }
    EXPECT_LT(best, 5.0f);
}

TEST_F(AiDriving, FarPursuitHeadsForTheNearestCrossingFirst) {
    const eng::Vec3 at = up_top(city::intersection({4, 4}) + eng::Vec3(0, 0, 20));
    car* c = m->_spawn_car(at, 0.0f, true, vq::origin::police);
    // The player is 120 m off along +x while the car faces -z, so the nearest crossing, 20 m
    // ahead, comes before any turn toward the target.
    me->set_global_position(at + eng::Vec3(120, 0, 0));
    steps(1);
    ASSERT_TRUE(c->has_wp);
    const eng::Vec3 near = city::intersection(city::idx_of(at));
    EXPECT_LT(flat(c->waypoint, near), 0.01f);
    // Once there, the next crossing is the neighbour toward the target.
    for (int n = 0; n < 600 && flat(c->waypoint, near) < 0.01f; ++n) steps(1);
    EXPECT_LT(flat(c->waypoint, city::intersection({5, 4})), 0.01f);
}

// Asks both drivers for their controls in awkward poses, without stepping. The poses point the
// traffic car backwards or sideways, where an unlimited steering answer would be largest.
TEST_F(AiDriving, AnswersStayWithinRange) {
    car* c = traffic({3, 3}, {4, 3}, 10.0f);
    car* pc = m->_spawn_car(c->global_position() + eng::Vec3(-6, 0, 0), kFaceX, true, vq::origin::police);
    struct Case {
        const char* what;
        float yaw;         // of the traffic car
        int wanted;
        double police_speed;
        double reverse_t;  // of both
    };
    const Case cases[] = {
        {"on course", kFaceX, 0, 0.0, 0.0},
        {"aim behind", -kFaceX, 0, 0.0, 0.0},
        {"aim to the side", 0.0f, 0, 0.0, 0.0},
        {"yielding while turned", 0.2f, 1, 20.0, 0.0},
        {"reversing", -kFaceX, 0, 0.0, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->set_rotation({0.0f, k.yaw, 0.0f});
        m->wanted = k.wanted;
        m->police_cars.clear();
        m->police_cars.emplace_back(pc);
        pc->speed = k.police_speed;
        // Timers left over from the case before would change the answer, so they are set afresh
        // for both cars.
        c->yield_t = 0.0;
        c->reverse_t = pc->reverse_t = k.reverse_t;
        for (const car::Controls& a : {c->_civil_ai(1.0 / 60.0), pc->_ai(1.0 / 60.0)}) {
            EXPECT_GE(a.throttle, -1.0);
            EXPECT_LE(a.throttle, 1.0);
            EXPECT_GE(a.steer, -1.0);
            EXPECT_LE(a.steer, 1.0);
        }
        EXPECT_EQ(c->yielding, k.wanted > 0);
    }
}

TEST_F(AiDriving, TrafficNeverTurnsBackWhereThereIsAnotherWayOut) {
    car* c = traffic({3, 3}, {4, 3}, 10.0f);
    struct Case {
        Crossing from, to;
    };
    // Middle, edge and corner crossings, arriving from each side.
    const Case cases[] = {{{3, 4}, {4, 4}}, {{5, 4}, {4, 4}}, {{1, 0}, {0, 0}}, {{0, 1}, {0, 0}},
                          {{7, 8}, {8, 8}}, {{4, 1}, {4, 0}}, {{8, 3}, {8, 4}}};
    for (const Case& k : cases) {
        // The way out is picked at random, so several draws are made per crossing to reach its
        // different exits.
        for (int draw = 0; draw < 8; ++draw) {
            SCOPED_TRACE(testing::Message() << k.to.x << "," << k.to.y << " from " << k.from.x << "," << k.from.y);
            c->route_prev = k.from;
            c->route_next = k.to;
            // Stand on the aim point: in the lane, just before the crossing.
            const eng::Vec3 a = city::intersection(k.from), b = city::intersection(k.to);
            const eng::Vec3 d = glm::normalize(b - a);
            // (-d.z, 0, d.x) is d turned to its right: for d = (1, 0, 0) it gives +z, the same
            // lane as in traffic(). The point lies 3 m short of the crossing.
            c->set_global_position(up_top(b + 3.2f * eng::Vec3(-d.z, 0, d.x) - 3.0f * d));
            const car::Controls in = c->_civil_ai(1.0 / 60.0);
            // On the aim point the driver counts the road as done: it rolls on gently, moves the
            // route along by one crossing and picks the next.
            EXPECT_DOUBLE_EQ(in.throttle, 0.4);
            EXPECT_DOUBLE_EQ(in.steer, 0.0);
            EXPECT_EQ(c->route_prev, k.to);
            EXPECT_NE(c->route_next, k.from);
            // Crossings are grid positions, so a difference of one in total means a direct
            // neighbour and rules out staying put.
            EXPECT_EQ(std::abs(c->route_next.x - k.to.x) + std::abs(c->route_next.y - k.to.y), 1);
        }
    }
}

TEST_F(AiDriving, TrafficPassesACarParkedAtTheKerbButWaitsBehindOneInItsLane) {
    struct Case {
        const char* what;
        float off_centre;  // of the standing car, toward the kerb
        float along;       // its distance past the crossing the traffic car leaves
        bool passes;
    };
    // The lane centre is 3.2 m from the middle, so the kerb cars stand 1.8 m to its side and the
    // last one only 1.2 m. That difference of 0.6 m decides between passing and waiting.
    const Case cases[] = {
        {"parked at the kerb, early in the road", 5.0f, 28.0f, true},
        {"parked at the kerb, mid road", 5.0f, 40.0f, true},
        {"parked at the kerb, late in the road", 5.0f, 56.0f, true},
        {"stopped in the lane, a little to the kerb", 4.4f, 40.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Crossing from{3, 3}, to{4, 3};
        car* c = traffic(from, to, 8.0f);
        const eng::Vec3 a = city::intersection(from);
        car* parked = m->_spawn_car(up_top(a + eng::Vec3(k.along, 0, k.off_centre)), kFaceX, false, 0, "berlina");
        m->cars.emplace_back(parked);
        const eng::Vec3 spot = parked->global_position();
        // While the centres are closer lengthwise than half of both lengths together, the cars are
        // side by side. The same sum over the widths turns the distance between centres into the
        // gap between their sides.
        const float lengthwise = 0.5f * (c->size_v.z + parked->size_v.z);
        const float across = 0.5f * (c->size_v.x + parked->size_v.x);
        float closest = 1e9f;  // side gap while alongside
        double slowest = 1e9;
        int n = 0;
        // Ends once the car is 1 m clear of the other, or after 10 s. The count tells which: below
        // 600 it got past.
        for (; n < 600 && c->global_position().x < spot.x + lengthwise + 1.0f; ++n) {
            steps(1);
            const eng::Vec3 p = c->global_position();
            if (std::abs(p.x - spot.x) < lengthwise) {
                closest = std::min(closest, std::abs(p.z - spot.z) - across);
                slowest = std::min(slowest, c->speed);
            }
        }
        if (k.passes) {
            EXPECT_LT(n, 600) << "never got past";
            EXPECT_GT(closest, 0.0f) << "gap " << closest;  // never touched
            // It goes by close to normal speed, without creeping past.
            EXPECT_GT(slowest, 8.0);
            EXPECT_LT(flat(parked->global_position(), spot), 0.01f);
        } else {
            EXPECT_EQ(n, 600);
            EXPECT_DOUBLE_EQ(c->speed, 0.0);
            EXPECT_LT(glm::distance(c->global_position(), spot), 9.0f);
            // Waiting behind a standing car must not start the backing out meant for stuck cars.
            EXPECT_DOUBLE_EQ(c->reverse_t, 0.0);
        }
        m->cars.clear();
        c->queue_free();
        parked->queue_free();
        steps(1);
    }
}

namespace {

// A missing node counts as not shown, and a hidden parent hides its children too.
bool shown(const eng::Node3D* n) { return n && n->is_visible_in_tree(); }

// Without a standard material the result is all zeros, which differs from every lamp colour used
// in the tests.
eng::Color glow_of(const eng::MeshInstance3D* mi) {
    auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override);
    return sm ? sm->emission : eng::Color{0, 0, 0, 0};
}

}  // namespace

TEST_F(AiDriving, EmergencyRoofLightsTakeTurnsEveryFifthOfASecond) {
    struct Case {
        const char* type;
        eng::Color second;
    };
    // The second lamp is blue on one type and red on the other, although both use light_b.
    const Case cases[] = {{"ambulancia", {0.2f, 0.4f, 1.0f}}, {"bomberos", {1.0f, 0.1f, 0.1f}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        car* c = m->_spawn_car(up_top(city::intersection({4, 4})), 0.0f, false, vq::origin::emergency, k.type);
        c->make_service();
        EXPECT_TRUE(c->is_service);
        ASSERT_TRUE(c->light_r && c->light_b);
        EXPECT_EQ(glow_of(c->light_r.get()), (eng::Color{1.0f, 0.1f, 0.1f}));
        EXPECT_EQ(glow_of(c->light_b.get()), k.second);
        const float H = c->type()->size.h, L = c->type()->size.l;
        EXPECT_NEAR(c->light_r->position().y, 0.62f + H, 1e-4f);
        EXPECT_NEAR(c->light_b->position().z, -L / 2 + 0.8f, 1e-4f);
        // The step runs the bar: 12 steps are 0.2 s.
        steps(12);
        EXPECT_NEAR(c->siren_t, 0.2, 1e-9);
        // The times are the middles of the 0.2 s slots, away from the switching points where
        // rounding could tip the result. At 0.3, floor(1.5) = 1 is odd, so the second lamp is lit.
        for (const double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            c->siren_t = t;
            // A step of 0 updates the lamps for the time just set without moving it on.
            c->_light_bar(0.0);
            const bool first = static_cast<int>(std::floor(5.0 * t)) % 2 == 0;
            EXPECT_EQ(shown(c->light_r.get()), first) << t;
            EXPECT_EQ(shown(c->light_b.get()), !first) << t;
        }
        // Unlike a chasing police car, these vehicles get lamps that glow but cast no light around
        // them.
        EXPECT_TRUE(c->siren_omni.empty());
        c->queue_free();
        steps(1);
    }
}

TEST_F(AiDriving, PatrolIsDarkAndSilentUntilItChasesThenFlashesEverySixthOfASecond) {
    eng::AudioOptions opt;
    opt.force_memory_mix = true;
    // The audio server is local to the test body while the fixture's tree lives on after it, so
    // whatever plays through the server has to be freed before the body ends.
    eng::AudioServer audio(opt);  // outlives the bank and the car, both freed below
    auto bank = std::make_unique<vq::sfx>();
    vq::sfx* sounds = bank.get();
    m->sfx = bank.get();
    m->add_child(std::move(bank));
    car* c = m->_spawn_car(up_top(city::intersection({4, 4})), 0.0f, true, vq::origin::patrol);
    c->is_civil = true;
    // A patrol drives as traffic with no target; this is the state that keeps lamps and siren off.
    c->ai_target = {};
    c->ai_mult = 0.9;
    ASSERT_TRUE(c->siren_snd);
    steps(30);
    EXPECT_FALSE(shown(c->light_r.get()));
    EXPECT_FALSE(shown(c->light_b.get()));
    EXPECT_FALSE(c->siren_snd->is_playing());
    for (const auto& o : c->siren_omni) EXPECT_FALSE(shown(o.get()));

    // Spotted: the chase starts with the next step.
    c->is_civil = false;
    // Target and flag change together here, which turns the patrol into a pursuer.
    c->ai_target = me->handle();
    steps(1);
    EXPECT_TRUE(c->siren_snd->is_playing());
    // The two light sources are made when the chase starts, so they can only be looked up after
    // the step above.
    ASSERT_EQ(c->siren_omni.size(), 2u);
    const eng::OmniLight3D* red = c->siren_omni[0].get();
    const eng::OmniLight3D* blue = c->siren_omni[1].get();
    EXPECT_EQ(red->color, (eng::Color{1.0f, 0.1f, 0.1f}));
    EXPECT_EQ(blue->color, (eng::Color{0.15f, 0.35f, 1.0f}));
    EXPECT_EQ(red->position(), eng::Vec3(-0.4f, 2.2f, 0.3f));
    EXPECT_EQ(blue->position(), eng::Vec3(0.4f, 2.2f, 0.3f));
    EXPECT_FLOAT_EQ(red->energy, 3.5f);
    EXPECT_FLOAT_EQ(red->range, 13.0f);
    EXPECT_FALSE(red->shadow);
    for (const double t : {0.05, 0.25, 0.4, 0.55, 0.75}) {
        c->siren_t = t;
        c->_light_bar(0.0);
        // The lamps change six times a second: at 0.25, floor(1.5) = 1 is odd and blue is lit.
        // Each light source must follow the lamp of its colour.
        const bool is_red = static_cast<int>(std::floor(6.0 * t)) % 2 == 0;
        EXPECT_EQ(shown(c->light_r.get()), is_red) << t;
        EXPECT_EQ(shown(red), is_red) << t;
        EXPECT_EQ(shown(c->light_b.get()), !is_red) << t;
        EXPECT_EQ(shown(blue), !is_red) << t;
    }
    // A siren that stopped starts again.
    c->siren_snd->stop();
    steps(1);
    EXPECT_TRUE(c->siren_snd->is_playing());
    EXPECT_EQ(c->siren_omni.size(), 2u);  // made once
    c->queue_free();
    sounds->queue_free();
    // One step lets the queued frees happen while the audio server still exists.
    steps(1);
}

TEST_F(AiDriving, APursuerWhoseTargetIsFreedStopsDriving) {
    const eng::Vec3 at = up_top(city::intersection({4, 4}) + eng::Vec3(0, 0, 20));
    car* c = m->_spawn_car(at, 0.0f, true, vq::origin::police);
    auto* mark = m->make_child<eng::Node3D>("Mark");
    mark->set_global_position(at + eng::Vec3(0, 0, -60));
    // The target is any node held by handle, not only the player. A handle turns invalid when its
    // node is freed, so the car can check it without touching a dead node.
    c->ai_target = mark->handle();
    steps(60);
    EXPECT_GT(c->speed, 5.0);
    mark->queue_free();
    // The mark goes away during this step, and the handle must report it directly after.
    steps(1);
    EXPECT_FALSE(c->ai_target.valid());
    const car::Controls none = c->_ai(1.0 / 60.0);
    EXPECT_DOUBLE_EQ(none.throttle, 0.0);
    EXPECT_DOUBLE_EQ(none.steer, 0.0);
    // With no throttle the car has 5 s to roll to a complete stop.
    steps(300);
    EXPECT_DOUBLE_EQ(c->speed, 0.0);
}
