/*
 * Runs the city's ambient sound inside a started solo game: engine voices lent to traffic, far-off
 * sounds, crowd screams after shots and the club's music. A fixture empties the traffic and
 * pedestrian lists and pushes two countdowns out of reach, so that the log in `played` fills from
 * what a test provokes. The tests then set a countdown or a game flag, advance time with `step` or
 * call one method directly, and read back the voices, the log or the countdown.
 */
#include <gtest/gtest.h>

#include <string>

#include "people/player.h"
#include "root/game_fixture.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/citysound.h"
#include "world/life.h"

using vq::car;
using vqtest::Game;

namespace {

// The raw pointers borrow from the game in `g`, so they are good only as long as the fixture
// lives. `me` is the player's position at the start and is not refreshed if the player moves.
struct Street {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    vq::citysound* cs = nullptr;
    eng::Vec3 me{0.0f};
    Street() {
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor. An empty string from `start_game` means success.
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        cs = m->citysound.get();
        me = m->player->global_position();
        m->life->traffic.clear();
        m->life->peds.clear();
        // No step in these tests comes near 1e9 seconds, so a far sound needs a test to shorten
        // its countdown first.
        cs->far_t = cs->life_t = 1e9;
        cs->played.clear();
    }
    // `dx` is in metres along x from the player's starting point. The list holds handles, not
    // pointers.
    car* traffic_at(float dx) {
        car* c = m->_spawn_car(me + eng::Vec3(dx, 0.0f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
        m->life->traffic.push_back(c->handle());
        return c;
    }
    // A bare node is enough to stand for a pedestrian, since these tests give it nothing but a
    // position.
    eng::Node3D* ped_at(const eng::Vec3& p) {
        auto* n = m->make_child<eng::Node3D>("ped");
        n->set_global_position(p);
        m->life->peds.push_back(n->handle());
        return n;
    }
    int count(const std::string& nm) const {
        int n = 0;
        for (const auto& p : cs->played) n += p.name == nm;
        return n;
    }
};

}  // namespace

TEST(CitySound, StartsWithItsCountdownsAndFourIdleVoices) {
    // Uses the game directly, because the fixture would overwrite the countdowns checked here.
    Game g{std::vector<std::string>{}};
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    vq::citysound* fresh = g.m->citysound.get();
    EXPECT_DOUBLE_EQ(fresh->far_t, 60.0);
    EXPECT_DOUBLE_EQ(fresh->life_t, 20.0);
    ASSERT_EQ(fresh->engines.size(), 4u);
    for (const auto& e : fresh->engines) EXPECT_EQ(e.car.get(), nullptr);
}

TEST(CitySound, TheFourNearestTrafficCarsGetTheVoicesButNeverThePlayersOwn) {
    Street s;
    s.traffic_at(60.0f);  // beyond 50 m
    s.cs->_assign_engines();
    for (const auto& e : s.cs->engines) EXPECT_EQ(e.car.get(), nullptr);

    // At 1 m this car would win the first voice if the player's own vehicle were not left out.
    car* own = s.traffic_at(1.0f);
    s.m->player->vehicle = own;
    std::vector<car*> near;
    for (float d : {30.0f, 6.0f, 45.0f, 12.0f, 20.0f, 40.0f}) near.push_back(s.traffic_at(d));
    s.cs->_assign_engines();
    // The distances 30, 6, 45, 12, 20, 40 sort to 6, 12, 20, 30, which are entries 1, 3, 4 and 0.
    // The cars at 40 and 45 m are within range but find the four voices taken. The order matters
    // too: voice 0 goes to the nearest car.
    const std::vector<car*> want = {near[1], near[3], near[4], near[0]};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.cs->engines[i].car.get(), want[i]) << i;
    s.m->player->vehicle = nullptr;
}

TEST(CitySound, VoicesFollowTheirCarWithAPitchFromItsSpeed) {
    Street s;
    car* c = s.traffic_at(10.0f);
    // A negative speed checks that the pitch follows the magnitude: 50 backwards gives 1.5,
    // standing still gives 0.6.
    c->speed = -50.0;
    // With the scan countdown at zero, the next `step` hands out the voices itself.
    s.cs->scan_t = 0.0;
    s.cs->step(0.016);
    EXPECT_EQ(s.cs->engines[0].car.get(), c);
    EXPECT_NEAR(s.cs->engines[0].p->pitch_scale(), 1.5, 1e-5);
    EXPECT_LT(glm::distance(s.cs->engines[0].p->global_position(), c->global_position()), 1e-3f);
    c->speed = 0.0;
    s.cs->step(0.016);
    EXPECT_NEAR(s.cs->engines[0].p->pitch_scale(), 0.6, 1e-5);
}

TEST(CitySound, FarSoundsFollowTheWantedLevelAndTheHour) {
    struct Case {
        int wanted;
        bool night;
        int horns;
    };
    for (const Case& k : {Case{2, false, 5}, Case{2, true, 0}}) {
        Street s;
        s.m->wanted = k.wanted;
        s.m->is_night = k.night;
        for (int i = 0; i < 5; ++i) {
            // A countdown of 0.001 runs out within the 0.01 step, which plays the sound and draws
            // a new wait of 25 to 70 seconds. It has to be shortened again on each pass.
            s.cs->life_t = 0.001;
            s.cs->step(0.01);
            EXPECT_GE(s.cs->life_t, 25.0);
            EXPECT_LE(s.cs->life_t, 70.0);
        }
        EXPECT_EQ(s.count("siren") + s.count("siren2"), 0);
        EXPECT_EQ(s.count("horn"), k.horns) << k.night;
        for (const auto& p : s.cs->played) {
            const float d = glm::distance(p.pos, s.me);
            // Far sounds are placed 70 to 110 m from the player; the extra 0.1 allows for float
            // rounding.
            EXPECT_GE(d, 69.9f);
            EXPECT_LE(d, 110.1f);
        }
    }
}

TEST(CitySound, DistantBoomsOnlyAtNight) {
    Street s;
    // Borrowing the horn's stream gives the boom something to play whatever the sound bank holds.
    s.m->sfx->streams["boom_lejano"] = s.m->sfx->streams["horn"];
    s.m->is_night = false;
    s.cs->far_t = 0.001;
    s.cs->step(0.01);
    EXPECT_EQ(s.count("boom_lejano"), 0);
    // By day the countdown is still wound up again, although nothing was played.
    EXPECT_GE(s.cs->far_t, 45.0);
    s.m->is_night = true;
    s.cs->far_t = 0.001;
    s.cs->step(0.01);
    ASSERT_EQ(s.count("boom_lejano"), 1);
    EXPECT_NEAR(glm::distance(s.cs->played.back().pos, s.me), 90.0f, 0.1f);
}

TEST(CitySound, ShotsNearPeopleScreamOncePerEightSeconds) {
    Street s;
    if (!s.m->sfx->has("crowd")) s.m->sfx->streams["crowd"] = s.m->sfx->streams["horn"];
    // The shot is 200 m from the player, and the pedestrians are placed relative to the shot: 30 m
    // is too far to scream, 10 m is near enough.
    const eng::Vec3 far = s.me + eng::Vec3(200.0f, 0.0f, 0.0f);
    s.ped_at(far + eng::Vec3(30.0f, 0.0f, 0.0f));  // out of reach
    s.cs->gunfire(far);
    EXPECT_EQ(s.m->life->alarms.size(), 1u);
    EXPECT_EQ(s.count("crowd"), 0);
    EXPECT_LE(s.cs->scream_cd, 0.0);  // no cool-down without anyone to scream

    s.ped_at(far + eng::Vec3(10.0f, 0.0f, 0.0f));
    s.cs->gunfire(far);
    EXPECT_EQ(s.count("crowd"), 1);
    EXPECT_DOUBLE_EQ(s.cs->played.back().dur, 2.2);
    s.cs->step(5.0);
    s.cs->gunfire(far);
    EXPECT_EQ(s.count("crowd"), 1);
    // 5.0 + 3.01 = 8.01 seconds since the scream, just past the cool-down of eight.
    s.cs->step(3.01);
    s.cs->gunfire(far);
    EXPECT_EQ(s.count("crowd"), 2);
    // Each of the four shots raised an alarm, including those that caused no scream.
    EXPECT_EQ(s.m->life->alarms.size(), 4u);
}

TEST(CitySound, TheClubIsSilentWithoutRecordedTracksAndPlaysThemWhenThere) {
    Street s;
    vq::sfx* bank = s.m->sfx.get();
    // A bank that already holds recorded tracks skips the silent half of the test. Without tracks
    // the list stays at -1, meaning none chosen.
    if (bank->real.count("radio3") == 0) {
        EXPECT_FALSE(s.cs->club->stream());
        EXPECT_EQ(s.cs->club_list.cur, -1);
    }
    // Three tracks make 0, 1 and 2 the valid positions in the list.
    bank->real["radio3"] = {bank->streams["horn"], bank->streams["siren"], bank->streams["engine"]};
    auto* v = s.cs->_venue("CLUB", "radio3", 2.0, 7.0);
    EXPECT_GE(s.cs->club_list.cur, 0);
    EXPECT_LT(s.cs->club_list.cur, 3);
    EXPECT_TRUE(v->stream());
    EXPECT_EQ(v->max_distance(), 70.0f);
    EXPECT_EQ(v->distance_lowpass(), 2500.0f);
    const eng::Vec3 door = s.m->_poi_named("CLUB");
    EXPECT_LT(glm::distance(v->global_position(), door + eng::Vec3(0.0f, 2.0f, 0.0f)), 1e-3f);
}

TEST(CitySound, TheClubVolumeLandsOnItsTargetEvenOverALongFrame) {
    Street s;
    s.m->is_night = true;
    s.cs->step(0.5);
    EXPECT_GT(s.cs->club->volume_db(), 2.0f);
    EXPECT_LT(s.cs->club->volume_db(), 4.0f);
    // An easing factor that grows with frame time could pass 1 in a 3 second step and overshoot,
    // so the volume must land on exactly 4 dB here and on -6 dB by day.
    s.cs->step(3.0);
    EXPECT_FLOAT_EQ(s.cs->club->volume_db(), 4.0f);
    s.m->is_night = false;
    s.cs->step(3.0);
    EXPECT_FLOAT_EQ(s.cs->club->volume_db(), -6.0f);
}
