/*
 * Runs single dressing passes on a city on which no build pass was called, then inspects the
 * children they added. The grass, graffiti, furniture and wear tests check how many pieces appear,
 * where they stand and how many random draws were spent. Draw counts matter because the passes
 * live beside one global generator, where an extra draw would shift whatever is placed later.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/scene_tree.h"
#include "os/random.h"
#include "os/switches.h"
#include "people/character.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/multimesh.h"
#include "world/city.h"
#include "world/look.h"

using eng::Vec3;
using vq::city;

namespace {

// Seeding also sets the generator's draw count back to zero, which is why a test can compare
// draws() with 0 after a pass.
struct Bare {
    eng::SceneTree tree;
    city* c = nullptr;
    Bare() {
        eng::rng().set_seed(5);
        c = tree.root()->make_child<city>();
    }
};

eng::MultiMeshInstance3D* grass_of(const city& c) {
    for (auto& ch : c.children())
        if (ch->name() == "Grass") return dynamic_cast<eng::MultiMeshInstance3D*>(ch.get());
    return nullptr;
}

// A city without a Grass child counts as zero blades, so a pass that adds no node and one that
// adds an empty batch look the same here.
size_t blades(const city& c) {
    auto* g = grass_of(c);
    return g ? g->multimesh->instance_count() : 0;
}

std::vector<const eng::Node*> named(const city& c, const std::string& name) {
    std::vector<const eng::Node*> out;
    for (auto& ch : c.children())
        if (ch->name() == name) out.push_back(ch.get());
    return out;
}

}  // namespace

// ---- grass ----

TEST(GrassBlades, PlantsWhereTheAreaAndHoleAllowAndStopsWhenTriesRunOut) {
    const Vec3 centre(100.0f, 0.14f, 50.0f);
    struct Case {
        const char* what;
        float half, hole;
        int count;
        bool round, mobile;
        int want;           // blades, -1: fewer than count but some
        int want_tries;     // -1: not checked
    };
    // Tries run out at three per wanted blade: 200 wanted gives 600. In the square case a hole of
    // radius 10 leaves only the corners, 400 - 314 = 86 of 400 square metres, so about 129 of the
    // 600 tries land and the count falls short of 200. The phone case divides as integers: 402 / 4
    // = 100.
    const std::vector<Case> cases = {
        {"the whole disc", 10.0f, 0.0f, 400, true, false, 400, -1},
        {"a hole as wide as the disc", 10.0f, 10.0f, 200, true, false, 0, 600},
        {"a hole wider than the disc", 10.0f, 14.0f, 200, true, false, 0, 600},
        {"a square beyond its inner circle", 10.0f, 10.0f, 200, false, false, -1, 600},
        {"a phone plants a quarter", 10.0f, 0.0f, 402, false, true, 100, -1},
    };
    for (const auto& k : cases) {
        Bare b;
        eng::set_feature("mobile", k.mobile);
        b.c->grass_blades(centre, k.half, k.hole, k.count, 301, k.round);
        // The feature flag is global, so it is cleared right after planting; otherwise the next
        // case and later tests would plant as on a phone.
        eng::set_feature("mobile", false);
        const size_t n = blades(*b.c);
        if (k.want >= 0) {
            EXPECT_EQ(n, static_cast<size_t>(k.want)) << k.what;
        } else {
            EXPECT_TRUE(n > 0 && n < static_cast<size_t>(k.count)) << k.what << " " << n;
        }
        if (k.want_tries >= 0) {
            EXPECT_EQ(b.c->last_grass_tries, k.want_tries) << k.what;
        }
        EXPECT_EQ(eng::rng().draws(), 0u) << k.what << ": the world's generator stays untouched";
        if (auto* g = grass_of(*b.c)) {
            EXPECT_FALSE(g->cast_shadow);
            EXPECT_FLOAT_EQ(g->visibility_range_end, 120.0f);
            EXPECT_FLOAT_EQ(g->visibility_range_end_margin, 20.0f);
            for (size_t i = 0; i < n; ++i) {
                const Vec3 off = g->multimesh->instance_transform(i).origin - centre;
                const float d = glm::length(Vec3(off.x, 0.0f, off.z));
                EXPECT_GE(d, k.hole) << k.what;
                if (k.round) {
                    EXPECT_LE(d, k.half + 1e-4f) << k.what;
                }
                // Square corners only: beyond the hole means outside the inscribed circle.
                EXPECT_LE(std::max(std::abs(off.x), std::abs(off.z)), k.half + 1e-4f) << k.what;
                // Column 1 of the basis is the blade's up axis, so its length is the height scale.
                const float h = glm::length(g->multimesh->instance_transform(i).basis[1]);
                EXPECT_TRUE(h >= 0.18f - 1e-4f && h <= 0.42f + 1e-4f) << k.what;
            }
        }
    }
}

TEST(GrassBlades, TheSameSeedPlantsTheSameBlades) {
    Bare a, b;
    a.c->grass_blades({0, 0, 0}, 26.0f, 5.0f, 300, 342);
    b.c->grass_blades({0, 0, 0}, 26.0f, 5.0f, 300, 342);
    // The loop below reads 300 instances from both cities, so both counts must hold before it
    // starts.
    ASSERT_EQ(blades(*a.c), 300u);
    ASSERT_EQ(blades(*b.c), 300u);
    for (size_t i = 0; i < 300; ++i)
        EXPECT_EQ(grass_of(*a.c)->multimesh->instance_transform(i).origin,
                  grass_of(*b.c)->multimesh->instance_transform(i).origin);
}

// ---- graffiti ----

TEST(Graffiti, SixtyTagsAtMostEachOnItsWallsSideReadingFromTheStreet) {
    Bare b;
    // The roofs are 16 deep around z = 30, which puts their walls at 22 and 38. A tag sits 0.08
    // outside one of them, hence the 8.08 checked below.
    for (int i = 0; i < 400; ++i) b.c->roofs.push_back({{10.0f * i, 0.0f, 30.0f}, 18.0f, 20.0f, 18.0f, 16.0f});
    b.c->_graffiti();
    const auto tags = named(*b.c, "Graffiti");
    ASSERT_EQ(tags.size(), 60u);
    const uint64_t draws_all = b.c->graffiti_draws;

    // A city with only the roofs up to the 60th tag makes the very same draws.
    float last_x = 0.0f;
    for (const auto* n : tags) {
        auto* l = dynamic_cast<const eng::Label3D*>(n);
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->italic && l->shaded);
        EXPECT_EQ(l->font_families.front(), "Impact");
        const Vec3 p = l->position();
        last_x = std::max(last_x, p.x);
        const float side = p.z > 30.0f ? 1.0f : -1.0f;
        EXPECT_NEAR(std::abs(p.z - 30.0f), 8.08f, 1e-3f);
        EXPECT_TRUE(p.y >= 1.4f && p.y <= 2.4f);
        // A label reads from its +z: that axis points away from the wall, to the street.
        EXPECT_GT(glm::dot(l->global_transform().basis[2], Vec3(0, 0, side)), 0.9f);
    }
    Bare c;
    // The 5.4 lets in a roof whose centre lies a little beyond its tag. With last_x at 903,
    // centres up to 908.4 are admitted, so the last roof stands at 900.
    for (int i = 0; i < 400 && 10.0f * i <= last_x + 5.4f; ++i)
        c.c->roofs.push_back({{10.0f * i, 0.0f, 30.0f}, 18.0f, 20.0f, 18.0f, 16.0f});
    // If the second city had all 400 roofs too, equal draw counts would prove nothing about
    // stopping at the 60th tag.
    ASSERT_LT(c.c->roofs.size(), 400u);
    c.c->_graffiti();
    EXPECT_EQ(named(*c.c, "Graffiti").size(), 60u);
    EXPECT_EQ(c.c->graffiti_draws, draws_all) << "the roofs after the 60th tag made draws";
}

// ---- furniture ----

TEST(StreetFurniture, OnePiecePerBlockButTheYardAndParksOneSkinDrawPerCart) {
    Bare b;
    const uint64_t before = eng::rng().draws();
    b.c->_street_furniture();
    size_t pieces = 0, carts = 0;
    for (auto& ch : b.c->children()) {
        const std::string& n = ch->name();
        if (n != "Shelter" && n != "Cart" && n != "Newsstand" && n != "Booth") continue;
        ++pieces;
        auto* piece = static_cast<eng::Node3D*>(ch.get());
        const Vec3 p = piece->position();
        EXPECT_FALSE(city::in_podium(p.x, p.z)) << p.x << "," << p.z;
        // Blocks start at 14 + 70 * index, so truncating the division recovers the index: x = 184
        // gives 170 / 70 = 2.43, block 2. It works because a piece stands less than 70 from its
        // block's origin.
        const int bx = static_cast<int>((p.x - 14.0f) / 70.0f), bz = static_cast<int>((p.z - 14.0f) / 70.0f);
        EXPECT_FALSE((bx == 5 && bz == 5) || (bx == 4 && bz == 4) || (bx == 6 && bz == 1)) << bx << "," << bz;
        EXPECT_NEAR(p.z - city::block_origin(bx, bz).z, 53.8f, 1e-3f);
        if (n == "Cart") ++carts;
        if (n == "Shelter")
            for (auto& part : ch->children())
                if (auto* l = dynamic_cast<eng::Label3D*>(part.get())) {
                    EXPECT_EQ(l->text.find(' '), std::string::npos) << l->text;
                    EXPECT_EQ(l->font_size, 48);
                }
    }
    // 61 tries; the three on the landmark blocks would stand inside their podiums.
    EXPECT_EQ(pieces, 58u);
    EXPECT_GT(carts, 0u);
    EXPECT_EQ(named(*b.c, "Vendor").size(), carts);
    // A cart left out still draws its vendor's skin.
    eng::Random r(777);
    size_t dropped_carts = 0;
    for (int bx = 0; bx < 8; ++bx)
        for (int bz = 0; bz < 8; ++bz) {
            if ((bx == 5 && bz == 5) || (bx == 4 && bz == 4) || (bx == 6 && bz == 1)) continue;
            const uint32_t kind = r.index(5);
            const float t = static_cast<float>(r.uniform(10.0, 46.0));
            if (kind <= 1) r.index(static_cast<uint32_t>(std::size(vq::ADS)));
            if (kind == 3)
                for (int k = 0; k < 8; ++k) r.randf();
            const Vec3 at = city::block_origin(bx, bz) + Vec3(t, 0, 53.8f);
            if (kind == 2 && city::in_podium(at.x, at.z)) ++dropped_carts;
        }
    // The global generator is spent only on vendor skins, one for each cart, placed or dropped.
    EXPECT_EQ(eng::rng().draws() - before, carts + dropped_carts);
}

// ---- wear ----

TEST(StreetWear, PotholesPatchesAndStainsLieBetweenAsphaltAndMarkings) {
    Bare b;
    b.c->_street_wear();
    std::vector<eng::MultiMeshInstance3D*> batches;
    for (auto& ch : b.c->children())
        if (auto* m = dynamic_cast<eng::MultiMeshInstance3D*>(ch.get())) batches.push_back(m);
    // Nothing else has added children to this city, so every batch found comes from the wear pass,
    // in the order it made them.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0]->multimesh->instance_count(), 72u);
    // How the 144 pieces split between the two batches is left open; only their sum is fixed.
    EXPECT_EQ(batches[1]->multimesh->instance_count() + batches[2]->multimesh->instance_count(), 144u);
    for (auto* m : batches) {
        EXPECT_FALSE(m->cast_shadow);
        for (size_t i = 0; i < m->multimesh->instance_count(); ++i) {
            const float y = m->multimesh->instance_transform(i).origin.y;
            EXPECT_TRUE(y >= 0.043f - 1e-5f && y <= 0.05f) << y;
        }
    }
    EXPECT_EQ(eng::rng().draws(), 0u);
}
