// The blocks that are neither shops nor places: the central bank with its
// portico and vault, the police station and the two parks.
#include <cmath>
#include <numbers>

#include "world/city.h"
#include "world/look.h"
#include "os/random.h"
#include "physics/physics_body.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/particles.h"

namespace vq {

using eng::Color;
using eng::Transform3D;
using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

constexpr Color BANK_STONE{0.85f, 0.82f, 0.72f};
constexpr Color BANK_INNER{0.8f, 0.76f, 0.66f};
constexpr Color MARBLE{0.9f, 0.88f, 0.84f};
constexpr Color COLUMN{0.92f, 0.9f, 0.85f};
constexpr Color VAULT_WALL{0.45f, 0.47f, 0.5f};

constexpr Color PORTICO{0.86f, 0.83f, 0.75f};
constexpr Color PORTICO_DARK{0.62f, 0.58f, 0.5f};
constexpr Color GOLD{0.85f, 0.66f, 0.25f};

constexpr Color FLOWERS[] = {{0.95f, 0.2f, 0.3f}, {1.0f, 0.85f, 0.2f}, {0.85f, 0.4f, 0.95f}, {1.0f, 1.0f, 1.0f}};

// Where the gear activity sets the rented helicopter down, park (6,1)'s origin
// + (45, 0, 11); its platform is 6.5 m wide, so trees keep 9 m off.
constexpr float HELIPAD_X = 479.0f, HELIPAD_Z = 95.0f, HELIPAD_CLEAR = 9.0f;

Transform3D scaled_at(const Vec3& s, const Vec3& at) {
    eng::Mat3 m(1.0f);
    m[0][0] = s.x;
    m[1][1] = s.y;
    m[2][2] = s.z;
    return {m, at};
}

}  // namespace

void city::_bank(const Vec3& o) {
    const Vec3 c = o + Vec3(28, 0, 24);

    // 1. The hall; its door faces road line 3 and the player's start.
    _room(c, 40, 28, 14, 4.0f, 6.0f, BANK_STONE, BANK_INNER, MARBLE, false);
    _box({43, 2.5f, 31}, c + Vec3(0, 15.6f, 0), {0.7f, 0.66f, 0.58f});

    // 2. Outside: the middle columns leave 3.6 m clear before the door.
    _box({26, 0.1f, 6}, o + Vec3(28, 0.1f, 7), PORTICO);
    for (int i = 0; i < 6; ++i) _cyl(0.7f, 13.0f, o + Vec3(15.5f + 5.0f * i, 6.5f, 8.6f), COLUMN, true);
    _bank_facade(o);
    _sign("BANCO CENTRAL", o + Vec3(28, 21.5f, 9.0f), {1.0f, 0.9f, 0.5f}, 1.4f);

    // 3. The hall's carpet, chandeliers and lights.
    _box({3.0f, 0.03f, 9.0f}, c + Vec3(0, 0.17f, -9), {0.62f, 0.08f, 0.1f});
    for (float x : {-10.0f, 10.0f}) _sphere(0.8f, c + Vec3(x, 12, -4), {1.0f, 0.9f, 0.65f}, 3.0f);
    for (float x : {-9.0f, 9.0f}) _inner_light(c + Vec3(x, 11, -5), {1.0f, 0.9f, 0.7f}, 22);

    // 4. The tellers, -x side first; the 4 m between the counters leads to the vault.
    for (float sx : {-1.0f, 1.0f}) {
        _box({14.0f, 1.2f, 1.0f}, c + Vec3(sx * 9, 0.6f, -1.0f), {0.35f, 0.22f, 0.14f}, true);
        _box({14.0f, 1.4f, 0.08f}, c + Vec3(sx * 9, 1.9f, -1.0f), {0.7f, 0.85f, 0.95f, 0.25f}, true);
        for (float x : {4.5f, 9.0f, 13.5f}) _clerk(c + Vec3(sx * x, 0.1f, 0.4f));
    }

    // 5. The vault wall, open 4 m wide and 3.4 m high in the middle.
    for (float sx : {-1.0f, 1.0f}) _box({17.6f, 14, 0.8f}, c + Vec3(sx * 11, 7, 5), VAULT_WALL, true);
    _box({4.0f, 10.6f, 0.8f}, c + Vec3(0, 3.4f + 5.3f, 5), VAULT_WALL, true);

    // 6. The vault door stands open and nobody bumps into it.
    const Vec3 door_at = c + Vec3(3.2f, 2.0f, 3.6f);
    const Vec3 swing(PI / 2, 1.2f, 0.0f);  // upright in the wall, then swung about the vertical
    auto* disc = _place_m(eng::Mesh::cylinder(1.9f, 1.9f, 0.7f, 32), std::nullopt, door_at,
                          look::plain({0.6f, 0.62f, 0.66f}, 0.3f, 0.9f), 1, nullptr, true);
    disc->set_rotation(swing);
    _cyl(0.5f, 0.9f, door_at, {0.8f, 0.7f, 0.3f})->set_rotation(swing);

    // 7. Inside the vault.
    _inner_light(c + Vec3(0, 4, 9.5f), {1.0f, 0.85f, 0.5f}, 14);
    std::vector<Transform3D> bars;
    for (float x0 : {-7.0f, 4.5f})
        for (int layer = 0; layer < 3; ++layer)
            for (int i = 0; i < 6; ++i)
                bars.push_back({eng::Mat3(1.0f), c + Vec3(x0 + 0.5f * i, 0.35f + 0.18f * layer, 12.5f)});
    _multi(bars, {0.45f, 0.16f, 0.9f}, look::plain({1.0f, 0.78f, 0.25f}, 0.25f, 1.0f), nullptr, true);
    for (float sx : {-1.0f, 1.0f}) {
        _box({2.2f, 0.14f, 2.2f}, c + Vec3(sx * 8, 0.15f, 9), {0.5f, 0.36f, 0.2f});
        _box({2.0f, 1.2f, 2.0f}, c + Vec3(sx * 8, 0.75f, 9), {0.2f, 0.42f, 0.22f}, true);
        _box({5.0f, 3.0f, 1.0f}, c + Vec3(sx * 12, 1.5f, 13), {0.4f, 0.42f, 0.45f}, true);
    }

    // 8. The spot, 23.5 m from the door.
    _rob_spot(c + Vec3(0, 0, 9.5f), "Banco Central", 5000, 12000, 14.0, 4, 300);
}

void city::_bank_facade(const Vec3& o) {
    // Steps rising toward the door.
    for (int k = 0; k < 3; ++k) {
        const float z0 = 3.4f + 2.6f * static_cast<float>(k) / 3.0f;
        const float h = 0.22f * static_cast<float>(k + 1);
        _box({34.0f - 3.0f * k, h, 6.0f - z0}, o + Vec3(28, h / 2, (z0 + 6.0f) / 2), PORTICO);
    }
    // Column bases and capitals.
    for (int i = 0; i < 6; ++i) {
        const Vec3 p = o + Vec3(15.5f + 5.0f * i, 0, 8.6f);
        _box({1.9f, 0.5f, 1.9f}, p + Vec3(0, 0.3f, 0), PORTICO_DARK);
        _box({1.9f, 0.6f, 1.9f}, p + Vec3(0, 12.8f, 0), PORTICO);
        _ring(0.85f, p + Vec3(0, 12.4f, 0), GOLD, 0.4f);
    }
    // Entablature and the stepped pediment.
    _box({30.0f, 1.2f, 2.2f}, o + Vec3(28, 13.7f, 8.6f), PORTICO);
    _box({30.05f, 0.3f, 2.25f}, o + Vec3(28, 13.75f, 8.6f), GOLD, false, 0.5f);
    _box({31.0f, 0.6f, 2.8f}, o + Vec3(28, 14.6f, 8.6f), PORTICO_DARK);
    for (int k = 0; k < 5; ++k)
        _box({30.0f - 6.4f * k, 0.9f, 1.8f}, o + Vec3(28, 15.25f + 0.9f * k, 8.6f), PORTICO);
    _sphere(0.9f, o + Vec3(28, 17.3f, 7.6f), GOLD, 0.8f);
    // Tall dark windows in gold frames on the front wall.
    for (float dx : {-17.0f, -10.0f, -5.0f, 5.0f, 10.0f, 17.0f}) {
        const Vec3 w = o + Vec3(28 + dx, 4.6f, 9.76f);
        _box({2.8f, 6.0f, 0.06f}, w, {0.1f, 0.16f, 0.22f});
        for (float sy : {-1.0f, 1.0f}) _box({3.1f, 0.15f, 0.1f}, w + Vec3(0, sy * 3.07f, -0.02f), GOLD);
        for (float sx : {-1.0f, 1.0f}) _box({0.15f, 6.0f, 0.1f}, w + Vec3(sx * 1.47f, 0, -0.02f), GOLD);
    }
    // Two lamp posts flanking the entrance.
    for (float sx : {-1.0f, 1.0f}) {
        const Vec3 p = o + Vec3(28 + sx * 3.2f, 0, 7.0f);
        _cyl(0.09f, 3.2f, p + Vec3(0, 1.6f, 0), {0.15f, 0.15f, 0.16f});
        _sphere(0.4f, p + Vec3(0, 3.4f, 0), {1.0f, 0.85f, 0.55f}, 2.5f);
    }
}

void city::_police(const Vec3& o) {
    _box({36, 10, 22}, o + Vec3(28, 5, 18), {0.82f, 0.84f, 0.88f}, true);
    _box({36.2f, 1.2f, 22.2f}, o + Vec3(28, 7.5f, 18), {0.1f, 0.2f, 0.5f});
    // Painted on: the station cannot be entered.
    _box({4, 4, 0.06f}, o + Vec3(28, 2, 6.97f), {0.12f, 0.13f, 0.16f});
    _sign("COMISARÍA", o + Vec3(28, 12.5f, 7.0f), {0.6f, 0.8f, 1.0f}, 1.2f);
    _fill_block(o, true);
    station_point = o + Vec3(28, 0.5f, -7);
}

city::GrassPatch city::park_grass(const Vec3& o) {
    return {o + Vec3(HALF, 0.14f, HALF), 26.0f, 5.0f, 14000, 300 + static_cast<int>(std::floor(o.x + o.z))};
}

void city::_park(const Vec3& o) {
    auto& r = eng::rng();
    const Vec3 mid = o + Vec3(HALF, 0, HALF);

    // 1-2. Lawn and blades, these with their own generator.
    _boxm({53, 0.1f, 53}, mid + Vec3(0, 0.09f, 0), look::grass());
    const GrassPatch g = park_grass(o);
    grass_blades(g.center, g.half, g.hole, g.count, g.seed);

    // 3. Six palms round the fountain.
    for (int k = 0; k < 6; ++k) {
        const float a = static_cast<float>(k) * PI / 3.0f;
        _palm(mid + Vec3(12.0f * std::cos(a), 0.1f, 12.0f * std::sin(a)));
    }

    // 4. The fountain, its jet always on.
    _cyl(4.0f, 0.8f, mid + Vec3(0, 0.4f, 0), {0.6f, 0.6f, 0.62f}, true);
    _cyl(3.4f, 0.04f, mid + Vec3(0, 0.82f, 0), {0.3f, 0.55f, 0.8f}, false, 0.3f);
    _cyl(0.5f, 2.2f, mid + Vec3(0, 1.5f, 0), {0.6f, 0.6f, 0.62f});
    auto drop = std::make_shared<eng::StandardMaterial>(Color(0.75f, 0.88f, 1.0f, 0.6f));
    drop->roughness = 0.05f;
    drop->transparent = true;
    auto* jet = make_child<eng::Particles3D>();
    jet->set_name("Fountain");
    jet->set_position(mid + Vec3(0, 2.7f, 0));
    jet->amount = 120;
    jet->lifetime = 1.4;
    jet->direction = Vec3(0, 1, 0);
    jet->spread = 12.0f;
    jet->initial_velocity_min = 5.0f;
    jet->initial_velocity_max = 6.0f;
    jet->gravity = Vec3(0, -9.8f, 0);
    jet->scale_min = 0.5f;
    jet->scale_max = 1.0f;
    jet->draw_mesh = eng::Mesh::sphere(0.06f, 0.12f, 8, 4);
    jet->material_override = drop;
    jet->emitting = true;

    // 5. The flower ring, one batch per colour.
    std::vector<std::vector<Transform3D>> flowers(std::size(FLOWERS));
    for (int n = 0; n < 70; ++n) {
        const float a = static_cast<float>(r.uniform(0.0, 2.0 * PI));
        const float rad = static_cast<float>(r.uniform(5.0, 7.0));
        const auto ci = static_cast<size_t>(r.range(0, 3));
        flowers[ci].push_back({eng::Mat3(1.0f), mid + Vec3(rad * std::cos(a), 0.25f, rad * std::sin(a))});
    }
    const auto bloom = eng::Mesh::sphere(0.18f, 0.36f, 6, 3);
    for (size_t i = 0; i < std::size(FLOWERS); ++i) _multi(flowers[i], {}, look::plain(FLOWERS[i], 0.7f), bloom);

    // 6. Bushes along the edges, one batch.
    std::vector<Transform3D> bushes;
    for (int n = 0; n < 24; ++n) {
        const float t = static_cast<float>(r.uniform(3.0, 53.0));
        const float h = static_cast<float>(r.uniform(0.6, 0.9));
        const float s = static_cast<float>(r.uniform(0.8, 1.3));
        const float edge = n % 2 == 0 ? 2.5f : 53.5f;
        const Vec3 p = n < 12 ? Vec3(t, 0.5f, edge) : Vec3(edge, 0.5f, t);
        bushes.push_back(scaled_at(Vec3(s, h * s, s), o + p));
    }
    _multi(bushes, {}, look::plain({0.18f, 0.4f, 0.15f}, 0.9f), eng::Mesh::sphere(0.9f, 1.6f, 10, 5), true);

    // 7. Trees, kept off the fountain.
    for (int n = 0; n < 18; ++n) _park_tree(o);
}

void city::_park_tree(const Vec3& o) {
    auto& r = eng::rng();
    const float x = static_cast<float>(r.uniform(4.0, 52.0));
    const float z = static_cast<float>(r.uniform(4.0, 52.0));
    if (std::hypot(x - HALF, z - HALF) < 8.0f) return;
    const Color g(0.15f, static_cast<float>(r.uniform(0.35, 0.5)), 0.15f);
    const float cr = static_cast<float>(r.uniform(1.6, 2.3));
    const Vec3 p = o + Vec3(x, 0, z);
    // The helicopter's pad on park (6,1) stays clear; the draws above are made all the same.
    if (std::hypot(p.x - HELIPAD_X, p.z - HELIPAD_Z) < HELIPAD_CLEAR) return;
    _cyl(0.3f, 3.2f, p + Vec3(0, 1.6f, 0), {0.35f, 0.22f, 0.12f}, true)->set_name("Tree");
    _sphere(cr, p + Vec3(0, 4.4f, 0), g);
    _sphere(0.75f * cr, p + Vec3(0.6f * cr, 4.0f, 0.3f), look::darken(g, 0.1f));
    _sphere(0.7f * cr, p + Vec3(-0.4f, 5.2f, -0.4f * cr), look::lighten(g, 0.08f));
}

}  // namespace vq
