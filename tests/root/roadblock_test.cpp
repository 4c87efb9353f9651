/*
 * Checks where a police roadblock is set up, when its strip bursts a tyre, what getting past it
 * pays and what takes it down. Block starts a solo game, ride seats the player in a vehicle and go
 * moves both. The roadblock comes from _spawn_roadblock or from the rb_cd timer inside
 * _update_roadblock, and the tests read it back through m->roadblock. Positions are judged only
 * when _update_roadblock runs, so a move counts from the next update on. Tests that update a
 * standing roadblock first set three stars, because a lower level ends it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interface/hud.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Game;
using vq::car;
using vq::city;

namespace {

// Seconds of one short update, small against the 50 s a roadblock stands, so that a single step
// does not end it by time.
constexpr double STEP = 0.1;

// A game in play; the roadblock update is run by hand and nothing moves on its own.
struct Block {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    // A constructor cannot use the ASSERT macros, which return from the function, hence EXPECT.
    // The chat is emptied last, so chats() counts only what the test itself brings about.
    Block() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        m->hud->lines.clear();
    }
    vq::player* p() const { return m->player.get(); }
    // Gets into a fresh vehicle of a type at pos with yaw rot.
    car* ride(const std::string& type, const eng::Vec3& pos, float rot = 0.0f) {
        car* c = m->_spawn_car(pos, rot, false, vq::origin::event, type);
        m->cars.emplace_back(c);
        // try_enter takes no vehicle as argument, so the player is put 1 m beside the new one
        // first. The check below catches his ending up in another.
        p()->set_global_position(pos + eng::Vec3(1.0f, 0, 0));
        p()->try_enter();
        EXPECT_EQ(p()->vehicle.get(), c);
        return c;
    }
    // The player's vehicle (or the player on foot) moved to a point.
    void go(const eng::Vec3& at) {
        // On foot there is no vehicle and only the player moves.
        if (car* c = p()->vehicle.get()) c->set_global_position(at);
        p()->set_global_position(at);
    }
    int chats(const std::string& text) const {
        int n = 0;
        for (const auto& l : m->hud->lines) n += l.text == text;
        return n;
    }
};

// Along the road line x = 217 toward -z, 103 m short of the crossing (217, 217).
const float LINE = city::road_line(3);
// Road lines lie 70 m apart, so z is 287 + 33 = 320. The crossing at 287 is only 33 m ahead, and
// the tests expect the roadblock at the next one, at 217.
const eng::Vec3 START{LINE, 0.0f, city::road_line(4) + 33.0f};
const eng::Vec3 CROSSING = city::intersection({3, 3});

}  // namespace

TEST(Roadblock, StandsAtTheFirstCrossingAheadWithTheStripBeforeTheCars) {
    Block k;
    k.ride("berlina", START);
    k.m->_spawn_roadblock(false);
    ASSERT_TRUE(k.m->roadblock);
    const auto& rb = *k.m->roadblock;
    EXPECT_EQ(rb.dir, eng::Vec3(0, 0, -1));
    EXPECT_EQ(rb.side, eng::Vec3(1, 0, 0));
    EXPECT_NEAR(glm::distance(rb.pos, eng::Vec3(CROSSING.x, 0, CROSSING.z)), 11.0f, 1e-3f);
    EXPECT_NEAR(rb.pos.z - CROSSING.z, 11.0f, 1e-3f);
    // With the crossing at z = 217 the cars stand at 228 and the strip at 237, so a driver coming
    // from 320 meets the strip 9 m before the cars.
    EXPECT_NEAR(rb.spikes.z - CROSSING.z, 20.0f, 1e-3f);
    EXPECT_NEAR(rb.spikes.y, 0.08f, 1e-4f);
    EXPECT_DOUBLE_EQ(rb.t, 50.0);
    EXPECT_FALSE(rb.near);
    EXPECT_FALSE(rb.popped);
    ASSERT_EQ(rb.cars.size(), 2u);
    for (const auto& w : rb.cars) {
        const car* c = w.get();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->is_police);
        EXPECT_FALSE(c->ai_target.valid());
        const eng::Vec3 at = c->global_position();
        EXPECT_NEAR(std::abs(at.x - LINE), 3.4f, 1e-3f);
        EXPECT_NEAR(at.z, rb.pos.z, 1e-3f);
        EXPECT_NEAR(at.y, 0.6f, 1e-3f);
        // Across the road, its front away from the centre line.
        const eng::Vec3 front = -c->global_transform().basis[2];
        EXPECT_NEAR(front.x, at.x > LINE ? 1.0f : -1.0f, 1e-3f);
        // The two cars are held by the roadblock alone. Code that walks police_cars or cars does
        // not meet them.
        for (const auto& q : k.m->police_cars) EXPECT_NE(q.get(), c);
        for (const auto& q : k.m->cars) EXPECT_NE(q.get(), c);
    }
    const auto* strip = rb.node.get();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->children().size(), 14u);
    EXPECT_EQ(k.chats("¡La policía ha montado un control con pinchos más adelante!"), 1);

    // Its cars count as a threat.
    k.m->wanted = 3;
    // Both cars are about 92 m away, and their distances differ by less than 0.1 m, so the 0.5 m
    // tolerance holds whichever of them is the nearer.
    EXPECT_NEAR(k.m->_threat_distance(), glm::distance(k.p()->global_position(), rb.cars[0]->global_position()), 0.5);

    k.m->_clear_roadblock();
    EXPECT_FALSE(k.m->roadblock);
    // The strip is only queued for deletion and no frame has run since, so the plain pointer taken
    // before the clearing can still be read.
    EXPECT_TRUE(strip->is_queued_for_deletion());
    k.m->_clear_roadblock();  // nothing when none stands
}

TEST(Roadblock, TheStripBurstsOneTyreOnlyWhenDrivenOver) {
    Block k;
    car* c = k.ride("berlina", START);
    k.m->set_wanted(3);
    k.m->_spawn_roadblock(false);
    ASSERT_TRUE(k.m->roadblock);
    const eng::Vec3 strip = k.m->roadblock->spikes;
    const double health = c->health;
    struct Miss {
        const char* what;
        eng::Vec3 off;
    };
    // The misses bracket the strip's reach from outside and the hit below from inside: 1.9 m along
    // misses and 1.0 m hits, 7.1 m across misses and 6.5 m hits. They run first, while the tyre is
    // whole.
    for (const Miss& miss : {Miss{"1.9 m along", {0, 0, 1.9f}}, Miss{"1.9 m along, back", {0, 0, -1.9f}},
                             Miss{"7.1 m across", {7.1f, 0, 0}}, Miss{"7.1 m across, left", {-7.1f, 0, 0}}}) {
        k.go(eng::Vec3(strip.x, 0.0f, strip.z) + miss.off);
        k.m->_update_roadblock(STEP);
        EXPECT_FALSE(c->flat) << miss.what;
    }
    c->speed = 20.0;
    k.go(eng::Vec3(strip.x + 6.5f, 0.0f, strip.z + 1.0f));
    k.m->_update_roadblock(STEP);
    EXPECT_TRUE(c->flat);
    EXPECT_TRUE(k.m->roadblock->popped);
    EXPECT_NEAR(c->speed, 8.0, 1e-9);
    EXPECT_LT(c->health, health);
    const double after = c->health;
    bool told = false;
    for (const auto& l : k.m->hud->lines) told |= l.text == "¡Pinchos! Rueda reventada";
    EXPECT_TRUE(told);
    EXPECT_EQ(k.chats("Repara la rueda en el desguace o en el taller"), 1);

    // Over it again: nothing more.
    k.go(eng::Vec3(strip.x, 0.0f, strip.z - 3.0f));
    // Leaving the strip and coming back must not count as a new crossing, so speed, health and the
    // repair hint stay as they were.
    k.m->_update_roadblock(STEP);
    k.go(eng::Vec3(strip.x, 0.0f, strip.z));
    k.m->_update_roadblock(STEP);
    EXPECT_DOUBLE_EQ(c->health, after);
    EXPECT_NEAR(c->speed, 8.0, 1e-9);
    EXPECT_EQ(k.chats("Repara la rueda en el desguace o en el taller"), 1);
}

TEST(Roadblock, AttemptsComeEveryThirtySecondsOnlyForADrivingPlayer) {
    Block k;
    EXPECT_DOUBLE_EQ(k.m->rb_cd, 25.0);
    k.m->set_wanted(3);
    // The player stands where a driver would get a roadblock, so being on foot is all that makes
    // the attempt fail.
    k.p()->set_global_position(START);
    k.m->_update_roadblock(25.1);  // on foot: the attempt passes
    EXPECT_FALSE(k.m->roadblock);
    EXPECT_DOUBLE_EQ(k.m->rb_cd, 30.0);
    k.ride("berlina", START);
    // The failed attempt set the timer to 30 s. After 29.8 s there is 0.2 s left, and the next 0.3
    // s brings the attempt.
    k.m->_update_roadblock(29.8);
    EXPECT_FALSE(k.m->roadblock);
    k.m->_update_roadblock(0.3);
    EXPECT_TRUE(k.m->roadblock);
    // While it stands the attempt timer holds.
    const double cd = k.m->rb_cd;
    k.m->_update_roadblock(STEP);
    EXPECT_DOUBLE_EQ(k.m->rb_cd, cd);
}

TEST(Roadblock, WithNoCrossingAheadItRetriesEveryFiveSecondsUnlessForced) {
    Block k;
    // In the corner, facing out of the city.
    k.ride("berlina", city::intersection({0, 0}), 0.0f);
    k.m->set_wanted(3);
    k.m->rb_cd = 0.05;
    k.m->_update_roadblock(STEP);
    EXPECT_FALSE(k.m->roadblock);
    EXPECT_DOUBLE_EQ(k.m->rb_cd, 5.0);
    // A timer that reaches exactly zero is due: had no attempt been made here, rb_cd would read 0
    // and not 5.
    k.m->_update_roadblock(5.0);
    EXPECT_FALSE(k.m->roadblock);
    EXPECT_DOUBLE_EQ(k.m->rb_cd, 5.0);
    k.m->_spawn_roadblock(true);
    EXPECT_TRUE(k.m->roadblock);
}

TEST(Roadblock, BreakingThroughPaysOnceAndOnlyAfterComingNearAndGettingAway) {
    struct Case {
        const char* what;
        bool near;
        float away;  // metres past the centre at the end
        int stars;   // the level at the end
        double wait;  // seconds of the last update
        bool paid;
    };
    // Pay needs an earlier update close to the cars, at least one star left and enough distance at
    // the end: 70 m is enough, 40 m is not.
    const Case cases[] = {
        {"time out", true, 70.0f, 3, 50.0, true},
        {"down to two stars", true, 70.0f, 2, STEP, true},
        {"beyond 220 m", true, 230.0f, 3, STEP, true},
        {"every star lost", true, 70.0f, 0, STEP, false},
        {"never near", false, 230.0f, 3, STEP, false},
        {"time out still close", true, 40.0f, 3, 50.0, false},
    };
    for (const Case& c : cases) {
        Block k;
        k.ride("berlina", START);
        k.m->set_wanted(3);
        k.m->_spawn_roadblock(false);
        ASSERT_TRUE(k.m->roadblock) << c.what;
        const eng::Vec3 centre = k.m->roadblock->pos;
        if (c.near) {
            // Five metres before the centre is still 4 m short of the strip, out of its reach, so
            // only the near mark changes.
            k.go(centre + eng::Vec3(0, 0, 5));
            k.m->_update_roadblock(STEP);
            EXPECT_TRUE(k.m->roadblock->near) << c.what;
        }
        const int64_t xp = k.m->xp;
        // The jump past the cars happens between two updates, so a row without the near step goes
        // by unnoticed.
        k.go(centre + eng::Vec3(0, 0, -c.away));
        k.m->wanted = c.stars;
        k.m->_update_roadblock(c.wait);
        const bool ends = c.wait >= 50.0 || c.stars < 3 || c.away > 220.0f;
        EXPECT_EQ(!k.m->roadblock, ends) << c.what;
        if (k.m->roadblock) k.m->_update_roadblock(50.0);  // ends by time
        EXPECT_FALSE(k.m->roadblock) << c.what;
        EXPECT_EQ(k.m->xp - xp, c.paid ? 150 : 0) << c.what;
        EXPECT_EQ(k.m->stat("controles"), c.paid ? 1 : 0) << c.what;
        EXPECT_EQ(k.chats("¡Has atravesado un control policial!"), c.paid ? 1 : 0) << c.what;
    }
}

TEST(Roadblock, ArrestAndHospitalClearIt) {
    Block k;
    k.ride("berlina", START);
    // No update follows, so the star level does not matter here and the clearing must come from
    // _busted and on_player_down themselves.
    k.m->_spawn_roadblock(false);
    ASSERT_TRUE(k.m->roadblock);
    k.m->_busted();
    EXPECT_FALSE(k.m->roadblock);
    k.ride("berlina", START + eng::Vec3(0, 0, -20));
    k.m->_spawn_roadblock(false);
    ASSERT_TRUE(k.m->roadblock);
    k.m->on_player_down();
    EXPECT_FALSE(k.m->roadblock);
}

TEST(Roadblock, NeitherAttemptsNorStripReachAPlayerInTheAir) {
    Block k;
    k.ride("berlina", START);
    k.m->set_wanted(3);
    k.m->_spawn_roadblock(false);
    ASSERT_TRUE(k.m->roadblock);
    const eng::Vec3 strip = k.m->roadblock->spikes;
    k.p()->exit_vehicle();
    // Straight above the strip, so height alone keeps the tyre whole.
    car* air = k.ride("helicoptero", strip + eng::Vec3(0, 150, 0));
    const double health = air->health;
    k.m->_update_roadblock(STEP);
    EXPECT_FALSE(air->flat);
    EXPECT_FALSE(k.m->roadblock->popped);
    EXPECT_DOUBLE_EQ(air->health, health);
    // Nor does a car on a bridge 2 m above it.
    k.p()->exit_vehicle();
    car* high = k.ride("berlina", strip + eng::Vec3(0, 2.0f, 0));
    k.m->_update_roadblock(STEP);
    EXPECT_FALSE(high->flat);

    k.m->_clear_roadblock();
    k.p()->exit_vehicle();
    k.ride("helicoptero", START + eng::Vec3(0, 30, 0));
    // An attempt is due within this step, and the player does sit in a vehicle; that it flies is
    // what stops the roadblock.
    k.m->rb_cd = 0.05;
    k.m->_update_roadblock(STEP);
    EXPECT_FALSE(k.m->roadblock);
}
