/*
 * Checks the layout of the whole city, the road graph used for routing, and the helpers that place
 * pieces. The layout tests build a complete world from one fixed seed and compare named spots,
 * lamps, parked spots and ramps with known coordinates. A fingerprint of the result is then
 * compared between two builds in one process and between two runs of the game. Since the building
 * steps share one global generator, a changed draw early on can move what later steps place. The
 * road graph tests call static functions and need no city, while the toolkit tests use a bare
 * city, put in a tree where physics or world positions matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "world/city.h"
#include "world/coast.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "physics/physics_body.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/multimesh.h"
#include "world/scenery.h"

using eng::Color;
using eng::Vec3;
using vq::city;
using vq::Crossing;

namespace {

// The recorded fingerprint belongs to this seed, so changing one means recording the other again.
constexpr uint64_t CITY_SEED = 20261113;

// The world fingerprint of this build.
constexpr const char* WORLD_FINGERPRINT = "tiradas=11048 robos=19 lugares=18 aparcados=43 hash=a1a64458294d1e35";

// The whole world build in the root's order, on a city inside a tree.
struct World {
    // The tree owns the city, so it is a member and outlives every use of the pointer below.
    eng::SceneTree tree;
    city* c = nullptr;
    uint64_t draws = 0;

    World() {
        // Must come before the first build step, since it fixes the sequence and restarts the draw
        // count.
        eng::rng().set_seed(CITY_SEED);
        c = tree.root()->make_child<city>();
        c->build();
        c->build_ramps();
        c->build_atms();
        c->build_props();
        vq::scenery s;
        s.build();
        vq::coast co;
        co.build(c);
        // Taken right after the last step, before a test can draw from the same generator and
        // change the number given to fingerprint().
        draws = eng::rng().draws();
    }
};

// Full 3D distance, so height counts too. The default tolerance is 1 mm.
bool near3(const Vec3& a, const Vec3& b, float eps = 1e-3f) { return glm::distance(a, b) < eps; }

// Depth first, with the node itself included, so it works both for a bare mesh and for a body that
// carries its mesh as a child.
std::vector<eng::MeshInstance3D*> meshes_under(eng::Node* n) {
    std::vector<eng::MeshInstance3D*> out;
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n)) out.push_back(mi);
    for (auto& ch : n->children()) {
        auto more = meshes_under(ch.get());
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

}  // namespace

TEST(CityBuild, RobSpotsAndPlacesComeInTheirFixedOrder) {
    World w;
    const std::vector<std::string> spots = {
        "Tienda de Móviles", "Supermercado 24/7", "Farmacia", "Gasolinera Sur", "Banco Central",
        "Casa de Empeños", "Joyería Diamante", "Licorería El Trago", "Gasolinera Norte"};
    // Nine named spots followed by ten cash machines. Other tests here rely on these positions,
    // such as index 9 for the first cash machine.
    ASSERT_EQ(w.c->rob_spots.size(), 19u);
    for (size_t i = 0; i < spots.size(); ++i) EXPECT_EQ(w.c->rob_spots[i].name, spots[i]) << i;
    for (size_t i = 9; i < 19; ++i) EXPECT_EQ(w.c->rob_spots[i].name, "Cajero automático") << i;

    const std::vector<std::string> places = {
        "LAVANDERÍA BURBUJA", "ROPA URBANA",     "CASINO GRAN FORTUNA", "GIMNASIO HIERRO",
        "TU GUARIDA",         "EL SABUESO",      "TALLER TUNING",       "CLUB NEÓN",
        "ARMERÍA EL GATILLO", "MERCADO NEGRO",   "DESGUACE",            "SOMBRA MOTORS",
        "BAR EL CALLEJÓN",    "PIZZA VELOZ",     "HOSPITAL",            "CARRERAS CALLEJERAS",
        "CEBOS EL ANZUELO",   "NÁUTICA SOMBRA"};
    // Stops the test on a wrong count, so the loop below cannot read past the end of the list.
    ASSERT_EQ(w.c->pois.size(), places.size());
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(w.c->pois[i].name, places[i]) << i;
}

TEST(CityBuild, SpotsAndPlacesStandWhereTheirBlocksPutThem) {
    World w;
    const auto& rs = w.c->rob_spots;
    // cd is the waiting time a kind of spot is given, while cooldown is the time still running,
    // which is zero in a fresh world.
    struct SpotCase {
        size_t index;
        Vec3 pos;
        int rank;
        double cd;
    };
    for (const auto& k : std::vector<SpotCase>{{0, {42, 0, 236.4f}, 0, 120},  // shop: 0.7 m before the counter
                                               {4, {252, 0, 257.5f}, 2, 300},  // the bank, inside the vault
                                               {6, {392, 0, 166.4f}, 1, 120},  // the jeweller's 3 stars
                                               {9, {20, 0, 85.4f}, 0, 180}}) {  // first cash machine
        EXPECT_TRUE(near3(rs[k.index].pos, k.pos)) << k.index;
        EXPECT_EQ(rs[k.index].rank, k.rank) << k.index;
        EXPECT_EQ(rs[k.index].cd, k.cd) << k.index;
        EXPECT_EQ(rs[k.index].cooldown, 0.0) << k.index;
    }
    // Asserted before it is dereferenced. The shop has a till, while the bank and the cash machine
    // leave the optional empty.
    ASSERT_TRUE(rs[0].till.has_value());
    EXPECT_TRUE(near3(*rs[0].till, {43.2f, 1.5f, 237.6f}));
    EXPECT_FALSE(rs[4].till.has_value());
    EXPECT_FALSE(rs[9].till.has_value());

    struct PoiCase {
        size_t index;
        const char* kind;
        const char* id;
        Vec3 pos;
    };
    // In these rows just the "negocio" places carry an id, and the other kinds leave it empty.
    for (const auto& k : std::vector<PoiCase>{{0, "negocio", "lavanderia", {42, 0, 24}},
                                              {4, "guarida", "", {182, 0, 444}},
                                              {6, "taller", "", {252, 0, 85}},
                                              {7, "negocio", "club", {252, 0, 374}},
                                              {10, "desguace", "", {392, 0, 374}},
                                              {12, "negocio", "bar", {462, 0, 234}},
                                              {14, "hospital", "", {532, 0, 229}},
                                              {15, "carreras", "", {532, 0, 365}},
                                              {16, "pesca", "", {140, 0, 630.5f}},
                                              {17, "nautica", "", {108, 0, 630.5f}}}) {
        EXPECT_EQ(w.c->pois[k.index].kind, k.kind) << k.index;
        EXPECT_EQ(w.c->pois[k.index].id, k.id) << k.index;
        EXPECT_TRUE(near3(w.c->pois[k.index].pos, k.pos)) << k.index;
    }

    // x 252 is halfway between the road lines at 217 and 287, and z 217 is itself a road line, so
    // the player starts on a road between two crossings.
    EXPECT_TRUE(near3(w.c->spawn_point, {252, 1, 217}));
    // Yaw 0 faces -z, so pi faces +z.
    EXPECT_FLOAT_EQ(w.c->spawn_yaw, static_cast<float>(M_PI));
    EXPECT_TRUE(near3(w.c->hospital_point, {532, 0.5f, 228}));
    EXPECT_TRUE(near3(w.c->station_point, {112, 0.5f, 427}));
}

TEST(CityBuild, TwoLampsPerBlockInBlockOrder) {
    World w;
    // 8 by 8 blocks with two lamps each. Block (bx, bz) starts at index 2 * (bx * 8 + bz), with
    // lamps 1 m in from its near and far corners: 14 + 1 = 15 and 70 - 1 = 69.
    ASSERT_EQ(w.c->lamp_positions.size(), 128u);
    EXPECT_TRUE(near3(w.c->lamp_positions[0], {15, 0, 15}));
    EXPECT_TRUE(near3(w.c->lamp_positions[1], {69, 0, 69}));
    EXPECT_TRUE(near3(w.c->lamp_positions[2], {15, 0, 85}));  // bz is the inner loop
}

TEST(CityBuild, ParkedSpotsStandBesideTheKerbFacingTheirLane) {
    World w;
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(w.c->parked_spots.empty());
    for (const auto& s : w.c->parked_spots) {
        EXPECT_FLOAT_EQ(s.pos.y, 0.3f);
        EXPECT_GT(glm::distance(s.pos, w.c->spawn_point), 14.0f);
        // 5 m off a road line, on the right-hand side for the yaw (yaw 0 faces -z).
        bool along_x = std::abs(std::sin(s.rot)) > 0.5f;
        // A car heading along x is measured across the road in z, and the other way round.
        float lat = along_x ? s.pos.z : s.pos.x;
        // Offset from the road line below, with 700 added to keep fmod's input positive. A
        // coordinate of 82 gives 5, so the car is on the plus side. 72 gives 65, which is 5 short
        // of the next line and so on the minus side.
        float off = std::fmod(lat - 7.0f + 700.0f, 70.0f);
        float side = off < 35.0f ? 1.0f : -1.0f;
        EXPECT_NEAR(std::min(off, 70.0f - off), 5.0f, 1e-3f);
        if (along_x)
            EXPECT_FLOAT_EQ(s.rot, side < 0 ? static_cast<float>(M_PI / 2) : static_cast<float>(-M_PI / 2));
        else
            EXPECT_FLOAT_EQ(s.rot, side > 0 ? 0.0f : static_cast<float>(M_PI));
    }
}

TEST(CityBuild, AParkedTryNearTheSpawnAddsNothingButStillMakesItsDraws) {
    city far;
    // Puts the spawn far outside the city, so no try is dropped for being close to it.
    far.spawn_point = Vec3(-5000, 1, -5000);
    eng::rng().set_seed(99);
    far._parked_spots();
    ASSERT_GT(far.parked_spots.size(), 30u);
    // 45 tries of five draws each, whether or not a try ends up as a spot.
    ASSERT_EQ(eng::rng().draws(), 45u * 5u);
    // One more draw serves as a mark of the generator's state. The second city must reach the same
    // value, or everything built after the parked spots would shift.
    const uint32_t after_far = eng::rng().raw();

    // The spawn moved onto one try's spot: that try (and any other within 14 m) drops out.
    city near;
    near.spawn_point = far.parked_spots[7].pos;
    eng::rng().set_seed(99);
    near._parked_spots();
    EXPECT_EQ(eng::rng().draws(), 45u * 5u);
    EXPECT_EQ(eng::rng().raw(), after_far);
    std::vector<vq::ParkedSpot> kept;
    // Works out the expected list from the first run: the same spots in the same order, minus
    // those within 14 m of the moved spawn.
    for (const auto& s : far.parked_spots)
        if (glm::distance(s.pos, near.spawn_point) > 14.0f) kept.push_back(s);
    ASSERT_LT(kept.size(), 45u);
    ASSERT_EQ(near.parked_spots.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        // Exact comparison is right here, because both runs compute the spots from the same draws.
        EXPECT_EQ(near.parked_spots[i].pos, kept[i].pos) << i;
        EXPECT_EQ(near.parked_spots[i].rot, kept[i].rot) << i;
    }
}

TEST(CityBuild, ParkedSpotsStandApartAndOffTheRamps) {
    World w;
    const auto& spots = w.c->parked_spots;
    ASSERT_FALSE(spots.empty());
    for (size_t i = 0; i < spots.size(); ++i) {
        // Compares each spot with the earlier ones, so each pair is checked once.
        for (size_t j = 0; j < i; ++j) EXPECT_GE(glm::distance(spots[i].pos, spots[j].pos), 7.0f) << i << " " << j;
        for (const auto& r : w.c->ramps) {
            // The deck: 9 m along +x from the ramp's start, 5 m across.
            const float ox = std::max(0.0f, std::abs(spots[i].pos.x - (r.start.x + 4.4f)) - 4.5f);
            // ox and oz are the gaps from the spot to the deck's rectangle, and zero when the spot
            // lies within its span. For ramp 0 the centre is x 107.6 + 4.4 = 112, so a car at x
            // 120 is 8 - 4.5 = 3.5 m clear along x. Their hypotenuse is the distance to the
            // nearest point of the deck.
            const float oz = std::max(0.0f, std::abs(spots[i].pos.z - r.start.z) - 2.5f);
            EXPECT_GT(std::hypot(ox, oz), 2.5f) << i;
        }
    }
}

TEST(CityBuild, TheChopShopBlockAloneMakesNoPalmDraw) {
    city c;
    for (int bx = 0; bx < 8; ++bx)
        for (int bz = 0; bz < 8; ++bz) {
            // Seeding again for each block restarts the draw count, so the next check sees that
            // block's decision alone.
            eng::rng().set_seed(CITY_SEED + bx * 8 + bz);
            c._palm_decision(bx, bz);
            EXPECT_EQ(eng::rng().draws(), (bx == 5 && bz == 5) ? 0u : 1u) << bx << "," << bz;
        }
}

TEST(CityBuild, RampsRiseTowardPlusXFromTheRoad) {
    World w;
    ASSERT_EQ(w.c->ramps.size(), 6u);
    EXPECT_TRUE(near3(w.c->ramps[0].start, {107.6f, 0, 150.2f}));
    EXPECT_TRUE(near3(w.c->ramps[5].start, {317.6f, 0, 570.2f}));
    auto& world = w.c->world();
    const float x = 112, z = 150.2f;
    // Two rays straight down, each 4.2 m from the deck's centre and so just inside its ends. The
    // high hit on the +x side and the low one on the -x side show which way the ramp rises.
    auto lip = world.ray({x + 4.2f, 20, z}, {x + 4.2f, -5, z});
    auto foot = world.ray({x - 4.2f, 20, z}, {x - 4.2f, -5, z});
    ASSERT_TRUE(lip && foot);
    EXPECT_NEAR(lip->point.y, 2.5f, 0.3f);
    EXPECT_LT(foot->point.y, 0.4f);
}

TEST(CityBuild, CashMachineBlipsAreHalfTheUsualSize) {
    World w;
    auto* blip = w.c->rob_spots[9].blip.get();
    ASSERT_TRUE(blip);
    // Halved in x and z only, so the height is unchanged and the blip looks smaller from above.
    EXPECT_TRUE(near3(blip->scale(), {0.5f, 1, 0.5f}));
    EXPECT_TRUE(near3(blip->global_position(), {20, 90, 85.4f}));
    // The shop's blip must itself be a mesh, since layers is read directly from it.
    auto* shop_blip = dynamic_cast<eng::MeshInstance3D*>(w.c->rob_spots[0].blip.get());
    ASSERT_TRUE(shop_blip);
    EXPECT_EQ(shop_blip->layers, 2u);  // the map layer only
}

TEST(CityBuild, SameSeedGivesTheSameWorldTwiceInOneProcess) {
    std::string first, second;
    {
        // The scope destroys the first world before the second is built, so anything left behind
        // in static state would show up as a difference.
        World w;
        first = w.c->fingerprint(w.draws);
    }
    {
        World w;
        second = w.c->fingerprint(w.draws);
    }
    EXPECT_EQ(first, second);
    // Equality between the two builds would still hold if both had changed in the same way.
    // Comparing with the recorded text catches that.
    EXPECT_EQ(first, WORLD_FINGERPRINT);
}

TEST(CityBuild, SameWorldInTwoSeparateRunsOfTheGame) {
    auto run = [] {
        std::string out;
        // The program path is a string macro joined to the command at compile time. Error output
        // is thrown away, so just the fingerprint line on standard output is compared.
        FILE* p = popen("SDL_VIDEODRIVER=offscreen " VQ_VORSA_BIN " --huella 2>/dev/null", "r");
        // If the process cannot be started the result is an empty string, which then fails the
        // comparison with the recorded line.
        if (!p) return out;
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        // Waits for the game to exit, so the second run starts after the first has ended.
        pclose(p);
        return out;
    };
    const std::string a = run(), b = run();
    EXPECT_EQ(a, std::string("[huella] ") + WORLD_FINGERPRINT + "\n");
    EXPECT_EQ(a, b);
}

// ---- road graph ----

TEST(RoadGraph, NearestIntersectionIsRoundedHalfUpAndClamped) {
    struct Case {
        Vec3 p;
        Crossing want;
    };
    // Crossings lie at 7 + 70 * i. For x 42, (42 - 7) / 70 is 0.5 and rounds up to 1, while z 41.9
    // gives 0.499 and stays at 0. Points outside the grid are clamped to 0 or 8, so 900, which
    // would round to 13, becomes 8.
    for (const auto& k : std::vector<Case>{{{7, 5, 7}, {0, 0}},
                                          {{42, 0, 41.9f}, {1, 0}},  // x half-way goes up, z just under stays
                                          {{-300, 0, 900}, {0, 8}},
                                          {{2000, 0, -50}, {8, 0}},
                                          {{252, 1, 217}, {4, 3}},
                                          {{567, 0, 567}, {8, 8}}}) {
        EXPECT_EQ(city::idx_of(k.p), k.want) << k.p.x << "," << k.p.z;
    }
    EXPECT_TRUE(near3(city::intersection({3, 5}), {217, 0, 357}));
}

TEST(RoadGraph, NeighboursComeInTheirFixedOrderInsideTheGrid) {
    struct Case {
        Crossing idx;
        std::vector<Crossing> want;
    };
    // The order is +x, -x, +z, -z, with those outside the 0 to 8 grid left out. It matters because
    // next_waypoint settles a tie by taking the first.
    for (const auto& k : std::vector<Case>{{{0, 0}, {{1, 0}, {0, 1}}},
                                          {{8, 4}, {{7, 4}, {8, 5}, {8, 3}}},
                                          {{8, 8}, {{7, 8}, {8, 7}}},
                                          {{3, 0}, {{4, 0}, {2, 0}, {3, 1}}},
                                          {{4, 4}, {{5, 4}, {3, 4}, {4, 5}, {4, 3}}}}) {
        EXPECT_EQ(city::neighbors(k.idx), k.want) << k.idx.x << "," << k.idx.y;
    }
}

TEST(RoadGraph, NextWaypointReachesTheCrossingFirstThenStepsToANeighbour) {
    // This is crossing (7, 0), straight along +x from the start.
    const Vec3 goal(497, 0, 7);
    // 8.0 m from (7, 7): already routes on; 8.1 m: goes to the crossing first.
    EXPECT_TRUE(near3(city::next_waypoint({15, 0, 7}, goal), {77, 0, 7}));
    // 8.1 m is beyond the limit, so the answer is the crossing at (7, 7) even though that leads
    // away from the goal.
    EXPECT_TRUE(near3(city::next_waypoint({15.1f, 0, 7}, goal), {7, 0, 7}));
    // Height is ignored.
    EXPECT_TRUE(near3(city::next_waypoint({7, 30, 7}, goal), {77, 0, 7}));
    // A goal at the current crossing: every neighbour is as far, the first (+x) wins.
    EXPECT_TRUE(near3(city::next_waypoint({7, 0, 7}, {7, 0, 7}), {77, 0, 7}));
    // The same tie in the middle of the grid: all four neighbours are 70 m away, so +x at 357
    // wins.
    EXPECT_TRUE(near3(city::next_waypoint({287, 0, 287}, {287, 5, 287}), {357, 0, 287}));
    // Toward -z from the middle.
    EXPECT_TRUE(near3(city::next_waypoint({287, 0, 287}, {290, 0, 10}), {287, 0, 217}));
}

// ---- placement toolkit ----

TEST(Toolkit, PiecesOfOneColourAndGlowShareOneMaterial) {
    city c;
    auto a = c.mat({0.5f, 0.2f, 0.1f}, 0.0f);
    // Leaving the glow out is the same as passing 0, so this call finds the material made above.
    EXPECT_EQ(c.mat({0.5f, 0.2f, 0.1f}), a);
    EXPECT_NE(c.mat({0.5f, 0.2f, 0.1f, 0.99f}), a);  // alpha counts
    EXPECT_NE(c.mat({0.5f, 0.2f, 0.1f}, 1.0f), a);   // so does glow
    // Boxes get their material through the same lookup, so size and position make no difference. A
    // change to the shared material shows on each piece that uses it.
    auto* b1 = dynamic_cast<eng::MeshInstance3D*>(c._box({1, 1, 1}, {0, 0, 0}, {0.5f, 0.2f, 0.1f}));
    auto* b2 = dynamic_cast<eng::MeshInstance3D*>(c._box({2, 1, 1}, {5, 0, 0}, {0.5f, 0.2f, 0.1f}));
    ASSERT_TRUE(b1 && b2);
    EXPECT_EQ(b1->material_override, a);
    EXPECT_EQ(b2->material_override, a);
}

TEST(Toolkit, GlowAndAlphaDecideEmissionAndTranslucency) {
    city c;
    auto plain = c.mat({0.2f, 0.4f, 0.6f});
    EXPECT_FALSE(plain->emission_enabled);
    EXPECT_FALSE(plain->transparent);
    EXPECT_FALSE(plain->unshaded);

    auto pillar = c.mat({0.3f, 0.9f, 0.4f, 0.3f}, 1.5f);
    EXPECT_TRUE(pillar->emission_enabled);
    EXPECT_FLOAT_EQ(pillar->emission_energy, 1.5f);
    // The emission takes the colour with full alpha, while the albedo below keeps the 0.3 that
    // makes the piece see-through.
    EXPECT_EQ(pillar->emission, Color(0.3f, 0.9f, 0.4f, 1.0f));
    EXPECT_TRUE(pillar->transparent);
    EXPECT_TRUE(pillar->unshaded);
    EXPECT_EQ(pillar->albedo_color, Color(0.3f, 0.9f, 0.4f, 0.3f));
}

TEST(Toolkit, OnlyOpaqueWorldLayerPiecesCastShadows) {
    city c;
    struct Case {
        Color colour;
        int layer;
        bool shadow;
    };
    // All four combinations of opaque or not and layer 1 or 2. Just the first, opaque on layer 1,
    // casts a shadow.
    for (const auto& k : std::vector<Case>{{{1, 1, 1, 1}, 1, true},
                                          {{1, 1, 1, 0.5f}, 1, false},
                                          {{1, 1, 1, 1}, 2, false},
                                          {{1, 1, 1, 0.5f}, 2, false}}) {
        auto* n = dynamic_cast<eng::MeshInstance3D*>(c._box({1, 1, 1}, {0, 0, 0}, k.colour, false, 0.0f, k.layer));
        ASSERT_TRUE(n);
        EXPECT_EQ(n->cast_shadow, k.shadow) << k.colour.a << " layer " << k.layer;
        // Layers are numbered from 1 but stored as bits: layer 1 is mask 1 and layer 2 is mask 2.
        EXPECT_EQ(n->layers, 1u << (k.layer - 1));
    }
}

TEST(Toolkit, ASolidBoxAnswersItsBodyWhichCarriesMeshAndCollider) {
    // The city goes into a tree here because the test reads world positions and casts rays against
    // its physics world.
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    auto* n = c->_box({2, 2, 2}, {10, 1, 0}, {0.5f, 0.5f, 0.5f}, true);
    // A solid box returns the body, whereas the plain boxes above return the mesh. The mesh hangs
    // under the body, which is why scaling or hiding the result reaches it.
    auto* body = dynamic_cast<eng::StaticBody3D*>(n);
    ASSERT_TRUE(body);
    auto meshes = meshes_under(body);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_TRUE(near3(meshes[0]->global_position(), {10, 1, 0}));

    auto hit = c->world().ray({0, 1, 0}, {20, 1, 0});
    ASSERT_TRUE(hit);
    // The box is 2 m wide and centred at x 10, so the ray meets its near face at 9.
    EXPECT_NEAR(hit->point.x, 9.0f, 1e-3f);
    EXPECT_EQ(hit->owner, body->handle());

    // Scaling the answer scales the collider with the mesh.
    body->set_scale({3, 1, 1});
    hit = c->world().ray({0, 1, 0}, {20, 1, 0});
    ASSERT_TRUE(hit);
    // Three times as wide is 6 m, so the near face moves to 10 - 3 = 7. The ray is cast with no
    // step in between, so the collider must follow the new scale at once.
    EXPECT_NEAR(hit->point.x, 7.0f, 1e-3f);
    // Hiding the answer hides its mesh.
    body->set_visible(false);
    EXPECT_FALSE(meshes[0]->is_visible_in_tree());
}

TEST(Toolkit, WallsAreInvisibleAndSpheresAndRingsNeverCollide) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    const size_t before = c->child_count();
    c->_wall({4, 4, 4}, {10, 2, 0});
    ASSERT_EQ(c->child_count(), before + 1);
    // The wall adds a child with no mesh anywhere beneath it, yet the ray in the next check still
    // hits it.
    EXPECT_TRUE(meshes_under(c->child(before)).empty());
    EXPECT_TRUE(c->world().ray({0, 1, 0}, {20, 1, 0}));

    c->_sphere(1.0f, {0, 1, 30}, {1, 0, 0});
    c->_ring(1.0f, {0, 1, 40}, {1, 0, 0});
    EXPECT_FALSE(c->world().ray({-5, 1, 30}, {5, 1, 30}));
    EXPECT_FALSE(c->world().ray({0, 5, 40}, {0, -5, 40}));
    // The single body is the wall's. A ray could pass through the hole of a ring without touching
    // it, so this count is the firmer proof that sphere and ring have none.
    EXPECT_EQ(c->world().body_count(), 1u);
}

TEST(Toolkit, MultiMakesOneChildWithEveryCopyAndNothingForAnEmptyList) {
    city c;
    const size_t before = c.child_count();
    // Callers have to allow for a null result when the list is empty, and no child or batch is
    // added for it.
    EXPECT_EQ(c._multi({}, {1, 1, 1}, c.mat({1, 0, 0})), nullptr);
    EXPECT_EQ(c.child_count(), before);
    std::vector<eng::Transform3D> xf(3);
    for (int i = 0; i < 3; ++i) xf[i].origin = Vec3(i * 2.0f, 0, 0);
    auto m = c.mat({1, 0, 0});
    auto* batch = dynamic_cast<eng::MultiMeshInstance3D*>(c._multi(xf, {0.3f, 0.3f, 0.3f}, m, nullptr, true));
    ASSERT_TRUE(batch);
    // Batches are appended, and the street tests depend on that when they pick them by position.
    EXPECT_EQ(c.child(c.child_count() - 1), batch);  // the newest child
    ASSERT_EQ(batch->multimesh->instance_count(), 3u);
    // Copies keep their order, so index 2 is the one placed at x 2 * 2 = 4.
    EXPECT_TRUE(near3(batch->multimesh->instance_transform(2).origin, {4, 0, 0}));
    EXPECT_TRUE(near3(batch->multimesh->mesh->aabb().size, {0.3f, 0.3f, 0.3f}));
    EXPECT_EQ(batch->material_override, m);
    EXPECT_TRUE(batch->cast_shadow);
    // The earlier empty call does not count.
    EXPECT_EQ(c.batch_count(), 1u);
}

TEST(Toolkit, SignsAreListedWithTheirColour) {
    city c;
    c._sign("BANCO CENTRAL", {28, 21.5f, 9}, {1.0f, 0.9f, 0.5f}, 1.4f);
    ASSERT_EQ(c.signs.size(), 1u);
    // The list holds a more general node pointer, so the cast confirms it is a text label before
    // its fields are read.
    auto* label = dynamic_cast<eng::Label3D*>(c.signs[0].label.get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "BANCO CENTRAL");
    // The last argument of _sign scales the text: 0.02 * 1.4 = 0.028 per pixel.
    EXPECT_FLOAT_EQ(label->pixel_size, 0.02f * 1.4f);
    EXPECT_EQ(label->billboard, eng::Billboard::FixedY);  // stays upright
    EXPECT_TRUE(near3(label->global_position(), {28, 21.5f, 9}));
    EXPECT_EQ(c.signs[0].color, Color(1.0f, 0.9f, 0.5f));
}
