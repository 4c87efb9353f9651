// The streets' dressing and life: road markings, palms, benches, bins and
// hydrants, the traffic lights and their one city-wide clock, the rooftop
// billboards, and the per-frame blink, drift and light change.
#include <cmath>
#include <numbers>

#include "world/city.h"
#include "world/look.h"
#include "os/random.h"
#include "physics/physics_body.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"

namespace vq {

using eng::Color;
using eng::Mat3;
using eng::Transform3D;
using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

constexpr float MARK_LENGTH = city::BLOCK - 8.0f;  // stops 4 m short of each crossing
// Distance from a road line to the middle of the stripes that cross it. It is added on both sides,
// so every crossing gets up to four rows.
constexpr float ZEBRA_REACH = 9.2f;
// Seeds the generator private to build_props. Benches, bins and billboard angles use it and so
// draw nothing from the shared generator.
constexpr uint64_t PROPS_SEED = 4242;
constexpr int BILLBOARDS = 14;

// Seconds for a full round of one axis: 9 of green, 3 of yellow and 12 of red. light_state_at has
// these parts and the 12 s shift between axes as plain numbers, so a new cycle length means
// changing them too.
constexpr double LIGHT_CYCLE = 24.0;
constexpr float LAMP_DARK = 0.05f;
constexpr float LAMP_LIT = 3.0f;
// The order is red, yellow, green. The index is the state that light_state_at returns and also the
// lamp's place in the head from the top down, so the three must change together.
constexpr Color LAMP_COLOURS[] = {{0.9f, 0.1f, 0.05f}, {1.0f, 0.7f, 0.05f}, {0.1f, 0.9f, 0.3f}};

constexpr double BLINK_CYCLE = 1.6;
constexpr double BLINK_LIT = 0.5;
constexpr Color AVIATION{1.0f, 0.1f, 0.05f};
// Each value serves twice in update_props: it picks out the material to blink, and it is the
// energy that material returns to when lit.
constexpr float AVIATION_GLOWS[] = {5.0f, 8.0f};
constexpr float AVIATION_DARK = 0.2f;

// A road along z is a road along x turned a quarter about the vertical.
const Mat3& quarter() {
    static const Mat3 q = eng::basis_from_euler({0.0f, PI / 2, 0.0f});
    return q;
}

Mat3 yaw(float a) { return eng::basis_from_euler({0.0f, a, 0.0f}); }

// Scales the columns of the basis, so the stretch acts along the mesh's own axes before the
// rotation turns it. A trunk segment therefore grows along its own length even when it leans.
Mat3 scaled(const Mat3& b, const Vec3& s) {
    Mat3 m = b;
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    return m;
}

// The rotation taking +y onto the unit direction d.
Mat3 up_to(const Vec3& d) {
    const Vec3 up(0, 1, 0);
    // The cross product has the sine of the angle as its length and the dot product gives the
    // cosine, so atan2 yields the full angle without an acos near its steep ends.
    const Vec3 axis = glm::cross(up, d);
    const float s = glm::length(axis);
    // With no sideways part there is no axis to divide by, and the division below would give NaN.
    // Trunk segments climb, so for them this means d is already straight up.
    if (s < 1e-6f) return Mat3(1.0f);
    return glm::mat3_cast(glm::angleAxis(std::atan2(s, glm::dot(up, d)), axis / s));
}

// Appends a box's surface, moved by `at`, to one surface.
void add_box(eng::SurfaceArrays& out, const Vec3& size, const Vec3& at) {
    const auto box = eng::Mesh::box(size);
    const eng::SurfaceArrays& s = box->surface(0);
    // Must be read before the positions are appended. The new box's indices count from 0 and have
    // to be shifted past the vertices already there: with 24 in place, index 0 becomes 24.
    const auto base = static_cast<uint32_t>(out.positions.size());
    for (const Vec3& p : s.positions) out.positions.push_back(p + at);
    out.normals.insert(out.normals.end(), s.normals.begin(), s.normals.end());
    out.uvs.insert(out.uvs.end(), s.uvs.begin(), s.uvs.end());
    // A surface without indices uses its vertices in order. They are written out as indices here,
    // because the merged surface has a single index list for all its boxes.
    if (s.indices.empty()) {
        for (uint32_t i = 0; i < s.positions.size(); ++i) out.indices.push_back(base + i);
    } else {
        for (uint32_t i : s.indices) out.indices.push_back(base + i);
    }
}

}  // namespace

// ---- road markings ----------------------------------------------------------------------

void city::_road_marks() {
    // Only transforms are gathered here. Each list is then handed to _multi with one size and one
    // material, so a colour of paint is one batch for the whole city.
    std::vector<Transform3D> yellow, white, zebra;
    for (int i = 0; i <= BLOCKS; ++i) {
        const float p = road_line(i);
        for (int b = 0; b < BLOCKS; ++b) {
            const float m = CELL * b + 42.0f;
            for (float s : {-1.0f, 1.0f}) {
                // Marks along x, marks along z and the zebra stripes sit at 0.05, 0.052 and 0.054.
                // Where any of them overlap they do not share a plane, which would make them
                // flicker.
                yellow.push_back({Mat3(1.0f), {m, 0.05f, p + s * 0.2f}});
                yellow.push_back({quarter(), {p + s * 0.2f, 0.052f, m}});
                white.push_back({Mat3(1.0f), {m, 0.05f, p + s * 6.4f}});
                white.push_back({quarter(), {p + s * 6.4f, 0.052f, m}});
            }
        }
    }
    // The stripes lie along the traffic; crossings beyond the outer road lines are left out.
    const auto inside = [this](float v) { return v >= ROAD && v <= size - ROAD; };
    for (int i = 0; i <= BLOCKS; ++i)
        for (int j = 0; j <= BLOCKS; ++j) {
            const float p = road_line(i), q = road_line(j);
            for (float s : {-1.0f, 1.0f}) {
                const float x = p + s * ZEBRA_REACH, z = q + s * ZEBRA_REACH;
                for (int k = 0; k < 7; ++k) {
                    // Seven stripes centred on the road line, at -5.7, -3.8 and so on up to 5.7.
                    // Each is 0.9 wide, which leaves a gap of 1 m between neighbours.
                    const float off = -5.7f + 1.9f * static_cast<float>(k);
                    if (inside(x)) zebra.push_back({Mat3(1.0f), {x, 0.054f, q + off}});
                    if (inside(z)) zebra.push_back({quarter(), {p + off, 0.054f, z}});
                }
            }
        }
    _multi(yellow, {MARK_LENGTH, 0.01f, 0.14f}, look::plain({0.95f, 0.75f, 0.12f}, 0.6f));
    _multi(white, {MARK_LENGTH, 0.01f, 0.16f}, look::plain({0.92f, 0.92f, 0.9f}, 0.6f));
    _multi(zebra, {3.0f, 0.01f, 0.9f}, look::plain({0.9f, 0.9f, 0.88f}, 0.65f));
}

// ---- palms ------------------------------------------------------------------------------

void city::_street_palms(const Vec3& o) {
    // Shuffling the four sides and taking the first two gives two different sides without
    // redrawing. Each gets two palms, so a call plants up to four. The draws come from the shared
    // generator, so the order of calls decides the layout.
    std::vector<int> sides{0, 1, 2, 3};
    eng::rng().shuffle(sides);
    for (int n = 0; n < 2; ++n)
        for (float t : {10.0f, 46.0f}) {
            switch (sides[static_cast<size_t>(n)]) {
                case 0: _palm(o + Vec3(t, 0.08f, 1.4f)); break;
                case 1: _palm(o + Vec3(t, 0.08f, BLOCK - 1.4f)); break;
                case 2: _palm(o + Vec3(1.4f, 0.08f, t)); break;
                default: _palm(o + Vec3(BLOCK - 1.4f, 0.08f, t)); break;
            }
        }
}

// Queues one palm's trunk segments and leaves as transforms and adds its collision body. The
// visible parts appear only when _flush_palms hands the queues over.
void city::_palm(const Vec3& p) {
    auto& r = eng::rng();
    const float h = static_cast<float>(r.uniform(8.0, 13.0));
    const float lx = static_cast<float>(r.uniform(-0.6, 0.6));
    const float lz = static_cast<float>(r.uniform(-0.6, 0.6));
    const int n = static_cast<int>(r.range(7, 9));
    const float a0 = 2.0f * PI * static_cast<float>(r.randf());
    const Vec3 lean(lx, 0.0f, lz);
    // A palm on a landmark's podium would grow through its roof: its draws are
    // still made, so every later draw stays where it was.
    const bool kept = !in_podium(p.x, p.z);

    // The lean grows with the square of the height, so the top bends most.
    const auto along = [&](float t) { return p + lean * (t * t) + Vec3(0.0f, h * t, 0.0f); };
    // Five straight pieces follow the curve, each placed at the middle of its ends. The mesh is 1
    // m tall, so the y scale is simply the length. The thickness factor falls from 1 at the foot
    // to 0.72 in the last piece.
    for (int i = 0; i < 5; ++i) {
        const Vec3 a = along(static_cast<float>(i) / 5.0f), b = along(static_cast<float>(i + 1) / 5.0f);
        const float len = glm::distance(a, b);
        const float k = 1.0f - 0.35f * static_cast<float>(i) / 5.0f;
        if (kept) palm_trunks_.push_back({scaled(up_to((b - a) / len), {k, len, k}), (a + b) * 0.5f});
    }

    const Vec3 top = p + lean + Vec3(0.0f, h, 0.0f);
    for (int k = 0; k < n; ++k) {
        const float droop = static_cast<float>(r.uniform(0.35, 0.75));
        // Leaves are spread evenly around the trunk from a random start angle. The negative pitch
        // lowers the outer end, which lies along the leaf's own -z.
        const Mat3 turn = eng::basis_from_euler({-droop, a0 + 2.0f * PI * static_cast<float>(k) / n, 0.0f});
        // The leaf is 4.6 long and centred on its origin, so moving it out by 2.2 leaves its inner
        // end 0.1 inside the crown and no gap shows.
        if (kept) palm_leaves_.push_back({turn, top + turn * Vec3(0.0f, 0.0f, -2.2f)});
    }
    if (!kept) return;

    // Only a straight column over the lowest 4 m is solid, although the trunk is 8 to 13 m tall
    // and leans. The body's origin is its middle, hence the 2 m lift.
    auto body = std::make_unique<eng::StaticBody3D>(world(), std::vector<eng::Shape>{eng::Shape::cylinder(0.3f, 4.0f)});
    body->set_name("Palm");
    body->set_position(p + Vec3(0.0f, 2.0f, 0.0f));
    add_child(std::move(body));
}

// Turns everything _palm has queued into two batches, so it has to run after the last palm.
// Clearing the queues keeps a later call from drawing the same palms twice.
void city::_flush_palms() {
    // Testing the trunks covers the leaves as well: a kept palm adds five segments and at least
    // seven leaves, and a dropped one adds neither.
    if (!palm_trunks_.empty()) {
        _multi(palm_trunks_, {}, look::plain({0.52f, 0.42f, 0.3f}, 0.95f), eng::Mesh::cylinder(0.2f, 0.28f, 1.0f, 7),
               true);
        _multi(palm_leaves_, {}, eng::ShaderMaterial::load("leaves"), eng::Mesh::prism({1.4f, 0.12f, 4.6f}), true);
    }
    palm_trunks_.clear();
    palm_leaves_.clear();
}

// ---- benches, bins, hydrants --------------------------------------------------------------

std::shared_ptr<eng::Mesh> city::_bench_mesh() {
    // Seat, back and two legs are merged into one surface so that a bench is a single instance.
    // The back is on the +z side, so an unturned bench faces -z.
    eng::SurfaceArrays s;
    add_box(s, {1.8f, 0.08f, 0.5f}, {0.0f, 0.48f, 0.0f});
    add_box(s, {1.8f, 0.45f, 0.07f}, {0.0f, 0.78f, 0.24f});
    for (float x : {-0.8f, 0.8f}) add_box(s, {0.08f, 0.45f, 0.45f}, {x, 0.22f, 0.0f});
    return eng::Mesh::from_arrays(std::move(s));
}

// Scatters the street furniture, then builds the lights, billboards and clouds. The roofs must be
// recorded before this runs, because _billboards chooses from them. The generator is passed on to
// it, so an extra draw in the loop below also turns the billboards.
void city::build_props() {
    eng::Random r(PROPS_SEED);
    std::vector<Transform3D> benches, bins, hydrants;
    for (int bx = 0; bx < BLOCKS; ++bx)
        for (int bz = 0; bz < BLOCKS; ++bz) {
            if (bx == 5 && bz == 5) continue;  // the chop shop's yard
            const Vec3 o = block_origin(bx, bz);
            for (int n = 0; n < 2; ++n) {
                // Place and side are both drawn before any test can drop the bench, so a dropped
                // one uses up as many draws as a kept one and the rest of the city does not shift.
                const float t = static_cast<float>(r.uniform(14.0, 42.0));
                const uint32_t side = r.index(4);
                if (std::abs(t - HALF) < 5.0f) continue;  // the middle of the side stays free
                Vec3 at;
                float turn = 0.0f;
                // The turn puts the bench's back towards the block and its seat towards the
                // street. On side 2, near the block's low x edge, a quarter turn carries the back
                // from +z to +x, which is inwards.
                switch (side) {
                    case 0: at = o + Vec3(t, 0.08f, 2.6f); break;
                    case 1: at = o + Vec3(t, 0.08f, BLOCK - 2.6f), turn = PI; break;
                    case 2: at = o + Vec3(2.6f, 0.08f, t), turn = PI / 2; break;
                    default: at = o + Vec3(BLOCK - 2.6f, 0.08f, t), turn = -PI / 2; break;
                }
                if (in_podium(at.x, at.z)) continue;
                const Mat3 b = yaw(turn);
                benches.push_back({b, at});
                // The bin stands 1.6 m along the bench's own x axis, so it follows the turn. The
                // 0.475 is half its height and puts its foot at the bench's level.
                bins.push_back({b, at + b * Vec3(1.6f, 0.475f, 0.0f)});
            }
            hydrants.push_back({Mat3(1.0f), o + Vec3(3.2f, 0.08f + 0.35f, 1.0f)});
        }
    _multi(benches, {}, look::plain({0.45f, 0.3f, 0.18f}, 0.8f), _bench_mesh(), true);
    _multi(bins, {}, look::plain({0.15f, 0.32f, 0.2f}, 0.6f), eng::Mesh::cylinder(0.3f, 0.26f, 0.95f, 10), true);
    _multi(hydrants, {}, look::plain({0.85f, 0.12f, 0.1f}, 0.4f), eng::Mesh::cylinder(0.12f, 0.16f, 0.7f, 8), true);

    _traffic_lights();
    _billboards(r);
    _clouds();
}

// ---- traffic lights ------------------------------------------------------------------------

void city::_traffic_lights() {
    struct Signal {
        Vec3 base;   // from the crossing's centre
        Vec3 out;    // the arm's direction
        Vec3 face;   // where the lamps look
    };
    constexpr Signal SIGNALS[] = {{{7.8f, 0.08f, 7.8f}, {-1, 0, 0}, {0, 0, 1}},     // axis 0: travel along z
                                  {{-7.8f, 0.08f, -7.8f}, {0, 0, 1}, {-1, 0, 0}}};  // axis 1: travel along x
    std::vector<Transform3D> poles, arms, heads;
    std::array<std::array<std::vector<Transform3D>, 3>, 2> lamps;
    for (int i = 1; i < BLOCKS; ++i)
        for (int j = 1; j < BLOCKS; ++j) {
            const Vec3 q = intersection({i, j});
            for (int a = 0; a < 2; ++a) {
                const Signal& s = SIGNALS[a];
                const Vec3 base = q + s.base;
                const Mat3 along = s.out.x != 0.0f ? Mat3(1.0f) : quarter();
                poles.push_back({Mat3(1.0f), base + Vec3(0.0f, 2.6f, 0.0f)});
                arms.push_back({along, base + Vec3(0.0f, 5.0f, 0.0f) + s.out * 2.4f});
                // The arm is 4.8 long and centred 2.4 out, so it starts at the pole. The head
                // hangs 4.2 out, just short of the arm's end.
                const Vec3 head = base + Vec3(0.0f, 4.4f, 0.0f) + s.out * 4.2f;
                heads.push_back({Mat3(1.0f), head});
                // Red sits 0.38 above the head's centre, yellow on it and green 0.38 below. The
                // head is 0.42 deep, so 0.22 puts each bulb's centre 1 cm in front of its face.
                for (int c = 0; c < 3; ++c)
                    lamps[a][c].push_back({Mat3(1.0f), head + s.face * 0.22f + Vec3(0.0f, 0.38f * (1 - c), 0.0f)});
            }
        }
    const auto metal = look::plain({0.22f, 0.24f, 0.24f}, 0.5f, 0.6f);
    _multi(poles, {}, metal, eng::Mesh::cylinder(0.09f, 0.11f, 5.2f, 8), true);
    _multi(arms, {4.8f, 0.14f, 0.14f}, metal);
    _multi(heads, {0.42f, 1.25f, 0.42f}, look::plain({0.1f, 0.1f, 0.1f}, 0.6f));
    const auto bulb = eng::Mesh::sphere(0.13f, 0.26f, 8, 4);
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 3; ++c) {
            // Each lamp has its own material: switching the lights touches nothing else.
            auto m = std::make_shared<eng::StandardMaterial>(LAMP_COLOURS[c]);
            m->emission_enabled = true;
            m->emission = LAMP_COLOURS[c];
            m->emission_energy = LAMP_DARK;
            // Keeps the material for update_props. All crossings share these six, so changing one
            // switches that lamp across the whole city.
            lamp_mats[a][c] = m;
            _multi(lamps[a][c], {}, m, bulb);
        }
}

// Returns 2 for green, 1 for yellow and 0 for red. At clock 10, axis 0 has t = 10 and is yellow,
// while axis 1 has t = 22 and is red. At clock 12, axis 0 turns red and axis 1 wraps to 0 and
// turns green.
int city::light_state_at(double clock, int axis) {
    double t = std::fmod(clock + 12.0 * axis, LIGHT_CYCLE);
    // fmod keeps the sign of its input, so a negative clock would otherwise fall under 9 and read
    // as green.
    if (t < 0.0) t += LIGHT_CYCLE;
    return t < 9.0 ? 2 : (t < 12.0 ? 1 : 0);
}

// ---- billboards ------------------------------------------------------------------------------

void city::_billboards(eng::Random& r) {
    // These point into roofs, which must not change until the loop below is done.
    std::vector<const RoofRecord*> roofs_for;
    for (const auto& roof : roofs)
        if (roof.h > 12.0f && roof.w > 14.0f) roofs_for.push_back(&roof);
    // The choice of roofs comes from the shared generator and only the angles from r, so the fixed
    // seed alone does not settle which roofs get a board.
    if (!roofs_for.empty()) eng::rng().shuffle(roofs_for);

    constexpr Color GREY{0.3f, 0.3f, 0.32f}, RAIL{0.15f, 0.15f, 0.16f}, SLOGAN{1.0f, 0.95f, 0.8f};
    for (const RoofRecord* roof : roofs_for) {
        // The count is that of the boards already stored, so it both enforces the limit and steps
        // through the adverts, starting again when they run out.
        if (billboards.size() >= BILLBOARDS) break;
        const AdRow& ad = ADS[billboards.size() % std::size(ADS)];
        // Up to 0.3 rad, about 17 degrees, off the axis, and half the boards are also turned
        // round.
        float turn = static_cast<float>(r.uniform(-0.3, 0.3));
        if (r.chance(0.5)) turn += PI;

        auto* board = static_cast<eng::Node3D*>(add_child(std::make_unique<eng::Node3D>("Billboard")));
        board->set_position({roof->pos.x, roof->h + 0.5f, roof->pos.z});
        board->set_rotation({0.0f, turn, 0.0f});
        for (float x : {-3.5f, 3.5f}) _box({0.25f, 4.0f, 0.25f}, {x, 2.0f, 0.0f}, GREY, false, 0.0f, 1, board);
        _box({10.0f, 4.6f, 0.3f}, {0.0f, 6.0f, 0.0f}, ad.color, false, 0.6f, 1, board);
        _box({10.4f, 0.2f, 0.5f}, {0.0f, 8.4f, 0.0f}, RAIL, false, 0.0f, 1, board);
        // The panel is 0.3 thick, so 0.17 sets the text 2 cm in front of each face. The text on
        // the back is turned by half a circle so that it reads from behind.
        for (float s : {1.0f, -1.0f}) {
            auto* brand = _text3d(ad.brand, {0.0f, 6.6f, 0.17f * s}, {1, 1, 1}, board);
            brand->font_size = 120;
            brand->pixel_size = 0.012f;
            brand->outline_size = 16;
            auto* slogan = _text3d(ad.slogan, {0.0f, 5.0f, 0.17f * s}, SLOGAN, board);
            slogan->font_size = 64;
            slogan->pixel_size = 0.01f;
            slogan->outline_size = 10;
            if (s < 0.0f) {
                brand->set_rotation({0.0f, PI, 0.0f});
                slogan->set_rotation({0.0f, PI, 0.0f});
            }
        }
        billboards.emplace_back(board);
    }
}

// ---- per frame ------------------------------------------------------------------------------

void city::update_props(double delta) {
    // 1. The dance club.
    _update_club(delta);

    // 2. Aviation lights on the crowns and spires.
    aviation_s_ += delta;
    // Lit for the first 0.5 s of every 1.6 s. At 3.4 s the remainder is 0.2, so the lights are on.
    const bool lit = std::fmod(aviation_s_, BLINK_CYCLE) < BLINK_LIT;
    for (float glow : AVIATION_GLOWS)
        if (auto m = made_mat(AVIATION, glow)) m->emission_energy = lit ? glow : AVIATION_DARK;

    // 3. The far sea drifts.
    _drift_sea(delta);

    // 4. Traffic lights.
    light_clock_ = std::fmod(light_clock_ + delta, LIGHT_CYCLE);
    // All lamps are written each frame, so one lamp per axis is lit whatever was set before. The
    // materials are null until _traffic_lights has run, hence the test.
    for (int a = 0; a < 2; ++a) {
        const int state = light_state(a);
        for (int c = 0; c < 3; ++c)
            if (auto& m = lamp_mats[a][c]) m->emission_energy = c == state ? LAMP_LIT : LAMP_DARK;
    }
}

}  // namespace vq
