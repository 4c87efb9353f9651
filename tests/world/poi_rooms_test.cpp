#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/scene_tree.h"
#include "os/random.h"
#include "physics/physics_body.h"
#include "render/mesh_instance.h"
#include "world/city.h"
#include "world/look.h"

using eng::Color;
using eng::Vec3;
using vq::city;

namespace {

struct Built {
    eng::SceneTree tree;
    city* c = nullptr;
    Built() {
        eng::rng().set_seed(20261113);
        c = tree.root()->make_child<city>();
        c->build();
    }
};

// A city with nothing built yet, for one builder at a time.
struct Bare {
    eng::SceneTree tree;
    city* c = nullptr;
    explicit Bare(uint64_t seed = 7) {
        eng::rng().set_seed(seed);
        c = tree.root()->make_child<city>();
    }
};

// The kinds whose place is a `_poi` room.
bool has_room(const vq::Poi& p) {
    return p.kind != "taller" && p.kind != "carreras" && p.kind != "hospital" && p.kind != "desguace";
}

size_t bodies_of(city* c) {
    size_t n = 0;
    for (auto& ch : c->children())
        if (dynamic_cast<eng::StaticBody3D*>(ch.get())) ++n;
    return n;
}

eng::MeshInstance3D* floor_of(city* c, const Vec3& centre) {
    for (auto& ch : c->children())
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(ch.get()))
            if (glm::distance(mi->position(), centre + Vec3(0, 0.1f, 0)) < 1e-4f) return mi;
    return nullptr;
}

// What the generated back half of a block makes on its own: the rooms build it
// first, so under one seed it is the same inside the room's build.
struct BackHalf {
    uint64_t draws = 0;
    size_t nodes = 0;
    size_t bodies = 0;
};
BackHalf back_half(const Vec3& o, uint64_t seed = 7);

}  // namespace

namespace {
BackHalf back_half(const Vec3& o, uint64_t seed) {
    Bare b(seed);
    b.c->_fill_block(o, true);
    return {eng::rng().draws(), b.c->children().size(), bodies_of(b.c)};
}
}  // namespace

TEST(PoiRooms, EveryRoomHasOneDoorThreeByThreePointFourInTheMiddleOfItsFrontAndThePointSixMetresIn) {
    Built b;
    auto& world = b.c->world();
    int rooms = 0;
    for (const auto& p : b.c->pois) {
        if (!has_room(p)) continue;
        ++rooms;
        const Vec3 c = p.pos + Vec3(0, 0, 1);  // the room's floor centre
        // Across the front at knee height: open only over the door's 3.0 m.
        float open_from = 99, open_to = -99;
        int spans = 0;
        bool was_open = false;
        // Off the pieces' exact edges, where a ray may graze between two of them.
        for (float x = -11.87f; x <= 11.9f; x += 0.1f) {
            auto hit = world.ray(c + Vec3(x, 1.0f, -12), c + Vec3(x, 1.0f, -6.6f));
            const bool open = !hit;
            if (hit) {
                // The front wall or its window pane.
                EXPECT_GT(hit->point.z, c.z - 7.25f) << p.name << " x " << x;
                EXPECT_LT(hit->point.z, c.z - 6.95f) << p.name << " x " << x;
            } else {
                open_from = std::min(open_from, x);
                open_to = std::max(open_to, x);
            }
            if (open && !was_open) ++spans;
            was_open = open;
        }
        EXPECT_EQ(spans, 1) << p.name;
        EXPECT_NEAR(open_from, -1.5f, 0.1f) << p.name;
        EXPECT_NEAR(open_to, 1.5f, 0.1f) << p.name;
        // Up the door's middle: open below 3.4 m, the lintel above.
        EXPECT_FALSE(world.ray(c + Vec3(0, 3.35f, -12), c + Vec3(0, 3.35f, -6.6f))) << p.name;
        EXPECT_TRUE(world.ray(c + Vec3(0, 3.45f, -12), c + Vec3(0, 3.45f, -6.6f))) << p.name;
        // The point lies 6 m behind the door's line.
        EXPECT_NEAR(p.pos.z - (c.z - 7.0f), 6.0f, 1e-4f) << p.name;
    }
    EXPECT_EQ(rooms, 12);
}

TEST(PoiRooms, OnlyTheBusinessesCarryAnId) {
    Built b;
    for (const auto& p : b.c->pois) {
        if (p.kind != "negocio") {
            EXPECT_EQ(p.id, "") << p.name;
            continue;
        }
        const std::string want = p.name.rfind("LAVANDER", 0) == 0 ? "lavanderia"
                                 : p.name.rfind("BAR", 0) == 0    ? "bar"
                                                                  : "club";
        EXPECT_EQ(p.id, want) << p.name;
    }
}

TEST(PoiRooms, TheAgencyAndTheDealerTakeTheirAccentsColoursAndHoldNothing) {
    struct Case {
        const char* kind;
        const char* title;
        Color accent;
    };
    for (const auto& k : {Case{"sabueso", "EL SABUESO", {1.0f, 0.4f, 0.3f}},
                          Case{"concesionario", "SOMBRA MOTORS", {0.4f, 0.8f, 1.0f}}}) {
        const Vec3 o = city::block_origin(3, 0);
        const Color wall = vq::look::darken(k.accent, 0.55f), inner = vq::look::darken(k.accent, 0.4f);
        // The bare shell with the same colours, for the count of its pieces.
        Bare shell;
        shell.c->_room(o + Vec3(28, 0, 11), 24, 14, 6, 3.0f, 3.4f, wall, inner, {0.5f, 0.5f, 0.5f}, true);
        const size_t shell_nodes = shell.c->children().size();

        const BackHalf back = back_half(o);
        Bare room;
        room.c->_poi(o, k.kind, k.title, k.accent);
        EXPECT_TRUE(room.c->made_mat(wall, 0.0f)) << k.title;
        EXPECT_TRUE(room.c->made_mat(inner, 0.0f)) << k.title;
        // Shell, neon band, sign, light, marker and map blip: no furniture.
        EXPECT_EQ(room.c->children().size(), back.nodes + shell_nodes + 5) << k.title;
        EXPECT_EQ(eng::rng().draws(), back.draws) << k.title;
        EXPECT_TRUE(floor_of(room.c, o + Vec3(28, 0, 11))) << k.title;
    }
}

TEST(PoiRooms, EachRoomMakesTheDrawsOfItsInterior) {
    struct Case {
        const char* title;
        uint64_t draws;
    };
    const Case cases[] = {{"TU GUARIDA", 8},          {"MERCADO NEGRO", 12},      {"ARMERÍA EL GATILLO", 1},
                          {"ROPA URBANA", 31},        {"LAVANDERÍA BURBUJA", 0},  {"BAR EL CALLEJÓN", 1},
                          {"CASINO GRAN FORTUNA", 4}, {"GIMNASIO HIERRO", 1},     {"PIZZA VELOZ", 1},
                          {"CLUB NEÓN", 90},          {"EL SABUESO", 0},          {"SOMBRA MOTORS", 0}};
    for (const auto& k : cases) {
        const BackHalf back = back_half(city::block_origin(1, 1));
        Bare b;
        b.c->_poi(city::block_origin(1, 1), "x", k.title, {1, 1, 1});
        EXPECT_EQ(eng::rng().draws(), back.draws + k.draws) << k.title;
    }
    Bare chop;
    chop.c->_chopshop(city::block_origin(5, 5));
    EXPECT_EQ(eng::rng().draws(), 42u);
}

TEST(PoiRooms, TheBlackMarketLeavesOutAStackAtItsMiddle) {
    struct Case {
        float x, z;
        bool kept;
    };
    for (const auto& k : std::vector<Case>{{0.5f, 2.9f, false}, {-0.9f, -2.7f, false}, {0.0f, 3.1f, true},
                                           {2.99f, 2.99f, false}, {3.0f, 0.0f, true}, {-7.5f, 3.5f, true}}) {
        EXPECT_EQ(city::market_stack_kept(k.x, k.z), k.kept) << k.x << "," << k.z;
    }
    // Over many seeds the built stacks follow the rule, and some seed leaves one out.
    bool left_out = false;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        back_half(city::block_origin(5, 0), seed);  // leaves the generator where the market's stacks begin
        size_t kept = 0;
        constexpr float XS[] = {-8.0f, 0.0f, 8.0f};
        for (int i = 0; i < 6; ++i) {
            const float x = XS[i % 3] + static_cast<float>(eng::rng().uniform(-1, 1));
            const float z = (i < 3 ? 3.5f : -3.5f) + static_cast<float>(eng::rng().uniform(-0.8, 0.8));
            kept += city::market_stack_kept(x, z);
        }
        left_out = left_out || kept < 6;
        Bare b(seed);
        b.c->_poi(city::block_origin(5, 0), "mercado", "MERCADO NEGRO", {0.7f, 0.35f, 1.0f});
        Bare shell(seed);
        shell.c->_poi(city::block_origin(5, 0), "x", "EL SABUESO", {0.7f, 0.35f, 1.0f});
        // Two crates a stack and the counter, on top of the shell's own bodies.
        EXPECT_EQ(bodies_of(b.c), bodies_of(shell.c) + 2 * kept + 1) << seed;
    }
    EXPECT_TRUE(left_out);
}

TEST(PoiRooms, LightFloorsAreChequeredAndDarkOnesAndHallsPlain) {
    Built b;
    struct Case {
        const char* title;
        Color floor;
        bool checker;
    };
    for (const auto& k : {Case{"PIZZA VELOZ", {0.6f, 0.6f, 0.6f}, true},
                          Case{"LAVANDERÍA BURBUJA", {0.85f, 0.86f, 0.88f}, true},
                          Case{"ROPA URBANA", {0.8f, 0.78f, 0.76f}, true},
                          Case{"BAR EL CALLEJÓN", {0.32f, 0.22f, 0.16f}, false}}) {
        const vq::Poi* p = nullptr;
        for (const auto& q : b.c->pois)
            if (q.name == k.title) p = &q;
        ASSERT_TRUE(p) << k.title;
        auto* f = floor_of(b.c, p->pos + Vec3(0, 0, 1));
        ASSERT_TRUE(f) << k.title;
        EXPECT_EQ(f->material_override, vq::look::tiles(k.floor, k.checker)) << k.title;
    }
    // A hall as wide as the bank's keeps even a light floor plain.
    Bare hall;
    hall.c->_room({100, 0, 100}, 36, 20, 8, 4.0f, 4.0f, {0.8f, 0.8f, 0.8f}, {0.9f, 0.9f, 0.9f}, {0.85f, 0.85f, 0.85f},
                  false);
    auto* f = floor_of(hall.c, {100, 0, 100});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->material_override, vq::look::tiles({0.85f, 0.85f, 0.85f}, false));
}

TEST(PoiRooms, TheChopShopsWrecksStandOnTheYard) {
    Bare b;
    const Vec3 o = city::block_origin(5, 5);
    b.c->_chopshop(o);
    int wrecks = 0;
    for (auto& ch : b.c->children()) {
        auto* body = dynamic_cast<eng::StaticBody3D*>(ch.get());
        if (!body) continue;
        const Vec3 p = body->position();
        if (p.z < o.z + 20 || p.z > o.z + 38 || std::abs(p.y - 4.0f) < 1e-4f) continue;  // walls and shed
        if (std::abs(p.x - (o.x + 2)) < 1e-3f || std::abs(p.x - (o.x + 54)) < 1e-3f) continue;
        ++wrecks;
        ASSERT_FALSE(body->children().empty());
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(body->children()[0].get());
        ASSERT_TRUE(mi);
        const float h = mi->mesh->aabb().size.y;
        EXPECT_GE(h, 1.0f - 1e-3f);
        EXPECT_LE(h, 2.6f + 1e-3f);
        // The low ones rest on the ground; the tall ones keep their centre at 0.8 m.
        EXPECT_NEAR(p.y, std::min(0.8f, h / 2), 1e-3f);
    }
    EXPECT_EQ(wrecks, 7);
}
