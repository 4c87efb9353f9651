/*
 * Builds the shore beyond the city's +z edge, with its bridge, quay, fishing pier, kiosk, sea and
 * island, and runs the boat business there. build stores the city and its size, on which nearly
 * all positions depend, and then calls _build_sea, which needs both. After that tick runs each
 * frame: it brings back whoever has sunk, sets the player on land when he leaves a boat, and then
 * steps the smuggling, the chest and the fishing. open_nautica fills the office's menu, and its
 * rows call back into rent and the smuggling run.
 */
#include "world/coast.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "render/mesh.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

using eng::Color;
using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

constexpr Color ASPHALT{0.2f, 0.2f, 0.22f};
constexpr Color WOOD{0.55f, 0.4f, 0.25f};
constexpr Color DARK_WOOD{0.35f, 0.25f, 0.15f};
constexpr Color RAIL{0.85f, 0.85f, 0.88f};
constexpr Color BRIDGE_LAMP{1.0f, 0.85f, 0.4f};
constexpr Color PIER_GREY{0.5f, 0.5f, 0.52f};
constexpr Color WHITE{0.95f, 0.95f, 0.95f};
constexpr Color POLE{0.15f, 0.15f, 0.16f};
constexpr Color PIER_LAMP{1.0f, 0.85f, 0.55f};
constexpr Color BUCKET{0.2f, 0.4f, 0.8f};
constexpr Color SIGN_BLUE{0.4f, 0.9f, 1.0f};
constexpr Color OFFICE_BLUE{0.3f, 0.7f, 1.0f};
constexpr Color SAND{0.88f, 0.8f, 0.58f};
constexpr Color HILL{0.35f, 0.55f, 0.25f};
constexpr Color TRUNK{0.45f, 0.32f, 0.2f};
constexpr Color FROND{0.2f, 0.55f, 0.2f};
constexpr Color CHEST{0.45f, 0.28f, 0.12f};
constexpr Color GOLD{1.0f, 0.8f, 0.2f};
constexpr Color ISLAND_SIGN{1.0f, 0.85f, 0.3f};
constexpr Color MAP_BRIDGE{0.55f, 0.55f, 0.6f};
constexpr Color MAP_QUAY{0.6f, 0.6f, 0.58f};
constexpr Color MAP_PIER{0.6f, 0.45f, 0.3f};
constexpr Color MAP_ISLAND{0.8f, 0.72f, 0.5f};
constexpr Color RESCUE_BLUE{0.5f, 0.8f, 1.0f};
constexpr Color RENT_BLUE{0.3f, 0.7f, 1.0f};

// Where a rented boat waits: beside the walkway's east railing, bow to the open sea.
constexpr float BOAT_X = 132.2f;
constexpr float BOAT_Y = -1.25f;
constexpr float BOAT_DZ = 100.0f;

// Ignores height, so a deck or quay is not counted as farther away for being above the water.
float flat_dist(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

void coast::build(vq::city* c) {
    if (!c) return;
    // 1.
    city = c;
    size = c->size;
    const float s = size;
    kiosk = Vec3(140.0f, 0.0f, s + 58.0f);
    nautica = Vec3(108.0f, 0.0f, s + 58.0f);

    // 2. The beach closure; the pier's and the bridge's openings stay free.
    c->_wall({4, 40, 100}, {-6, 20, s + 40});
    c->_wall({4, 40, 100}, {s + 6, 20, s + 40});
    // Takes the two x ends and works out the width and middle: from -8 to 118.5 gives 126.5 wide,
    // centred on 55.25. The three calls leave 13 m open for the pier and 15 m for the bridge.
    auto shore = [&](float x0, float x1) { c->_wall({x1 - x0, 46, 2}, {(x0 + x1) / 2.0f, 18, s + 87}); };
    shore(-8.0f, 118.5f);
    shore(131.5f, BRIDGE_X - 7.5f);
    shore(BRIDGE_X + 7.5f, s + 8.0f);
    // Closes the space under the bridge's opening. Its top is at 0.3 + 1.3 = 1.6, just below the
    // deck's underside at 1.7, so it does not stick up into the roadway.
    c->_wall({15, 2.6f, 2}, {BRIDGE_X, 0.3f, s + 87});

    // 3. The bridge.
    c->_box({14, 0.06f, 28}, {BRIDGE_X, 0.03f, s + 14}, ASPHALT);
    // Climbs to 2.1, which is the top of the deck that follows (1.9 plus half of 0.4). The ramp's
    // end and the deck's start share z at s + 64, so a change to one must be made to the other.
    _ramp(BRIDGE_X, 14.0f, s + 28.0f, s + 64.0f, 0.0f, 2.1f, ASPHALT);
    c->_box({14, 0.4f, 26}, {BRIDGE_X, 1.9f, s + 77}, ASPHALT, true);
    for (float side : {-7.2f, 7.2f}) {
        const float x = BRIDGE_X + side;
        c->_wall({0.4f, 3, 64}, {x, 2.5f, s + 58});
        c->_box({0.3f, 1, 62}, {x, 2.6f, s + 59}, RAIL);
        for (int k = 0; k < 7; ++k) c->_box({0.5f, 0.5f, 0.5f}, {x, 3.2f, s + 30 + 9.5f * k}, BRIDGE_LAMP, false, 2.0f);
    }
    for (int k = 0; k < 3; ++k) c->_box({10, 2, 1.5f}, {BRIDGE_X, 0.9f, s + 68 + 7.0f * k}, PIER_GREY);
    for (int k = 0; k < 6; ++k) c->_box({0.25f, 0.03f, 3}, {BRIDGE_X, 2.12f, s + 66 + 4.5f * k}, WHITE);
    c->_sign("RERARO VI ZURUZE", {BRIDGE_X, 7, s + 30}, {0.4f, 0.8f, 1.0f}, 1.0f);
    c->_map_quad({14, 92}, {BRIDGE_X, map_height::GROUND, s + 46}, MAP_BRIDGE);

    // 4. The quay the backdrop draws, and its container block.
    const float x0 = 0.45f * s, z0 = s + 90.0f;
    // The top lies at 0.6 + 1.5 = 2.1, level with the bridge deck, and the near edge at s + 90 is
    // where that deck ends, so cars roll across without a step.
    c->_wall({300, 3, 70}, {x0 + 150, 0.6f, z0 + 35});
    c->_wall({1, 4, 72}, {x0 - 0.5f, 4, z0 + 35});
    c->_wall({1, 4, 72}, {x0 + 300.5f, 4, z0 + 35});
    c->_wall({302, 4, 1}, {x0 + 150, 4, z0 + 70.5f});
    c->_wall({277, 12, 13.5f}, {x0 + 152.5f, 8, z0 + 16.8f});
    // The backdrop's cranes and ship have no colliders of their own.
    for (int g = 0; g < 3; ++g)
        for (float dx : {-6.0f, 6.0f})
            for (float dz : {-7.0f, 7.0f}) c->_wall({1.2f, 38, 1.2f}, {x0 + 70 + 80.0f * g + dx, 21, z0 + 52 + dz});
    c->_wall({220, 14, 32}, {x0 + 150, 2, z0 + 92});
    c->_map_quad({300, 70}, {x0 + 150, map_height::HIGHWAY, z0 + 35}, MAP_QUAY);

    // 5. The fishing pier.
    _ramp(125.0f, 10.0f, s + 51.0f, s + 66.0f, 0.0f, 0.8f, WOOD);
    // The deck's top is at 0.1 + 0.7 = 0.8, the height the ramp reaches at s + 66. The walkway
    // runs on to s + 170, where the wide head begins.
    c->_box({10, 1.4f, 104}, {125, 0.1f, s + 118}, WOOD, true);
    c->_box({100, 1.4f, 26}, {125, 0.1f, s + 183}, WOOD, true);
    for (int k = 0; k < 26; ++k) c->_box({10.05f, 0.02f, 0.12f}, {125, 0.81f, s + 68 + 4.0f * k}, DARK_WOOD);
    for (int k = 0; k < 25; ++k) c->_box({0.12f, 0.02f, 26.05f}, {77 + 4.0f * k, 0.81f, s + 183}, DARK_WOOD);
    for (float side : {-1.0f, 1.0f}) {
        c->_wall({0.4f, 3, 104}, {125 + 5.2f * side, 2, s + 118});
        c->_box({0.15f, 0.15f, 104}, {125 + 5.0f * side, 1.8f, s + 118}, WOOD);
    }
    c->_wall({0.4f, 3, 26}, {74.8f, 2, s + 183});
    c->_wall({0.4f, 3, 26}, {175.2f, 2, s + 183});
    c->_wall({101, 3, 0.4f}, {125, 2, s + 196.2f});
    // This wall ends at x 119.5 and the next one starts at 130.5. The gap between them is where
    // the 10 m walkway opens onto the head.
    c->_wall({45, 3, 0.4f}, {97, 2, s + 169.8f});
    c->_wall({45, 3, 0.4f}, {153, 2, s + 169.8f});
    for (int k = 0; k < 14; ++k)
        for (float side : {-5.0f, 5.0f}) c->_box({0.25f, 1.2f, 0.25f}, {125 + side, 1.4f, s + 68 + 7.5f * k}, WOOD);
    for (int k = 0; k < 13; ++k) c->_box({0.25f, 1.2f, 0.25f}, {77 + 8.0f * k, 1.4f, s + 195.8f}, WOOD);
    c->_box({100, 0.15f, 0.15f}, {125, 1.8f, s + 195.8f}, WOOD);
    auto rod = eng::Mesh::cylinder(0.02f, 0.04f, 3.0f, 6);
    for (int k = 0; k < 6; ++k) {
        const Vec3 p(80 + 18.0f * k, 0.8f, s + 194);
        c->_box({0.18f, 4, 0.18f}, p + Vec3(0, 2, 0), POLE);
        c->_sphere(0.3f, p + Vec3(0, 4.1f, 0), PIER_LAMP, 3.0f);
        c->_box({2, 0.45f, 0.6f}, p + Vec3(6, 0.25f, -2.5f), WOOD, true);
        c->_cyl(0.25f, 0.4f, p + Vec3(3, 0.2f, -0.6f), BUCKET);
        // All six rods share one mesh. The positive turn about x tips the upper end towards +z,
        // out over the open water.
        auto* r = c->_place(rod, std::nullopt, p + Vec3(1.5f, 1.2f, 0.6f), WOOD, 0.0f, 1, c);
        r->set_rotation({0.7f, 0, 0});
    }
    c->_sign("ZONA DE PESCA", {125, 5, s + 64}, SIGN_BLUE, 1.0f);
    c->_map_quad({10, 104}, {125, map_height::GROUND, s + 118}, MAP_PIER);
    c->_map_quad({100, 26}, {125, map_height::GROUND, s + 183}, MAP_PIER);

    // 6. The bait kiosk.
    c->_box({6, 3.2f, 4}, kiosk + Vec3(0, 1.6f, 2.5f), {0.25f, 0.55f, 0.75f}, true);
    c->_box({6.6f, 0.3f, 5}, kiosk + Vec3(0, 3.35f, 2.2f), WHITE);
    c->_box({4, 0.9f, 0.6f}, kiosk + Vec3(0, 0.45f, 0.3f), {0.8f, 0.8f, 0.82f}, true);
    c->_sign("CEBOS EL ANZUELO", kiosk + Vec3(0, 4.3f, 0.4f), SIGN_BLUE, 0.6f);
    // The point lies on the open side of the counter, 1.5 m from the kiosk's origin, where the
    // player can stand; the building itself is on the +z side.
    c->_add_poi("pesca", "CEBOS EL ANZUELO", kiosk + Vec3(0, 0, -1.5f), SIGN_BLUE);

    // 7.
    _build_sea();
    _build_bobber();
}

// Sets the sea's outer limits, the boat office, the mooring posts and the island. It reads the
// city, size and nautica that build has stored, so it cannot run first.
void coast::_build_sea() {
    vq::city* c = city.get();
    if (!c) return;
    const float s = size;
    // The side walls are 760 long and centred on s + 460, so they run from s + 80 to s + 840 and
    // meet the far wall at s + 820. That closes the water off on three sides.
    c->_wall({4, 20, 760}, {-260, 0, s + 460});
    c->_wall({4, 20, 760}, {900, 0, s + 460});
    c->_wall({1170, 20, 4}, {320, 0, s + 820});
    c->_wall({28, 6, 28}, {0.12f * s, 0, s + 115});

    c->_box({7, 3, 4}, nautica + Vec3(0, 1.5f, 2.5f), WHITE, true);
    c->_box({7.6f, 0.3f, 5}, nautica + Vec3(0, 3.2f, 2.2f), {0.1f, 0.35f, 0.75f});
    c->_sign("NÁUTICA SOMBRA", nautica + Vec3(0, 4.2f, 0.4f), OFFICE_BLUE, 0.6f);
    c->_add_poi("nautica", "NÁUTICA SOMBRA", nautica + Vec3(0, 0, -1.5f), OFFICE_BLUE);
    for (int k = 0; k < 3; ++k) c->_box({0.3f, 2.2f, 0.3f}, {131.2f, -0.2f, s + 92 + 9.0f * k}, DARK_WOOD);
    dropoff = Vec3(246.0f, 0.0f, s + 125.0f);

    // The island: a sand cone on a solid round base whose top is at y 0.4.
    c->_place(eng::Mesh::cylinder(ISLAND_R, 52.0f, 3.0f, 32), eng::Shape::cylinder(46.0f, 3.0f),
              ISLAND + Vec3(0, -1.1f, 0), SAND, 0.0f, 1, c);
    // The ball is 36 m across and squashed to 10 m tall. With its centre 1 m below the island's
    // origin, the hill rises 4 m above that origin.
    c->_sphere(18.0f, ISLAND + Vec3(-10, -1, -8), HILL)->set_scale({1.0f, 10.0f / 36.0f, 1.0f});
    // Its own generator, so the palms stand the same on every run and the city's draws stay untouched.
    eng::Random r(PALM_SEED);
    for (int i = 0; i < PALMS; ++i) {
        // Angle, distance and height are drawn in separate statements, which fixes their order.
        // Drawing them in another order would move every palm. The distance keeps trunks 8 m from
        // the centre and 6 m inside the rim.
        const float a = static_cast<float>(r.uniform(0.0, 2.0 * std::numbers::pi));
        const float d = static_cast<float>(r.uniform(8.0, ISLAND_R - 6.0));
        const float h = static_cast<float>(r.uniform(5.0, 8.0));
        const Vec3 p = ISLAND + Vec3(d * std::cos(a), 0.4f, d * std::sin(a));
        c->_cyl(0.25f, h, p + Vec3(0, h / 2.0f, 0), TRUNK);
        for (int j = 0; j < 5; ++j) {
            const float b = j * 2.0f * PI / 5.0f;
            c->_box({3.2f, 0.1f, 0.8f}, p + Vec3(1.4f * std::cos(b), h + 0.1f, 1.4f * std::sin(b)), FROND);
        }
    }
    const GrassPatch& g = ISLAND_GRASS;
    c->grass_blades(g.center, g.half, g.hole, g.count, g.seed, g.round_area);
    chest = ISLAND + Vec3(12.0f, 0.4f, 10.0f);
    c->_box({1.4f, 0.8f, 0.9f}, chest + Vec3(0, 0.4f, 0), CHEST, true);
    c->_box({1.45f, 0.12f, 0.95f}, chest + Vec3(0, 0.7f, 0), GOLD, false, 2.0f);
    c->_sign("ISLA DEL TESORO", ISLAND + Vec3(0, 12, 0), ISLAND_SIGN, 1.0f);
    c->_map_quad({84, 84}, {ISLAND.x, map_height::GROUND, ISLAND.z}, MAP_ISLAND);
}

// Lays a sloping slab whose upper side runs from height ya at za to yb at zb. za must be the
// smaller z, as the length is their difference.
void coast::_ramp(float x, float w, float za, float zb, float ya, float yb, const Color& col) {
    vq::city* c = city.get();
    if (!c) return;
    const float len = zb - za, rise = yb - ya;
    auto* holder = static_cast<eng::Node3D*>(c->add_child(std::make_unique<eng::Node3D>("CoastRamp")));
    // The slab is 0.4 thick and centred on the holder, so the holder goes 0.2 below the mean
    // height to bring the upper side to the wanted level.
    holder->set_position({x, (ya + yb) / 2.0f - 0.2f, (za + zb) / 2.0f});
    // A turn about x by a negative angle lifts the slab's +z end.
    holder->set_rotation({-std::atan2(rise, len), 0, 0});
    // The slab is as long as the slope, not its footprint, plus 0.2 so that its ends overlap what
    // they join. The bridge ramp covers 36 m and rises 2.1, which gives about 36.06 + 0.2.
    c->_box({w, 0.4f, std::sqrt(len * len + rise * rise) + 0.2f}, {0, 0, 0}, col, true, 0.0f, 1, holder);
}

// ---- frame step ---------------------------------------------------------------------

void coast::tick(double delta) {
    if (!main) return;
    player* p = main->player.get();
    if (!p) return;
    // Rescue from below the sea, anywhere in the world; a driver is where his vehicle is.
    const car* seat = p->vehicle.get();
    if ((seat ? seat->global_position() : p->global_position()).y < RESCUE_Y) {
        // A spot on the beach, 20 m to the side of the bridge and 47 m short of the shore wall.
        const Vec3 back(BRIDGE_X - 20.0f, 1.0f, size + 40.0f);
        if (car* v = p->vehicle.get()) {
            v->set_global_position(back + Vec3(0, 0.5f, 0));
            // Without clearing both values the vehicle would arrive with the speed of its fall or
            // its drive. The player stays in the seat and is moved along with it.
            v->velocity = Vec3(0.0f);
            v->speed = 0.0;
            p->set_global_position(v->global_position());
        } else {
            p->set_global_position(back);
            p->velocity = Vec3(0.0f);
        }
        if (main->hud) main->hud->add_feed("¡Al agua! Vuelves a la playa empapado", RESCUE_BLUE);
    }
    // Leaving a boat puts the player in the water; set him down on land. Only out
    // at sea, beyond the shore wall: an arrest or a knock-out from a boat has
    // already placed him in town.
    const car* v = p->vehicle.get();
    const bool in_boat = v && v->is_boat();
    // was_boat still holds last frame's answer here, so this is true only in the first frame after
    // leaving the boat. The shore wall stands at s + 87, and the limit lies 1 m beyond it.
    if (was_boat && !v && p->global_position().z > size + 88.0f) {
        p->set_global_position(dock_point(p->global_position()));
        p->velocity = Vec3(0.0f);
    }
    // Has to come after the test above; set earlier, it would already say that there is no boat
    // and the player would stay in the water.
    was_boat = in_boat;
    _update_smuggle(in_boat);
    _chest_prompt();
    _fishing(delta);
}

// Finds the nearest landing place by clamping p into each strip of land, which gives that strip's
// closest point, and comparing flat distances. From x 200, z s + 150, the walkway is 71 m away,
// the pier's head 43, the quay 78 and the beach 70, so of these four the head wins.
Vec3 coast::dock_point(const Vec3& p) const {
    const float s = size;
    Vec3 cands[5];
    int n = 0;
    // The heights are a little above each surface: 1.2 over the pier's 0.8 here, and 2.7 over the
    // quay's 2.1 below. The player drops the last bit instead of starting inside the deck.
    cands[n++] = Vec3(128.8f, 1.2f, std::clamp(p.z, s + 72.0f, s + 168.0f));
    cands[n++] = Vec3(std::clamp(p.x, 78.0f, 172.0f), 1.2f, s + 183.0f);
    cands[n++] = Vec3(std::clamp(p.x, 260.0f, 556.0f), 2.7f, std::clamp(p.z, s + 92.0f, s + 100.0f));
    cands[n++] = Vec3(std::clamp(p.x, -4.0f, 572.0f), 0.6f, s + 80.0f);
    const float axis = flat_dist(p, ISLAND);
    // At the island's very centre there is no direction to divide out, so the island is left out
    // of the choice.
    if (axis > 0.1f) {
        const Vec3 u((p.x - ISLAND.x) / axis, 0.0f, (p.z - ISLAND.z) / axis);
        // The shore point lies 37 m out from the centre, well within the solid base, whose radius
        // is 46.
        cands[n++] = ISLAND + 37.0f * u + Vec3(0, 1.4f, 0);
    }
    Vec3 best = cands[0];
    float best_d = flat_dist(p, best);
    // Only a strictly shorter distance replaces the choice, so on a tie the earlier place stays.
    for (int i = 1; i < n; ++i)
        if (const float d = flat_dist(p, cands[i]); d < best_d) {
            best = cands[i];
            best_d = d;
        }
    return best;
}

// ---- boat office --------------------------------------------------------------------

void coast::rent(const std::string& tid, int price) {
    // Payment comes first. If spend refuses, the old boat, the menu and the sea are left as they
    // were.
    if (!main || !main->spend(price)) return;
    if (main->shop) main->shop->close();
    if (car* old = boat.get()) {
        // The player must leave the old boat before it is queued for deletion, or he would be
        // sitting in a vehicle that vanishes.
        if (player* p = main->player.get(); p && p->vehicle.get() == old) p->exit_vehicle();
        // Taken out of the list of cars right away, since the node itself is only queued here and
        // code going through that list could still meet it.
        std::erase_if(main->cars, [old](const eng::Weak<car>& w) { return w.get() == old; });
        old->queue_free();
    }
    boat = {};
    auto b = std::make_unique<car>();
    // Type, paint and main are set before add_child, so the car already has them when it enters
    // the tree.
    b->type_id = tid;
    b->car_id = origin::boat_rent;
    b->paint = tid == "lancha" ? Color(0.1f, 0.35f, 0.8f) : Color(1.0f, 0.75f, 0.1f);
    b->main = main;
    // Ownership passes to main's tree with the move. From here on raw only refers to the boat, as
    // do the entries in cars and boat.
    auto* raw = static_cast<car*>(main->add_child(std::move(b)));
    raw->set_global_position({BOAT_X, BOAT_Y, size + BOAT_DZ});
    raw->set_rotation({0.0f, PI, 0.0f});
    main->cars.emplace_back(raw);
    boat = raw;
    std::string shown = raw->type_name();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // the bytes of accented letters can be where char is signed.
    for (char& ch : shown) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (main->hud)
        main->hud->big_screen("¡AL AGUA!", fmt::format("Tu {} te espera junto a la pasarela de pesca", shown), RENT_BLUE);
    if (main->sfx) main->sfx->play("checkpoint");
}

// Builds the rows from the money, rank and smuggling state of this moment. They do not update by
// themselves, so the menu is opened again when the state changes under it.
void coast::open_nautica() {
    if (!main || !main->shop) return;
    std::vector<PlaceItem> rows;
    auto rental = [&](const char* name, const char* desc, const char* tid, int price) {
        PlaceItem it;
        it.name = name;
        it.desc = desc;
        it.price = price;
        it.label = "Alquilar";
        // Only greys the row out according to the money held now. rent charges through spend when
        // the row is picked, and that decides.
        it.enabled = main->money >= price;
        // Name and price are captured by value, because rental's parameters no longer exist when
        // the row is picked.
        it.cb = [this, tid = std::string(tid), price] { rent(tid, price); };
        rows.push_back(std::move(it));
    };
    rental("Moto de agua", "Rápida y nerviosa. Aparece junto a la pasarela de pesca.", "jetski", 300);
    rental("Lancha", "Más pesada, aguanta más golpes. Ideal para llegar a la Isla del Tesoro.", "lancha", 800);
    PlaceItem it;
    // One row serves both ways: it offers the job while none is running and offers to drop it
    // otherwise.
    if (!smuggling()) {
        it.name = "Contrabando por mar";
        it.desc =
            "Recoge 3 fardos flotando mar adentro y llévalos al embarcadero del puerto. 1.500 € por fardo; la policía "
            "te esperará en tierra. Rango Atracador.";
        it.label = "Aceptar";
        it.enabled = main->rank() >= 2;
        it.cb = [this] {
            // The menu closes before the run starts; main is tested again because this runs later,
            // when the player picks the row.
            if (main && main->shop) main->shop->close();
            start_smuggle();
        };
    } else {
        it.name = "Abandonar el contrabando";
        it.desc = "Los fardos se hunden.";
        it.label = "Abandonar";
        it.cb = [this] {
            _end_smuggle();
            // Opens the menu afresh, so that the row goes back from dropping the job to offering
            // it.
            open_nautica();
        };
    }
    rows.push_back(std::move(it));
    main->shop->show_place("NÁUTICA SOMBRA",
                           "Alquiler de barcos. Al bajarte te dejamos en el embarcadero más cercano. La Isla del "
                           "Tesoro está mar adentro, al sur.",
                           std::move(rows));
}

}  // namespace vq
