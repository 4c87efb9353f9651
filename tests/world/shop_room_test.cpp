/*
 * Checks the shops of a seeded city and the goods on their shelves. The tests that need real spots
 * build a whole city through one fixture and read its list of spots, measuring places from each
 * room's floor centre. The shelf tests make a bare city node and call the shelf filler directly,
 * so a before-and-after count shows what that one call added. Random numbers come from one shared
 * generator, so it is seeded before the code that draws from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "people/character.h"
#include "world/city.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "render/multimesh.h"

using eng::Vec3;
using vq::city;
using vq::ShopKind;

namespace {

// The shops' spots, in list order (the bank and cash machines have no room).
constexpr size_t SHOP_SPOTS[] = {0, 1, 2, 3, 5, 6, 7, 8};

// The seed must come before build(), or the city would follow whatever the shared generator held
// before. The tree owns the city, so c is valid only while this object lives.
struct Built {
    eng::SceneTree tree;
    city* c = nullptr;
    Built() {
        eng::rng().set_seed(20261113);
        c = tree.root()->make_child<city>();
        c->build();
        c->build_atms();
    }
};

bool near3(const Vec3& a, const Vec3& b, float eps = 1e-3f) { return glm::distance(a, b) < eps; }

// Counts n itself and everything below it; nodes that are not multimeshes add nothing but are
// still searched.
size_t instances_under(eng::Node* n) {
    size_t k = 0;
    if (auto* mm = dynamic_cast<eng::MultiMeshInstance3D*>(n)) k += mm->multimesh->instance_count();
    for (auto& ch : n->children()) k += instances_under(ch.get());
    return k;
}

}  // namespace

TEST(ShopRooms, DoorSpotCounterAndClerkLineUpOnTheRoomsCentreLine) {
    Built b;
    auto& world = b.c->world();
    for (size_t i : SHOP_SPOTS) {
        const vq::RobSpot& s = b.c->rob_spots[i];
        const Vec3 c = s.pos - Vec3(0, 0, 1.4f);  // the room's floor centre
        auto* clerk = dynamic_cast<vq::character*>(s.clerk.get());
        ASSERT_TRUE(clerk) << s.name;
        EXPECT_TRUE(near3(clerk->position(), c + Vec3(0, 0.1f, 4.0f))) << s.name;
        // A half turn may be held as plus or minus pi, which is the same facing, so only the size
        // is compared.
        EXPECT_NEAR(std::abs(clerk->rotation().y), M_PI, 1e-4) << s.name;
        EXPECT_DOUBLE_EQ(clerk->tag("base_y", -1.0), 0.1f) << s.name;
        ASSERT_TRUE(s.till.has_value());
        EXPECT_TRUE(near3(*s.till, c + Vec3(1.2f, 1.5f, 2.6f))) << s.name;
        EXPECT_EQ(s.cd, 120.0);

        // From the street through the door, straight to the counter's front.
        auto hit = world.ray(c + Vec3(0, 0.6f, -12), c + Vec3(0, 0.6f, 8));
        ASSERT_TRUE(hit) << s.name;
        // The ray runs from z -12 to +8 about the centre, so a first hit at +2.1 also shows that
        // the doorway and the floor before the counter are clear.
        EXPECT_NEAR(hit->point.z, c.z + 2.1f, 0.02f) << s.name;
        // Beside the door the front is closed: the window pane or a wall stops the ray.
        auto beside = world.ray(c + Vec3(4.5f, 2.0f, -12), c + Vec3(4.5f, 2.0f, 8));
        ASSERT_TRUE(beside) << s.name;
        EXPECT_LT(beside->point.z, c.z - 6.9f) << s.name;
        EXPECT_GT(beside->point.z, c.z - 7.3f) << s.name;
    }
}

TEST(ShopRooms, ANameChoosesTheShopKindByItsBeginning) {
    struct Case {
        const char* name;
        ShopKind kind;
    };
    for (const auto& k : std::vector<Case>{{"Supermercado 24/7", ShopKind::general},
                                          {"Joyería Diamante", ShopKind::jeweller},
                                          {"Farmacia", ShopKind::pharmacy},
                                          {"Gasolinera Norte", ShopKind::petrol},
                                          {"Tienda de Móviles", ShopKind::phones},
                                          {"Tienda de ropa", ShopKind::general},
                                          {"Casa de Empeños", ShopKind::pawn},
                                          {"Licorería El Trago", ShopKind::liquor},
                                          {"joyería", ShopKind::general}}) {
        // The last case shows that case matters: "joyería" with a small j falls back to general.
        EXPECT_EQ(city::shop_kind(k.name), k.kind) << k.name;
    }
}

TEST(ShopRooms, TheRankNeededFollowsTheStarsSoTheJewellerNeedsOneAndTheBankTwo) {
    Built b;
    for (const auto& s : b.c->rob_spots) {
        const int want = s.stars >= 4 ? 2 : (s.stars >= 3 ? 1 : 0);
        EXPECT_EQ(s.rank, want) << s.name;
        // The prefix stops before the accented letter, so the test does not hang on how that
        // letter is encoded.
        if (s.name.rfind("Joyer", 0) == 0) {
            EXPECT_EQ(s.rank, 1);
        }
        if (s.name.rfind("Banco", 0) == 0) {
            EXPECT_EQ(s.rank, 2);
        }
    }
}

TEST(ShopRooms, AnEmptyGoodsSlotMakesNoFurtherDraw) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    for (uint64_t seed : {1u, 2u, 3u}) {
        const size_t before = instances_under(c);
        eng::rng().set_seed(seed);
        c->_shelf_goods({0, 0, 0}, 12, 3, ShopKind::jeweller);
        const size_t items = instances_under(c) - before;
        const size_t slots = 26 * 3;
        // At least one slot must be empty, or the draw count would prove nothing about empty
        // slots. With 30 items in the 78 slots, 78 + 60 = 138 draws are expected.
        ASSERT_LT(items, slots);
        // One draw per slot, two more per item standing.
        EXPECT_EQ(eng::rng().draws(), slots + 2 * items) << seed;
    }
}

TEST(ShopRooms, TheJewellersGoodsComeInItsTwoColoursOnly) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    eng::rng().set_seed(5);
    const size_t batches = c->batch_count();
    c->_shelf_goods({0, 0, 0}, 6, 2, ShopKind::jeweller, true);
    EXPECT_EQ(c->batch_count() - batches, 2u);
}
