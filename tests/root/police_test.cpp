/*
 * Checks the wanted level, the patrol cars it brings and the countdown that takes stars away
 * again. Most tests build a Chase, set a level, and then call _update_police by hand with a fixed
 * step, since that update brings the number of cars into line with the stars and advances the
 * escape time. The order of police_cars matters throughout: the front holds the oldest car and the
 * back the newest. Freed cars stay readable until a frame runs, so tests look at the deletion mark
 * first and run frames only when the car must be gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interface/hud.h"
#include "os/random.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Game;
using vq::car;

namespace {

// Seconds per hand-run update, so a 6 s countdown takes about 60 calls.
constexpr double STEP = 0.1;

// A game in play; the police update is run by hand, so the patrol cars stay where
// they appear unless a test moves them.
struct Chase {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Chase() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        // Starting the game may print lines of its own; messages() must count just what the test
        // causes.
        m->hud->lines.clear();
    }
    eng::Vec3 me() const { return m->player->global_position(); }
    // Plain pointers in list order, which own nothing. After a frame has freed a car, its pointer
    // may be compared but not followed.
    std::vector<car*> chase() const {
        std::vector<car*> out;
        for (const auto& w : m->police_cars) out.push_back(w.get());
        return out;
    }
    // Every patrol car far away, held still.
    void send_away() {
        // An offset of 400 m on both axes is about 566 m away, far beyond the 80 m that stops the
        // countdown. Only cars already in the list are moved, so run an update first.
        for (car* c : chase()) {
            c->remote_driven = true;
            c->set_global_position(me() + eng::Vec3(400, 0, 400));
        }
    }
    // Counts exact matches, repeats included, so a message shown twice is noticed.
    int messages(const std::string& text) const {
        int n = 0;
        for (const auto& l : m->hud->lines) n += l.text == text;
        return n;
    }
};

}  // namespace

TEST(Police, SetWantedHoldsTheLevelToFiveStarsAndRestartsTheCountdown) {
    Chase k;
    struct Case {
        int from, asked, got;
    };
    // 7 is cut to 5 and -1 raised to 0. Asking for the level already held (2, 2) must still
    // restart the countdown.
    const Case cases[] = {{0, 7, 5}, {3, -1, 0}, {2, 2, 2}, {0, 3, 3}};
    for (const Case& c : cases) {
        k.m->wanted = c.from;
        k.m->escape_t = 4.0;
        k.m->set_wanted(c.asked);
        EXPECT_EQ(k.m->wanted, c.got) << c.asked;
        EXPECT_DOUBLE_EQ(k.m->escape_t, 0.0) << c.asked;
    }
}

TEST(Police, OnePatrolCarPerStarAndTheNewestLeavesFirst) {
    Chase k;
    k.m->set_wanted(3);
    k.m->_update_police(STEP);
    // Kept in order of arrival, so the later checks can tell which car was dropped.
    const std::vector<car*> three = k.chase();
    ASSERT_EQ(three.size(), 3u);
    for (car* c : three) {
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->is_police);
        EXPECT_EQ(c->type_id, "policia");
        EXPECT_EQ(c->car_id, vq::origin::police);
        EXPECT_EQ(c->ai_target, k.m->player->handle());
        // Patrol cars live in police_cars alone; the general car list must not hold them too.
        EXPECT_EQ(std::count(k.m->cars.begin(), k.m->cars.end(), eng::Weak<car>(c)), 0);
    }
    k.m->set_wanted(2);
    k.m->_update_police(STEP);
    EXPECT_EQ(k.chase(), (std::vector<car*>{three[0], three[1]}));
    // Marked but not yet destroyed, as no frame has run, so three[2] can still be read here.
    EXPECT_TRUE(three[2]->is_queued_for_deletion());
    EXPECT_FALSE(three[0]->is_queued_for_deletion());

    k.m->set_wanted(0);
    k.m->_update_police(STEP);
    EXPECT_TRUE(k.m->police_cars.empty());
    k.g.frames(1);
    int left = 0;
    // An empty list doesn't prove the cars were freed, so the game's own children are searched for
    // any police car left behind.
    for (const auto& n : k.m->children())
        if (auto* c = dynamic_cast<car*>(n.get())) left += c->is_police;
    EXPECT_EQ(left, 0);
}

TEST(Police, ACarJoiningAFullChaseIsTheOneFreed) {
    Chase k;
    k.m->set_wanted(2);
    k.m->_update_police(STEP);
    const std::vector<car*> before = k.chase();
    // Added at the back, the newcomer makes three cars for two stars and counts as the newest, so
    // it goes and the earlier two stay.
    car* joined = k.m->_spawn_car(k.me() + eng::Vec3(30, 0, 0), 0.0f, true, vq::origin::patrol);
    k.m->police_cars.emplace_back(joined);
    k.m->_update_police(STEP);
    EXPECT_EQ(k.chase(), before);
    EXPECT_TRUE(joined->is_queued_for_deletion());
}

TEST(Police, AChaseCarFreedByAnyoneIsDroppedAndReplaced) {
    Chase k;
    k.m->set_wanted(3);
    k.m->_update_police(STEP);
    std::vector<car*> cars = k.chase();
    // Wrecked by a weapon in this frame: still there until the frame ends.
    cars[1]->queue_free();
    k.m->_update_police(STEP);
    std::vector<car*> now = k.chase();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(std::count(now.begin(), now.end(), cars[1]), 0);
    // The survivors close up in their old order, and the replacement goes in at the back.
    EXPECT_EQ(now[0], cars[0]);
    EXPECT_EQ(now[1], cars[2]);
    // Freed and gone (the admin panel), and a list emptied by hand.
    k.g.frames(1);
    now[0]->queue_free();
    k.g.frames(1);
    k.m->_update_police(STEP);
    EXPECT_EQ(k.chase().size(), 3u);
    for (car* c : k.chase()) EXPECT_NE(c, nullptr);
    k.m->police_cars.clear();
    k.m->_update_police(STEP);
    EXPECT_EQ(k.chase().size(), 3u);
}

TEST(Police, PatrolCarsAppearAtCrossings70To170MetresAwayFacingThePlayer) {
    Chase k;
    eng::rng().set_seed(5);
    const eng::Vec3 me = k.me();
    // Called directly with no stars set: spawning itself has no limit, as the update is what
    // matches cars to stars.
    for (int i = 0; i < 40; ++i) k.m->_spawn_police();
    ASSERT_EQ(k.m->police_cars.size(), 40u);
    std::vector<eng::Vec3> seen;
    for (car* c : k.chase()) {
        const eng::Vec3 p = c->global_position();
        // Turning the position into a crossing and back must give the same point, which shows the
        // car stands on a crossing and not merely near one.
        const vq::Crossing at = vq::city::idx_of(p);
        const eng::Vec3 x = vq::city::intersection(at);
        EXPECT_NEAR(p.x, x.x, 1e-3f);
        EXPECT_NEAR(p.z, x.z, 1e-3f);
        EXPECT_NEAR(p.y, x.y + 0.6f, 1e-3f);
        const float d = std::hypot(p.x - me.x, p.z - me.z);
        EXPECT_GT(d, 70.0f);
        EXPECT_LT(d, 170.0f);
        // Its front (-z) points at the player.
        const eng::Vec3 fwd = -c->global_transform().basis[2];
        const eng::Vec3 to = glm::normalize(eng::Vec3(me.x - p.x, 0.0f, me.z - p.z));
        // A dot product above 0.999 allows a heading error of about 2.5 degrees.
        EXPECT_GT(glm::dot(glm::normalize(eng::Vec3(fwd.x, 0.0f, fwd.z)), to), 0.999f);
        if (std::find(seen.begin(), seen.end(), x) == seen.end()) seen.push_back(x);
    }
    EXPECT_GT(seen.size(), 3u);  // drawn among the crossings in range
}

TEST(Police, FarFromEveryCrossingTheyComeFromTheStation) {
    Chase k;
    k.m->player->set_global_position({-400, 1, -400});
    k.m->_spawn_police();
    ASSERT_EQ(k.m->police_cars.size(), 1u);
    EXPECT_EQ(k.chase()[0]->global_position(), k.m->city->station_point + eng::Vec3(0, 0.6f, 0));
    // A player standing on that very point still gives a heading.
    k.m->city->station_point = {-400, 0.4f, -400};
    // The station now shares the player's x and z, so the flat direction between them has no
    // length. Normalizing it unguarded would give NaN in the rotation.
    k.m->_spawn_police();
    ASSERT_EQ(k.m->police_cars.size(), 2u);
    EXPECT_TRUE(std::isfinite(k.chase()[1]->rotation().y));
    EXPECT_TRUE(std::isfinite(k.chase()[1]->global_transform().basis[2].x));
}

TEST(Police, EscapeTimeFallsWithTheJammerAndStealthDownToTwoAndAHalfSeconds) {
    struct Case {
        bool inhibidor;
        double stealth, need;
    };
    // Ten seconds, less 4 for the jammer and 1 per stealth point, never under 2.5. With the jammer
    // and 3 points: 10 - 4 - 3 = 3. With 9 points alone, 1 is raised to 2.5.
    const Case cases[] = {{false, 0, 10}, {true, 0, 6}, {true, 3, 3}, {true, 10, 2.5}, {false, 3, 7}, {false, 9, 2.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(vq::main::escape_time(c.inhibidor, c.stealth), c.need) << c.inhibidor << " " << c.stealth;
    Chase k;
    EXPECT_DOUBLE_EQ(k.m->_escape_need(), 10.0);
    k.m->upgrades["inhibidor"] = true;
    EXPECT_DOUBLE_EQ(k.m->_escape_need(), 6.0);
}

TEST(Police, EachStarNeedsItsOwnCountdownAndTheLastOneSaysSo) {
    Chase k;
    k.m->upgrades["inhibidor"] = true;  // 6 s a star
    k.m->set_wanted(5);
    k.m->_update_police(STEP);
    ASSERT_EQ(k.m->police_cars.size(), 5u);
    k.send_away();
    const int64_t xp = k.m->xp;
    std::vector<int> drops;  // the update at which each star went
    int prev = k.m->wanted;
    double ratio_seen = 0.0;
    // Five stars at about 61 updates need some 305, so 400 leaves room and still ends the loop if
    // a star never goes.
    for (int n = 1; n <= 400 && k.m->wanted > 0; ++n) {
        k.m->_update_police(STEP);
        ratio_seen = std::max(ratio_seen, k.m->escape_ratio);
        EXPECT_LE(k.m->escape_ratio, 1.0);
        if (k.m->wanted != prev) {
            EXPECT_EQ(k.m->wanted, prev - 1);
            drops.push_back(n);
            prev = k.m->wanted;
        }
    }
    ASSERT_EQ(drops.size(), 5u);
    for (size_t i = 0; i < drops.size(); ++i) {
        const int took = static_cast<int>(drops[i]) - (i ? drops[i - 1] : 0);
        // Counted from the previous drop, or from zero for the first. The two spare updates absorb
        // rounding in the summed 0.1 steps.
        EXPECT_GE(took, 60) << i;  // more than 6 s each
        EXPECT_LE(took, 62) << i;
    }
    EXPECT_GT(ratio_seen, 0.95);
    EXPECT_EQ(k.m->xp, xp + 300);
    EXPECT_EQ(k.m->stat("escapes"), 5);
    // Five escapes are counted, yet the message comes once, with the last star.
    EXPECT_EQ(k.messages("Has despistado a la policía"), 1);
    k.m->_update_police(STEP);
    EXPECT_TRUE(k.m->police_cars.empty());
    EXPECT_DOUBLE_EQ(k.m->escape_ratio, 0.0);
}

TEST(Police, APatrolCarWithinEightyMetresHoldsTheCountdownAtZero) {
    Chase k;
    k.m->set_wanted(1);
    k.m->_update_police(STEP);
    k.send_away();
    for (int n = 0; n < 30; ++n) k.m->_update_police(STEP);
    EXPECT_GT(k.m->escape_t, 2.5);
    EXPECT_GT(k.m->escape_ratio, 0.2);
    car* c = k.chase()[0];
    c->set_global_position(k.me() + eng::Vec3(79, 0, 0));
    // 20 s, twice what one star needs, so a countdown that merely slowed down would show.
    for (int n = 0; n < 200; ++n) {
        k.m->_update_police(STEP);
        ASSERT_DOUBLE_EQ(k.m->escape_t, 0.0);
        ASSERT_DOUBLE_EQ(k.m->escape_ratio, 0.0);
    }
    EXPECT_EQ(k.m->wanted, 1);
    c->set_global_position(k.me() + eng::Vec3(81, 0, 0));
    k.m->_update_police(STEP);
    // Just outside the range the count starts from zero again: one step, with nothing kept from
    // the earlier 3 s.
    EXPECT_DOUBLE_EQ(k.m->escape_t, STEP);
}

TEST(Police, RunningSomeoneOverOftenCallsThePolice) {
    Chase k;
    eng::rng().set_seed(3);
    int rises = 0;
    for (int i = 0; i < 200; ++i) {
        // Set anew each round, so the level stays below five and every rise can show.
        k.m->wanted = i % 2 ? 2 : 0;
        const int before = k.m->wanted;
        k.m->on_pedestrian_hit();
        if (k.m->wanted != before) {
            EXPECT_EQ(k.m->wanted, before + 1);
            ++rises;
        }
    }
    // The chance is drawn, so the bounds are wide: roughly 48% to 72% of 200 hits.
    EXPECT_GT(rises, 95);
    EXPECT_LT(rises, 145);
    EXPECT_EQ(k.messages("¡Has atropellado a alguien! La policía te busca"), rises);
    k.m->wanted = 5;
    for (int i = 0; i < 20; ++i) k.m->on_pedestrian_hit();
    EXPECT_EQ(k.m->wanted, 5);
}

TEST(Police, AtThreeStarsThreeFlashingPatrolCarsComeForThePlayer) {
    Chase k;
    // Cars that come from 70 m or more can't hold him 5 s within reach in these 5 s: no arrest ends the chase.
    k.m->upgrades["chaleco"] = true;
    // Where they come from is drawn: one fixed draw, so every run sees the same approach.
    eng::rng().set_seed(3);
    k.m->set_wanted(3);
    k.g.frames(1);
    const std::vector<car*> cars = k.chase();
    ASSERT_EQ(cars.size(), 3u);
    std::vector<float> start;
    for (car* c : cars) start.push_back(glm::distance(c->global_position(), k.me()));
    k.g.frames(300);  // 5 s
    ASSERT_EQ(k.chase(), cars);
    float gained = 0.0f;
    for (size_t i = 0; i < cars.size(); ++i) {
        // Positive when the car has come closer. The average is tested below, so one car held up
        // on its way doesn't fail the test.
        gained += start[i] - glm::distance(cars[i]->global_position(), k.me());
        EXPECT_EQ(cars[i]->siren_omni.size(), 2u);
        EXPECT_GT(cars[i]->siren_t, 4.9);
    }
    EXPECT_GT(gained / 3.0f, 25.0f);  // on their way
    // Five seconds is half of the ten a star needs, so none can be lost even with every car out of
    // range.
    EXPECT_EQ(k.m->wanted, 3);
}
