/*
 * Tests the people on foot around a wanted player: officers leaving stopped patrol cars, their
 * fire, the pay and stars for knocking someone down, punches, carjacked drivers and the search for
 * the nearest officer. A Street supplies the player, the career object k with its npcs list, and a
 * generator for chance. Helpers place cars and people at offsets from the player, and the test
 * then calls the method in question directly. Chance is fixed by picking a seed or by copying the
 * generator, so outcomes can be stated exactly. Scenes with several cases build a new Street for
 * each, because stars, money and npcs carry over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "people/dog.h"
#include "people/street_fixture.h"
#include "render/label3d.h"
#include "world/city.h"

using eng::Vec3;
using vqtest::Street;

namespace {

// A patrol car of the chase, stopped at an offset from the player.
vq::car* patrol(Street& s, const Vec3& off, double speed = 0.0) {
    vq::car* c = s.g.m->_spawn_car(s.p->global_position() + off, 0.0f, true, vq::origin::police);
    c->speed = speed;
    s.g.m->police_cars.emplace_back(c);
    return c;
}

// Keeps the order of npcs, which lets back() name the newest. Nodes already queued for deletion
// are passed over, as they may still be in the list.
std::vector<std::string> roles(const vq::mega* k) {
    std::vector<std::string> out;
    for (const auto& h : k->npcs)
        if (auto* n = dynamic_cast<vq::npc_mega*>(h.get()); n && !n->is_queued_for_deletion()) out.push_back(n->npc_role);
    return out;
}

// Clears the cooldown and passes 0 s, so a call makes one police check at once without letting
// time go by.
void check(vq::mega* k) {
    k->cop_cd = 0.0;
    k->_cops(0.0);
}

// A seed whose first draw passes (or fails) a chance.
uint64_t seed_for(double p, bool pass) {
    // The seed foretells the result only if the tested code makes its first draw with the same p.
    // Keep p strictly between 0 and 1, or one of the outcomes may not exist and the loop has no
    // end.
    for (uint64_t seed = 1;; ++seed) {
        eng::Random r(seed);
        if (r.chance(p) == pass) return seed;
    }
}

}  // namespace

TEST(CopsOnFoot, OneStarOnEasyLetsOneOfficerOutOnTheCarsRight) {
    Street s;
    s.g.m->stats["dificultad"] = 0;
    s.g.m->set_wanted(1);
    vq::car* c = patrol(s, {10, 0, 0});
    check(s.k);
    ASSERT_EQ(roles(s.k), std::vector<std::string>{"cop"});
    const eng::Transform3D xf = c->global_transform();
    // basis[0] is the car's right-hand axis; normalizing it makes 1.8 a true distance whatever the
    // car's scale.
    const Vec3 want = xf.origin + glm::normalize(xf.basis[0]) * 1.8f;
    const Vec3 got = dynamic_cast<vq::npc_mega*>(s.k->npcs[0].get())->global_position();
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
    EXPECT_NEAR(got.y, want.y - 0.5f + 0.08f, 1e-3f);
    EXPECT_TRUE(c->has_tag("bajados"));
    // The limit is reached; and the same car never lets anyone out again.
    check(s.k);
    EXPECT_EQ(s.k->npcs.size(), 1u);
    // Three stars on easy raise the limit from 1 to 5, so now the tag on the car alone keeps
    // everyone in.
    s.g.m->set_wanted(3);
    check(s.k);
    EXPECT_EQ(s.k->npcs.size(), 1u);
}

TEST(CopsOnFoot, TheLimitFollowsStarsAndDifficulty) {
    // Rows are stars 1 to 5, columns difficulty 0 to 2. The table equals min(8, 2 * stars - 1 +
    // d): 2 stars at difficulty 1 give 4, while 4 stars at difficulty 2 would give 9 and are
    // capped at 8.
    const int table[5][3] = {{1, 2, 3}, {3, 4, 5}, {5, 6, 7}, {7, 8, 8}, {8, 8, 8}};
    for (int stars = 1; stars <= 5; ++stars)
        for (int d = 0; d < 3; ++d) EXPECT_EQ(vq::mega::cop_limit(stars, d), table[stars - 1][d]) << stars << " " << d;
}

TEST(CopsOnFoot, FiveStarsBringTwoSwatPerStoppedCarUpToEight) {
    Street s;
    s.g.m->set_wanted(5);
    for (int i = 0; i < 6; ++i) patrol(s, {static_cast<float>(5 + 3 * i), 0, 8});
    size_t last = 0;
    for (int i = 0; i < 6; ++i) {
        check(s.k);
        // cops() counts dogs as well, hence up to 3 more after one check. Two cars emptied in the
        // same check would add at least 4.
        const size_t officers = s.k->cops().size();
        EXPECT_LE(officers - last, 3u);  // two SWAT and perhaps a dog
        last = officers;
    }
    const std::vector<std::string> out = roles(s.k);
    // Five stars give a limit of 8 at each difficulty; the ninth can be a dog, which may step out
    // past the limit.
    EXPECT_GE(out.size(), 8u);
    EXPECT_LE(out.size(), 9u);
    for (const auto& r : out) EXPECT_TRUE(r == "swat" || r == "k9") << r;
}

TEST(CopsOnFoot, ADogStepsOutEvenAtTheLimit) {
    Street s;
    s.g.m->stats["dificultad"] = 0;
    s.g.m->set_wanted(3);  // limit 5
    // Four officers leave one place under the limit: the car adds one officer and then the dog, 4
    // + 1 + 1 = 6.
    for (int i = 0; i < 4; ++i) s.spawn("cop", {-20.0f, 0, static_cast<float>(i)});
    // The first draw decides on the dog with a chance of 0.6, so a passing seed makes it certain.
    eng::Random r(seed_for(0.6, true));
    s.k->people_rng = &r;
    patrol(s, {10, 0, 0});
    check(s.k);
    EXPECT_EQ(s.k->cops().size(), 6u);
    EXPECT_EQ(roles(s.k).back(), "k9");
}

TEST(CopsOnFoot, AFastOrFarCarLetsNobodyOut) {
    struct Case {
        double speed;
        float dist;
        bool out;
    };
    // Reversing counts like driving forward: at 7 either way nobody gets out, at 6.9 they do. The
    // distance limit lies between 29.5 and 30.5 m.
    const Case cases[] = {{7.0, 10.0f, false}, {-7.0, 10.0f, false}, {0.0, 30.5f, false}, {6.9, 29.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " " + std::to_string(c.dist));
        Street s;
        s.g.m->set_wanted(2);
        patrol(s, {c.dist, 0, 0}, c.speed);
        check(s.k);
        EXPECT_EQ(!s.k->npcs.empty(), c.out);
    }
}

TEST(PoliceFire, AWallBetweenSilencesTheShot) {
    Street s;
    s.g.m->set_wanted(3);
    vq::npc_mega* n = s.spawn("cop", {10, 0, 0});
    s.g.m->city->_wall({0.4f, 4.0f, 4.0f}, s.p->global_position() + Vec3(5, 1, 0));
    // A blocked shot must not use the generator either, or the draws after it would shift.
    const uint64_t drawn = s.draws.draws();
    const int tracers = s.tracers();
    s.k->npc_shoot(n, s.p);
    EXPECT_EQ(s.tracers(), tracers);
    EXPECT_EQ(s.draws.draws(), drawn);
    EXPECT_DOUBLE_EQ(s.p->health, 100.0);
}

TEST(PoliceFire, MissChanceByDistanceVehicleAndRoll) {
    EXPECT_DOUBLE_EQ(vq::mega::miss_chance(5.0, false, false), 0.25);
    EXPECT_NEAR(vq::mega::miss_chance(19.0, false, false), 0.5, 1e-12);
    EXPECT_NEAR(vq::mega::miss_chance(20.0, true, false), 0.826, 1e-3);
    EXPECT_DOUBLE_EQ(vq::mega::miss_chance(30.0, true, true), 0.85);
    EXPECT_DOUBLE_EQ(vq::mega::shot_damage("swat", 5), 11.5);
    EXPECT_DOUBLE_EQ(vq::mega::shot_damage("cop", 5), 9.0);
    EXPECT_DOUBLE_EQ(vq::mega::shot_damage("rival", 2), 6.0);
}

TEST(PoliceFire, ShotsMissAsTheGeneratorDrawsAndHitForTheRolesDamage) {
    Street s;
    s.g.m->stats["dificultad"] = 1;  // no difficulty factor on the player's damage
    s.g.m->set_wanted(5);
    // Lowered by 0.45 so that the gun at 1.45 and the target at 1 are level: the distance is 19
    // and the chance to miss about 0.5.
    vq::npc_mega* swat = s.spawn("swat", {19, -0.45f, 0});
    // A copy in the same state as the generator the shots use, taken after the spawn so that draws
    // made there cannot put it out of step.
    eng::Random twin = s.draws;
    const double chance = vq::mega::miss_chance(glm::distance(swat->global_position() + Vec3(0, 1.45f, 0),
                                                              s.p->global_position() + Vec3(0, 1, 0)),
                                                false, false);
    int hits = 0, expected = 0;
    for (int i = 0; i < 40; ++i) {
        s.p->health = 100.0;
        const bool miss = twin.randf() < chance;
        if (miss) {
            // A miss takes three more draws, a hit none. The twin must spend the same number, or
            // it foretells the wrong shots from then on.
            twin.randf();
            twin.randf();
            twin.randf();
        } else {
            ++expected;
        }
        s.k->npc_shoot(swat, s.p);
        if (s.p->health < 100.0) {
            ++hits;
            EXPECT_NEAR(s.p->health, 100.0 - 11.5, 1e-9);
        }
    }
    EXPECT_EQ(hits, expected);
    EXPECT_GT(hits, 5);
    EXPECT_LT(hits, 35);
}

TEST(PoliceHurt, TwoHurtsWithinSixSecondsRaiseOnceAndFromNoneTheFirstGivesTwo) {
    Street s;
    s.k->on_cop_hurt();
    EXPECT_EQ(s.g.m->wanted, 2);
    // 5.9 s falls inside the six seconds; 0.2 more makes 6.1, so the third hurt raises the level
    // again.
    s.k->_cops(5.9);
    s.k->on_cop_hurt();
    EXPECT_EQ(s.g.m->wanted, 2);
    s.k->_cops(0.2);
    s.k->on_cop_hurt();
    EXPECT_EQ(s.g.m->wanted, 3);
}

TEST(KnockDowns, ADownedVictimAddsAStarUpToFive) {
    const int cases[][2] = {{0, 1}, {2, 3}, {5, 5}};
    for (const auto& c : cases) {
        Street s;
        s.g.m->set_wanted(c[0]);
        s.spawn("victim", {3, 0, 0})->take_hit(999, s.p->global_position());
        EXPECT_EQ(s.g.m->wanted, c[1]) << c[0];
    }
}

TEST(KnockDowns, PoliceDownCountAndPay) {
    struct Case {
        const char* role;
        int64_t xp;
    };
    for (const Case c : {Case{"cop", 50}, Case{"swat", 120}, Case{"k9", 120}}) {
        SCOPED_TRACE(c.role);
        Street s;
        s.g.m->set_wanted(2);
        const int64_t xp = s.g.m->xp, count = s.g.m->stat("polis_pie");
        s.spawn(c.role, {3, 0, 0})->take_hit(999, s.p->global_position());
        EXPECT_EQ(s.g.m->xp - xp, c.xp);
        EXPECT_EQ(s.g.m->stat("polis_pie"), count + 1);
        EXPECT_EQ(s.g.m->wanted, 3);
    }
}

TEST(KnockDowns, ARobberPaysTheSameByBulletDogBlastOrRunOver) {
    enum class How { bullet, dog, blast, run_over };
    int64_t loot = -1;
    for (How how : {How::bullet, How::dog, How::blast, How::run_over}) {
        SCOPED_TRACE(static_cast<int>(how));
        Street s;
        s.k->ev = {{"kind", "robber"}};
        const int64_t money = s.g.m->money, xp = s.g.m->xp, heroes = s.g.m->stat("heroe");
        vq::npc_mega* n = s.spawn("robber", {6, 0, 0});
        switch (how) {
        case How::bullet: n->take_hit(100, s.p->global_position()); break;
        case How::blast: n->take_hit(150, n->global_position() + Vec3(2, 0, 0)); break;
        case How::dog: {
            s.g.m->stats["perro_lvl"] = 5;
            auto* d = s.g.m->make_child<vq::dog>();
            d->main = s.g.m;
            d->set_global_position(n->global_position() + Vec3(1, 0, 0));
            d->tick(1.0 / 60.0);
            d->tick(1.0 / 60.0);
            break;
        }
        case How::run_over:
            // The player's car is put 1 m from the robber at speed 15; the robber's own tick then
            // notices the contact.
            s.drive(n->global_position() - s.p->global_position() + Vec3(1, 0.6f, 0), 15.0);
            n->tick(1.0 / 60.0);
            break;
        }
        ASSERT_TRUE(n->down());
        const int64_t got = s.g.m->money - money;
        EXPECT_GE(got, 800);
        EXPECT_LE(got, 1600);
        // loot is -1 until the first way has paid, so the comparison starts with the second. It
        // relies on each Street starting its draws alike.
        if (loot >= 0) {
            EXPECT_EQ(got, loot);  // the same first draw in every way
        }
        loot = got;
        EXPECT_EQ(s.g.m->xp - xp, 150);
        EXPECT_EQ(s.g.m->stat("heroe"), heroes + 1);
        EXPECT_TRUE(s.k->ev.is_null());
    }
}

TEST(KnockDowns, AnEscapedPrisonerPaysSixHundredAndLeavesOtherEventsRunning) {
    Street s;
    s.k->ev = {{"kind", "fuga"}};
    const int64_t money = s.g.m->money;
    vq::npc_mega* n = s.spawn("robber", {6, 0, 0}, "¡PRESO FUGADO!");
    // The tag, not the role, marks the prisoner: the pay is a fixed 600, and an event of another
    // kind keeps running.
    n->set_tag("preso");
    n->take_hit(999, s.p->global_position());
    EXPECT_EQ(s.g.m->money - money, 600);
    EXPECT_EQ(s.g.m->stat("presos"), 1);
    EXPECT_EQ(s.g.m->stat("heroe"), 1);
    EXPECT_FALSE(s.k->ev.is_null());
}

TEST(Punches, OnlyTheEarlierSpawnedWithinReachTakesIt) {
    Street s;
    // The first stands farther away than the second, so the result shows that spawn order decides
    // and not nearness: 55 - 25 leaves 30.
    vq::npc_mega* first = s.spawn("boxer", {1.6f, 0, 0});
    vq::npc_mega* second = s.spawn("boxer", {0.5f, 0, 0});
    const Vec3 at = s.p->global_position();
    EXPECT_TRUE(s.k->punch_npcs(at, 25.0));
    EXPECT_DOUBLE_EQ(first->health, 30.0);
    EXPECT_DOUBLE_EQ(second->health, 55.0);
    // Height does not count (the pushed first one is out of reach now); beyond 1.7 m nobody is hit.
    EXPECT_TRUE(s.k->punch_npcs(at + Vec3(0, 3, 0), 1.0));
    // Measured from -1.3, the second one's spawn point at 0.5 is 1.8 m away, just out of reach.
    EXPECT_FALSE(s.k->punch_npcs(at + Vec3(-1.3f, 0, 0), 1.0));
}

TEST(Carjack, TheDriverStepsOutOnTheRightAsAVictimOrAnAngryOwner) {
    for (bool angry : {true, false}) {
        SCOPED_TRACE(angry);
        Street s;
        // The first draw, with a chance of 0.2, decides between the angry owner and the victim, so
        // the seed picks the branch.
        eng::Random r(seed_for(0.2, angry));
        s.k->people_rng = &r;
        // Turned by 0.7 so that the car's right differs from the world's x axis.
        vq::car* c = s.g.m->_spawn_car(s.p->global_position() + Vec3(4, 0, 0), 0.7f, false, vq::origin::event, "berlina");
        s.k->carjack_victim(c);
        ASSERT_EQ(s.k->npcs.size(), 1u);
        auto* n = dynamic_cast<vq::npc_mega*>(s.k->npcs[0].get());
        ASSERT_TRUE(n);
        const eng::Transform3D xf = c->global_transform();
        const Vec3 want = xf.origin + glm::normalize(xf.basis[0]) * 2.2f;
        EXPECT_NEAR(n->global_position().x, want.x, 1e-3f);
        EXPECT_NEAR(n->global_position().z, want.z, 1e-3f);
        std::string bubble;
        for (const auto& ch : n->children())
            if (auto* l = dynamic_cast<eng::Label3D*>(ch.get()); l && ch->name() == "Bubble") bubble = l->text;
        if (angry) {
            EXPECT_EQ(n->npc_role, "boxer");
            EXPECT_DOUBLE_EQ(n->health, 50.0);
            EXPECT_DOUBLE_EQ(n->tag("punch"), 5.0);
            EXPECT_EQ(bubble, "¡Ese es mi coche!");
        } else {
            EXPECT_EQ(n->npc_role, "victim");
            const std::set<std::string> lines{"¡Mi coche!", "¡Socorro, me roban!", "¡Ladrón!", "¡No me hagas daño!"};
            EXPECT_TRUE(lines.count(bubble)) << bubble;
        }
    }
}

TEST(NearestCop, DogsAndDownedOfficersDoNotCount) {
    Street s;
    s.g.m->set_wanted(2);
    EXPECT_TRUE(std::isinf(s.k->nearest_cop(s.p->global_position())));
    s.spawn("k9", {2, 0, 0});
    s.spawn("cop", {4, 0, 0})->take_hit(999, s.p->global_position());
    s.spawn("swat", {0, 0, 9});
    EXPECT_NEAR(s.k->nearest_cop(s.p->global_position()), 9.0, 0.01);
    // The dog still counts here: cops() returns the k9 and the swat and leaves out the downed
    // officer.
    EXPECT_EQ(s.k->cops().size(), 2u);
}
