/*
 * Checks whom a guard dog picks as its target, how hard it bites, how it keeps up with the player
 * and how its legs move, and then the dogs that pedestrians walk. The guard-dog cases hang a dog
 * on the game node, place people or the player around it and call pick_target, tick or anim
 * directly, so the test decides how much time passes. pick_target answers twice, with the node it
 * returns and with the hittable it writes through the pointer. The last case looks at dogs the
 * street already has.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "career/territory.h"
#include "people/dog.h"
#include "people/pedestrian.h"
#include "people/street_fixture.h"
#include "world/life.h"

using eng::Vec3;
using vqtest::Street;

namespace {

// A gang member as the dog sees one.
struct Member : eng::Node3D, vq::hittable {
    bool is_hostile = true, is_friendly = false;
    double hurt = 0.0;
    void take_hit(double dmg, const Vec3&) override { hurt += dmg; }
    bool down() const override { return false; }
    bool hostile() const override { return is_hostile; }
    bool friendly() const override { return is_friendly; }
    std::string_view role() const override { return "pandillero"; }
};

// The game node owns the dog and the caller borrows the pointer. The offset is added to the
// player's world position, so a zero offset puts the dog right on the player.
vq::dog* guard_dog(Street& s, const Vec3& off) {
    auto* d = s.g.m->make_child<vq::dog>();
    d->main = s.g.m;
    d->set_global_position(s.p->global_position() + off);
    return d;
}

}  // namespace

// The officer stays 5 m away while the stars change between the two calls, so the wanted level
// alone decides the outcome.
TEST(GuardDog, PoliceAreIgnoredAtOneStarAndBittenFromTwo) {
    Street s;
    vq::dog* d = guard_dog(s, {0, 0, 0});
    s.g.m->set_wanted(1);
    vq::npc_mega* cop = s.spawn("cop", {5, 0, 0});
    vq::hittable* h = nullptr;
    EXPECT_EQ(d->pick_target(&h), nullptr);
    s.g.m->set_wanted(2);
    EXPECT_EQ(d->pick_target(&h), cop);
    EXPECT_EQ(h, cop);
}

TEST(GuardDog, WhoCountsAsAnEnemy) {
    struct Case {
        const char* role;
        bool hostile;
        bool bitten;
    };
    // The two target rows differ in the flag alone: calm is passed over, hostile is bitten. Robber
    // and boxer are bitten with the flag off, so for them the role is enough.
    const Case cases[] = {{"target", false, false}, {"target", true, true},  {"escort", false, false},
                          {"rival", true, true},    {"robber", false, true}, {"boxer", false, true},
                          {"victim", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.hostile ? " hostile" : " calm"));
        Street s;
        vq::dog* d = guard_dog(s, {0, 0, 0});
        vq::npc_mega* n = s.spawn(c.role, {6, 0, 0});
        n->is_hostile = c.hostile;
        vq::hittable* h = nullptr;
        EXPECT_EQ(d->pick_target(&h) == n, c.bitten);
    }
}

TEST(GuardDog, EighteenMetresExactlyIsNoTargetAndGangMembersCountUnlessFriendly) {
    Street s;
    vq::dog* d = guard_dog(s, {0, 0, 0});
    d->tick(0.0);  // the dog stands on the ground
    // Read after the tick has settled the dog, so that the 18 m below start from where it really
    // stands.
    const Vec3 me = d->global_position();
    vq::npc_mega* far = s.k->spawn_npc("robber", me + Vec3(18, 0, 0));
    vq::hittable* h = nullptr;
    EXPECT_EQ(d->pick_target(&h), nullptr);
    // One centimetre nearer makes 17.99 m and the same robber is picked, so the limit itself lies
    // outside the reach.
    far->set_position(far->position() - Vec3(0.01f, 0, 0));
    EXPECT_EQ(d->pick_target(&h), far);

    auto* friend_ = s.g.m->make_child<Member>();
    friend_->is_friendly = true;
    friend_->set_global_position(me + Vec3(3, 0, 0));
    auto* foe = s.g.m->make_child<Member>();
    foe->set_global_position(me + Vec3(5, 0, 0));
    // The friendly member is the nearest at 3 m and first in the list, and the robber still stands
    // at 17.99 m. Getting foe, at 5 m, shows that the friend is skipped and the robber passed
    // over.
    s.g.m->terr->members = {{friend_->handle()}, {foe->handle()}};
    EXPECT_EQ(d->pick_target(&h), foe);
    EXPECT_EQ(h, foe);
}

TEST(GuardDog, TheBiteGrowsWithTrainingHeldToFiveLevels) {
    // Pairs of training level and expected damage: 18 plus 4 a level, with the level held to 0 to
    // 5. Level 2 gives 18 + 8 = 26, level 9 counts as 5 and gives 38, and -3 counts as 0.
    const int64_t cases[][2] = {{0, 18}, {2, 26}, {5, 38}, {9, 38}, {-3, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        Street s;
        s.g.m->stats["perro_lvl"] = c[0];
        vq::npc_mega* n = s.spawn("target", {0, 0, 0});
        n->is_hostile = true;
        vq::dog* d = guard_dog(s, {1.0f, 0, 0});
        d->tick(1.0 / 60.0);
        // A target starts with 110 health, so the difference is the total damage taken so far. The
        // same total after the second tick means no second bite landed.
        EXPECT_DOUBLE_EQ(110.0 - n->health, static_cast<double>(c[1]));
        d->tick(1.0 / 60.0);  // then it waits
        EXPECT_DOUBLE_EQ(110.0 - n->health, static_cast<double>(c[1]));
        EXPECT_GT(d->bite_cd, 0.8);
    }
}

TEST(GuardDog, FarBehindItJumpsToThePlayersSideAndRidesHiddenInACar) {
    Street s;
    s.p->yaw = 0.0;
    vq::dog* d = guard_dog(s, {50, 0, 0});
    d->tick(1.0 / 60.0);
    // At yaw 0 the offset needs no turning. The height is checked apart, because the dog lands on
    // the ground at 0 whatever the player's own height.
    const Vec3 want = s.p->global_position() + Vec3(1.2f, 0, 1.6f);
    EXPECT_NEAR(d->global_position().x, want.x, 1e-3f);
    EXPECT_NEAR(d->global_position().z, want.z, 1e-3f);
    EXPECT_FLOAT_EQ(d->global_position().y, 0.0f);

    s.drive({0, 0, 0}, 0.0);
    d->tick(1.0 / 60.0);
    EXPECT_FALSE(d->visible());
    // In a car the offset is 1.2 m on both axes instead of 1.2 and 1.6. The hidden dog still
    // follows, and this distance takes in the height as well.
    EXPECT_LT(glm::distance(d->global_position(), s.p->global_position() + Vec3(1.2f, 0, 1.2f)), 1e-3f);
}

TEST(GuardDog, LegsSwingOutOfPhaseOnlyWhileMoving) {
    Street s;
    vq::dog* d = guard_dog(s, {3, 0, 0});
    d->anim(true, 0.25);
    const float w = static_cast<float>(d->walk_t);
    // The phase grows by 0.25 * 5 * 1.6 = 2.0, so the first two legs stand at about -0.55 and
    // +0.55 and the third, on the cosine, at about +0.25.
    EXPECT_FLOAT_EQ(static_cast<float>(d->walk_t), 0.25f * 5.0f * 1.6f);
    EXPECT_NEAR(d->legs[0]->rotation().x, -std::sin(w) * 0.6f, 1e-5f);
    EXPECT_NEAR(d->legs[1]->rotation().x, std::sin(w) * 0.6f, 1e-5f);
    EXPECT_NEAR(d->legs[2]->rotation().x, -std::cos(w) * 0.6f, 1e-5f);
    d->anim(false, 0.25);
    // Standing still keeps the phase where it was and straightens the legs.
    EXPECT_FLOAT_EQ(static_cast<float>(d->walk_t), w);
    for (const auto& leg : d->legs) EXPECT_FLOAT_EQ(leg->rotation().x, 0.0f);
}

TEST(WalkedDogs, EverySixthPedestrianWalksADogInItsColour) {
    Street s;
    const auto& peds = s.g.m->life->peds;
    // Twelve pedestrians make sure that dogs 0 and 1, read by index below, exist.
    ASSERT_GE(peds.size(), 12u);
    ASSERT_EQ(s.k->ped_dogs.size(), peds.size() / 6);
    const eng::Color cream{0.9f, 0.85f, 0.75f}, black{0.1f, 0.1f, 0.1f};
    for (size_t i = 0; i < s.k->ped_dogs.size(); ++i) {
        auto* d = dynamic_cast<vq::dog*>(s.k->ped_dogs[i].get());
        ASSERT_TRUE(d);
        // Dog i hangs on pedestrian 6i + 5, that is on numbers 5, 11, 17 and so on, so it moves
        // with its walker.
        EXPECT_EQ(d->parent(), peds[6 * i + 5].get());
        EXPECT_GE(d->scale().x, 0.65f);
        EXPECT_LE(d->scale().x, 1.0f);
    }
    EXPECT_EQ(dynamic_cast<vq::dog*>(s.k->ped_dogs[0].get())->color, cream);
    EXPECT_EQ(dynamic_cast<vq::dog*>(s.k->ped_dogs[1].get())->color, black);

    // Near the player, a dog hides while its walker lies knocked down.
    auto* d = dynamic_cast<vq::dog*>(s.k->ped_dogs[0].get());
    auto* walker = dynamic_cast<vq::pedestrian*>(d->parent());
    ASSERT_TRUE(walker);
    s.stand(d->global_position() + Vec3(3, 0, 0));
    walker->knock(false);
    s.k->_anim_walkers(0.1);
    EXPECT_FALSE(d->visible());
}
