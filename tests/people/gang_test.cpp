/*
 * Drives gang members through hits, falls, recovery, cars, punches, shots and loss of interest in
 * a started game. The Gangs fixture starts play, takes the first member of zone 1 and stands it at
 * its home; the tests then place the player on foot or in a car around it and tick that member by
 * hand. Since the rest of the game isn't stepped along, a change in the player's health or the
 * member's position comes from the ticks the test asked for. The fixture owns the game, so its raw
 * pointers hold as long as it lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "career/territory.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "people/gang.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/play_game.h"
#include "vehicles/car.h"

using eng::Vec3;

namespace {

// Distance on the ground: height is left out, so the 0.1 m by which the player is lifted doesn't
// count.
double flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

struct Gangs {
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    vq::territory* t = nullptr;
    vq::gang* one = nullptr;
    Gangs() {
        EXPECT_EQ(vqtest::start_play(g), "");
        m = g.m;
        t = m->terr.get();
        // The ids are marked true before a test reads money or the knock-out count, so none of
        // them can turn true halfway through.
        for (const auto& r : vq::main::LOGROS) m->logros[r.id] = true;
        one = t->zone_members(1).front();
        one->set_position(one->home);
    }
    // The player on foot this far from the member along +x.
    void player_at(double d) {
        // Health goes back to 100 with each placement, so damage can be read as what is missing
        // from 100.
        m->player->set_global_position(one->global_position() + Vec3(static_cast<float>(d), 0.1f, 0.0f));
        m->player->health = 100.0;
    }
    void ticks(double seconds, vq::gang* who = nullptr) {
        // Rounds to whole frames of 1/60 s: 0.2 s is 12 ticks and 1.1 s is 66. A plain cast could
        // lose a frame to floating-point error.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60.0)); ++i) (who ? who : one)->tick(1.0 / 60.0);
    }
    // The player driving a car at that speed, the car's position at `at`.
    vq::car* driving(const Vec3& at, double speed) {
        vq::car* c = m->_spawn_car(at + Vec3(0.0f, 0.0f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
        m->cars.emplace_back(c);
        m->player->set_global_position(at + Vec3(1.0f, 0.0f, 0.0f));
        // The player enters from 1 m beside the car. Position and speed are set after that, so
        // nothing that entering does to them reaches the test.
        m->player->try_enter();
        EXPECT_TRUE(m->player->in_vehicle());
        c->set_global_position(at);
        c->speed = speed;
        return c;
    }
};

}  // namespace

TEST(GangMember, AHitWhileDownChangesNothing) {
    Gangs f;
    f.player_at(60.0);
    f.one->take_hit(60.0, f.m->player->global_position());
    ASSERT_TRUE(f.one->is_down);
    EXPECT_FALSE(f.one->is_hostile);
    // No tick runs between these snapshots and the second hit, so exact comparison is right: a
    // restarted timer, lost health or a second knock-out would show.
    const double hp = f.one->health, left = f.one->down_t;
    const int64_t ko = f.m->stat("ko");
    f.one->take_hit(30.0, f.m->player->global_position());
    EXPECT_EQ(f.one->health, hp);
    EXPECT_EQ(f.one->down_t, left);
    EXPECT_EQ(f.m->stat("ko"), ko);
}

TEST(GangMember, SixtyDownsAtOnceAndPunchesOfTwentyFiveNeedThree) {
    Gangs f;
    f.player_at(60.0);
    const Vec3 from = f.m->player->global_position();
    f.one->take_hit(25.0, from);
    f.one->take_hit(25.0, from);
    EXPECT_FALSE(f.one->is_down);
    EXPECT_TRUE(f.one->is_hostile);
    // Two hits with no time between them leave 0.35 s, not 0.70 s: stuns don't add up. Of 60
    // health 10 are left here, so the third punch of 25 downs the member.
    EXPECT_NEAR(f.one->stun_t, 0.35, 1e-9);
    f.one->take_hit(25.0, from);
    EXPECT_TRUE(f.one->is_down);
    EXPECT_EQ(f.m->stat("ko"), 1);

    vq::gang* two = f.t->zone_members(1)[1];
    const Vec3 before = two->position();
    // The blow comes from 3 m away on the -x side, so the push goes towards +x.
    two->take_hit(60.0, before + Vec3(-3.0f, 0.0f, 0.0f));
    EXPECT_TRUE(two->is_down);
    // Pushed 0.6 m away from the blow.
    EXPECT_NEAR(two->position().x - before.x, 0.6f, 1e-4);
}

TEST(GangMember, AGangsMemberGetsUpAfterNinetySecondsUnlessItsZoneWasTaken) {
    Gangs f;
    f.player_at(60.0);
    f.one->take_hit(999.0, f.m->player->global_position());
    // Still down after 89 s and up again by 90.1 s, with the full 60 health and near its home.
    f.ticks(89.0);
    EXPECT_TRUE(f.one->is_down);
    f.ticks(1.1);
    EXPECT_FALSE(f.one->is_down);
    EXPECT_EQ(f.one->health, 60.0);
    EXPECT_LE(flat(f.one->position(), f.one->home), 6.1);

    // Taken meanwhile: the downed member is already gone.
    f.one->take_hit(999.0, f.m->player->global_position());
    // A handle rather than the pointer, because the capture may free the node. Already gone and
    // waiting to be deleted both count as removed.
    eng::NodeHandle old = f.one->handle();
    f.t->_capture(1);
    EXPECT_TRUE(!old.get() || old.get()->is_queued_for_deletion());
}

TEST(GangMember, AFriendlyMemberShotDownPaysAndStaysDown) {
    Gangs f;
    f.t->set_owned({1});
    // Looked up after set_owned rather than taken from f.one, so that the test holds a member the
    // zone has under its new owner.
    vq::gang* mine = f.t->zone_members(1).front();
    ASSERT_TRUE(mine->is_friendly);
    EXPECT_TRUE(mine->friendly());
    const int64_t money = f.m->money;
    f.m->player->set_global_position(mine->global_position() + Vec3(20.0f, 0.1f, 0.0f));
    mine->take_hit(70.0, f.m->player->global_position());
    EXPECT_TRUE(mine->is_down);
    EXPECT_EQ(f.m->stat("ko"), 1);
    EXPECT_GE(f.m->money, money + 20);
    EXPECT_LE(f.m->money, money + 60);
    // More than twice the 90 s after which a hostile gang's member gets up.
    f.ticks(200.0, mine);
    EXPECT_TRUE(mine->is_down);
}

TEST(GangMember, OnlyACarFasterThanSixMetresASecondKnocksItDown) {
    struct Case {
        double speed;
        bool downs;
    };
    // The car stands 2 m from the chest in both cases, so the speed, just under or over 6 m/s, is
    // the one difference.
    for (const Case c : {Case{5.0, false}, Case{7.0, true}}) {
        Gangs f;
        f.one->armed = false;
        const Vec3 chest = f.one->global_position() + Vec3(0.0f, 0.6f, 0.0f);
        f.driving(chest + Vec3(2.0f, 0.0f, 0.0f), c.speed);
        f.one->tick(1.0 / 60.0);
        EXPECT_EQ(f.one->is_down, c.downs) << c.speed;
    }
}

TEST(GangMember, AnUnarmedMemberNeverAttacksADriver) {
    Gangs f;
    f.one->armed = false;
    f.one->is_hostile = true;
    f.driving(f.one->global_position() + Vec3(3.0f, 0.6f, 0.0f), 0.0);
    const double hp = f.m->player->health;
    // Four seconds, 240 ticks, with the driver 3 m away and the member hostile from the start,
    // leave plenty of time for a punch that must not come.
    f.ticks(4.0);
    EXPECT_EQ(f.m->player->health, hp);
}

TEST(GangMember, AnUnarmedMemberPunchesAPlayerOnFootSoftlyThroughTheVest) {
    for (const bool vest : {false, true}) {
        Gangs f;
        f.m->upgrades["chaleco"] = vest;
        f.one->armed = false;
        f.player_at(1.0);
        f.one->tick(1.0 / 60.0);
        EXPECT_TRUE(f.one->is_hostile);
        // The punch takes 5.5 health, and with the vest 5.5 * 0.6 = 3.3. One tick is enough for
        // the calm member to turn hostile and strike.
        EXPECT_NEAR(f.m->player->health, 100.0 - (vest ? 3.3 : 5.5), 1e-9) << vest;
    }
}

TEST(GangMember, AnArmedMemberStandsAndShootsCloseAndRunsInFromFarther) {
    struct Case {
        double d;
        bool runs;
    };
    for (const Case c : {Case{10.0, false}, Case{15.0, true}}) {
        Gangs f;
        f.one->armed = true;
        f.one->is_hostile = true;
        // The gun is ready after 0.1 s, so one shot falls within the 0.2 s run and the new
        // cooldown has lost at most about 0.1 s when it is read.
        f.one->shoot_cd = 0.1;
        f.player_at(c.d);
        const Vec3 pp = f.m->player->global_position();
        f.ticks(0.2);
        // A shot went off: the gun's cooldown restarted at 1.3 to 2.4 s.
        EXPECT_GT(f.one->shoot_cd, 1.0) << c.d;
        // From 15 m the member covers 4.6 * 0.2 = 0.92 m and ends near 14.08 m. The tolerance of
        // 0.05 m is less than one frame's step of 0.077 m.
        const double now = flat(f.one->global_position(), pp);
        if (c.runs)
            EXPECT_NEAR(now, c.d - 4.6 * 0.2, 0.05);
        else
            EXPECT_NEAR(now, c.d, 1e-3);
    }
}

TEST(GangMember, AHostileMemberCalmsDownOncePastItsRange) {
    struct Case {
        double d;
        bool driving;
        bool hostile;
    };
    // The pairs bracket the limits by a metre on either side: 45 m for a player on foot and 20 m
    // for a driver. The long cooldown keeps the gun silent during the single tick.
    const Case cases[] = {{44.0, false, true}, {46.0, false, false}, {19.0, true, true}, {21.0, true, false}};
    for (const auto& c : cases) {
        Gangs f;
        f.one->armed = true;
        f.one->is_hostile = true;
        f.one->shoot_cd = 99.0;
        const Vec3 at = f.one->global_position() + Vec3(static_cast<float>(c.d), 0.6f, 0.0f);
        if (c.driving)
            f.driving(at, 0.0);
        else
            f.player_at(c.d);
        f.one->tick(1.0 / 60.0);
        EXPECT_EQ(f.one->is_hostile, c.hostile) << c.d << " " << c.driving;
    }
}
