/*
 * Checks the sea front: what building it adds to the city, where a player is put ashore, the drive
 * up to the quay, boat rental, rescue from the water, and solid hulls and crane legs. The build
 * and dock tests use bare objects with no game running, the bridge test uses a ground fixture, and
 * the remaining tests start a full game through Play. They place the player or a vehicle by hand,
 * then either call rent or tick directly or let frames run. Where a change is carried out by a
 * later tick, frames must pass before the result is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "people/player.h"
#include "render/label3d.h"
#include "root/game_fixture.h"
#include "support/play_game.h"
#include "vehicles/car.h"
#include "vehicles/test_ground.h"
#include "world/city.h"
#include "world/coast.h"
#include "world/scenery.h"

using eng::Vec3;
using vq::coast;

namespace {

// Expected z values are offsets from this, compared to a millimetre, so it has to equal the size
// the coast is laid out with. The dock test relies on it too, with a coast on which build was not
// called. The chest's z of 1014 is the same sum written out: 574 + 440.
constexpr float S = 574.0f;

// Straight-line distance rather than a check per axis, and strictly below eps.
bool near3(const Vec3& a, const Vec3& b, float eps = 1e-3f) { return glm::distance(a, b) < eps; }

// A full game in play, on foot at the spawn point.
struct Play {
    // Owns the running game. The raw pointers below borrow from it, so they are good only as long
    // as this Play lives.
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    coast* co = nullptr;
    vq::player* p = nullptr;
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a constructor.
    Play() {
        EXPECT_EQ(vqtest::start_play(g), "");
        m = g.m;
        co = m->coast.get();
        p = m->player.get();
    }
    // Compares addresses without reading through c, so it may be asked about a car that has
    // already been destroyed, as the rental test does.
    bool in_cars(const vq::car* c) const {
        for (const auto& w : m->cars)
            if (w.get() == c) return true;
        return false;
    }
};

}  // namespace

// The coast is built last, on a city that already has its ramps, machines and props. Its two
// places therefore land at indices 16 and 17, after the city's own sixteen.
TEST(CoastBuild, PlacesFollowTheCitysOwnAndTheBuildDrawsNothingGlobal) {
    eng::SceneTree tree;
    eng::rng().set_seed(vq::main::CITY_SEED);
    auto* c = tree.root()->make_child<vq::city>();
    c->build();
    c->build_ramps();
    c->build_atms();
    c->build_props();
    vq::scenery sc;
    sc.build();
    // Read after the city and the scenery are done, so their draws are not counted. The coast must
    // add none, or whatever draws from the global generator after it would come out differently.
    const uint64_t before = eng::rng().draws();
    const size_t quads = c->map_quads.size();
    vq::coast co;
    co.build(c);
    EXPECT_EQ(eng::rng().draws(), before);
    ASSERT_EQ(c->pois.size(), 18u);
    EXPECT_EQ(c->pois[16].kind, "pesca");
    EXPECT_EQ(c->pois[16].name, "CEBOS EL ANZUELO");
    EXPECT_TRUE(near3(c->pois[16].pos, {140, 0, S + 56.5f}));
    EXPECT_EQ(c->pois[17].kind, "nautica");
    EXPECT_EQ(c->pois[17].name, "NÁUTICA SOMBRA");
    EXPECT_TRUE(near3(c->pois[17].pos, {108, 0, S + 56.5f}));
    EXPECT_EQ(c->map_quads.size(), quads + 5);
    EXPECT_TRUE(near3(co.chest, {342, 0.4f, 1014}));
    EXPECT_TRUE(near3(co.dropoff, {246, 0, S + 125}));
    size_t found = 0;
    // The break leaves the list of signs at the first match, so a text counts once even if several
    // signs carry it. A total of 5 therefore means that no wanted text is absent. The cast skips
    // labels that are empty or of another type.
    for (const char* want : {"RERARO VI ZURUZE", "ZONA DE PESCA", "CEBOS EL ANZUELO", "NÁUTICA SOMBRA", "ISLA DEL TESORO"})
        for (const auto& s : c->signs)
            if (auto* l = dynamic_cast<eng::Label3D*>(s.label.get()); l && l->text == want) {
                ++found;
                break;
            }
    EXPECT_EQ(found, 5u);
}

// The half size of 34 ends 3 m short of the island's landing points, which the dock test finds 37
// m from the same centre.
TEST(CoastBuild, TheIslandGrassIsARoundPatchOfItsOwnSeed) {
    const auto& g = coast::ISLAND_GRASS;
    EXPECT_TRUE(near3(g.center, coast::ISLAND + Vec3(0, 0.4f, 0)));
    EXPECT_EQ(g.half, 34.0f);
    EXPECT_EQ(g.hole, 0.0f);
    EXPECT_EQ(g.count, 7000);
    EXPECT_EQ(g.seed, 9);
    EXPECT_TRUE(g.round_area);
}

// The returned height belongs to the landing and not to the caller: 2.7 on the quay, 1.4 on the
// island, 1.2 on the pier and 0.6 on the beach. In the tie, x is 143.8 - 128.8 = 15 m from the
// walkway and z is 183 - 168 = 15 m from the head, and the walkway has to win.
TEST(CoastDock, TheNearestLandingWinsAndTheEarlierOneOnATie) {
    coast co;
    struct Case {
        Vec3 from;
        Vec3 to;
    } cases[] = {
        {{408, -1.25f, S + 210}, {408, 2.7f, S + 100}},                            // seaward of the quay
        {coast::ISLAND + Vec3(50, -1.25f, 0), coast::ISLAND + Vec3(37, 1.4f, 0)},  // beside the island
        {coast::ISLAND + Vec3(0, -1.25f, -48), coast::ISLAND + Vec3(0, 1.4f, -37)},
        {coast::ISLAND + Vec3(0, 5, 0), {172, 1.2f, S + 183}},  // on its axis: the pier head's corner
        {{128.8f + 15.0f, -1.25f, S + 168}, {128.8f, 1.2f, S + 168}},  // walkway and head both 15 m
        {{20, -1.25f, S + 95}, {20, 0.6f, S + 80}},                    // off the beach
        {{120, -1.25f, S + 200}, {120, 1.2f, S + 183}},                // beyond the pier head
    };
    for (const auto& c : cases) {
        const Vec3 got = co.dock_point(c.from);
        EXPECT_TRUE(near3(got, c.to)) << c.from.x << "," << c.from.z << " -> " << got.x << "," << got.y << ","
                                      << got.z;
    }
}

// A car from the city along the bridge's x climbs the ramp and rolls level onto the quay.
class CoastBridge : public vqtest::TestGround<> {};

TEST_F(CoastBridge, ACarClimbsTheRampAndRollsLevelOntoTheQuay) {
    const float s = m->city->size;
    vq::car* c = m->_spawn_car({coast::BRIDGE_X, 0.6f, s - 10.0f}, 3.14159265f, false, vq::origin::event, "berlina");
    // A rotation of pi points the nose to +z, toward the sea, and travel has to agree with it.
    c->travel = Vec3(0, 0, 1);
    // Lets the car settle first, so that base is its resting height on the flat and the climb is
    // measured from there.
    steps(30);
    const float base = c->global_position().y;
    c->driver = me;
    tree.input().action_press("forward");
    // -1 stands for "not reached yet". A car that gets stuck leaves it in place after 900 steps,
    // and the height checks then fail.
    float at_top = -1.0f, on_quay = -1.0f;
    for (int i = 0; i < 900 && on_quay < 0.0f; ++i) {
        steps(1);
        const Vec3 p = c->global_position();
        if (at_top < 0.0f && p.z >= s + 64.0f) at_top = p.y;
        if (p.z >= s + 95.0f) on_quay = p.y;
    }
    tree.input().action_release("forward");
    // The same rise of 2.1 at s + 64 and at s + 95 is what shows the stretch between them to be
    // level.
    EXPECT_NEAR(at_top - base, 2.1f, 0.25f);
    EXPECT_NEAR(on_quay - base, 2.1f, 0.25f);
    EXPECT_NEAR(c->global_position().x, coast::BRIDGE_X, 1.0f);
}

TEST(CoastRental, ASecondRentalFreesTheFirstAndTheSeatedPlayerIsDockedNextTick) {
    Play w;
    ASSERT_NE(w.co, nullptr);
    w.m->money = 5000;
    w.co->open_nautica();
    ASSERT_TRUE(w.m->shop->open_now());
    ASSERT_EQ(w.m->shop->items.size(), 3u);
    EXPECT_EQ(w.m->shop->items[0].name, "Moto de agua");
    EXPECT_EQ(w.m->shop->items[1].name, "Lancha");
    EXPECT_EQ(w.m->shop->items[2].name, "Contrabando por mar");
    EXPECT_EQ(w.m->shop->items[2].price, -1);
    // Copied out of the item, because running it closes the shop and the running function should
    // not depend on the list it came from.
    auto cb = w.m->shop->items[0].cb;
    cb();
    EXPECT_FALSE(w.m->shop->open_now());
    EXPECT_EQ(w.m->money, 4700);
    vq::car* first = w.co->boat.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type_id, "jetski");
    EXPECT_EQ(first->car_id, vq::origin::boat_rent);
    EXPECT_TRUE(first->is_boat());
    EXPECT_TRUE(w.in_cars(first));
    EXPECT_TRUE(near3(first->global_position(), {132.2f, -1.25f, S + 100}, 0.05f));

    // On the pier, 132.2 - 128.8 = 3.4 m from the moored jet ski, which is close enough to board.
    w.p->set_global_position({128.8f, 1.2f, S + 100});
    w.g.frames(1);
    w.p->try_enter();
    ASSERT_EQ(w.p->vehicle.get(), first);
    // Out on open water, so that a player merely left where the boat was would end up in the sea.
    // The frames let the tick note that he is in a boat.
    first->set_global_position({200, -1.25f, S + 130});
    w.g.frames(2);
    EXPECT_TRUE(w.co->was_boat);
    // A weak reference empties when the car is destroyed, whereas first would be left dangling.
    const eng::Weak<vq::car> gone = first;

    // The seat is vacated and the car unlisted within the call itself. The frames that follow
    // bring the destruction and the docking.
    w.co->rent("lancha", 800);
    EXPECT_FALSE(w.p->in_vehicle());
    EXPECT_FALSE(w.in_cars(first));
    w.g.frames(2);
    EXPECT_FALSE(gone);
    vq::car* second = w.co->boat.get();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->type_id, "lancha");
    EXPECT_TRUE(w.in_cars(second));
    // Docked on land, not in the water where the jet ski was.
    EXPECT_GT(w.p->global_position().y, 0.3f);
    EXPECT_FALSE(w.co->was_boat);
}

// The bank is emptied as well, so no balance can cover 300 or 800. rent is called directly, past
// the disabled menu entry, and must refuse by itself.
TEST(CoastRental, ARefusedPaymentChangesNothingAndTheMenuStays) {
    Play w;
    w.m->money = 100;
    w.m->bank = 0;
    w.co->open_nautica();
    EXPECT_FALSE(w.m->shop->items[0].enabled);
    EXPECT_FALSE(w.m->shop->items[1].enabled);
    const size_t cars = w.m->cars.size();
    w.co->rent("lancha", 800);
    EXPECT_TRUE(w.m->shop->open_now());
    EXPECT_EQ(w.m->money, 100);
    EXPECT_EQ(w.m->cars.size(), cars);
    EXPECT_FALSE(w.co->boat);
}

TEST(CoastRescue, BelowTheSeaTheCarComesBackStoppedAndOnFootThePlayerToo) {
    Play w;
    vq::car* c = w.m->_spawn_car({200, 5, S + 120}, 0.0f, false, vq::origin::event, "berlina");
    w.m->cars.emplace_back(c);
    w.p->set_global_position(c->global_position() + Vec3(1.5f, 0, 0));
    w.p->try_enter();
    ASSERT_EQ(w.p->vehicle.get(), c);
    // Followed by a direct tick instead of a frame, so physics does not move the car between being
    // sunk and being rescued.
    c->set_global_position({200, -6, S + 120});
    c->speed = 20.0;
    // Other feed cards may come meanwhile (a witness's call brings the police radio): count this one.
    auto rescues = [&w] {
        int n = 0;
        for (const auto& l : w.m->hud->lines) n += l.kind == "feed" && l.text == "¡Al agua! Vuelves a la playa empapado";
        return n;
    };
    const int before = rescues();
    w.co->tick(0.016);
    EXPECT_EQ(w.p->vehicle.get(), c);
    EXPECT_TRUE(near3(c->global_position(), {337, 1.5f, S + 40}));
    EXPECT_EQ(c->speed, 0.0);
    EXPECT_EQ(c->velocity, Vec3(0.0f));
    w.g.frames(5);
    EXPECT_EQ(rescues(), before + 1);

    w.p->exit_vehicle();
    // The same spot as for the car, but at height 1 instead of 1.5. The falling speed has to be
    // cleared too, or it would carry on after the move.
    w.p->set_global_position({50, -8, S + 300});
    w.p->velocity = Vec3(0, -9, 0);
    w.co->tick(0.016);
    EXPECT_TRUE(near3(w.p->global_position(), {337, 1, S + 40}));
    EXPECT_EQ(w.p->velocity, Vec3(0.0f));
}

// The arrest takes the player out of the boat while was_boat is still set. The next ticks must not
// treat that as stepping off at sea and dock him; a z below S shows that he stayed on the city
// side.
TEST(CoastRescue, AnArrestFromABoatLeavesThePlayerAtTheStation) {
    Play w;
    w.m->money = 5000;
    w.co->rent("lancha", 800);
    vq::car* b = w.co->boat.get();
    ASSERT_NE(b, nullptr);
    w.p->set_global_position({128.8f, 1.2f, S + 100});
    w.g.frames(1);
    w.p->try_enter();
    ASSERT_EQ(w.p->vehicle.get(), b);
    w.g.frames(2);
    ASSERT_TRUE(w.co->was_boat);
    w.m->_busted();
    const Vec3 station = w.p->global_position();
    w.g.frames(3);
    EXPECT_FALSE(w.co->was_boat);
    EXPECT_LT(glm::distance(w.p->global_position(), station), 2.0f);
    EXPECT_LT(w.p->global_position().z, S);
}

TEST(CoastColliders, ABoatStopsAtTheShipsHullAndABodyAtACraneLeg) {
    Play w;
    const float x0 = 0.45f * S, z0 = S + 90.0f;
    w.m->money = 5000;
    w.co->rent("lancha", 800);
    vq::car* b = w.co->boat.get();
    ASSERT_NE(b, nullptr);
    // Seaward of the hull, bow toward land.
    b->set_global_position({x0 + 150, -1.25f, z0 + 140});
    b->set_rotation({0, 0, 0});
    b->travel = Vec3(0, 0, -1);
    w.p->set_global_position(b->global_position() + Vec3(2.0f, 1.0f, 0));
    w.p->try_enter();
    ASSERT_EQ(w.p->vehicle.get(), b);
    w.g.tree.input().action_press("forward");
    w.g.frames(300);
    w.g.tree.input().action_release("forward");
    // Two bounds: the boat must have moved at least 5 m from its start at z0 + 140, and must still
    // be held off beyond z0 + 108.
    EXPECT_GT(b->global_position().z, z0 + 92 + 16);
    EXPECT_LT(b->global_position().z, z0 + 135);
    w.p->exit_vehicle();
    w.g.frames(2);

    // On the quay, walking -z straight at the seaward leg of the first crane.
    const Vec3 leg(x0 + 70 - 6, 2.1f, z0 + 52 + 7);
    // Starts 6 m seaward of the leg. Yaw 0 makes "forward" mean -z, so an unblocked walk would
    // pass through it. The height check afterwards shows that he is still on the quay.
    w.p->set_global_position(leg + Vec3(0, 0.2f, 6));
    w.p->velocity = Vec3(0.0f);
    w.g.frames(10);
    w.p->yaw = 0.0;
    w.g.tree.input().action_press("forward");
    w.g.frames(180);
    w.g.tree.input().action_release("forward");
    EXPECT_GT(w.p->global_position().z, leg.z + 0.6f);
    EXPECT_GT(w.p->global_position().y, 1.5f);
}
