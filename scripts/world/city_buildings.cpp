// The building generator: the four plots of every ordinary block, the three
// landmark towers and the small repeated details drawn at the end as batches.
// Every draw here comes from the global generator in a fixed order: the parked
// cars drawn after the blocks, and so their network ids, depend on it.
#include <algorithm>
#include <cmath>
#include <map>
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

constexpr Color TOWER_WALLS[] = {{0.82f, 0.84f, 0.86f}, {0.32f, 0.34f, 0.38f}, {0.9f, 0.86f, 0.78f}, {0.55f, 0.6f, 0.66f}};
constexpr Color TOWER_TRIM{0.75f, 0.77f, 0.8f};
constexpr Color FIN_NEONS[] = {{0.2f, 0.9f, 1.0f}, {1.0f, 0.25f, 0.8f}, {1.0f, 0.95f, 0.85f}, {0.4f, 1.0f, 0.5f}};
constexpr Color CROWN_NEONS[] = {{1.0f, 0.95f, 0.85f}, {0.3f, 0.8f, 1.0f}, {1.0f, 0.45f, 0.2f}};
constexpr Color SIGN_COLOURS[] = {{1, 0.95f, 0.85f}, {1.0f, 0.85f, 0.3f}, {0.5f, 0.9f, 1.0f}, {1.0f, 0.45f, 0.4f}};
constexpr Color AWNINGS[] = {{0.7f, 0.15f, 0.12f}, {0.12f, 0.35f, 0.3f}, {0.2f, 0.2f, 0.24f}, {0.85f, 0.6f, 0.15f}};
constexpr Color STRIPS[] = {{1.0f, 0.3f, 0.5f}, {0.3f, 0.9f, 1.0f}, {1.0f, 0.75f, 0.2f}, {0.6f, 1.0f, 0.3f}};
constexpr Color BAND{0.12f, 0.16f, 0.2f};
constexpr Color TANK{0.42f, 0.3f, 0.2f};
constexpr Color TANK_STAND{0.25f, 0.25f, 0.26f};
constexpr Color ROOF_UNIT{0.62f, 0.63f, 0.65f};
constexpr Color MAST{0.7f, 0.7f, 0.72f};
constexpr Color SPIRE{0.8f, 0.8f, 0.82f};
constexpr Color AVIATION{1.0f, 0.1f, 0.05f};
constexpr Color PODIUM{0.25f, 0.27f, 0.3f};
constexpr Color PODIUM_ROOF{0.75f, 0.77f, 0.8f};
constexpr Color LANDMARK_TRIM{0.8f, 0.82f, 0.85f};
constexpr Color GOLD{1.0f, 0.78f, 0.3f};
constexpr Color LANDMARK_WALLS[] = {{0.85f, 0.87f, 0.9f}, {0.3f, 0.32f, 0.36f}, {0.9f, 0.82f, 0.6f}};
constexpr const char* LANDMARK_NAMES[] = {"TORRE SOMBRA", "PUERTO PLAZA", "AURORA TOWER"};
// The landmark blocks, in kind order.
constexpr int LANDMARK_BLOCKS[][2] = {{2, 3}, {4, 3}, {3, 4}};

// The draw is made in double and narrowed to float; each call spends one draw, so callers put
// successive calls in separate statements where their order matters.
float uni(double a, double b) { return static_cast<float>(eng::rng().uniform(a, b)); }
// Takes the list length from the array type, so adding a colour to a table widens the draw without
// touching the callers. It returns a reference into the table and spends one draw.
template <size_t N>
const Color& pick(const Color (&list)[N]) {
    return list[eng::rng().index(N)];
}

// The scale goes into the basis and leaves the position alone. For a batch whose unit box is 1 by
// 1 by 1, `s` is therefore the piece's size in metres.
Transform3D scaled(const Vec3& s, const Vec3& at) { return {Mat3(glm::scale(glm::mat4(1.0f), s)), at}; }

}  // namespace

// Tells whether a ground point lies under a landmark podium, edges included. The offsets restate
// the box that `_landmark` places: 46 m wide around o.x + 28 gives 5 to 51, and 42 m deep around
// o.z + 34 gives 13 to 55. Change both together.
bool city::in_podium(float x, float z) {
    for (const auto& b : LANDMARK_BLOCKS) {
        const Vec3 o = block_origin(b[0], b[1]);
        if (x >= o.x + 5.0f && x <= o.x + 51.0f && z >= o.z + 13.0f && z <= o.z + 55.0f) return true;
    }
    return false;
}

// Splits a block into four plots of 28 m and puts one building on each, taller towards the city
// centre. The number of draws varies with the heights and styles that come out, so a changed
// threshold here also shifts what follows.
void city::_fill_block(const Vec3& o, bool skip_front) {
    auto& r = eng::rng();
    // Distance of the block's centre from the city's centre, as a share of 0.55 * 574 = 315.7 m.
    // Block (3, 3) is 49.5 m away and gets about 0.16; corner block (0, 0) is 346.5 m away and is
    // clamped to 1.
    const float d = std::clamp(glm::length(glm::vec2(o.x + 28.0f - size * 0.5f, o.z + 28.0f - size * 0.5f)) /
                                   (0.55f * size),
                               0.0f, 1.0f);
    // Typical height falls from 56 m in the centre to 8 m at the rim. At a base of 8 the factor
    // gives 4.4 to 11.2 m, which is why the height below has a floor of 7.
    const float base = 56.0f - 48.0f * d;
    for (int lx = 0; lx < 2; ++lx)
        for (int lz = 0; lz < 2; ++lz) {
            // The two plots on the -z side are left out without spending any draws.
            if (skip_front && lz == 0) continue;
            // Plot centres lie 14 and 42 m from the block corner. With sides of at most 22 m,
            // neighbours keep 6 m between them and 3 m to the block's edge.
            const Vec3 c = o + Vec3(14.0f + 28.0f * lx, 0.0f, 14.0f + 28.0f * lz);
            const float w = uni(15, 22);
            const float dp = uni(15, 22);
            const float h = std::max(7.0f, base * uni(0.55, 1.4));
            int style = look::PLASTER;
            // The height test comes before the chance, so low buildings spend no draw on it. A
            // tall one that misses its 80 percent still goes on to the brick test when d is above
            // 0.5.
            if (h > 32.0f && r.chance(0.8))
                style = look::GLASS_TOWER;
            else if (d > 0.5f && r.chance(0.6))
                style = look::BRICK;
            _building(c, w, dp, h, style);
        }
}

// Builds one building around ground point `c`: big parts are placed at once, while small repeated
// ones are queued in the detail lists until `_flush_details`. Many heights below are measured from
// zero and not from c.y, so `c` must lie on the ground plane, as `block_origin` gives it.
void city::_building(const Vec3& c, float w, float dp, float h, int style) {
    auto& r = eng::rng();
    const bool tower = style == look::GLASS_TOWER;
    // 1-3. Colours and the facade.
    Color wall = style == look::BRICK ? look::WALLS[4 + r.index(4)] : look::WALLS[r.index(4)];
    // The wall draw above has already been spent when a tower replaces its colour, so a tower uses
    // two draws for its wall.
    if (tower) wall = pick(TOWER_WALLS);
    const Color glass = tower ? look::GLASS[2 + r.index(2)] : look::GLASS[r.index(2)];
    auto facade = look::facade(style, wall, glass);
    const Color trim = tower ? TOWER_TRIM : look::darken(wall, 0.4f);

    // 4. The roof record.
    roofs.push_back({c, std::min(w, dp), h, w, dp});

    // 5. The body.
    if (tower) {
        // Shape 0 needs more than 40 m; a tower of 32 to 40 m that draws it falls through to the
        // finned slab in the last branch. Shape 1 is round and has no crown, so it also spends no
        // crown draws.
        const int shape = static_cast<int>(r.index(3));
        if (shape == 0 && h > 40.0f) {
            // The shares add up to the full height: a 50 m tower gets tiers of 25, 15 and 10 m.
            // The last scale, 0.56, is repeated in the roof cap and crown below and must change
            // with them.
            const float heights[] = {0.5f * h, 0.3f * h, 0.2f * h};
            const float scales[] = {1.0f, 0.78f, 0.56f};
            float y = 0.0f;
            for (int t = 0; t < 3; ++t) {
                const float tw = w * scales[t], td = dp * scales[t];
                _boxm({tw, heights[t], td}, c + Vec3(0, y + heights[t] * 0.5f, 0), facade, true);
                y += heights[t];
                if (t < 2) _box({tw + 0.5f, 0.5f, td + 0.5f}, c + Vec3(0, y, 0), trim);
            }
            _box({0.56f * w + 0.5f, 0.6f, 0.56f * dp + 0.5f}, c + Vec3(0, h, 0), trim);
            _crown(c + Vec3(0, h, 0), 0.56f * w, 0.56f * dp);
        } else if (shape == 1) {
            const float rad = std::min(w, dp) * 0.5f;
            _place_m(eng::Mesh::cylinder(rad, rad, h, 24), eng::Shape::cylinder(rad, h), c + Vec3(0, h * 0.5f, 0),
                     facade, 1, nullptr, true);
            _cyl(rad + 0.3f, 0.6f, c + Vec3(0, h + 0.3f, 0), trim);
            _cyl(rad * 0.5f, 3.0f, c + Vec3(0, h + 1.8f, 0), trim);
            _neon_ring(c + Vec3(0, h - 1.2f, 0), rad + 0.05f);
        } else {
            _boxm({w, h, dp}, c + Vec3(0, h * 0.5f, 0), facade, true);
            _box({w + 0.6f, 0.5f, dp + 0.6f}, c + Vec3(0, h + 0.25f, 0), trim);
            const Color neon = pick(FIN_NEONS);
            for (float sx : {-1.0f, 1.0f})
                for (float sz : {-1.0f, 1.0f}) {
                    // Each corner fin runs from the ground to 1 m above the roof. The neon strip
                    // sits slightly further out than the fin's centre, so it shows past the fin's
                    // faces.
                    detail_fins.push_back(
                        scaled({0.7f, h + 1.0f, 0.7f}, c + Vec3(sx * w * 0.5f, h * 0.5f + 0.5f, sz * dp * 0.5f)));
                    detail_neon.push_back({scaled({0.12f, 0.85f * h, 0.12f},
                                                  c + Vec3(sx * (w * 0.5f + 0.38f), h * 0.5f, sz * (dp * 0.5f + 0.38f))),
                                           neon});
                }
            _crown(c + Vec3(0, h + 0.5f, 0), w, dp);
        }
    } else {
        _boxm({w, h, dp}, c + Vec3(0, h * 0.5f, 0), facade, true);
        _box({w + 0.6f, 0.5f, dp + 0.6f}, c + Vec3(0, h + 0.25f, 0), trim);
        if (h > 14.0f) _box({w + 0.3f, 0.3f, dp + 0.3f}, c + Vec3(0, 3.6f, 0), trim);
        // Storeys of 3.5 m above a 4 m allowance. A 20 m building gives floor(16 / 3.5) = 4, and
        // the loops from 1 put levels near 3.5, 7 and 10.5 m. Below 11 m there are fewer than two
        // and no balconies or stairs.
        const int floors = static_cast<int>(std::floor((h - 4.0f) / 3.5f));
        if (style == look::PLASTER && floors >= 2) {
            for (int f = 1; f < floors; ++f) {
                const float y = 3.5f * f + 0.2f;
                for (float side : {-1.0f, 1.0f}) {
                    // Each side of each floor has its own chance, so a gap on one face leaves the
                    // other untouched.
                    if (!r.chance(0.85)) continue;
                    const float face = c.z + side * dp * 0.5f;
                    // Only the width is scaled; thickness and depth come from the unit box in
                    // `_flush_details`. That box is 1.2 m deep, so a centre 0.6 m out makes the
                    // slab touch the wall, and the rail at 1.15 m follows its outer edge.
                    detail_balconies.push_back(scaled({0.7f * w, 1, 1}, {c.x, y, face + side * 0.6f}));
                    detail_rails.push_back(scaled({0.7f * w, 1, 1}, {c.x, y + 0.55f, face + side * 1.15f}));
                }
            }
        } else if (style == look::BRICK && floors >= 2) {
            // The fire escape hangs on one x side for the whole height. The draw is made once,
            // before the loop, to keep its landings in one column.
            const float sx = r.chance(0.5) ? 1.0f : -1.0f;
            const float x = c.x + sx * (w * 0.5f + 0.7f);
            const float pitch = std::atan2(3.5f, 4.0f);
            for (int f = 1; f < floors; ++f) {
                const float y = 3.5f * f + 0.1f;
                detail_iron.push_back(scaled({1.3f, 0.1f, 5.0f}, {x, y, c.z}));
                detail_iron.push_back(scaled({0.05f, 1.0f, 5.0f}, {x + 0.62f * sx, y + 0.5f, c.z}));
                // Flights alternate their slope by floor to make a zigzag. A flight climbs 3.5 m
                // over a 4 m run, about 41 degrees and 5.3 m long, and its centre lies 1.75 m
                // below the landing, halfway to the level beneath.
                const float a = f % 2 == 0 ? pitch : -pitch;
                // The rotation must be applied after the scale; the other order would skew the
                // flight instead of tilting it.
                const Mat3 turn = Mat3(glm::rotate(glm::mat4(1.0f), a, glm::vec3(1, 0, 0)));
                detail_iron.push_back({turn * Mat3(glm::scale(glm::mat4(1.0f), Vec3(0.6f, 0.08f, 5.3f))),
                                       {x, y - 1.75f, c.z}});
            }
            if (r.chance(0.6)) {
                const float tx = c.x + uni(-0.2 * w, 0.2 * w);
                const float tz = c.z + uni(-0.2 * dp, 0.2 * dp);
                _cyl(1.6f, 2.6f, {tx, h + 2.6f, tz}, TANK);
                // The stand stays under the tank wherever the tank sits.
                _box({2.4f, 1.3f, 2.4f}, {tx, h + 0.9f, tz}, TANK_STAND);
            }
        }
    }

    // 6. The storefront.
    if (style != look::BRICK && h > 14.0f) {
        _box({w + 0.08f, 3.2f, dp + 0.08f}, c + Vec3(0, 1.6f, 0), BAND);
        // Finds which row of plots the building is in. On the plot grid the remainder is 14 for
        // the -z row and 42 for the +z row, so each shop faces the road on its own side of the
        // block.
        const float front = std::fmod(c.z - 14.0f, CELL) < 28.0f ? -1.0f : 1.0f;
        const float fz = c.z + front * (dp * 0.5f + 0.06f);
        _boxm({w - 1.0f, 2.4f, 0.06f}, {c.x, 1.45f, fz}, _shop_glass(), false);
        // Panes are about 4 m wide and never fewer than two: 15 m of building gives 3. The loop
        // runs to `panes` inclusive, because that many panes need one more bar to close both ends.
        const int panes = std::max(2, static_cast<int>(std::floor(w / 4.0f)));
        for (int k = 0; k <= panes; ++k)
            detail_iron.push_back(scaled({0.12f, 2.6f, 0.14f},
                                         {c.x - (w - 1.0f) * 0.5f + k * (w - 1.0f) / panes, 1.45f, fz}));
        // 27 is the length of `SHOP_NAMES` and must follow it when names are added or removed.
        const char* text = SHOP_NAMES[r.index(27)];
        const Color sc = pick(SIGN_COLOURS);
        auto* label = _text3d(text, {c.x, 3.95f, c.z + front * (dp * 0.5f + 0.85f)}, sc, this);
        label->font_size = 72;
        label->pixel_size = 0.012f;
        label->outline_size = 12;
        label->outline_modulate = Color(0, 0, 0, 0.8f);
        // The text is drawn from one side only, so a front towards -z needs the half turn below to
        // be readable from its street.
        label->double_sided = false;
        if (front < 0.0f) label->set_rotation({0, PI, 0});
        signs.push_back({label, sc});
        _box({w + 1.6f, 0.18f, dp + 1.6f}, c + Vec3(0, 3.4f, 0), pick(AWNINGS));
        if (r.chance(0.55))
            detail_neon.push_back({scaled({0.6f * w, 0.12f, 0.12f}, {c.x, 3.0f, c.z - dp * 0.5f - 0.1f}), pick(STRIPS)});
    }

    // 7. Rooftop units.
    const int n = static_cast<int>(r.range(1, 3));
    // Both position draws come before the skip, so a unit left off a tower still spends them. Only
    // towers spend the chance draw. The box rests at h + 0.5, the top of the flat roof's trim
    // slab.
    for (int i = 0; i < n; ++i) {
        const float px = c.x + uni(-w / 4.0, w / 4.0);
        const float pz = c.z + uni(-dp / 4.0, dp / 4.0);
        if (tower && r.chance(0.5)) continue;
        _box({2.2f, 1.4f, 1.8f}, {px, h + 1.2f, pz}, ROOF_UNIT);
    }
}

// Rims a roof with four neon strips and, 7 times in 10, adds a 9 m mast with a red lamp on its
// tip. It spends two draws, whatever the outcome; `top` is the centre of the roof surface.
void city::_crown(const Vec3& top, float w, float dp) {
    const Color neon = pick(CROWN_NEONS);
    const Vec3 at = top + Vec3(0, 0.6f, 0);
    for (float sx : {-0.5f, 0.5f}) detail_neon.push_back({scaled({0.15f, 0.15f, dp}, at + Vec3(sx * w, 0, 0)), neon});
    for (float sz : {-0.5f, 0.5f}) detail_neon.push_back({scaled({w, 0.15f, 0.15f}, at + Vec3(0, 0, sz * dp)), neon});
    if (eng::rng().chance(0.7)) {
        _box({0.3f, 9.0f, 0.3f}, top + Vec3(0, 4.5f, 0), MAST);
        _sphere(0.3f, top + Vec3(0, 9.2f, 0), AVIATION, 5.0f);
    }
}

// Hangs a glowing ring without a collider and without draws. Callers pass the body's radius plus
// 0.05 so that the ring stays clear of the wall.
void city::_neon_ring(const Vec3& p, float rad) {
    _place_m(eng::Mesh::torus(rad, rad + 0.25f, 32, 6), std::nullopt, p, look::neon({0.3f, 0.85f, 1.0f}, 6.0f), 1,
             nullptr, false);
}

// Made on first use and then shared by the storefronts, so a change to this one material changes
// all their windows. Emission is enabled but has zero energy: the glass stays unlit until that
// energy is raised.
std::shared_ptr<eng::StandardMaterial> city::_shop_glass() {
    if (!shop_glass) {
        shop_glass = std::make_shared<eng::StandardMaterial>(Color(0.14f, 0.2f, 0.26f));
        shop_glass->metallic = 0.6f;
        shop_glass->roughness = 0.08f;
        shop_glass->emission_enabled = true;
        shop_glass->emission = Color(1.0f, 0.78f, 0.5f);
        shop_glass->emission_energy = 0.0f;
    }
    return shop_glass;
}

// Builds one of three fixed towers on a 12 m podium; kinds outside 0 to 2 are clamped to the
// nearest. The shapes use no draws of their own, but kind 0 calls `_crown` three times and so
// spends six. No roof record is made here.
void city::_landmark(const Vec3& o, int kind) {
    kind = std::clamp(kind, 0, 2);
    const Vec3 c = o + Vec3(28, 0, 32);
    const Vec3 axis = c + Vec3(0, 0, 2);
    // 1. The podium.
    _box({BLOCK - 10.0f, 12.0f, BLOCK - 14.0f}, axis + Vec3(0, 6, 0), PODIUM, true);
    _box({47.0f, 0.5f, 43.0f}, axis + Vec3(0, 12.2f, 0), PODIUM_ROOF);
    // 2. The facade.
    auto facade = look::facade(look::GLASS_TOWER, LANDMARK_WALLS[kind], look::GLASS[2 + kind % 2]);
    // 3. The tower.
    if (kind == 0) {
        const float sides[] = {26.0f, 20.0f, 14.0f};
        const float heights[] = {70.0f, 45.0f, 30.0f};
        float y = 12.0f;
        // Tiers stand on each other from the podium up: 12 to 82, to 127, to 157 m. A mast that
        // `_crown` adds on a lower step is enclosed by the next tier, and the top one by the
        // spire, so the neon rims are what shows.
        for (int t = 0; t < 3; ++t) {
            _boxm({sides[t], heights[t], sides[t]}, axis + Vec3(0, y + heights[t] * 0.5f, 0), facade, true);
            y += heights[t];
            _box({sides[t] + 0.8f, 0.6f, sides[t] + 0.8f}, axis + Vec3(0, y, 0), LANDMARK_TRIM);
            _crown(axis + Vec3(0, y, 0), sides[t], sides[t]);
        }
        _cyl(0.6f, 34.0f, axis + Vec3(0, y + 17.0f, 0), SPIRE);
        _sphere(0.6f, axis + Vec3(0, y + 34.5f, 0), AVIATION, 8.0f);
    } else if (kind == 1) {
        const float bottom = 14.0f, top = 0.82f * 14.0f;
        // The mesh narrows from 14 to 11.48 m, but the collider is a straight cylinder of the
        // bottom radius, so near the top it reaches about 2.5 m beyond the visible wall.
        _place_m(eng::Mesh::cylinder(top, bottom, 120.0f, 32), eng::Shape::cylinder(bottom, 120.0f),
                 axis + Vec3(0, 72, 0), facade, 1, nullptr, true);
        // Each ring takes the tapered radius at its own height: at 72 m, halfway up the shaft,
        // that is 14 - 1.26 + 0.05 = 12.79 m.
        for (float y : {32.0f, 52.0f, 72.0f, 92.0f, 112.0f, 132.0f})
            _neon_ring(axis + Vec3(0, y, 0), bottom + (top - bottom) * (y - 12.0f) / 120.0f + 0.05f);
        _cyl(8.4f, 6.0f, axis + Vec3(0, 135, 0), SPIRE);
        _box({0.4f, 20.0f, 0.4f}, axis + Vec3(0, 148, 0), MAST);
        _sphere(0.5f, axis + Vec3(0, 158.5f, 0), AVIATION, 8.0f);
    } else {
        _boxm({24, 100, 24}, axis + Vec3(0, 62, 0), facade, true);
        // The wedge continues the shaft from 112 to 134 m and has no collider; the solid part ends
        // at the box below it.
        _place_m(eng::Mesh::prism({24, 22, 24}, 1.0f), std::nullopt, axis + Vec3(0, 123, 0), facade, 1, nullptr, true);
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
                detail_neon.push_back({scaled({0.18f, 100, 0.18f}, axis + Vec3(sx * 12.1f, 62, sz * 12.1f)), GOLD});
    }
    // 4. The name, read from the street in front.
    auto* label = _text3d(LANDMARK_NAMES[kind], c + Vec3(0, 14.5f, -19.3f), Color(1, 1, 1), this);
    label->font_size = 160;
    label->pixel_size = 0.03f;
    label->outline_size = 20;
    label->set_rotation({0, PI, 0});
    signs.push_back({label, Color(1, 1, 1)});
}

// Turns the queued details into instanced batches, so it has to run after the last building and
// landmark. Each unit size completes the scales chosen where the pieces were queued; changing one
// alone moves balconies or rails off their walls.
void city::_flush_details() {
    _multi(detail_balconies, {1.0f, 0.22f, 1.2f}, look::plain({0.8f, 0.78f, 0.74f}, 0.8f), nullptr, true);
    auto rail = std::make_shared<eng::StandardMaterial>(Color(0.6f, 0.75f, 0.85f, 0.35f));
    rail->transparent = true;
    rail->roughness = 0.1f;
    _multi(detail_rails, {1.0f, 0.9f, 0.06f}, rail, nullptr, false);
    _multi(detail_iron, {1, 1, 1}, look::plain({0.12f, 0.12f, 0.13f}, 0.6f, 0.5f), nullptr, true);
    _multi(detail_fins, {1, 1, 1}, look::plain({0.78f, 0.8f, 0.83f}, 0.3f, 0.6f), nullptr, true);
    // One batch per colour, in order of first appearance.
    std::vector<std::string> order;
    // The map sorts by key, so `order` separately keeps the sequence in which colours first
    // appeared. Strips whose colours give the same hex text share a batch and take the first one's
    // colour.
    std::map<std::string, std::pair<Color, std::vector<Transform3D>>> by_colour;
    for (const auto& s : detail_neon) {
        const std::string key = look::hex(s.color);
        auto [it, fresh] = by_colour.try_emplace(key, s.color, std::vector<Transform3D>{});
        if (fresh) order.push_back(key);
        it->second.second.push_back(s.xform);
    }
    for (const auto& key : order) {
        const auto& [colour, xforms] = by_colour[key];
        _multi(xforms, {1, 1, 1}, look::neon(colour, 5.0f), nullptr, false);
    }
    // Emptying the lists keeps a later flush from drawing the same pieces again.
    detail_balconies.clear();
    detail_rails.clear();
    detail_iron.clear();
    detail_fins.clear();
    detail_neon.clear();
}

}  // namespace vq
