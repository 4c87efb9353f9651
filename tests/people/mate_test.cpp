#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "activities/crew.h"
#include "combat/hittable.h"
#include "core/scene_tree.h"
#include "people/character.h"
#include "people/mate.h"
#include "people/player.h"
#include "render/label3d.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"

using eng::Vec3;

namespace {

// A crew that answers a set level and target and counts the knock-outs.
struct Crew : vq::crew {
    int lvl = 0;
    eng::Node3D* target = nullptr;
    int downs = 0;
    int level() const override { return lvl; }
    eng::Node3D* pick_target(const Vec3&) override { return target; }
    void on_mate_down(vq::mate*) override { ++downs; }
};

// Stays up and hostile whatever hits it, so it remains a valid target for the whole run. The list
// keeps the hits in order, giving both their number and the damage of the first.
struct Enemy : eng::Node3D, vq::hittable {
    Enemy() : eng::Node3D("Enemy") {}
    void take_hit(double dmg, const Vec3&) override { taken.push_back(dmg); }
    bool down() const override { return false; }
    bool hostile() const override { return true; }
    std::string_view role() const override { return "rival"; }
    std::vector<double> taken;
};

struct Squad {
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Crew crew;
    Squad() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        // Tweens left from the start are dropped before the two frames run, so they can't disturb
        // what the tests set later.
        g.tree.tweens().clear();
        g.frames(2);
        m->player->set_global_position({300.0f, 0.1f, 300.0f});
        m->player->yaw = 0.0;
    }
    // Index and crew must be set before add_child: the slot, skin, label and health are already
    // right when this returns, without a tick. For the same reason a test sets the crew's level
    // before hiring. The game node owns the mate and the caller borrows it.
    vq::mate* hire(int idx) {
        auto mt = std::make_unique<vq::mate>();
        mt->main = m;
        mt->crew = &crew;
        mt->idx = idx;
        mt->set_position(m->player->global_position() + Vec3(5.0f, 0.0f, 5.0f));
        return static_cast<vq::mate*>(m->add_child(std::move(mt)));
    }
    // Where the mate belongs while the player's yaw is 0, since the offset is added without
    // turning it. The height is the mate's ground level, not the player's.
    Vec3 slot(const vq::mate* mt) const {
        Vec3 at = m->player->global_position() + mt->offset;
        at.y = vq::mate::GROUND;
        return at;
    }
};

}  // namespace

TEST(CrewMate, BodySlotAndLabelFollowTheIndexAndTheLevel) {
    Squad f;
    const char* skins[] = {"criminalMaleA", "skaterMaleA", "skaterFemaleA"};
    // Four mates for three slots and skins: index 3 wraps round to 0.
    for (int i = 0; i < 4; ++i) {
        vq::mate* mt = f.hire(i);
        EXPECT_EQ(mt->offset, vq::mate::SLOTS[static_cast<size_t>(i % 3)]);
        EXPECT_EQ(mt->body->skin, skins[i % 3]);
    }
    f.crew.lvl = 2;
    vq::mate* two = f.hire(1);
    EXPECT_EQ(two->label->text, "Rocío «Gata» · 140");
    // The label cuts off the fraction instead of rounding, so 121.7 reads 121. The 140 before it
    // is level 2's full health, 100 + 2 * 20.
    two->set_health(121.7);
    EXPECT_EQ(two->label->text, "Rocío «Gata» · 121");
}

TEST(CrewMate, ALevelOutOfRangeIsHeld) {
    struct Case {
        int level;
        double health, damage;
    };
    // Health is 100 plus 20 a level and damage 14 plus 5 a level, with the level held to 0 to 5.
    // Level 9 counts as 5, giving 200 and 14 + 25 = 39; -3 counts as 0.
    for (const Case c : {Case{-3, 100, 14}, Case{0, 100, 14}, Case{5, 200, 39}, Case{9, 200, 39}}) {
        Squad f;
        f.crew.lvl = c.level;
        vq::mate* mt = f.hire(0);
        EXPECT_EQ(mt->health, c.health) << c.level;
        EXPECT_EQ(vq::mate::damage(mt->level()), c.damage) << c.level;
    }
}

TEST(CrewMate, TwelveOnTenHealthDownsHidesAndTellsTheCrew) {
    Squad f;
    vq::mate* mt = f.hire(0);
    mt->set_health(10.0);
    mt->hurt(12.0);
    EXPECT_TRUE(mt->down);
    EXPECT_FALSE(mt->visible());
    EXPECT_EQ(f.crew.downs, 1);
    // A mate already down ignores further damage, so the crew hears of one fall once. Reviving
    // restores full health and puts the mate straight at its slot.
    mt->hurt(12.0);
    EXPECT_EQ(f.crew.downs, 1);
    mt->revive();
    EXPECT_FALSE(mt->down);
    EXPECT_TRUE(mt->visible());
    EXPECT_EQ(mt->health, 100.0);
    EXPECT_EQ(mt->global_position(), f.slot(mt));
}

TEST(CrewMate, LeavingACarPutsEachMateAtItsSlot) {
    Squad f;
    std::vector<vq::mate*> mates{f.hire(0), f.hire(1), f.hire(2)};
    const Vec3 at = f.m->player->global_position();
    vq::car* c = f.m->_spawn_car(at + Vec3(2.0f, 0.5f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
    f.m->cars.emplace_back(c);
    f.m->player->try_enter();
    ASSERT_TRUE(f.m->player->in_vehicle());
    // One tick with the player in a vehicle hides the mates.
    for (auto* mt : mates) {
        mt->tick(1.0 / 60.0);
        EXPECT_FALSE(mt->visible());
    }
    // The ride ends 80 m away, so the mates have to be brought along and not merely shown again.
    // The heading is set after getting out, so leaving the car can't change it.
    c->set_global_position(at + Vec3(80.0f, 0.5f, 0.0f));
    f.m->player->exit_vehicle();
    f.m->player->yaw = std::acos(-1.0) / 2.0;
    for (auto* mt : mates) {
        mt->tick(1.0 / 60.0);
        EXPECT_TRUE(mt->visible());
        // The slot turned by the heading: +z behind becomes +x behind at a quarter turn.
        const Vec3 o = mt->offset;
        // A quarter turn maps an offset (x, z) to (z, -x): one of (1, 2) would become (2, -1).
        const Vec3 want = f.m->player->global_position() + Vec3(o.z, 0.0f, -o.x);
        EXPECT_NEAR(mt->global_position().x, want.x, 1e-3);
        EXPECT_NEAR(mt->global_position().z, want.z, 1e-3);
        EXPECT_FLOAT_EQ(mt->global_position().y, vq::mate::GROUND);
    }
}

TEST(CrewMate, AGapPastFortyMetresClosesInOneFrame) {
    Squad f;
    vq::mate* mt = f.hire(2);
    mt->tick(1.0 / 60.0);
    mt->set_global_position(f.m->player->global_position() + Vec3(45.0f, 0.0f, 0.0f));
    mt->tick(1.0 / 60.0);
    EXPECT_LT(glm::distance(mt->global_position(), f.slot(mt)), 1e-3f);
    // Nearer, it runs a step.
    mt->set_global_position(f.slot(mt) + Vec3(10.0f, 0.0f, 0.0f));
    mt->tick(0.1);
    // In 0.1 s the mate runs 1.05 m, so 8.95 m of the 10 remain. That separates a running step
    // from the jump tested above.
    EXPECT_NEAR(glm::distance(mt->global_position(), f.slot(mt)), 10.0 - 1.05, 1e-3);
}

TEST(CrewMate, ShootsOnlyATargetInReach) {
    Squad f;
    f.crew.lvl = 1;
    vq::mate* mt = f.hire(0);
    auto* e = f.m->make_child<Enemy>();
    f.crew.target = e;
    // No target at all, or one past 30 m: no shot, whatever the cooldown.
    for (const float d : {0.0f, 31.0f}) {
        f.crew.target = d > 0.0f ? e : nullptr;
        for (int i = 0; i < 40; ++i) {
            // The cooldown is cleared and the enemy moved along with the mate before each tick, so
            // neither waiting nor the mate's own steps can explain a missing shot.
            mt->shoot_cd = 0.0;
            e->set_global_position(mt->global_position() + Vec3(d, 0.0f, 0.0f));
            mt->tick(1.0 / 60.0);
        }
        EXPECT_TRUE(e->taken.empty()) << d;
    }
    f.crew.target = e;
    for (int i = 0; i < 40; ++i) {
        mt->shoot_cd = 0.0;
        e->set_global_position(mt->global_position() + Vec3(10.0f, 0.0f, 0.0f));
        mt->tick(1.0 / 60.0);
    }
    ASSERT_FALSE(e->taken.empty());
    // Level 1 deals 14 + 5 = 19. Fewer than 40 hits in 40 ticks, with the gun ready in each, means
    // that not every tick lands one.
    EXPECT_EQ(e->taken.front(), 19.0);
    EXPECT_LT(e->taken.size(), 40u);
}
