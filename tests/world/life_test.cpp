/*
 * Checks the street life of the city: walkers, traffic, being run over, weather, lamps and the
 * rain that follows the player. Each test starts its own full game through Life and sets the
 * fields that a rule depends on, such as positions, timers or the time of day. It then calls the
 * step under test directly instead of running frames, so elapsed time is exactly what is passed in
 * and nothing else moves in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interface/hud.h"
#include "os/random.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "render/light.h"
#include "render/particles.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

using eng::Vec3;

namespace {

struct Life {
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    vq::life* l = nullptr;
    vq::player* p = nullptr;
    Life() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        g.frames(2);
        l = m->life.get();
        p = m->player.get();
        m->police_cars.clear();
    }
    // at() throws on an index out of range, and the cast gives null for an entry that is not a
    // pedestrian.
    vq::pedestrian* ped(size_t i) { return dynamic_cast<vq::pedestrian*>(l->peds.at(i).get()); }
    // Sets the position again after spawning so that it is exactly the one asked for. The speed is
    // just a field here: as the tests run no frames afterwards, the car stays put until it is
    // moved by hand.
    vq::car* car_at(const Vec3& at, double speed) {
        vq::car* c = m->_spawn_car(at, 0.0f, false, vq::origin::event, "berlina");
        c->set_global_position(at);
        c->speed = speed;
        m->cars.emplace_back(c);
        return c;
    }
};

TEST(CityLife, CreatesTheWalkersOfTheCity) {
    Life s;
    ASSERT_EQ(s.l->peds.size(), static_cast<size_t>(vq::life::PEDS));
    for (size_t i = 0; i < s.l->peds.size(); ++i) ASSERT_NE(s.ped(i), nullptr);
    EXPECT_FALSE(s.l->night_switches.empty());
}

// At speed 8 a hit takes 20 health, at 6 nothing. The car staying in reach for five more calls
// must not hurt again; once it has been away and come back, the second hit leaves 100 - 2 * 20 =
// 60.
TEST(CityLife, FastCarHurtsTheWalkingPlayerOncePerContact) {
    struct Case {
        double speed;
        double hurt;
    };
    for (const Case k : {Case{8.0, 20.0}, Case{6.0, 0.0}}) {
        Life s;
        const Vec3 feet = s.p->global_position();
        s.p->health = 100.0;
        vq::car* c = s.car_at(feet + Vec3(2.0f, 0.0f, 0.0f), k.speed);
        s.l->_run_over_player();
        EXPECT_NEAR(s.p->health, 100.0 - k.hurt, 1e-6) << k.speed;
        if (k.hurt > 0.0) {
            // The throw is 5 up and 8 along the ground. The car stands on the +x side, so the push
            // has to go to -x.
            EXPECT_NEAR(s.p->velocity.y, 5.0f, 1e-4);
            EXPECT_NEAR(glm::length(Vec3(s.p->velocity.x, 0, s.p->velocity.z)), 8.0f, 1e-3);
            EXPECT_LT(s.p->velocity.x, 0.0f);  // away from the car
        }
        for (int i = 0; i < 5; ++i) s.l->_run_over_player();  // still in reach
        EXPECT_NEAR(s.p->health, 100.0 - k.hurt, 1e-6) << k.speed;
        if (k.hurt == 0.0) continue;
        // This call with the car 5 m off ends the contact. Without it the next one would still
        // count as the same touch and do no harm.
        c->set_global_position(feet + Vec3(5.0f, 0.6f, 0.0f));
        s.l->_run_over_player();
        // With no distance between them there is no direction to push in, and normalizing a zero
        // vector would give NaN. Hence the check for finite speeds below.
        c->set_global_position(feet + Vec3(0.0f, 0.0f, 0.0f));  // origin right at his feet
        s.l->_run_over_player();
        EXPECT_NEAR(s.p->health, 100.0 - 2 * k.hurt, 1e-6);
        EXPECT_TRUE(std::isfinite(s.p->velocity.x) && std::isfinite(s.p->velocity.z));
    }
}

TEST(CityLife, PlayersOwnCarKnocksAPedestrianAsHisDoing) {
    Life s;
    vq::pedestrian* w = s.ped(0);
    w->set_global_position(s.p->global_position() + Vec3(30, 0, 0));
    vq::car* c = s.car_at(w->global_position() + Vec3(1.8f, 0, 0), 10.0);
    // Both ends of the seat link are set by hand, the car's driver and the player's vehicle, and
    // both are cleared again at the end.
    c->driver = eng::Weak<eng::Node3D>(s.p);
    s.p->vehicle = c;
    // Zero elapsed time, so nobody walks and only the contact is judged.
    s.l->_people(0.0);
    EXPECT_TRUE(w->down());
    EXPECT_TRUE(w->knocked_by_player);
    const double health = s.p->health;
    s.l->_run_over_player();  // driving: never run over by his own car
    EXPECT_EQ(s.p->health, health);
    s.p->vehicle = eng::Weak<vq::car>();
    c->driver = {};
}

// Two walkers stand at the same place 50 m off, and just the one at index 1 goes to sleep.
// Sleeping means tagged, hidden and sunk to y = -60.
TEST(CityLife, EvenPedestriansSleepFarAwayAtNight) {
    Life s;
    const Vec3 me = s.p->global_position();
    vq::pedestrian* one = s.ped(0);
    vq::pedestrian* two = s.ped(1);
    for (auto* w : {one, two}) w->set_global_position(me + Vec3(50, 0.08f, 0));
    // Kept from before the sleep, to show that waking restores the walker's old height.
    const float y = two->position().y;
    // The day starts at 06:00, so an hour h is (h - 6) / 24, with 24 added to keep it from going
    // negative. For 03:00 that is 21 / 24 = 0.875.
    s.m->time_of_day = (3.0 - 6.0 + 24.0) / 24.0;
    s.l->_people(0.01);
    EXPECT_EQ(two->tag("dormido"), 1.0);
    EXPECT_NEAR(two->position().y, -60.0f, 1e-4);
    EXPECT_FALSE(two->visible());
    EXPECT_EQ(one->tag("dormido"), 0.0);
    s.m->time_of_day = 0.0;  // 06:00
    s.l->_people(0.01);
    EXPECT_EQ(two->tag("dormido"), 0.0);
    EXPECT_NEAR(two->position().y, y, 1e-4);
}

TEST(CityLife, FarPedestrianHiddenButWalking) {
    Life s;
    // Noon, so the walker cannot be hidden because of sleep. The long walk_t and zero pause_t keep
    // it from standing still during the step.
    s.m->time_of_day = 0.25;
    vq::pedestrian* w = s.ped(0);
    w->set_global_position(s.p->global_position() + Vec3(111, 0, 0));
    w->walk_t = 100.0;
    w->pause_t = 0.0;
    const Vec3 at = w->position();
    s.l->_people(0.1);
    EXPECT_FALSE(w->visible());
    EXPECT_NE(w->position(), at);
}

TEST(CityLife, RainComesOnADrawAndGoesOnTheNext) {
    Life s;
    s.l->raining = false;
    s.l->weather_t = 0.0;
    s.m->hud->chat_lines.clear();
    // A seed whose first weather draw after the interval falls under 0.35.
    for (uint64_t seed = 1;; ++seed) {
        // Replays the order of draws in _weather: one for the length of the next interval, then
        // the one that decides on rain. The first is thrown away here. About one seed in three
        // passes, so the open-ended search stops soon.
        eng::Random r(seed);
        r.randf();
        if (r.randf() < 0.35) {
            s.l->rng().set_seed(seed);
            break;
        }
    }
    s.l->_weather(0.01);
    EXPECT_TRUE(s.l->raining);
    ASSERT_FALSE(s.m->hud->chat_lines.empty());
    const std::string& said = s.m->hud->chat_lines.back();
    // The announcement depends on whether the rain came with a storm, so the expected text is
    // chosen by the flag just set.
    EXPECT_TRUE(said.find(s.l->storm ? "Se acerca una tormenta eléctrica" : "Empieza a llover en Devazo Voruvu") !=
                std::string::npos)
        << said;
    EXPECT_GE(s.l->weather_t, 150.0);
    EXPECT_LE(s.l->weather_t, 320.0);
    // Running the timer out again, this time while it rains, has to end both the rain and the
    // storm.
    s.l->weather_t = 0.0;
    s.l->_weather(0.01);
    EXPECT_FALSE(s.l->raining);
    EXPECT_FALSE(s.l->storm);
}

TEST(CityLife, FirstThunderFourSecondsIntoTheStormAndFlashHoldsTheSun) {
    Life s;
    s.l->raining = true;
    s.l->storm = true;
    // Far longer than the test lasts, so the weather cannot change halfway through.
    s.l->weather_t = 1000.0;
    s.l->rain_k = 1.0;
    double t = 0.0;
    while (s.l->flash_t <= 0.0 && t < 10.0) {
        s.l->_weather(0.05);
        t += 0.05;
    }
    // Eighty steps of 0.05 make 4 s, and the tolerance is just over one step. The limit of 10 s
    // ends the loop if no flash comes.
    EXPECT_NEAR(t, 4.0, 0.06);
    // Set to another value first, so that 2.6 can only come from the call that follows.
    s.m->sun->energy = 0.5f;
    s.l->_weather(0.01);
    EXPECT_FLOAT_EQ(s.m->sun->energy, 2.6f);
}

TEST(CityLife, DropsShowOnlyPastAFaintRain) {
    Life s;
    s.l->raining = true;
    s.l->storm = false;
    s.l->weather_t = 1000.0;
    s.l->rain_k = 0.0;
    // rain_k rises by 1/12 a second: 0.3 / 12 = 0.025, and 0.1 s more gives 0.033. The drops must
    // switch on between the two. The 20 s below would overshoot, so they check that it stops at 1.
    s.l->_weather(0.3);  // 0.025
    EXPECT_FALSE(s.l->drops_on);
    s.l->_weather(0.1);  // 0.033
    EXPECT_TRUE(s.l->drops_on);
    for (int i = 0; i < 200; ++i) s.l->_weather(0.1);
    EXPECT_DOUBLE_EQ(s.l->rain_k, 1.0);
    EXPECT_FLOAT_EQ(s.l->drops_alpha, 0.45f);
}

}  // namespace

namespace {

TEST(CityLife, NoTrafficCarStandsOnARamp) {
    Life s;
    const vq::city* c = s.m->city.get();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(c->ramps.empty());
    // The plain midpoint of a ramp's segment is on its deck.
    const Vec3 a = vq::city::intersection({1, 2}), b = vq::city::intersection({2, 2});
    // 3.2 to the side of the centre line is where a lane runs.
    EXPECT_TRUE(vq::life::near_ramp(c, (a + b) * 0.5f + Vec3(0, 0, 3.2f)));
    int moved = 0;
    for (int x = 0; x <= 8; ++x)
        for (int z = 0; z <= 8; ++z)
            for (const auto& n : vq::city::neighbors({x, z}))
                for (double u : {0.25, 0.4, 0.5, 0.6, 0.75}) {
                    const auto l = vq::life::lane_spot(c, {x, z}, n, u);
                    // Covers the 9 x 9 junctions, their neighbours and five fractions along each
                    // road. The second grid coordinate is z, though the vector calls it y.
                    ASSERT_FALSE(vq::life::near_ramp(c, l.pos)) << x << "," << z << " -> " << n.x << "," << n.y << " u " << u;
                    const Vec3 p = vq::city::intersection({x, z}), q = vq::city::intersection(n);
                    // A spot left alone lies about 3.2 from the plain point on the centre line,
                    // its lane offset. More than 3.3 means it was shifted to avoid a ramp; without
                    // at least one such case the check above would prove little.
                    if (glm::distance(l.pos, p + (q - p) * static_cast<float>(u)) > 3.3f) ++moved;
                }
    EXPECT_GT(moved, 0);
    const size_t before = s.l->traffic.size();
    vq::car* t = s.l->_spawn_traffic();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(s.l->traffic.size(), before + 1);
    // Both fields are given values that a fresh traffic car must not have, so the respawn has to
    // reset them.
    t->speed = 9.0;
    t->is_civil = false;
    s.l->respawn_traffic(t);
    EXPECT_EQ(t->speed, 0.0);
    EXPECT_TRUE(t->is_civil);
    EXPECT_FALSE(vq::life::near_ramp(c, t->global_position()));
}

}  // namespace

namespace {

// The car list holds the parked cars first and then the traffic in its own order, so traffic car i
// sits at parked + i. Other cars may follow, hence the >= on the size. A route must lead from one
// junction to a direct neighbour.
TEST(CityLife, TrafficTakesTheRoadsAfterTheParkedCars) {
    Life s;
    ASSERT_EQ(s.l->traffic.size(), static_cast<size_t>(vq::life::TRAFFIC));
    const size_t parked = s.m->city->parked_spots.size();
    ASSERT_GE(s.m->cars.size(), parked + vq::life::TRAFFIC);
    for (size_t i = 0; i < s.l->traffic.size(); ++i) {
        auto* c = dynamic_cast<vq::car*>(s.l->traffic[i].get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(s.m->cars[parked + i].get(), c);
        EXPECT_EQ(c->car_id, vq::origin::traffic);
        EXPECT_TRUE(c->is_civil);
        const auto next = vq::city::neighbors(c->route_prev);
        EXPECT_NE(std::find(next.begin(), next.end(), c->route_next), next.end());
    }
}

TEST(CityLife, NightLightsTheCarsAndTheLampsNearestThePlayer) {
    Life s;
    auto* t = dynamic_cast<vq::car*>(s.l->traffic.at(0).get());
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(t->headlights.empty());
    ASSERT_EQ(s.l->lamp_lights.size(), static_cast<size_t>(vq::life::LIGHTS));
    s.l->set_night(true);
    EXPECT_TRUE(t->headlights[0]->visible());
    // A timer at zero forces a refresh, which places the lights and sets the timer back to 0.6.
    s.l->light_t = 0.0;
    s.l->_lamps(0.01);
    EXPECT_NEAR(s.l->light_t, 0.6, 1e-9);
    const Vec3 me = s.p->global_position();
    auto flat = [&](const Vec3& q) { return std::hypot(q.x - me.x, q.z - me.z); };
    std::vector<float> d;
    for (const auto& q : s.m->city->lamp_positions) d.push_back(flat(q));
    std::sort(d.begin(), d.end());
    for (const auto& w : s.l->lamp_lights) {
        ASSERT_TRUE(w && w->visible());
        // Compares distances along the ground instead of matching particular lamps, so two lamps
        // equally far away may stand in for one another.
        EXPECT_LE(flat(w->global_position()), d[vq::life::LIGHTS - 1] + 1e-3f);
        EXPECT_NEAR(w->global_position().y, 5.6f, 1e-4f);
    }
    // Not moved again before the refresh.
    const Vec3 was = s.l->lamp_lights[0]->global_position();
    s.p->set_global_position(me + Vec3(200, 0, 0));
    // Takes 0.3 of the 0.6, so the lights must stay where they were although the player is now 200
    // m away.
    s.l->_lamps(0.3);
    EXPECT_EQ(s.l->lamp_lights[0]->global_position(), was);
    s.l->set_night(false);
    EXPECT_FALSE(t->headlights[0]->visible());
    for (const auto& w : s.l->lamp_lights) EXPECT_FALSE(w->visible());
    // Long enough to pass the refresh time: by day that must not switch the lamps on again.
    s.l->_lamps(1.0);
    for (const auto& w : s.l->lamp_lights) EXPECT_FALSE(w->visible());
}

TEST(CityLife, RainFallsAboveThePlayerAndAheadOfHisCar) {
    Life s;
    eng::Particles3D* e = s.l->rain.get();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->emitting);
    EXPECT_EQ(e->amount, 1400);
    const Vec3 me = s.p->global_position();
    s.l->_rain_follow();
    EXPECT_NEAR(glm::distance(e->global_position(), me + Vec3(0, 16, 0)), 0.0f, 1e-3f);
    vq::car* c = s.car_at(me + Vec3(3, 0.4f, 0), 0.0);
    // The rain leads by half a second of travel, 20 * 0.5 = 10, measured from the player and not
    // from the car 3 m beside him. The fall of 3 is ignored, so the height stays at 16.
    c->velocity = Vec3(20, -3, 0);
    s.p->vehicle = c;
    s.l->_rain_follow();
    EXPECT_NEAR(glm::distance(e->global_position(), me + Vec3(10, 16, 0)), 0.0f, 1e-3f);
    s.p->vehicle = eng::Weak<vq::car>();
    s.l->raining = true;
    s.l->weather_t = 1000.0;
    s.l->rain_k = 0.5;
    s.l->_weather(0.01);
    EXPECT_TRUE(e->emitting);
    EXPECT_FLOAT_EQ(e->color.a, s.l->drops_alpha);
}

}  // namespace
