/*
 * Checks the gallery's targets: they pop up, sway, react to a first hit and then free themselves.
 * Targets are hung under a running solo game, high above the city, and are hit either by a weapon
 * ray or by a direct call to damage. Sparks are counted by looking for the burst nodes left at the
 * spot.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/target.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "root/game_fixture.h"
#include "ui/gui.h"

using eng::Vec3;

namespace {

struct Range {
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Range() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        g.frames(2);
    }
    // Made, added under the root and then placed, as the gallery does.
    vq::target* make(const Vec3& at, bool moving) {
        // The game node takes ownership, so the returned pointer lasts until the target frees
        // itself. Tests that wait for that hold a weak handle.
        auto t = std::make_unique<vq::target>();
        t->main = m;
        auto* raw = static_cast<vq::target*>(m->add_child(std::move(t)));
        raw->set_global_position(at);
        raw->moving = moving;
        return raw;
    }
    int sparks_near(const Vec3& p) const {
        int n = 0;
        // A burst counts if it is within 0.1 of the point, so sparks from elsewhere don't add to
        // it.
        for (const auto& c : m->children())
            if (auto* b = dynamic_cast<eng::Node3D*>(c.get()); b && c->name() == "burst" && glm::distance(b->global_position(), p) < 0.1f)
                ++n;
        return n;
    }
};

const Vec3 SKY{40.0f, 400.0f, 40.0f};

}  // namespace

TEST(GalleryTarget, SevenPelletsOnOneTargetCountOneHitAndItFreesItself) {
    Range r;
    vq::target* t = r.make(SKY + Vec3(6, 0, 0), false);
    eng::Weak<vq::target> tw(t);
    r.g.frames(20);  // popped up
    // No frame passes between the seven rays, so the target is already hit but still there for the
    // last six.
    for (int i = 0; i < 7; ++i) r.m->weapons->_ray(SKY, Vec3(1, 0, 0), SKY, 13, 35);
    EXPECT_TRUE(t->hit);
    EXPECT_EQ(r.sparks_near(t->global_position()), 1);  // the hit's sparks went off once
    r.g.frames(15);
    EXPECT_FALSE(tw);
}

TEST(GalleryTarget, HitWhileSwayingItFallsWhereItIs) {
    Range r;
    vq::target* t = r.make(SKY, true);
    t->amp = 2.0;
    r.g.frames(30);
    const float x = t->global_position().x;
    EXPECT_NE(x, SKY.x);
    t->damage(1);
    r.g.frames(3);
    // Compared with where the sway had brought it, so the fall neither goes on swaying nor jumps
    // back to the middle.
    EXPECT_FLOAT_EQ(t->global_position().x, x);
    EXPECT_LT(t->rotation().x, 0.0f);  // tipping over
}

TEST(GalleryTarget, AtTheOriginItNeverSways) {
    Range r;
    vq::target* t = r.make(Vec3(0.0f), true);
    r.g.frames(60);
    EXPECT_EQ(t->global_position(), Vec3(0.0f));
    // A base position of zero keeps a target still even with moving set.
    EXPECT_EQ(t->base_pos, Vec3(0.0f));
}

TEST(GalleryTarget, WithoutAGalleryAHitStillSparksFallsAndFreesIt) {
    Range r;
    vq::target* t = r.make(SKY, false);
    eng::Weak<vq::target> tw(t);
    r.g.frames(1);
    // The target was placed after being added, so its base position is read after a frame has run.
    EXPECT_EQ(t->base_pos, SKY);
    EXPECT_DOUBLE_EQ(t->health, 1.0);
    EXPECT_FALSE(t->is_police || t->is_civil);
    t->damage(5);
    EXPECT_EQ(r.sparks_near(SKY), 1);
    r.g.frames(15);
    EXPECT_FALSE(tw);
}

TEST(GalleryTarget, ThePopUpGrowsFromASquashedStart) {
    Range r;
    vq::target* t = r.make(SKY, false);
    // Read before a frame has run: the squashed scale is there from the moment the target is
    // added.
    EXPECT_NEAR(t->scale().y, 0.05f, 1e-4f);
    r.g.frames(20);
    EXPECT_NEAR(t->scale().y, 1.0f, 1e-3f);
}
