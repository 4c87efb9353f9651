/*
 * Builds the whole city as child nodes of one node: ground, roads, blocks, shops, ramps and cash
 * machines, plus the lists of robbery spots, places, parked cars, lamps and signs that go with
 * them. build() walks the blocks in a fixed order, and each block looks up its content in the
 * tables below. Nearly every piece passes through the small placement helpers, which share meshes
 * and materials through two caches. Random choices come from the one eng::rng(), so the order of
 * calls is part of the result: an extra draw changes everything drawn after it. The road graph at
 * the end of the toolkit is plain arithmetic on crossings and needs no built nodes.
 */
#include "world/city.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <fmt/format.h>

#include "people/character.h"
#include "core/scene_tree.h"
#include "world/look.h"
#include "os/hash.h"
#include "os/random.h"
#include "physics/physics_body.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/multimesh.h"

namespace vq {

using eng::Color;
using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// What stands on a special block.
enum class Place : uint8_t { bank, poi, negocio, chopshop, hospital, taller, carreras, police, park, landmark };

// One special block. Only the poi and negocio rows have their kind, title and accent passed on by
// _block, and only landmark rows their number; for the other places the builder gets nothing but
// the block's origin.
struct BlockRow {
    int bx, bz;
    Place place;
    const char* kind;  // Poi kind, or the business id of a "negocio"
    const char* title;
    Color accent;
    int landmark = 0;
};

// Tested in this order for every block; the shops come after all of them.
constexpr BlockRow BLOCK_TABLE[] = {
    {3, 3, Place::bank, "", "", {}},
    {2, 6, Place::poi, "guarida", "TU GUARIDA", {0.3f, 0.9f, 0.4f}},
    {5, 5, Place::chopshop, "desguace", "DESGUACE", {1.0f, 0.55f, 0.15f}},
    {5, 0, Place::poi, "mercado", "MERCADO NEGRO", {0.7f, 0.35f, 1.0f}},
    {4, 2, Place::poi, "armeria", "ARMERÍA EL GATILLO", {0.75f, 0.78f, 0.82f}},
    {0, 6, Place::poi, "ropa", "ROPA URBANA", {1.0f, 0.45f, 0.75f}},
    {7, 3, Place::hospital, "hospital", "HOSPITAL", {1.0f, 0.3f, 0.3f}},
    {3, 1, Place::taller, "taller", "TALLER TUNING", {0.2f, 0.85f, 0.95f}},
    {7, 5, Place::carreras, "carreras", "CARRERAS CALLEJERAS", {1.0f, 0.9f, 0.2f}},
    {0, 0, Place::negocio, "lavanderia", "LAVANDERÍA BURBUJA", {0.4f, 0.75f, 1.0f}},
    {6, 3, Place::negocio, "bar", "BAR EL CALLEJÓN", {1.0f, 0.65f, 0.2f}},
    {3, 5, Place::negocio, "club", "CLUB NEÓN", {1.0f, 0.3f, 0.9f}},
    {1, 6, Place::police, "", "", {}},
    {1, 3, Place::poi, "casino", "CASINO GRAN FORTUNA", {1.0f, 0.82f, 0.25f}},
    {3, 0, Place::poi, "sabueso", "EL SABUESO", {1.0f, 0.4f, 0.3f}},
    {6, 0, Place::poi, "concesionario", "SOMBRA MOTORS", {0.4f, 0.8f, 1.0f}},
    {1, 4, Place::poi, "gimnasio", "GIMNASIO HIERRO", {0.95f, 0.25f, 0.25f}},
    {6, 6, Place::poi, "pizzeria", "PIZZA VELOZ", {1.0f, 0.35f, 0.15f}},
    {4, 4, Place::park, "", "", {}},
    {6, 1, Place::park, "", "", {}},
    {2, 3, Place::landmark, "", "", {}, 0},
    {4, 3, Place::landmark, "", "", {}, 1},
    {3, 4, Place::landmark, "", "", {}, 2},
};

// One shop that can be robbed. The figures go unchanged into its RobSpot, where stars also sets
// the rank.
struct ShopRow {
    int bx, bz;
    const char* name;
    int min, max;
    double time;
    int stars;
};

// The name does more than fill the sign: shop_kind reads its first letters to pick the furniture,
// colours and goods, so renaming a shop can change its kind. A row placed on a block that
// BLOCK_TABLE already holds would not be built, since that table is searched first.
constexpr ShopRow SHOPS[] = {
    {1, 1, "Supermercado 24/7", 300, 700, 5.0, 1}, {5, 2, "Joyería Diamante", 1500, 3000, 8.0, 3},
    {2, 4, "Gasolinera Sur", 250, 600, 5.0, 1},    {6, 5, "Licorería El Trago", 300, 800, 5.0, 2},
    {0, 3, "Tienda de Móviles", 800, 1600, 7.0, 2}, {4, 6, "Casa de Empeños", 600, 1400, 6.0, 2},
    {7, 7, "Gasolinera Norte", 250, 600, 5.0, 1},  {2, 1, "Farmacia", 300, 700, 5.0, 1},
};

// Block column and block row of each cash machine; the second number of the pair is the z index.
// They stand at the block's edge whatever the block holds.
constexpr glm::ivec2 ATM_BLOCKS[] = {{0, 1}, {2, 2}, {4, 1}, {7, 1}, {1, 4}, {3, 6}, {5, 3}, {6, 7}, {0, 7}, {7, 4}};

// Block column and road line of each stunt ramp.
constexpr glm::ivec2 RAMP_SEGMENTS[] = {{1, 2}, {5, 4}, {3, 7}, {6, 1}, {0, 5}, {4, 8}};

// Tries, not cars: 45 is the upper limit, and each spot that fails a test lowers the number
// actually parked.
constexpr int PARKED_TRIES = 45;
constexpr float SPAWN_CLEARANCE = 14.0f;
// Parked cars stand this far apart at least, and a car's length clear of a ramp's deck.
constexpr float PARKED_GAP = 7.0f;
constexpr float DECK_CLEAR = 2.5f;
// Distance from a crossing, measured on the ground plane, within which next_waypoint looks on to
// the next one.
constexpr float WAYPOINT_REACH = 8.0f;

constexpr Color LAMP_GREY{0.28f, 0.3f, 0.3f};
constexpr Color LAMP_HEAD{1.0f, 0.72f, 0.38f};
constexpr Color KERB{0.72f, 0.7f, 0.66f};
constexpr Color SAND{0.86f, 0.78f, 0.58f};

float key_of(float v) { return v == 0.0f ? 0.0f : v; }  // -0 and 0 are one key

}  // namespace

city::city() : eng::Node3D("City") {}
city::~city() = default;

// The world that receives the colliders. Without one supplied in physics, the city makes its own
// on first use and keeps it. Set physics before anything solid is built, or the earlier bodies
// stay in a different world from the later ones.
eng::PhysicsWorld& city::world() {
    if (physics) return *physics;
    if (!own_world_) own_world_ = std::make_unique<eng::PhysicsWorld>();
    return *own_world_;
}

// ---- world build ----------------------------------------------------------------------

void city::build() {
    // 1. Where the player starts: on road line 3 before the bank.
    spawn_point = Vec3(252, 1, 217);
    // Both spawn values are set first; _parked_spots, the last step, measures its clearance from
    // spawn_point.
    spawn_yaw = PI;

    // 2. Ground and beach, then the sea and hills.
    _boxm({1174, 1, 914}, {287, -0.5f, 157}, look::grass(), true);
    // The sand continues the grass where that ends: the grass slab runs to z = 157 + 457 = 614 and
    // the sand covers 637 - 23 = 614 to 660. Its top lies at -0.02, just under the grass at 0, so
    // the beach sits a touch lower.
    _box({1174, 1, 46}, {287, -0.52f, 637}, SAND, true);
    _sea(size * 0.5f);
    _hills(size * 0.5f);

    // 3. Three sides closed; the sea side is the coast's.
    _wall({4, 40, 614}, {-6, 20, 287});
    _wall({4, 40, 614}, {580, 20, 287});
    _wall({614, 40, 4}, {287, 20, -6});

    // 4. Roads: everything drives on the ground slab, so they have no colliders.
    for (int i = 0; i <= BLOCKS; ++i) {
        // One line more than there are blocks, because a road also runs along the outer side of
        // the last block.
        float p = road_line(i);
        _boxm({574, 0.04f, 14}, {287, 0.02f, p}, look::asphalt());
        // Raised 2 mm over the crossing strip: tops at 0.042 and 0.04. At equal height the two
        // would flicker where they cross.
        _boxm({14, 0.04f, 574}, {p, 0.022f, 287}, look::asphalt());
    }
    _road_marks();

    // 5. The blocks, bx outer, bz inner.
    for (int bx = 0; bx < BLOCKS; ++bx)
        for (int bz = 0; bz < BLOCKS; ++bz) _block(bx, bz);

    // 6. Batched passes over the whole city.
    _flush_palms();
    // These passes come after the block loop, so they can work from what all the blocks have left
    // behind.
    _street_wear();
    _map_layer();
    _street_furniture();
    _graffiti();
    _flush_details();

    // 7. Parked cars.
    _parked_spots();
}

// Lays what all blocks have in common (pavement, kerbs, perhaps palms, two lamps), then picks one
// content: the first matching row of BLOCK_TABLE, else a shop, else plain filling. A table row
// ends the search with return, so a second row for the same block would have no effect.
void city::_block(int bx, int bz) {
    const Vec3 o = block_origin(bx, bz);
    _boxm({BLOCK, 0.08f, BLOCK}, o + Vec3(HALF, 0.04f, HALF), look::sidewalk());
    // The kerb is 0.1 high against the pavement's 0.08, so its edge shows 2 cm above the slab and
    // their tops do not coincide.
    _box({BLOCK, 0.1f, 0.3f}, o + Vec3(HALF, 0.05f, 0.15f), KERB);
    _box({BLOCK, 0.1f, 0.3f}, o + Vec3(HALF, 0.05f, BLOCK - 0.15f), KERB);
    _box({0.3f, 0.1f, BLOCK}, o + Vec3(0.15f, 0.05f, HALF), KERB);
    _box({0.3f, 0.1f, BLOCK}, o + Vec3(BLOCK - 0.15f, 0.05f, HALF), KERB);

    // The palm draw precedes whatever the block's own builder draws, so moving it would change the
    // look of this block and of those after it.
    if (_palm_decision(bx, bz)) _street_palms(o);

    _lamp(o + Vec3(1, 0, 1));
    _lamp(o + Vec3(55, 0, 55));

    for (const auto& row : BLOCK_TABLE) {
        if (row.bx != bx || row.bz != bz) continue;
        switch (row.place) {
            case Place::bank: _bank(o); break;
            case Place::poi: _poi(o, row.kind, row.title, row.accent); break;
            case Place::negocio: _negocio(o, row.kind, row.title, row.accent); break;
            case Place::chopshop: _chopshop(o); break;
            case Place::hospital: _hospital(o); break;
            case Place::taller: _taller(o); break;
            case Place::carreras: _carreras(o); break;
            case Place::police: _police(o); break;
            case Place::park: _park(o); break;
            case Place::landmark: _landmark(o, row.landmark); break;
        }
        return;
    }
    for (int i = 0; i < static_cast<int>(std::size(SHOPS)); ++i) {
        if (SHOPS[i].bx != bx || SHOPS[i].bz != bz) continue;
        _shop(o, i);
        // A shop takes only part of its block; the flag tells the filler that one is already
        // there.
        _fill_block(o, true);
        return;
    }
    _fill_block(o, false);
}

// The chop shop's yard gets no palms, and makes no draw for them.
bool city::_palm_decision(int bx, int bz) { return !(bx == 5 && bz == 5) && eng::rng().chance(0.65); }

// Picks places for parked cars along the roads. Each try draws road, span, distance along the
// span, side and direction, five draws in that order, before anything can reject it. The cars are
// only recorded here as position and yaw.
void city::_parked_spots() {
    auto& r = eng::rng();
    for (int n = 0; n < PARKED_TRIES; ++n) {
        int road = static_cast<int>(r.range(0, BLOCKS));
        int span = static_cast<int>(r.range(0, BLOCKS - 1));
        float t = CELL * span + ROAD + static_cast<float>(r.uniform(6.0, 50.0));
        int side = r.chance(0.5) ? 1 : -1;
        // Cars stand 5 from the middle of the road. The asphalt is 14 wide, so that leaves 2 to
        // its edge.
        float lat = road_line(road) + side * 5.0f;
        ParkedSpot s;
        // Either way the car stands on the right-hand side for its direction (yaw 0 faces -z).
        if (r.chance(0.5)) {
            s.pos = Vec3(t, 0.3f, lat);
            // With yaw 0 facing -z, a quarter turn of PI / 2 faces -x, whose right-hand side is
            // -z. That is why side -1 goes with PI / 2 here, while side 1, at greater x, goes with
            // yaw 0 in the other branch.
            s.rot = side == -1 ? PI / 2 : -PI / 2;
        } else {
            s.pos = Vec3(lat, 0.3f, t);
            s.rot = side == 1 ? 0.0f : PI;
        }
        // Keeps a parked car from standing where the player starts. Leaving the try here is
        // harmless to the random sequence, as its five draws are done.
        if (glm::distance(s.pos, spawn_point) <= SPAWN_CLEARANCE) continue;
        // Every try keeps its draws, so a dropped spot shifts nothing after it.
        const bool crowded = std::any_of(parked_spots.begin(), parked_spots.end(), [&](const ParkedSpot& o) {
            return glm::distance(o.pos, s.pos) < PARKED_GAP;
        });
        if (!crowded && !_on_ramp_deck(s.pos)) parked_spots.push_back(s);
    }
}

// Tells whether p is on a ramp or too near one. It works from RAMP_SEGMENTS and not from the ramps
// list, so it gives the same answer whether or not build_ramps has run. The centre formula must
// stay equal to the one in build_ramps.
bool city::_on_ramp_deck(const Vec3& p) {
    for (const auto& seg : RAMP_SEGMENTS) {
        const float x = CELL * seg.x + 42.0f, z = road_line(seg.y) + 3.2f;
        // Distance to a rectangle: 4.5 and 2.5 are half of the 9 by 5 deck, and inside it both
        // terms clamp to 0. A car 6 along x from the centre gives ox = 1.5 and oz = 0, which is
        // within 2.5 and rejected; one at 8 gives 3.5 and passes.
        const float ox = std::max(0.0f, std::abs(p.x - x) - 4.5f), oz = std::max(0.0f, std::abs(p.z - z) - 2.5f);
        if (std::hypot(ox, oz) <= DECK_CLEAR) return true;
    }
    return false;
}

// Puts one tilted deck on each listed road segment, with its stripes as children of the same
// holder so that they tilt along. The collider belongs to the deck alone. Each ramp also gets a
// map marker and an entry with its low end and its direction.
void city::build_ramps() {
    const float tilt = 16.0f * PI / 180.0f;
    for (const auto& seg : RAMP_SEGMENTS) {
        float x = CELL * seg.x + 42.0f;
        float z = road_line(seg.y) + 3.2f;
        auto* holder = static_cast<eng::Node3D*>(add_child(std::make_unique<eng::Node3D>("Ramp")));
        // The height brings the low edge down to the road. With 16 degrees, 4.5 * sin is about
        // 1.24, so the centre sits at 1.04; at the low end the top surface comes to 1.04 - 1.24 +
        // 0.19, close to 0, and at the high end to about 2.47.
        holder->set_position({x, 4.5f * std::sin(tilt) - 0.2f, z});
        holder->set_rotation({0, 0, tilt});
        _box({9, 0.4f, 5}, {0, 0, 0}, {0.95f, 0.75f, 0.1f}, true, 0.0f, 1, holder);
        // The stripes are 0.02 thicker and wider than the deck, so they stand out of its faces and
        // do not flicker against them.
        for (float sx : {-3.4f, -1.2f, 1.0f, 3.2f}) _box({0.9f, 0.42f, 5.02f}, {sx, 0, 0}, {0, 0, 0}, false, 0.0f, 1, holder);
        _box({6, 1, 6}, {x, 89, z}, {1.0f, 0.8f, 0.1f}, false, 2.0f, 2);
        // The positive tilt about z raises the +x end. The stored point is therefore near the -x
        // edge, where a car drives on, and the direction is +x.
        ramps.push_back({Vec3(x - 4.4f, 0, z), Vec3(1, 0, 0)});
    }
}

// Each machine is a solid cabinet with a glowing screen and top, followed by a robbery spot in the
// pavement beside it. These spots are appended to the same list as the shops' spots, so their
// place in it depends on when this is called.
void city::build_atms() {
    for (const auto& b : ATM_BLOCKS) {
        const Vec3 o = block_origin(b.x, b.y);
        _box({0.9f, 1.9f, 0.6f}, o + Vec3(6, 0.95f, 0.5f), {0.55f, 0.58f, 0.62f}, true);
        _box({0.6f, 0.4f, 0.05f}, o + Vec3(6, 1.45f, 0.18f), {0.3f, 0.8f, 1.0f}, false, 2.0f);
        _box({0.95f, 0.25f, 0.65f}, o + Vec3(6, 2.0f, 0.5f), {0.1f, 0.5f, 0.25f}, false, 1.0f);
        RobSpot& s = _rob_spot(o + Vec3(6, 0, 1.4f), "Cajero automático", 200, 600, 4.0, 1, 180);
        // Half the size of a shop's marker on the map. The blip is held weakly, hence the check.
        if (auto* blip = s.blip.get()) blip->set_scale({0.5f, 1, 0.5f});
    }
}

// ---- fingerprint ----------------------------------------------------------------------

std::string city::fingerprint(uint64_t draws) const {
    // Reduces the layout to one line that can be compared between runs. Records are written in
    // list order, so the same spots in another order give another hash. Positions are rounded to
    // four decimals, which hides smaller differences; nodes, signs and lamps do not enter.
    std::string text;
    auto v3 = [](const Vec3& p) { return fmt::format("{:.4f},{:.4f},{:.4f}", p.x, p.y, p.z); };
    for (const auto& s : rob_spots)
        text += fmt::format("R|{}|{}|{}|{}|{:.3f}|{}|{:.1f}|{}\n", s.name, v3(s.pos), s.min, s.max, s.time, s.stars,
                            s.cd, s.rank);
    for (const auto& p : pois)
        text += fmt::format("P|{}|{}|{}|{}|{:.3f},{:.3f},{:.3f},{:.3f}\n", p.kind, p.name, p.id, v3(p.pos), p.color.r,
                            p.color.g, p.color.b, p.color.a);
    for (const auto& s : parked_spots) text += fmt::format("A|{}|{:.4f}\n", v3(s.pos), s.rot);
    // The first 16 hex digits are 64 bits of the digest, enough to tell layouts apart by eye. The
    // draw count is printed beside the hash and is not part of it, so layouts with equal records
    // show equal hashes even when the number of draws differs.
    return fmt::format("tiradas={} robos={} lugares={} aparcados={} hash={}", draws, rob_spots.size(), pois.size(),
                       parked_spots.size(), eng::sha256_hex(text).substr(0, 16));
}

// ---- placement toolkit ----------------------------------------------------------------

std::shared_ptr<eng::StandardMaterial> city::mat(const Color& c, float glow) {
    // Pieces with equal colour, alpha and glow share one material. Changing the returned object
    // therefore changes every piece that uses it; a piece that needs its own look must get its own
    // material.
    std::array<float, 5> key{key_of(c.r), key_of(c.g), key_of(c.b), key_of(c.a), key_of(glow)};
    auto it = mats_.find(key);
    if (it != mats_.end()) return it->second;
    auto m = std::make_shared<eng::StandardMaterial>(c);
    if (glow > 0.0f) {
        m->emission_enabled = true;
        m->emission = Color(c.r, c.g, c.b, 1.0f);
        m->emission_energy = glow;
    }
    // Translucent pieces look the same by day and by night.
    if (c.a < 1.0f) {
        m->transparent = true;
        m->unshaded = true;
    }
    mats_.emplace(key, m);
    return m;
}

// Looks a material up without creating it and gives null if mat() has not been asked for that
// combination. The key has to be built exactly as in mat().
std::shared_ptr<eng::StandardMaterial> city::made_mat(const Color& c, float glow) const {
    auto it = mats_.find({key_of(c.r), key_of(c.g), key_of(c.b), key_of(c.a), key_of(glow)});
    return it == mats_.end() ? nullptr : it->second;
}

eng::Node3D* city::_place(std::shared_ptr<eng::Mesh> mesh, const std::optional<eng::Shape>& shape, const Vec3& pos,
                          const Color& c, float glow, int layer, eng::Node3D* parent) {
    // Only opaque pieces on layer 1 cast shadows. Markers on the map layer float high above the
    // streets and would otherwise darken them, and glass would throw a solid shadow.
    return _place_m(std::move(mesh), shape, pos, mat(c, glow), layer, parent, layer == 1 && c.a >= 1.0f);
}

// The one place where a visible piece becomes a node. Without a shape the mesh instance itself is
// added; with one, a static body is added and carries the mesh as its child. The parent owns the
// result and the returned pointer only refers to it. With a null parent the piece goes under the
// city.
eng::Node3D* city::_place_m(std::shared_ptr<eng::Mesh> mesh, const std::optional<eng::Shape>& shape, const Vec3& pos,
                            std::shared_ptr<eng::Material> m, int layer, eng::Node3D* parent, bool shadows) {
    if (!parent) parent = this;
    auto mi = std::make_unique<eng::MeshInstance3D>(std::move(mesh), std::move(m));
    // Layer numbers start at 1, the mask at bit 0: layer 1 gives 1, layer 2 gives 2, layer 3 gives
    // 4. Anything outside 1 to 20 falls back to layer 1, which also keeps the shift within range.
    mi->layers = layer >= 1 && layer <= 20 ? 1u << (layer - 1) : 1u;
    mi->cast_shadow = shadows;
    if (!shape) {
        mi->set_position(pos);
        return static_cast<eng::Node3D*>(parent->add_child(std::move(mi)));
    }
    auto body = std::make_unique<eng::StaticBody3D>(world(), std::vector<eng::Shape>{*shape});
    // The position goes on the body, and the mesh stays at the body's origin. Setting it on both
    // would count it twice and part the picture from the collider.
    body->set_position(pos);
    body->add_child(std::move(mi));
    return static_cast<eng::Node3D*>(parent->add_child(std::move(body)));
}

// For surfaces with a ready-made material. These go on layer 1 directly under the city and cast
// shadows, whatever the material.
eng::Node3D* city::_boxm(const Vec3& sz, const Vec3& pos, std::shared_ptr<eng::Material> m, bool solid) {
    std::optional<eng::Shape> shape;
    if (solid) shape = eng::Shape::box(sz);
    return _place_m(_box_mesh(sz), shape, pos, std::move(m), 1, nullptr, true);
}

eng::Node3D* city::_box(const Vec3& sz, const Vec3& pos, const Color& c, bool solid, float glow, int layer,
                        eng::Node3D* parent) {
    std::optional<eng::Shape> shape;
    if (solid) shape = eng::Shape::box(sz);
    return _place(_box_mesh(sz), shape, pos, c, glow, layer, parent);
}

eng::Node3D* city::_cyl(float radius, float height, const Vec3& pos, const Color& c, bool solid, float glow,
                        eng::Node3D* parent) {
    std::optional<eng::Shape> shape;
    if (solid) shape = eng::Shape::cylinder(radius, height);
    return _place(_cyl_mesh(radius, height), shape, pos, c, glow, 1, parent);
}

eng::Node3D* city::_ring(float radius, const Vec3& pos, const Color& c, float glow, eng::Node3D* parent) {
    auto* n = _place(_ring_mesh(radius), std::nullopt, pos, c, glow, 1, parent);
    // The flattening is done on the node, because the ring mesh is shared by all rings of that
    // radius.
    n->set_scale({1.0f, 0.25f, 1.0f});
    return n;
}

eng::Node3D* city::_sphere(float radius, const Vec3& pos, const Color& c, float glow) {
    return _place(_sphere_mesh(radius), std::nullopt, pos, c, glow, 1, this);
}

// A collider without a mesh: it stops things but is not drawn.
void city::_wall(const Vec3& sz, const Vec3& pos) {
    auto body = std::make_unique<eng::StaticBody3D>(world(), std::vector<eng::Shape>{eng::Shape::box(sz)},
                                                    eng::layer::world, eng::layer::all, "Wall");
    body->set_position(pos);
    add_child(std::move(body));
}

eng::Label3D* city::_text3d(const std::string& text, const Vec3& pos, const Color& c, eng::Node3D* parent) {
    auto l = std::make_unique<eng::Label3D>(text);
    l->modulate = c;
    l->set_position(pos);
    return static_cast<eng::Label3D*>((parent ? parent : this)->add_child(std::move(l)));
}

void city::_sign(const std::string& text, const Vec3& pos, const Color& c, float scale) {
    auto* label = _text3d(text, pos, c, this);
    label->font_size = 96;
    label->pixel_size = 0.02f * scale;
    label->outline_size = 18;
    // Upright: it turns about the vertical only.
    label->billboard = eng::Billboard::FixedY;
    // The base colour is kept next to the label, so it is still known if the label's own colour is
    // altered later.
    signs.push_back({label, c});
}

void city::_lamp(const Vec3& p) {
    // Records the foot of the post, not the head that glows about 7 above it.
    lamp_positions.push_back(p);
    _cyl(0.12f, 7.0f, p + Vec3(0, 3.5f, 0), LAMP_GREY);
    _box({1.6f, 0.14f, 0.14f}, p + Vec3(0.7f, 7.0f, 0.7f), LAMP_GREY);
    _box({0.7f, 0.18f, 0.4f}, p + Vec3(1.4f, 6.9f, 1.4f), LAMP_HEAD, false, 4.0f);
}

// Draws many copies of one mesh as a single node with a single material. The unit size matters
// only when no mesh is given. An empty list adds no node and returns null, so callers can pass
// groups that received nothing.
eng::Node3D* city::_multi(const std::vector<eng::Transform3D>& xforms, const Vec3& unit,
                          std::shared_ptr<eng::Material> m, std::shared_ptr<eng::Mesh> mesh, bool shadows) {
    if (xforms.empty()) return nullptr;
    auto mm = std::make_shared<eng::MultiMesh>(mesh ? std::move(mesh) : _box_mesh(unit));
    for (const auto& t : xforms) mm->add_instance(t);
    auto* batch = static_cast<eng::MultiMeshInstance3D*>(
        add_child(std::make_unique<eng::MultiMeshInstance3D>(std::move(mm), std::move(m))));
    batch->set_name("Multi");
    batch->cast_shadow = shadows;
    ++batches_;
    return batch;
}

std::shared_ptr<eng::Mesh> city::_box_mesh(const Vec3& sz) {
    // The first number of the key tells the shape: 0 box, 1 cylinder, 2 sphere, 3 ring. Without it
    // a sphere and a ring of equal radius would share an entry. The reference reaches into the
    // cache, so filling m also stores the mesh.
    auto& m = meshes_[{0.0f, sz.x, sz.y, sz.z}];
    if (!m) m = eng::Mesh::box(sz);
    return m;
}

std::shared_ptr<eng::Mesh> city::_cyl_mesh(float radius, float height) {
    auto& m = meshes_[{1.0f, radius, height, 0.0f}];
    if (!m) m = eng::Mesh::cylinder(radius, radius, height, 16);
    return m;
}

std::shared_ptr<eng::Mesh> city::_sphere_mesh(float radius) {
    auto& m = meshes_[{2.0f, radius, 0.0f, 0.0f}];
    if (!m) m = eng::Mesh::sphere(radius, radius * 2.0f, 16, 8);
    return m;
}

std::shared_ptr<eng::Mesh> city::_ring_mesh(float radius) {
    auto& m = meshes_[{3.0f, radius, 0.0f, 0.0f}];
    // The tube takes up the outer 0.09 of the radius, so a ring has to be larger than that.
    if (!m) m = eng::Mesh::torus(radius - 0.09f, radius, 40, 6);
    return m;
}

// ---- records --------------------------------------------------------------------------

RobSpot& city::_rob_spot(const Vec3& pos, const std::string& name, int mn, int mx, double time, int stars,
                         double cd) {
    RobSpot s;
    s.name = name;
    s.pos = pos;
    s.min = mn;
    s.max = mx;
    s.time = time;
    s.stars = stars;
    s.cd = cd;
    // Four stars or more give rank 2, three give rank 1, fewer give 0. A two-star shop is rank 0,
    // the three-star jeweller rank 1.
    s.rank = stars >= 4 ? 2 : (stars >= 3 ? 1 : 0);

    auto* marker = static_cast<eng::Node3D*>(add_child(std::make_unique<eng::Node3D>("RobMarker")));
    marker->set_position(pos);
    _cyl(1.2f, 0.02f, {0, 0.16f, 0}, {1.0f, 0.8f, 0.1f, 0.12f}, false, 0.0f, marker);
    _ring(1.25f, {0, 0.18f, 0}, {1.0f, 0.8f, 0.15f}, 1.2f, marker);
    _ring(0.75f, {0, 0.18f, 0}, {1.0f, 0.8f, 0.15f, 0.6f}, 0.6f, marker);
    auto* arrow = _text3d("▼", {0, 2.5f, 0}, {1.0f, 0.82f, 0.15f}, marker);
    arrow->font_size = 110;
    arrow->pixel_size = 0.005f;
    arrow->outline_size = 10;
    arrow->outline_modulate = Color(0.25f, 0.15f, 0.0f);
    arrow->billboard = eng::Billboard::Enabled;
    s.marker = marker;
    // The blip hangs under the city and not under the marker, so hiding the marker leaves it on
    // the map. Its height of 90 lies between the ramps' 89 and the places' 91, so seen from above
    // a place covers a spot and a spot covers a ramp.
    s.blip = _box({7, 1, 7}, pos + Vec3(0, 90, 0), {1.0f, 0.85f, 0.1f}, false, 2.0f, 2);
    rob_spots.push_back(std::move(s));
    // The reference points into a vector. Finish with it before the next spot is added, since
    // growth of the list can move the records and leave it dangling.
    return rob_spots.back();
}

// Adds the marker, the map blip and the record of a place. The id is left empty for the caller to
// fill through the returned reference, which is valid only until the next place is added.
Poi& city::_add_poi(const std::string& kind, const std::string& title, const Vec3& pos, const Color& c) {
    // These three kinds get a circle of radius 4 in place of 1.6, room for a car. The test
    // compares the kind's text, so a new drive-in kind must be added here as well.
    const bool drive_in = kind == "desguace" || kind == "taller" || kind == "carreras";
    const float r = drive_in ? 4.0f : 1.6f;
    auto* marker = static_cast<eng::Node3D*>(add_child(std::make_unique<eng::Node3D>("PoiMarker")));
    marker->set_position(pos);
    _cyl(r, 0.02f, {0, 0.1f, 0}, {c.r, c.g, c.b, 0.14f}, false, 0.0f, marker);
    _ring(r, {0, 0.13f, 0}, {c.r, c.g, c.b}, 1.4f, marker);
    _cyl(0.3f, 6.0f, {0, 3.0f, 0}, {c.r, c.g, c.b, 0.3f}, false, 1.5f, marker);
    _box({9, 1, 9}, pos + Vec3(0, 91, 0), {c.r, c.g, c.b}, false, 2.5f, 2);
    pois.push_back({kind, title, pos, c, ""});
    return pois.back();
}

// ---- road graph -----------------------------------------------------------------------

Crossing city::idx_of(const Vec3& p) {
    auto one = [](float v) {
        // Undoes road_line: take off half a road, divide by the cell and round to the nearest
        // line. A point halfway between two lines goes to the higher one, and one beyond the outer
        // roads is clamped to the nearest outer line, so the result is a real crossing.
        long i = std::lround((static_cast<double>(v) - ROAD * 0.5) / CELL);
        return static_cast<int>(i < 0 ? 0 : (i > BLOCKS ? BLOCKS : i));
    };
    return {one(p.x), one(p.z)};
}

// The crossing's y is the index along z. The height is 0, so distances to other points should be
// taken on the ground plane.
Vec3 city::intersection(const Crossing& idx) { return {road_line(idx.x), 0.0f, road_line(idx.y)}; }

namespace {
// Neighbour steps in their fixed order: +x, -x, +z, -z.
constexpr Crossing STEPS[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
// BLOCKS itself is allowed, as each axis has one more road line than blocks.
bool inside(const Crossing& n) { return n.x >= 0 && n.x <= city::BLOCKS && n.y >= 0 && n.y <= city::BLOCKS; }
}  // namespace

// A corner has two neighbours, a crossing on the outer road three and an inner one four.
std::vector<Crossing> city::neighbors(const Crossing& idx) {
    std::vector<Crossing> out;
    out.reserve(4);
    for (const Crossing& d : STEPS)
        if (inside(idx + d)) out.push_back(idx + d);
    return out;
}

// Called by every driver every frame, so it walks the steps without a list.
Vec3 city::next_waypoint(const Vec3& from, const Vec3& goal) {
    const Crossing cur = idx_of(from);
    const Vec3 cp = intersection(cur);
    // Beyond the reach, the answer is the nearest crossing itself, whatever the goal. This leads a
    // car that is off the roads back to the grid first.
    if (glm::distance(glm::vec2(from.x, from.z), glm::vec2(cp.x, cp.z)) > WAYPOINT_REACH) return cp;
    // The goal is put at height 0 like the crossings, so its altitude does not weigh in the
    // comparison.
    const Vec3 g(goal.x, 0.0f, goal.z);
    Vec3 best = cp;
    float best_d = 0.0f;
    bool found = false;
    for (const Crossing& d : STEPS) {
        if (!inside(cur + d)) continue;
        const Vec3 c = intersection(cur + d);
        const float dist = glm::distance(c, g);
        // A later neighbour wins only when strictly nearer.
        if (!found || dist < best_d) {
            best = c;
            best_d = dist;
            found = true;
        }
    }
    return best;
}

// ---- walk-in places -------------------------------------------------------------------

namespace {

struct ShopLook {
    Color inner, floor, counter;
};

ShopLook shop_look(ShopKind k) {
    constexpr Color FLOOR{0.72f, 0.7f, 0.66f}, WOOD_FLOOR{0.42f, 0.3f, 0.2f}, COUNTER{0.45f, 0.3f, 0.2f};
    switch (k) {
        case ShopKind::pharmacy: return {{0.74f, 0.82f, 0.78f}, FLOOR, COUNTER};
        case ShopKind::petrol: return {{0.78f, 0.72f, 0.62f}, FLOOR, COUNTER};
        case ShopKind::liquor: return {{0.55f, 0.38f, 0.3f}, WOOD_FLOOR, COUNTER};
        case ShopKind::phones: return {{0.62f, 0.66f, 0.74f}, FLOOR, COUNTER};
        case ShopKind::pawn: return {{0.6f, 0.5f, 0.38f}, WOOD_FLOOR, COUNTER};
        case ShopKind::jeweller: return {{0.2f, 0.18f, 0.24f}, {0.85f, 0.82f, 0.78f}, {0.12f, 0.12f, 0.14f}};
        case ShopKind::general: break;
    }
    return {{0.72f, 0.78f, 0.74f}, FLOOR, COUNTER};
}

constexpr Color SIGN_PICKS[] = {{0.85f, 0.3f, 0.25f}, {0.25f, 0.55f, 0.8f}, {0.95f, 0.75f, 0.2f}, {0.4f, 0.7f, 0.35f}};

constexpr Color GOODS_GENERAL[] = {{0.9f, 0.2f, 0.2f}, {1.0f, 0.8f, 0.2f}, {0.2f, 0.5f, 0.9f}, {0.3f, 0.8f, 0.3f}};
constexpr Color GOODS_PETROL[] = {{0.9f, 0.3f, 0.1f}, {0.2f, 0.2f, 0.25f}, {1.0f, 0.9f, 0.3f}, {0.2f, 0.6f, 0.9f}};
constexpr Color GOODS_PHARMACY[] = {{0.95f, 0.95f, 0.97f}, {0.3f, 0.8f, 0.5f}, {0.4f, 0.6f, 1.0f}, {1.0f, 0.6f, 0.7f}};
constexpr Color GOODS_LIQUOR[] = {{0.45f, 0.25f, 0.1f}, {0.15f, 0.4f, 0.15f}, {0.85f, 0.75f, 0.4f}, {0.6f, 0.1f, 0.15f}};
constexpr Color GOODS_JEWELLER[] = {{1.0f, 0.85f, 0.3f}, {0.8f, 0.8f, 0.85f}};
constexpr Color GOODS_PHONES[] = {{0.1f, 0.1f, 0.12f}, {0.9f, 0.9f, 0.92f}};
constexpr Color GOODS_PAWN[] = {{0.7f, 0.5f, 0.2f}, {0.3f, 0.3f, 0.35f}, {0.8f, 0.2f, 0.2f}, {0.85f, 0.85f, 0.8f}};

// Returns the address and the number of colours together, since the palettes hold two or four. The
// arrays are constants, so the pointer stays valid.
std::pair<const Color*, size_t> goods_palette(ShopKind k) {
    switch (k) {
        case ShopKind::petrol: return {GOODS_PETROL, std::size(GOODS_PETROL)};
        case ShopKind::pharmacy: return {GOODS_PHARMACY, std::size(GOODS_PHARMACY)};
        case ShopKind::liquor: return {GOODS_LIQUOR, std::size(GOODS_LIQUOR)};
        case ShopKind::jeweller: return {GOODS_JEWELLER, std::size(GOODS_JEWELLER)};
        case ShopKind::phones: return {GOODS_PHONES, std::size(GOODS_PHONES)};
        case ShopKind::pawn: return {GOODS_PAWN, std::size(GOODS_PAWN)};
        case ShopKind::general: break;
    }
    return {GOODS_GENERAL, std::size(GOODS_GENERAL)};
}

constexpr const char* CLERK_SKINS[] = {"skaterMaleA", "skaterFemaleA", "cyborgFemaleA"};

// A name shorter than the prefix gives a shorter piece and simply compares unequal.
bool begins(const std::string& s, std::string_view p) { return std::string_view(s).substr(0, p.size()) == p; }

}  // namespace

ShopKind city::shop_kind(const std::string& name) {
    // The prefixes for the jeweller, the phone shop and the pawn shop stop just before the
    // accented letter, so the match does not depend on how that letter is encoded. A name that
    // fits none, such as the supermarket, is a general shop.
    if (begins(name, "Joyer")) return ShopKind::jeweller;
    if (begins(name, "Farmacia")) return ShopKind::pharmacy;
    if (begins(name, "Gasolinera")) return ShopKind::petrol;
    if (begins(name, "Tienda de M")) return ShopKind::phones;
    if (begins(name, "Casa de Emp")) return ShopKind::pawn;
    if (begins(name, "Licor")) return ShopKind::liquor;
    return ShopKind::general;
}

void city::_room(const Vec3& c, float w, float d, float h, float door_w, float door_h, const Color& wall,
                 const Color& inner, const Color& floor, bool windows) {
    // 1. Floor: checkered when light (a grey of exactly 0.6 counts, whatever the float sum) and not a hall.
    const float lum = 0.2126f * floor.r + 0.7152f * floor.g + 0.0722f * floor.b;
    // The usual shop floor (0.72, 0.7, 0.66) has a luminance of about 0.70 and is checkered; the
    // wood floor comes to about 0.32 and stays plain. A width of 30 or more also turns the pattern
    // off.
    _boxm({w, 0.1f, d}, c + Vec3(0, 0.1f, 0), look::tiles(floor, lum >= 0.6f - 1e-4f && w < 30.0f));
    // 2. Skirting.
    _box({w - 0.9f, 0.25f, 0.06f}, c + Vec3(0, 0.27f, d / 2 - 0.5f), look::darken(inner, 0.45f));
    // 3. Roof and ceiling.
    _box({w + 0.2f, 0.4f, d + 0.2f}, c + Vec3(0, h + 0.2f, 0), look::darken(wall, 0.25f), true);
    _box({w - 0.2f, 0.05f, d - 0.2f}, c + Vec3(0, h - 0.03f, 0), look::darken(inner, 0.15f));
    // 4. Back and side walls with their inner lining.
    _box({w, h, 0.4f}, c + Vec3(0, h / 2, d / 2), wall, true);
    // The wall's inner face is 0.2 in from its centre, and the lining's outer face 0.205. This gap
    // of 5 mm keeps the two surfaces from flickering.
    _box({w - 0.8f, h, 0.05f}, c + Vec3(0, h / 2, d / 2 - 0.23f), inner);
    for (float sx : {-1.0f, 1.0f}) {
        _box({0.4f, h, d}, c + Vec3(sx * w / 2, h / 2, 0), wall, true);
        _box({0.05f, h, d - 0.8f}, c + Vec3(sx * (w / 2 - 0.23f), h / 2, 0), inner);
    }
    // 5. Front: the door in the middle, a section on each side.
    const float fz = -d / 2;
    // Width of the front on each side of the door. For a shop 22 wide with a door of 3 it is 9.5,
    // centred at 1.5 + 4.75 = 6.25, so each section spans 1.5 to 11.
    const float s = (w - door_w) / 2;
    for (float sx : {-1.0f, 1.0f}) {
        const float x = sx * (door_w / 2 + s / 2);
        if (windows) {
            // Stacked from the ground: a sill up to 0.8, glass from 0.8 to 3.2, wall from there to
            // the roof. A room with windows must therefore be higher than 3.2. The glass is 0.6
            // narrower than the section to leave room for a post of 0.3 at each end, and it is
            // solid like the wall.
            _box({s, 0.8f, 0.4f}, c + Vec3(x, 0.4f, fz), wall, true);
            _box({s - 0.6f, 2.4f, 0.08f}, c + Vec3(x, 2.0f, fz), {0.6f, 0.8f, 0.95f, 0.3f}, true);
            _box({s, h - 3.2f, 0.4f}, c + Vec3(x, (3.2f + h) / 2, fz), wall, true);
            _box({0.3f, 2.4f, 0.4f}, c + Vec3(sx * (w / 2 - 0.15f), 2.0f, fz), wall, true);
            _box({0.3f, 2.4f, 0.4f}, c + Vec3(sx * (door_w / 2 + 0.15f), 2.0f, fz), wall, true);
        } else {
            _box({s, h, 0.4f}, c + Vec3(x, h / 2, fz), wall, true);
        }
    }
    // The lintel fills from the top of the door to the roof, so door_h has to be less than h. In a
    // shop 5 high with a door of 3.2 it is 1.8 high, centred at 4.1.
    _box({door_w, h - door_h, 0.4f}, c + Vec3(0, (door_h + h) / 2, fz), wall, true);
    _box({door_w + 0.3f, 0.2f, 0.5f}, c + Vec3(0, door_h + 0.1f, fz), {0.2f, 0.2f, 0.22f});
}

eng::OmniLight3D* city::_inner_light(const Vec3& p, const Color& c, float range) {
    auto* l = make_child<eng::OmniLight3D>("InnerLight");
    l->color = c;
    l->energy = 0.9f;
    l->range = range;
    l->attenuation = 0.8f;
    // Shadows stay off: the fixture's light need not render the room again for each such lamp.
    l->shadow = false;
    l->set_position(p);
    return l;
}

character* city::_clerk(const Vec3& p) {
    auto body = std::make_unique<character>();
    // One draw for each clerk, whichever skin comes out.
    body->skin = CLERK_SKINS[eng::rng().index(static_cast<uint32_t>(std::size(CLERK_SKINS)))];
    body->set_name("Clerk");
    body->set_position(p);
    body->set_rotation({0.0f, PI, 0.0f});
    body->set_tag("base_y", p.y);
    auto* raw = static_cast<character*>(add_child(std::move(body)));
    if (tree())
        tree()->call_deferred([h = eng::Weak<character>(raw)] {
            if (auto* b = h.get()) b->play("idle");
        });
    return raw;
}

// Fills a shelf with small boxes in slots 0.45 apart and rows 0.6 apart. An empty slot costs one
// random draw and a filled one three, so changing the length, the rows or the chance shifts all
// later draws in the city.
void city::_shelf_goods(const Vec3& p, float length, int rows, ShopKind kind, bool along_z) {
    auto& r = eng::rng();
    const auto [palette, colours] = goods_palette(kind);
    // Whole slots only: a shelf of 12 has 26, one of 6 has 13. The first sits 0.25 in from the
    // end.
    const int n = static_cast<int>(length / 0.45f);
    // One group for each colour, because a batch has a single material. The 78 slots of a back
    // shelf thus become at most four nodes.
    std::vector<std::vector<eng::Transform3D>> groups(colours);
    const eng::Mat3 turn = along_z ? eng::basis_from_euler({0.0f, PI / 2, 0.0f}) : eng::Mat3(1.0f);
    for (int row = 0; row < rows; ++row) {
        const float y = 0.45f + 0.6f * static_cast<float>(row);
        for (int i = 0; i < n; ++i) {
            if (r.chance(0.15)) continue;
            const float t = -length / 2 + 0.25f + 0.45f * static_cast<float>(i);
            const Vec3 at = p + (along_z ? Vec3(0, y + 0.14f, t) : Vec3(t, y + 0.14f, 0));
            const uint32_t ci = r.index(static_cast<uint32_t>(colours));
            const float hs = static_cast<float>(r.uniform(0.7, 1.2));
            eng::Mat3 scale(1.0f);
            scale[1][1] = hs;
            // The height is scaled first, in the box's own axes, and then the box is turned, so
            // only its height varies whichever way the shelf runs.
            groups[ci].push_back({turn * scale, at});
        }
    }
    for (size_t ci = 0; ci < colours; ++ci)
        _multi(groups[ci], {0.32f, 0.3f, 0.26f}, look::plain(palette[ci], 0.5f), nullptr, false);
}

void city::_shop(const Vec3& o, int row) {
    const ShopRow& s = SHOPS[row];
    const Vec3 c = o + Vec3(28, 0, 11);

    // 1. Sign colour (drawn for every shop), kind, room.
    Color sign = SIGN_PICKS[eng::rng().index(static_cast<uint32_t>(std::size(SIGN_PICKS)))];
    const ShopKind kind = shop_kind(s.name);
    if (kind == ShopKind::pharmacy) sign = {0.2f, 0.8f, 0.4f};
    if (kind == ShopKind::jeweller) sign = {0.75f, 0.6f, 0.95f};
    const ShopLook lk = shop_look(kind);
    _room(c, 22, 14, 5, 3.0f, 3.2f, {0.88f, 0.85f, 0.78f}, lk.inner, lk.floor, true);

    // 2. Awning and name.
    _box({22.4f, 0.3f, 3.0f}, c + Vec3(0, 4.0f, -8.4f), sign);
    _sign(s.name, c + Vec3(0, 6.6f, -7), look::lighten(sign, 0.3f), 1.0f);

    // 3. Ceiling panels and the room's light.
    for (float x : {-6.0f, 0.0f, 6.0f})
        for (float z : {-3.0f, 3.0f}) _box({2.4f, 0.06f, 0.6f}, c + Vec3(x, 4.75f, z), {1.0f, 0.97f, 0.9f}, false, 1.3f);
    _inner_light(c + Vec3(0, 4.2f, 0), {1.0f, 0.95f, 0.85f}, 16);

    // 4. Counter and till.
    _box({9.0f, 1.1f, 1.0f}, c + Vec3(0, 0.55f, 2.6f), lk.counter, true);
    _box({9.2f, 0.08f, 1.2f}, c + Vec3(0, 1.14f, 2.6f), look::lighten(lk.counter, 0.3f));
    _box({0.6f, 0.35f, 0.45f}, c + Vec3(1.2f, 1.35f, 2.6f), {0.1f, 0.1f, 0.12f});
    _box({0.45f, 0.25f, 0.02f}, c + Vec3(1.2f, 1.62f, 2.45f), {0.2f, 0.9f, 0.35f}, false, 2.0f);

    // 5. The clerk behind the counter.
    character* clerk = _clerk(c + Vec3(0, 0.1f, 4.0f));

    // 6. Back shelf.
    _box({12.0f, 3.2f, 0.6f}, c + Vec3(0, 1.6f, 6.4f), {0.35f, 0.3f, 0.26f}, true);
    // Goods are centred on the shelf's front face: the shelf is 0.6 deep at 6.4, so its face is at
    // 6.1, and half of each box sticks out into view.
    _shelf_goods(c + Vec3(0, 0, 6.1f), 12, 3, kind);

    // 7. Furniture by kind.
    switch (kind) {
        case ShopKind::general:
        case ShopKind::pharmacy:
        case ShopKind::petrol:
        case ShopKind::liquor:
            for (float x : {-6.0f, 6.0f}) {
                _box({1.0f, 1.9f, 6.0f}, c + Vec3(x, 0.95f, -1.8f), {0.82f, 0.82f, 0.84f}, true);
                // The same shelf is stocked on both long sides, 0.55 from its middle, just outside
                // its half width of 0.5.
                _shelf_goods(c + Vec3(x - 0.55f, 0, -1.8f), 6, 3, kind, true);
                _shelf_goods(c + Vec3(x + 0.55f, 0, -1.8f), 6, 3, kind, true);
            }
            _box({0.9f, 2.4f, 6.0f}, c + Vec3(-10.25f, 1.2f, -1.0f), {0.75f, 0.9f, 1.0f}, true, 1.2f);
            break;
        case ShopKind::phones:
            for (float x : {-5.0f, 5.0f}) {
                _box({3.0f, 1.0f, 2.0f}, c + Vec3(x, 0.5f, -2.0f), {0.95f, 0.95f, 0.97f}, true);
                for (float px : {-1.05f, -0.35f, 0.35f, 1.05f})
                    _box({0.3f, 0.02f, 0.55f}, c + Vec3(x + px, 1.01f, -2.0f), {0.3f, 0.6f, 1.0f}, false, 2.0f);
            }
            break;
        case ShopKind::pawn:
            for (float x : {-6.0f, 6.0f}) {
                _box({1.0f, 2.6f, 7.0f}, c + Vec3(x, 1.3f, -1.5f), {0.4f, 0.32f, 0.25f}, true);
                _shelf_goods(c + Vec3(x, 0, -1.5f), 7, 4, kind, true);
            }
            break;
        case ShopKind::jeweller: {
            constexpr Color JEWELS[] = {{1.0f, 0.85f, 0.3f}, {0.3f, 0.9f, 1.0f}, {1.0f, 0.45f, 0.75f}};
            int k = 0;
            for (float x : {-6.5f, -2.2f, 2.2f, 6.5f}) {
                _box({3.0f, 1.0f, 1.2f}, c + Vec3(x, 0.5f, -1.5f), {0.12f, 0.12f, 0.14f}, true);
                _box({3.0f, 0.5f, 1.2f}, c + Vec3(x, 1.25f, -1.5f), {0.75f, 0.9f, 1.0f, 0.28f}, true);
                // The counter k runs on through all four cases, so the three colours do not start
                // afresh: the second case begins at 4 % 3 = 1. At 1.06 each jewel, 0.12 high,
                // rests on the base, whose top is at 1.0, inside the glass.
                for (float jx : {-1.05f, -0.35f, 0.35f, 1.05f})
                    _box({0.18f, 0.12f, 0.18f}, c + Vec3(x + jx, 1.06f, -1.5f), JEWELS[k++ % 3], false, 3.5f);
            }
            break;
        }
    }

    // 8. Outside.
    if (kind == ShopKind::petrol) {
        // The canopy's underside is at 5.35 and the pillars reach 5.4, so they end slightly inside
        // it and leave no gap.
        _box({14.0f, 0.5f, 6.0f}, c + Vec3(0, 5.6f, -11), {0.92f, 0.92f, 0.9f});
        for (float x : {-4.0f, 4.0f}) _box({0.4f, 5.4f, 0.4f}, c + Vec3(x, 2.7f, -11), {0.85f, 0.15f, 0.12f}, true);
        for (float x : {-2.8f, 5.2f}) _box({0.8f, 1.6f, 0.5f}, c + Vec3(x, 0.8f, -11), {0.95f, 0.8f, 0.15f}, true);
    } else if (kind == ShopKind::pharmacy) {
        _box({0.5f, 1.6f, 0.32f}, c + Vec3(9, 4.5f, -7.1f), {0.2f, 0.8f, 0.4f}, false, 3.0f);
        _box({1.6f, 0.5f, 0.32f}, c + Vec3(9, 4.5f, -7.1f), {0.2f, 0.8f, 0.4f}, false, 3.0f);
    }

    // 9. The spot, 0.7 m before the counter.
    RobSpot& spot = _rob_spot(c + Vec3(0, 0, 1.4f), s.name, s.min, s.max, s.time, s.stars, 120);
    // The clerk and the till are filled in right away through the reference, before another spot
    // can be added and move the list.
    spot.clerk = clerk;
    spot.till = c + Vec3(1.2f, 1.5f, 2.6f);
}

}  // namespace vq
