/*
 * Exercises the people spawned on the street by role: their health and marks, hits and falls,
 * being run over, and how police, dogs, targets, robbers and victims move and fight. Each test
 * sets up a Street, sets the stars where police are involved, spawns a role at an offset from the
 * player and steps that one person through tick or Street::run. The stars have to be set before
 * the person is ticked, because officers leave a street without any. Results are read from the
 * person's own timers and position, the player's health and the counts of tracers and floating
 * texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "people/character.h"
#include "people/dog.h"
#include "people/street_fixture.h"
#include "render/label3d.h"
#include "world/city.h"

using eng::Vec3;
using vqtest::Street;

namespace {
// The roles that the health and run-over tests loop over, police first.
const char* const ROLES[] = {"cop", "swat", "k9", "robber", "victim", "target", "escort", "rival", "boxer"};
}

TEST(PersonOnFoot, EveryRoleGetsItsHealthBodyAndMarks) {
    Street s;
    s.g.m->set_wanted(1);
    for (const char* role : ROLES) {
        SCOPED_TRACE(role);
        vq::npc_mega* n = s.spawn(role, {5, 0, 0});
        EXPECT_DOUBLE_EQ(n->health, vq::npc_mega::role_health(role));
        EXPECT_EQ(n->is_cop(), std::string(role) == "cop" || std::string(role) == "swat" || std::string(role) == "k9");
        // The police dog carries a dog figure in place of a human body, so these two pointers are
        // opposites for each role.
        EXPECT_EQ(static_cast<bool>(n->dog_vis), std::string(role) == "k9");
        EXPECT_EQ(static_cast<bool>(n->body), std::string(role) != "k9");
        // Every role but the dog shows on the map.
        EXPECT_EQ(static_cast<bool>(n->blip), std::string(role) != "k9");
        n->queue_free();
    }
    EXPECT_DOUBLE_EQ(vq::npc_mega::role_health("swat"), 130.0);
    EXPECT_DOUBLE_EQ(vq::npc_mega::role_health("target"), 110.0);
    // The role's own tags, or the one the spawner gave.
    vq::npc_mega* robber = s.spawn("robber", {5, 0, 0});
    ASSERT_TRUE(robber->tag_l);
    EXPECT_EQ(robber->tag_l->text, "¡AL LADRÓN!");
    // A tag given by the spawner replaces what the role would show by itself.
    vq::npc_mega* target = s.spawn("target", {5, 0, 0}, "EL CONTABLE");
    ASSERT_TRUE(target->tag_l);
    EXPECT_EQ(target->tag_l->text, "EL CONTABLE");
    EXPECT_FALSE(s.spawn("victim", {5, 0, 0}, "")->tag_l);
    vq::npc_mega* dog = s.spawn("k9", {5, 0, 0});
    // The dog's name hangs on its figure, not on tag_l, so the figure has to be checked before its
    // label is read.
    ASSERT_TRUE(dog->dog_vis && dog->dog_vis->name_l);
    EXPECT_EQ(dog->dog_vis->name_l->text, "K9");
}

TEST(PersonOnFoot, AHitOnADownedPersonChangesNothing) {
    Street s;
    vq::npc_mega* n = s.spawn("escort", {5, 0, 0});
    // Reaching zero exactly is enough to go down; health needn't fall below it.
    n->take_hit(55.0, s.p->global_position());  // exactly the health left
    ASSERT_TRUE(n->down());
    EXPECT_DOUBLE_EQ(n->down_t, 20.0);
    const Vec3 where = n->global_position();
    const double health = n->health;
    // The count of floating texts shows that a hit on someone lying down doesn't even draw a
    // number.
    const size_t texts = s.floating().size();
    n->take_hit(30.0, s.p->global_position());
    EXPECT_DOUBLE_EQ(n->health, health);
    EXPECT_EQ(n->global_position(), where);
    EXPECT_EQ(s.floating().size(), texts);
}

TEST(PersonOnFoot, AHitTakesHealthStunsPushesAndShowsTheNumber) {
    Street s;
    vq::npc_mega* n = s.spawn("swat", {5, 0, 0});
    const Vec3 before = n->global_position();
    // Leaves 0.1 of the 130 health, so the officer stays up. The number shown is cut off, not
    // rounded: 129.9 reads 129.
    n->take_hit(129.9, s.p->global_position());
    EXPECT_FALSE(n->down());
    EXPECT_NEAR(n->health, 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(n->stun_t, 0.3);
    EXPECT_NEAR(n->global_position().x - before.x, 0.5f, 1e-4f);  // away from the player
    EXPECT_TRUE(s.floats("¡129!"));
    // A hurt officer raises the stars.
    EXPECT_EQ(s.g.m->wanted, 2);
}

// Both the damage and the point it comes from must be finite. The last two hits carry a valid 10
// damage but a bad origin, from which no push direction can be worked out, and they are dropped
// whole: no health lost, no stun and no stars.
TEST(PersonOnFoot, NonFiniteHitsAreIgnored) {
    Street s;
    vq::npc_mega* n = s.spawn("cop", {5, 0, 0});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    n->take_hit(nan, s.p->global_position());
    n->take_hit(inf, s.p->global_position());
    n->take_hit(10.0, Vec3(static_cast<float>(nan), 0, 0));
    n->take_hit(10.0, Vec3(0, static_cast<float>(inf), 0));
    EXPECT_DOUBLE_EQ(n->health, 60.0);
    EXPECT_DOUBLE_EQ(n->stun_t, 0.0);
    EXPECT_EQ(s.g.m->wanted, 0);
}

TEST(PersonOnFoot, AtNoStarsAStunnedOfficerLeavesAfterTheStunAndADownedOneLiesTwentySeconds) {
    Street s;
    s.g.m->set_wanted(1);
    vq::npc_mega* stunned = s.spawn("cop", {5, 0, 0});
    vq::npc_mega* downed = s.spawn("cop", {-5, 0, 0});
    stunned->take_hit(10.0, s.p->global_position());
    downed->take_hit(999.0, s.p->global_position());
    // Cleared after the hits, because hurting an officer raises the stars again.
    s.g.m->set_wanted(0);
    // The stun lasts 0.3 s. After 0.25 s the officer is still there, and after 0.35 s it has been
    // sent away.
    Street::run(stunned, 0.25);
    EXPECT_FALSE(stunned->is_queued_for_deletion());
    Street::run(stunned, 0.1);
    EXPECT_TRUE(stunned->is_queued_for_deletion());

    const float lying = downed->global_position().y;
    // The 20 s on the ground in steps: at 18.4 s it lies unmoved, at 19.9 s it has sunk by more
    // than 0.3 m, and by 20.1 s it is removed.
    Street::run(downed, 18.4);
    EXPECT_FALSE(downed->is_queued_for_deletion());
    EXPECT_NEAR(downed->global_position().y, lying, 1e-3f);
    Street::run(downed, 1.5);  // sinks in the last second and a half
    EXPECT_FALSE(downed->is_queued_for_deletion());
    EXPECT_LT(downed->global_position().y, lying - 0.3f);
    Street::run(downed, 0.2);
    EXPECT_TRUE(downed->is_queued_for_deletion());
}

TEST(PersonOnFoot, RunOverAboveSixMetresASecondWithinReachDownsAnyRole) {
    struct Case {
        double speed;
        float off;  // the car's distance from the person
        bool down;
    };
    // Exactly 6.0 m/s does no harm and 6.1 does, in reverse too, so the size of the speed counts
    // and not its sign. The last row is fast enough but 2.6 m off, just out of reach, while 2.39 m
    // is within it.
    const Case cases[] = {{6.0, 1.0f, false}, {6.1, 2.39f, true}, {-6.1, 1.0f, true}, {12.0, 2.6f, false}};
    for (const Case& c : cases) {
        Street s;
        // One star keeps the police roles on the street.
        s.g.m->set_wanted(1);
        vq::car* car = s.drive({0, 0, 0}, c.speed);
        float x = 20.0f;
        for (const char* role : ROLES) {
            SCOPED_TRACE(std::string(role) + " at " + std::to_string(c.speed));
            vq::npc_mega* n = s.spawn(role, {x, 0, 0});
            // People stand 10 m apart, so the car moved to one of them is out of reach of the
            // others.
            x += 10.0f;
            n->is_hostile = true;
            // Placed from where the person actually stands after spawning, which makes the
            // distance exactly the row's value along x.
            car->set_global_position(n->global_position() + Vec3(c.off, 0.6f, 0));
            n->tick(1.0 / 60.0);
            EXPECT_EQ(n->down(), c.down);
        }
    }
}

TEST(PersonOnFoot, PoliceHoldTheirDistanceByStarsAndVehicle) {
    struct Case {
        const char* name;
        int stars;
        bool driving;
        float start;
        double lo, hi;  // where it ends up
        bool hurt;      // the player loses health to a punch
        bool shots;
    };
    // Each row gives the band in which the officer must stand after 4 s. The bands at three stars
    // are wider than those at two.
    const Case cases[] = {
        {"2 stars walks up and punches", 2, false, 8.0f, 1.2, 1.3, true, false},
        {"3 stars holds 9 m and shoots", 3, false, 20.0f, 8.4, 9.8, false, true},
        {"a driver: 6 m and no punch", 2, true, 14.0f, 5.9, 6.1, false, false},
        {"a driver at 3 stars: 6 m", 3, true, 14.0f, 5.3, 6.8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Street s;
        s.g.m->set_wanted(c.stars);
        vq::npc_mega* n = s.spawn("cop", {c.start, 0, 0});
        if (c.driving) s.drive({0, 0, 0}, 0.0);
        const int before = s.tracers();
        int seen = 0;
        for (int i = 0; i < 4 * 60; ++i) {
            n->tick(1.0 / 60.0);
            // Keeps the highest count seen, since a tracer may be gone again before the run ends.
            seen = std::max(seen, s.tracers() - before);
        }
        const double d = s.flat_distance(n);
        EXPECT_GE(d, c.lo);
        EXPECT_LE(d, c.hi);
        // Lost health counts as a punch in the rows without shots alone; where the officer shoots,
        // a bullet could have caused it, so the left side is false there.
        EXPECT_EQ(s.p->health < 100.0 && !c.shots, c.hurt);
        EXPECT_EQ(seen > 0, c.shots);
    }
}

TEST(PersonOnFoot, ThePoliceDogStopsShortOfAWalkerAndFartherFromACarAndNeverBitesADriver) {
    struct Case {
        bool driving;
        double lo, hi;
        bool bitten;
    };
    // From 15 m away the dog closes to about 1 m of a walker and bites, but stays just under 5 m
    // from a car and leaves its driver unhurt.
    const Case cases[] = {{false, 0.95, 1.1, true}, {true, 4.85, 5.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driving ? "car" : "walker");
        Street s;
        s.g.m->set_wanted(2);
        vq::npc_mega* n = s.spawn("k9", {0, 0, 15});
        if (c.driving) s.drive({0, 0, 0}, 0.0);
        Street::run(n, 4.0);
        const double d = s.flat_distance(n);
        EXPECT_GE(d, c.lo);
        EXPECT_LE(d, c.hi);
        EXPECT_EQ(s.p->health < 100.0, c.bitten);
        EXPECT_NEAR(n->global_position().y, n->base_y - 0.08, 1e-3);
    }
}

TEST(PersonOnFoot, ATargetBelowSixtyRunsAwayStillShooting) {
    Street s;
    vq::npc_mega* n = s.spawn("target", {15, 0, 0});
    // Below 60 of its 110 health the target flees. It goes from 15 m to more than 25 m in 3 s, and
    // it turns hostile by itself, since the test doesn't set the flag.
    n->health = 50.0;
    const int before = s.tracers();
    int seen = 0;
    for (int i = 0; i < 3 * 60; ++i) {
        n->tick(1.0 / 60.0);
        seen = std::max(seen, s.tracers() - before);
    }
    EXPECT_TRUE(n->hostile());
    EXPECT_GT(s.flat_distance(n), 25.0);
    EXPECT_GT(seen, 0);
}

TEST(PersonOnFoot, ArmedRolesTurnHostileOnlyWhenThePlayerComesNear) {
    struct Case {
        const char* role;
        float dist;
        bool hostile;
    };
    // Distances lie close to the limits: a rival reacts at 39 m but not at 41 m, an escort does at
    // 27 m, and a target at 29 m doesn't yet.
    const Case cases[] = {{"rival", 39.0f, true}, {"rival", 41.0f, false}, {"escort", 27.0f, true},
                          {"target", 29.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.dist));
        Street s;
        vq::npc_mega* n = s.spawn(c.role, {c.dist, 0, 0});
        const Vec3 where = n->global_position();
        n->tick(1.0 / 60.0);
        EXPECT_EQ(n->hostile(), c.hostile);
        if (!c.hostile) {
            // Someone who stays calm also stays put during that tick.
            EXPECT_EQ(n->global_position(), where);
        }
    }
}

TEST(PersonOnFoot, ARobberAtTheEdgeStaysTwoMetresInsideUntilItsNextPick) {
    Street s;
    s.stand({10.0f, 0.0f, 10.0f});
    vq::npc_mega* n = s.k->spawn_npc("robber", {4.0f, 0.0f, 4.0f});
    n->tick(1.0 / 60.0);
    const double next = n->turn_t;
    // The lower bound allows for the one frame that the first tick may already have taken off the
    // timer.
    EXPECT_GE(next, 2.5 - 1.0 / 60.0);
    EXPECT_LE(next, 5.0);
    const Vec3 dir = n->flee_dir;
    EXPECT_TRUE(dir == Vec3(-1, 0, 0) || dir == Vec3(0, 0, -1));  // the two ways away from the player
    // Stops 0.1 s before the next choice of direction, so the robber has to wait at the edge
    // instead of turning early.
    Street::run(n, next - 0.1);
    EXPECT_EQ(n->flee_dir, dir);
    const Vec3 at = n->global_position();
    // From 4 m it runs to 2 m on the axis it chose and halts there; the other axis says nothing
    // about the edge.
    EXPECT_FLOAT_EQ(dir.x != 0.0f ? at.x : at.z, 2.0f);
    EXPECT_FLOAT_EQ(at.y, 0.08f);
}

TEST(PersonOnFoot, AVictimLeavesAfterTwelveSeconds) {
    Street s;
    vq::npc_mega* n = s.spawn("victim", {6, 0, 0});
    // The two runs end at 11.9 s and 12.1 s, either side of the limit.
    Street::run(n, 11.9);
    EXPECT_FALSE(n->is_queued_for_deletion());
    Street::run(n, 0.2);
    EXPECT_TRUE(n->is_queued_for_deletion());
}

TEST(PersonOnFoot, TheProbeTakesTheFirstClearDetourAndHoldsIt) {
    Street s;
    s.g.m->set_wanted(2);
    vq::npc_mega* n = s.spawn("cop", {0, 0, 8});
    // A wall straight between the officer and the player.
    s.g.m->city->_wall({6.0f, 4.0f, 0.4f}, n->global_position() + Vec3(0, 1.0f, -0.9f));
    n->tick(1.0 / 60.0);
    EXPECT_DOUBLE_EQ(n->avoid_t, 0.6);
    const double angle = std::atan2(n->avoid_dir.x, n->avoid_dir.z);
    // Straight ahead is an angle of pi, so a detour of 1.6 leaves about 1.54. The absolute value
    // accepts either side.
    EXPECT_NEAR(std::abs(angle), 3.14159265 - 1.6, 0.02);  // +-0.9 meet the wall too, +1.6 is clear
    const Vec3 held = n->avoid_dir;
    n->tick(1.0 / 60.0);
    // The second tick falls within the 0.6 s hold, so the direction is kept and not worked out
    // anew.
    EXPECT_EQ(n->avoid_dir, held);
}
