// The themed rooms of the points of interest, their interiors, the dance club's
// animation and the special buildings (tuning garage, race office, hospital,
// chop shop). Every random choice here is a draw of the global generator, in
// the fixed order the world build's determinism relies on.
#include <cmath>
#include <numbers>
#include <string_view>

#include "world/city.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "people/character.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "world/look.h"

namespace vq {

using eng::Color;
using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr Color DEFAULT_LIGHT{1.0f, 0.92f, 0.8f};

struct Theme {
    const char* title;
    Color wall, inner, floor, light;
};

// Titles here must match the strings tested in _poi_room byte for byte, accents included; a title
// changed in only one place gets either the fallback colours or an empty room.
constexpr Theme THEMES[] = {
    {"TU GUARIDA", {0.3f, 0.33f, 0.32f}, {0.36f, 0.4f, 0.38f}, {0.45f, 0.32f, 0.22f}, {1.0f, 0.82f, 0.6f}},
    {"MERCADO NEGRO", {0.2f, 0.18f, 0.22f}, {0.22f, 0.2f, 0.25f}, {0.3f, 0.28f, 0.27f}, {0.75f, 0.5f, 1.0f}},
    {"ARMERÍA EL GATILLO", {0.4f, 0.42f, 0.44f}, {0.5f, 0.52f, 0.53f}, {0.35f, 0.36f, 0.37f}, DEFAULT_LIGHT},
    {"ROPA URBANA", {0.85f, 0.8f, 0.82f}, {0.92f, 0.88f, 0.9f}, {0.8f, 0.78f, 0.76f}, {1.0f, 0.9f, 0.95f}},
    {"LAVANDERÍA BURBUJA", {0.75f, 0.85f, 0.9f}, {0.82f, 0.9f, 0.95f}, {0.85f, 0.86f, 0.88f}, DEFAULT_LIGHT},
    {"BAR EL CALLEJÓN", {0.35f, 0.22f, 0.15f}, {0.42f, 0.28f, 0.2f}, {0.32f, 0.22f, 0.16f}, {1.0f, 0.7f, 0.4f}},
    {"CASINO GRAN FORTUNA", {0.3f, 0.06f, 0.08f}, {0.35f, 0.08f, 0.1f}, {0.45f, 0.08f, 0.1f}, {1.0f, 0.85f, 0.55f}},
    {"GIMNASIO HIERRO", {0.22f, 0.22f, 0.24f}, {0.3f, 0.3f, 0.32f}, {0.18f, 0.18f, 0.2f}, {0.95f, 0.97f, 1.0f}},
    {"PIZZA VELOZ", {0.9f, 0.86f, 0.78f}, {0.95f, 0.92f, 0.85f}, {0.6f, 0.6f, 0.6f}, {1.0f, 0.88f, 0.7f}},
    {"CLUB NEÓN", {0.08f, 0.06f, 0.1f}, {0.1f, 0.08f, 0.14f}, {0.12f, 0.12f, 0.14f}, {0.8f, 0.3f, 1.0f}},
};

// Looks the title up and, when it is unknown, derives a theme from the accent: the inner walls are
// darkened by 0.4 and the outer by 0.55, over a neutral grey floor.
Theme theme_of(const std::string& title, const Color& accent) {
    for (const auto& t : THEMES)
        if (title == t.title) return t;
    return {"", look::darken(accent, 0.55f), look::darken(accent, 0.4f), {0.5f, 0.5f, 0.5f}, DEFAULT_LIGHT};
}

// Picks the sixth of the colour wheel with i and blends inside it with f. For h 0.25, s 0.9, v 1,
// x is 1.5, so i is 1 and f 0.5, q is 0.55 and p 0.1, giving (0.55, 1, 0.1). The hue wraps, so
// negative values or values above 1 work as well.
Color hsv(float h, float s, float v) {
    h = h - std::floor(h);
    const float x = h * 6.0f;
    const int i = static_cast<int>(x) % 6;
    const float f = x - std::floor(x);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

// Each call advances the world's shared generator, so adding, dropping or reordering one changes
// what is drawn afterwards, in this room and in those built later.
float draw(double a, double b) { return static_cast<float>(eng::rng().uniform(a, b)); }

eng::Transform3D at(const Vec3& p, const Vec3& euler = Vec3(0.0f)) { return {eng::basis_from_euler(euler), p}; }

constexpr Color WOOD{0.4f, 0.27f, 0.16f};
constexpr Color DARK{0.12f, 0.12f, 0.13f};
constexpr Color WHITE{0.95f, 0.95f, 0.95f};

// ---- the interiors without a name of their own ----

void hideout(city& k, const Vec3& c) {
    k._box({8.0f, 0.02f, 5.0f}, c + Vec3(0, 0.16f, 4.0f), {0.5f, 0.18f, 0.15f});
    k._box({4.6f, 0.5f, 1.1f}, c + Vec3(0, 0.4f, 5.6f), {0.25f, 0.2f, 0.35f}, true);
    k._box({4.6f, 0.9f, 0.3f}, c + Vec3(0, 1.05f, 6.1f), {0.25f, 0.2f, 0.35f});
    k._box({2.2f, 0.45f, 1.1f}, c + Vec3(0, 0.38f, 3.2f), WOOD, true);
    for (int i = 0; i < 5; ++i)
        k._box({0.3f, 0.08f, 0.15f}, c + Vec3(-0.8f + 0.4f * i, 0.65f, 3.2f), {0.25f, 0.6f, 0.3f});
    // The television hangs on the front wall, clear of the door's frame.
    k._box({3.2f, 1.8f, 0.08f}, c + Vec3(0, 2.2f, -6.5f), DARK);
    k._box({3.0f, 1.6f, 0.02f}, c + Vec3(0, 2.2f, -6.45f), {0.3f, 0.55f, 0.9f}, false, 1.5f);
    k._box({0.06f, 1.6f, 3.2f}, c + Vec3(-11.7f, 2.2f, -1.5f), {0.85f, 0.8f, 0.7f});
    for (int i = 0; i < 4; ++i) {
        // Both draws are named first to fix their order. The dots land between y 1.6 and 2.8 and z
        // -2.9 and -0.1, 0.2 m inside the board's edges.
        const float hy = draw(0, 1), dz = draw(0, 1);
        k._sphere(0.06f, c + Vec3(-11.62f, 1.6f + 1.2f * hy, -2.9f + 2.8f * dz), {0.9f, 0.1f, 0.1f}, 1.0f);
    }
    k._box({0.8f, 2.0f, 0.8f}, c + Vec3(11, 1.0f, 5.6f), {0.3f, 0.32f, 0.34f}, true);
}

void market(city& k, const Vec3& c) {
    constexpr float XS[] = {-8.0f, 0.0f, 8.0f};
    // Three columns by two rows, each position shifted at random. Both draws come before the test,
    // so a dropped stack uses as many as a kept one and later draws don't move.
    for (int i = 0; i < 6; ++i) {
        const float x = XS[i % 3] + draw(-1, 1);
        const float z = (i < 3 ? 3.5f : -3.5f) + draw(-0.8, 0.8);
        // Only the middle column can fail: x stays within 1 m of 0 there, and a z of 3.5 - 0.6 =
        // 2.9 is inside the 3 m limit, while the outer columns never come nearer than 7.
        if (!city::market_stack_kept(x, z)) continue;
        k._box({1.4f, 1.0f, 1.4f}, c + Vec3(x, 0.5f, z), {0.45f, 0.33f, 0.2f}, true);
        k._box({1.0f, 0.7f, 1.0f}, c + Vec3(x, 1.35f, z), {0.5f, 0.38f, 0.24f}, true);
    }
    k._box({6.0f, 1.0f, 1.2f}, c + Vec3(0, 0.5f, 5.4f), {0.18f, 0.16f, 0.2f}, true);
    constexpr Color GOODS[] = {{1.0f, 0.9f, 0.2f}, {0.2f, 0.9f, 1.0f}, {0.7f, 0.3f, 1.0f}};
    for (int i = 0; i < 6; ++i)
        k._box({0.4f, 0.3f, 0.4f}, c + Vec3(-2.5f + i, 1.15f, 5.4f), GOODS[i % 3], false, 1.5f);
    for (int i = 0; i < 4; ++i) k._sphere(0.15f, c + Vec3(-7.5f + 5.0f * i, 4.8f, 0), {1.0f, 0.85f, 0.55f}, 4.0f);
}

void gun_shop(city& k, const Vec3& c) {
    k._box({10.0f, 1.1f, 1.0f}, c + Vec3(0, 0.55f, 4.0f), {0.25f, 0.25f, 0.27f}, true);
    k._box({14.0f, 3.6f, 0.2f}, c + Vec3(0, 2.2f, 6.4f), {0.3f, 0.26f, 0.22f});
    std::vector<eng::Transform3D> guns;
    // Three rows of seven share one batch. Since seven is odd, the parity test tilts alternate
    // guns both along a row and from one row to the next.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 7; ++i)
            guns.push_back(at(c + Vec3(-5.4f + 1.8f * i, 1.2f + 0.95f * row, 6.25f),
                              {0, 0, (row * 7 + i) % 2 ? 0.05f : 0.0f}));
    k._multi(guns, {1.3f, 0.2f, 0.08f}, look::plain({0.06f, 0.06f, 0.07f}, 0.4f, 0.7f));
    for (float sx : {-1.0f, 1.0f}) {
        k._box({0.6f, 1.6f, 2.0f}, c + Vec3(sx * 11.2f, 0.8f, -2.0f), {0.25f, 0.3f, 0.22f}, true);
        // A cylinder's axis is vertical, so a quarter turn about z makes the target face along x,
        // into the room; the red centre sits 2 cm nearer the middle to show in front of it.
        auto* disc = k._cyl(0.6f, 0.04f, c + Vec3(sx * 11.7f, 4.0f, 2.0f), WHITE);
        disc->set_rotation({0, 0, PI / 2});
        auto* eye = k._cyl(0.3f, 0.05f, c + Vec3(sx * 11.68f, 4.0f, 2.0f), {0.85f, 0.1f, 0.1f});
        eye->set_rotation({0, 0, PI / 2});
    }
    k._clerk(c + Vec3(1.5f, 0.1f, 5.2f));
}

void clothes(city& k, const Vec3& c) {
    constexpr Vec3 RACKS[] = {{-7, 0, -2.5f}, {-7, 0, 2.5f}, {7, 0, -2.5f}, {7, 0, 2.5f}};
    for (const Vec3& r : RACKS) {
        k._box({4.2f, 0.06f, 0.06f}, c + r + Vec3(0, 1.8f, 0), {0.7f, 0.7f, 0.72f});
        for (float sx : {-2.05f, 2.05f}) k._box({0.06f, 1.8f, 0.06f}, c + r + Vec3(sx, 0.9f, 0), {0.7f, 0.7f, 0.72f});
        for (int i = 0; i < 7; ++i)
            k._box({0.45f, 0.9f, 0.1f}, c + r + Vec3(-1.8f + 0.6f * i, 1.3f, 0), hsv(draw(0, 1), 0.6f, 0.85f));
    }
    for (int i = 0; i < 3; ++i) {
        const Vec3 m = c + Vec3(-3.0f + 3.0f * i, 0, 5.4f);
        k._box({0.5f, 1.2f, 0.3f}, m + Vec3(0, 1.0f, 0), hsv(draw(0, 1), 0.5f, 0.8f));
        k._sphere(0.15f, m + Vec3(0, 1.8f, 0), WHITE);
        k._cyl(0.04f, 0.4f, m + Vec3(0, 0.2f, 0), DARK);
    }
    k._box({0.05f, 2.4f, 3.0f}, c + Vec3(11.7f, 1.6f, 2.0f), {0.8f, 0.88f, 0.95f}, false, 0.3f);
}

void laundry(city& k, const Vec3& c) {
    // One door mesh and one glass material serve the twelve machines, so a change to either shows
    // on them all.
    auto door = eng::Mesh::cylinder(0.32f, 0.32f, 0.04f, 20);
    auto glass = look::plain({0.25f, 0.45f, 0.6f}, 0.1f, 0.5f);
    for (float sx : {-1.0f, 1.0f})
        for (int i = 0; i < 6; ++i) {
            const Vec3 p = c + Vec3(sx * 11.0f, 0.55f, -4.0f + 1.6f * i);
            k._box({1.0f, 1.1f, 1.4f}, p, WHITE, true);
            // The sign of sx puts the door on the side facing the room: the casing's half width is
            // 0.5 and the disc, centred at 0.51, sticks out by 3 cm. The turn below lays its axis
            // along x.
            auto* d = k._place_m(door, std::nullopt, p + Vec3(-sx * 0.51f, 0.05f, 0), glass);
            d->set_rotation({0, 0, PI / 2});
        }
    k._box({5.0f, 0.8f, 1.0f}, c + Vec3(0, 0.4f, 5.5f), {0.3f, 0.5f, 0.7f}, true);
}

void bar(city& k, const Vec3& c) {
    k._box({12.0f, 1.15f, 1.0f}, c + Vec3(0, 0.58f, 4.2f), {0.3f, 0.18f, 0.1f}, true);
    k._box({12.2f, 0.06f, 1.2f}, c + Vec3(0, 1.18f, 4.2f), {0.5f, 0.32f, 0.18f});
    for (int i = 0; i < 8; ++i) {
        const Vec3 s = c + Vec3(-5.2f + 1.5f * i, 0, 3.1f);
        k._cyl(0.05f, 0.75f, s + Vec3(0, 0.38f, 0), DARK);
        k._cyl(0.22f, 0.08f, s + Vec3(0, 0.78f, 0), {0.6f, 0.1f, 0.1f});
    }
    for (float y : {1.4f, 2.0f, 2.6f}) k._box({13.0f, 0.05f, 0.35f}, c + Vec3(0, y, 6.5f), WOOD);
    std::vector<eng::Transform3D> bottles;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 18; ++i) bottles.push_back(at(c + Vec3(-6.0f + 0.7f * i, 1.6f + 0.6f * row, 6.45f)));
    k._multi(bottles, {0.14f, 0.36f, 0.14f}, look::neon({1.0f, 0.6f, 0.2f}, 1.5f));
    for (int i = 0; i < 3; ++i) {
        const Vec3 t = c + Vec3(-7.0f + 7.0f * i, 0, -3.5f);
        k._cyl(0.8f, 0.06f, t + Vec3(0, 1.0f, 0), WOOD, true);
        k._cyl(0.08f, 0.97f, t + Vec3(0, 0.49f, 0), DARK);
    }
    k._clerk(c + Vec3(-2.0f, 0.1f, 5.4f));
}

}  // namespace

// Keeps a 6 m square round the room's centre free; x and z are relative to that centre. The
// comparison is strict, so a stack exactly 3 m away on either axis stays, and one axis out of
// range is enough to keep it.
bool city::market_stack_kept(float x, float z) { return !(std::abs(x) < 3.0f && std::abs(z) < 3.0f); }

// ---- the Poi room -----------------------------------------------------------------------

void city::_poi(const Vec3& o, const std::string& kind, const std::string& title, const Color& accent) {
    // _poi_room works out the same centre from o; the two offsets must change together or the
    // furniture leaves the room.
    const Vec3 c = o + Vec3(28, 0, 11);
    const Theme t = theme_of(title, accent);
    _fill_block(o, true);
    _room(c, 24, 14, 6, 3.0f, 3.4f, t.wall, t.inner, t.floor, true);
    _box({18.0f, 0.5f, 0.15f}, c + Vec3(0, 4.6f, -7.15f), accent, false, 2.5f);
    _sign(title, c + Vec3(0, 8.4f, -7), look::lighten(accent, 0.2f), 1.1f);
    _poi_room(o, title, accent);
    _inner_light(c + Vec3(0, 5, 0), t.light, 18);
    _add_poi(kind, title, c + Vec3(0, 0, -1), accent);
}

// Chooses the interior by exact title. A title that matches none falls through with the bare shell
// and no draws.
void city::_poi_room(const Vec3& o, const std::string& title, const Color&) {
    const Vec3 c = o + Vec3(28, 0, 11);
    const std::string_view t = title;
    if (t == "TU GUARIDA") hideout(*this, c);
    else if (t == "MERCADO NEGRO") market(*this, c);
    else if (t == "ARMERÍA EL GATILLO") gun_shop(*this, c);
    else if (t == "ROPA URBANA") clothes(*this, c);
    else if (t == "LAVANDERÍA BURBUJA") laundry(*this, c);
    else if (t == "BAR EL CALLEJÓN") bar(*this, c);
    else if (t == "CASINO GRAN FORTUNA") _casino(c, 24, 14, 6);
    else if (t == "GIMNASIO HIERRO") _gym(c, 24, 14, 6);
    else if (t == "PIZZA VELOZ") _pizzeria(c, 24, 14, 6);
    else if (t == "CLUB NEÓN") _club(c, 24, 14, 6);
    // The gang agency and the car dealer stay bare.
}

void city::_negocio(const Vec3& o, const std::string& id, const std::string& title, const Color& accent) {
    // _poi ends by adding the place, so back() is the one just made; anything appended to pois in
    // between would receive the id instead.
    _poi(o, "negocio", title, accent);
    pois.back().id = id;
}

// ---- named interiors --------------------------------------------------------------------

void city::_casino(const Vec3& c, float, float, float) {
    for (int i = 0; i < 3; ++i) {
        const Vec3 t = c + Vec3(-6.0f + 6.0f * i, 0, -2);
        _box({3.2f, 0.9f, 1.8f}, t + Vec3(0, 0.45f, 0), {0.3f, 0.16f, 0.08f}, true);
        _box({3.0f, 0.04f, 1.6f}, t + Vec3(0, 0.92f, 0), {0.1f, 0.45f, 0.2f});
        if (i == 1) {
            _cyl(0.6f, 0.1f, t + Vec3(0, 0.99f, 0), {0.25f, 0.15f, 0.08f});
            _cyl(0.35f, 0.11f, t + Vec3(0, 1.0f, 0), {0.75f, 0.1f, 0.1f});
            _sphere(0.05f, t + Vec3(0.45f, 1.08f, 0), WHITE);
        } else {
            for (int n = 0; n < 6; ++n)
                _box({0.25f, 0.01f, 0.35f}, t + Vec3(-1.0f + 0.4f * n, 0.95f, 0.2f), WHITE);
        }
        // The dealer stands on the far side of the table and faces it.
        _clerk(t + Vec3(0, 0.1f, -1.4f))->set_rotation({0, 0, 0});
    }
    std::vector<eng::Transform3D> cabinets, screens;
    for (int i = 0; i < 10; ++i) {
        const Vec3 s = c + Vec3(-10.0f + 2.2f * i, 0, 6);
        cabinets.push_back(at(s + Vec3(0, 0.9f, 0)));
        screens.push_back(at(s + Vec3(0, 1.3f, -0.41f)));
    }
    _multi(cabinets, {1.0f, 1.8f, 0.8f}, look::plain({0.6f, 0.5f, 0.15f}, 0.6f, 0.3f));
    _multi(screens, {0.7f, 0.5f, 0.02f}, look::neon({1.0f, 0.5f, 0.9f}, 2.0f));
    for (float sx : {-1.0f, 1.0f}) _box({0.08f, 0.12f, 13.0f}, c + Vec3(sx * 11.7f, 5.4f, 0), {1.0f, 0.8f, 0.3f}, false, 2.0f);
    for (int i = 0; i < 3; ++i) _sphere(0.45f, c + Vec3(-7.0f + 7.0f * i, 5, 0), {1.0f, 0.9f, 0.6f}, 3.0f);
    _box({4.0f, 1.1f, 1.0f}, c + Vec3(0, 0.55f, 5.5f), {0.35f, 0.1f, 0.1f}, true);
    // Stands in the 1.2 m gap between the cabinets centred at x -1.2 and 1.0, behind the counter.
    _clerk(c + Vec3(0, 0.1f, 6.2f));
}

void city::_gym(const Vec3& c, float, float, float) {
    for (int i = 0; i < 3; ++i) {
        const float x = -7.0f + 3.5f * i;
        _box({0.5f, 0.45f, 1.6f}, c + Vec3(x, 0.225f, -3), DARK, true);
        _cyl(0.03f, 1.8f, c + Vec3(x + 0.8f, 0.2f, -3), {0.7f, 0.7f, 0.72f})->set_rotation({0, 0, PI / 2});
        for (float px : {0.0f, 1.6f}) _cyl(0.22f, 0.06f, c + Vec3(x + px, 0.22f, -3), DARK)->set_rotation({0, 0, PI / 2});
        // The bag hangs clear of the floor, from 0.8 to 2.0; the cord continues from there to 5.9,
        // just under the 6 m ceiling.
        _cyl(0.3f, 1.2f, c + Vec3(x, 1.4f, 2.5f), {0.6f, 0.12f, 0.1f}, true);
        _box({0.03f, 3.9f, 0.03f}, c + Vec3(x, 3.95f, 2.5f), {0.55f, 0.55f, 0.58f});
    }
    for (int k = 0; k < 4; ++k) {
        const Vec3 t = c + Vec3(4.5f + 3.0f * (k % 2), 0, -4.0f + 3.0f * (k / 2));
        _box({0.8f, 0.2f, 1.8f}, t + Vec3(0, 0.1f, 0), DARK, true);
        _box({0.8f, 0.35f, 0.08f}, t + Vec3(0, 1.3f, -0.9f), {0.25f, 0.25f, 0.27f});
        _box({0.4f, 0.2f, 0.02f}, t + Vec3(0, 1.32f, -0.95f), {0.2f, 0.9f, 1.0f}, false, 1.5f);
    }
    _box({14.0f, 2.4f, 0.05f}, c + Vec3(-2.0f, 1.6f, 6.65f), {0.8f, 0.88f, 0.95f}, false, 0.3f);
    _box({4.0f, 1.0f, 1.0f}, c + Vec3(0, 0.5f, 5.4f), {0.6f, 0.1f, 0.1f}, true);
    _clerk(c + Vec3(0, 0.1f, 6.2f));
}

void city::_pizzeria(const Vec3& c, float, float, float) {
    _box({3.0f, 2.4f, 1.6f}, c + Vec3(-5, 1.2f, 5.8f), {0.6f, 0.35f, 0.25f}, true);
    _box({1.2f, 0.6f, 0.05f}, c + Vec3(-5, 1.0f, 4.98f), {1.0f, 0.45f, 0.1f}, false, 3.0f);
    _box({8.0f, 1.05f, 1.0f}, c + Vec3(2, 0.53f, 4.2f), {0.8f, 0.15f, 0.12f}, true);
    _box({8.1f, 0.05f, 1.1f}, c + Vec3(2, 1.08f, 4.2f), WHITE);
    // Piles of one, two and three boxes, twice over, so twelve in total. The 0.065 step is
    // slightly more than the box's 0.06 height and keeps the boxes apart.
    for (int i = 0; i < 6; ++i)
        for (int n = 0; n <= i % 3; ++n)
            _box({0.45f, 0.06f, 0.45f}, c + Vec3(-0.5f + 1.0f * i, 1.14f + 0.065f * n, 4.2f), {0.85f, 0.75f, 0.55f});
    for (int i = 0; i < 4; ++i) {
        const Vec3 t = c + Vec3(-7.5f + 5.0f * i, 0, -3);
        _cyl(0.6f, 0.05f, t + Vec3(0, 0.78f, 0), WHITE);
        _cyl(0.06f, 0.75f, t + Vec3(0, 0.38f, 0), DARK);
        for (float sx : {-0.9f, 0.9f}) _cyl(0.2f, 0.5f, t + Vec3(sx, 0.25f, 0), {0.8f, 0.15f, 0.12f});
    }
    _clerk(c + Vec3(2.0f, 0.1f, 5.3f));
}

void city::_club(const Vec3& c, float, float, float) {
    auto& r = eng::rng();
    // 1. The dance floor: each tile a material of its own, so each can flash alone.
    auto tile = eng::Mesh::box({1.9f, 0.05f, 1.9f});
    // Tiles are stored column by column, so a tile's index within this room is 4 * ix + iz; the
    // colour and flash patterns of _update_club run in that order.
    for (int ix = 0; ix < 6; ++ix)
        for (int iz = 0; iz < 4; ++iz) {
            // club_tiles keeps a share of this material, and _update_club recolours it in place,
            // so the hue set here lasts only until the first update.
            auto m = std::make_shared<eng::StandardMaterial>(Color(0.1f, 0.1f, 0.1f));
            m->roughness = 0.2f;
            m->emission_enabled = true;
            m->emission = hsv(draw(0, 1), 0.9f, 1.0f);
            m->emission_energy = 1.5f;
            const float phase = draw(0, 1);
            _place_m(tile, std::nullopt, c + Vec3(-5.0f + 2.0f * ix, 0.17f, -0.5f + 2.0f * iz), m);
            club_tiles.push_back({m, phase});
        }
    // 2. The DJ booth and its speakers.
    _box({4.2f, 0.3f, 1.6f}, c + Vec3(0, 0.15f, 5.8f), {0.6f, 0.2f, 1.0f}, false, 3.0f);
    _box({4.0f, 1.2f, 1.4f}, c + Vec3(0, 0.9f, 5.8f), {0.1f, 0.1f, 0.12f}, true);
    for (float sx : {-1.0f, 1.0f}) {
        _box({1.2f, 2.6f, 1.0f}, c + Vec3(sx * 3.2f, 1.3f, 6.0f), {0.08f, 0.08f, 0.09f}, true);
        for (float y : {0.7f, 1.9f})
            _cyl(0.38f, 0.05f, c + Vec3(sx * 3.2f, y, 5.49f), {0.25f, 0.25f, 0.27f})->set_rotation({PI / 2, 0, 0});
    }
    // 3. The DJ, who bobs half as high as the crowd.
    character* dj = _clerk(c + Vec3(0, 0.1f, 6.7f));
    // The base matches the height the clerk was placed at; _update_club sets y from it as an
    // absolute height, which fits only while c.y is 0.
    dancers.push_back({dj, 0.1f, draw(0, 2 * PI), 0.5f});
    // 4. The crowd.
    for (int n = 0; n < 8; ++n) {
        // Five global draws per dancer: skin, x, z, yaw and the bob's phase.
        auto body = std::make_unique<character>();
        body->skin = character::SKINS[r.index(static_cast<uint32_t>(character::SKINS.size()))];
        const float x = draw(-4.5, 4.5), z = draw(0, 5), yaw = draw(0, 2 * PI);
        body->set_name("Dancer");
        body->set_position(c + Vec3(x, 0.2f, z));
        body->set_rotation({0, yaw, 0});
        auto* raw = static_cast<character*>(add_child(std::move(body)));
        // Without a tree there is nothing to defer to and the idle animation isn't started here.
        // The weak handle covers a dancer freed before the deferred call runs.
        if (tree())
            tree()->call_deferred([h = eng::Weak<character>(raw)] {
                if (auto* b = h.get()) b->play("idle");
            });
        dancers.push_back({raw, 0.2f, draw(0, 2 * PI), 1.0f});
    }
    // 5. Neon tubes and the mirror ball.
    for (float sx : {-1.0f, 1.0f}) {
        _box({0.1f, 0.1f, 13.0f}, c + Vec3(sx * 11.55f, 2.6f, 0), {1.0f, 0.25f, 0.85f}, false, 4.0f);
        _box({0.1f, 0.1f, 13.0f}, c + Vec3(sx * 11.55f, 3.4f, 0), {0.25f, 0.8f, 1.0f}, false, 4.0f);
    }
    _sphere(0.5f, c + Vec3(0, 5, 1), {0.85f, 0.85f, 0.9f}, 2.0f);
    // 6. Three spots pointing down; the animation sweeps them.
    constexpr Color SPOTS[] = {{1.0f, 0.2f, 0.8f}, {0.2f, 0.8f, 1.0f}, {1.0f, 0.9f, 0.2f}};
    for (int i = 0; i < 3; ++i) {
        auto* l = make_child<eng::SpotLight3D>("ClubSpot");
        l->color = SPOTS[i];
        l->energy = 6.0f;
        l->range = 14.0f;
        l->spot_angle = 18.0f;
        l->set_position(c + Vec3(-4.0f + 4.0f * i, 5.6f, 1));
        // Pitch -PI / 2 aims straight down and is also the middle of the sweep in _update_club, so
        // the two must agree.
        l->set_rotation({-PI / 2, 0, 0});
        club_lights.push_back(l);
    }
}

void city::_update_club(double delta) {
    // A city without a club leaves here, and its clock doesn't advance.
    if (club_tiles.empty()) return;
    _club_t += delta;
    const float t = static_cast<float>(_club_t);
    // Two beats a second: at 1.7 s the product is 3.4 and the beat 3.
    const long beat = static_cast<long>(std::floor(2.0 * _club_t));
    for (size_t i = 0; i < club_tiles.size(); ++i) {
        auto& m = *club_tiles[i].mat;
        // Hue moves 0.13 per beat and 0.07 per tile. With phase 0.4, beat 3 and tile 5 the sum is
        // 0.4 + 0.39 + 0.35 = 1.14, which wraps to 0.14.
        const double hue = std::fmod(club_tiles[i].phase + 0.13 * static_cast<double>(beat) + 0.07 * static_cast<double>(i), 1.0);
        m.emission = hsv(static_cast<float>(hue), 0.9f, 1.0f);
        // One tile in three flashes, moving one index back on each beat: on beat 3 tiles 0, 3 and
        // 6 are bright, on beat 4 tiles 2, 5 and 8.
        m.emission_energy = (static_cast<long>(i) + beat) % 3 == 0 ? 2.5f : 0.6f;
    }
    for (size_t i = 0; i < club_lights.size(); ++i)
        if (auto* l = club_lights[i].get()) {
            const float fi = static_cast<float>(i);
            // Swings 0.6 rad either side of straight down while turning, the three at 0.8, 1.1 and
            // 1.4 rad per second, so they drift out of step.
            l->set_rotation({-PI / 2 + 0.6f * std::sin(1.3f * t + fi), t * (0.8f + 0.3f * fi), 0});
        }
    for (auto& d : dancers) {
        auto* b = d.body.get();
        // A removed dancer leaves an empty handle; its record stays and is skipped.
        if (!b) continue;
        Vec3 p = b->position();
        // The absolute value makes the motion a bounce that never goes below the base. It peaks at
        // 0.18 m for the crowd and 0.09 for the DJ; x and z are kept.
        p.y = d.base + std::abs(std::sin(4.2f * t + d.phase)) * 0.18f * d.amplitude;
        b->set_position(p);
        // The phase never changes, so the direction doesn't either: 3.5 leaves 1.5 and turns one
        // way, 4.5 leaves 0.5 and turns the other.
        const float s = std::fmod(d.phase, 2.0f) > 1.0f ? 1.0f : -1.0f;
        Vec3 rot = b->rotation();
        rot.y += static_cast<float>(delta) * 0.6f * d.amplitude * s;
        b->set_rotation(rot);
    }
}

// ---- special buildings ------------------------------------------------------------------

void city::_taller(const Vec3& o) {
    const Color accent{0.2f, 0.85f, 0.95f};
    _box({30, 9, 18}, o + Vec3(28, 4.5f, 15), {0.28f, 0.3f, 0.34f}, true);
    _box({30.4f, 0.4f, 18.4f}, o + Vec3(28, 9.2f, 15), {0.18f, 0.19f, 0.22f});
    _box({12, 6, 0.1f}, o + Vec3(28, 3, 5.95f), {0.14f, 0.14f, 0.16f});
    for (int i = 0; i < 5; ++i) _box({12.0f, 0.08f, 0.12f}, o + Vec3(28, 1.0f + i, 5.88f), {0.24f, 0.24f, 0.26f});
    _box({24, 0.5f, 0.15f}, o + Vec3(28, 8, 5.9f), accent, false, 2.5f);
    _sign("TALLER TUNING", o + Vec3(28, 11.5f, 6.0f), look::lighten(accent, 0.2f), 1.1f);
    _fill_block(o, true);
    _add_poi("taller", "TALLER TUNING", o + Vec3(28, 0, 1), accent);
}

void city::_carreras(const Vec3& o) {
    const Color accent{1.0f, 0.9f, 0.2f};
    _box({26, 6, 14}, o + Vec3(28, 3, 13), {0.15f, 0.15f, 0.17f}, true);
    // Thirteen 2 m panels whose height and colour alternate together, which gives a chequered
    // zigzag 26 m long. The height is absolute and does not follow o.y.
    for (int i = 0; i < 13; ++i)
        _box({2, 1, 0.3f}, Vec3(o.x + 16 + 2.0f * i, i % 2 ? 7.5f : 6.5f, o.z + 5.9f),
             i % 2 ? Color(0.05f, 0.05f, 0.05f) : WHITE);
    // Posts 28 m apart and 0.3 thick, so the 28.3 beam ends flush with their outer sides.
    for (float x : {14.0f, 42.0f}) _box({0.3f, 10, 0.3f}, o + Vec3(x, 5, 2), {0.3f, 0.3f, 0.32f});
    _box({28.3f, 1.4f, 0.3f}, o + Vec3(28, 10, 2), accent, false, 2.0f);
    _sign("CARRERAS", o + Vec3(28, 13.0f, 2.2f), accent, 1.2f);
    _fill_block(o, true);
    _add_poi("carreras", "CARRERAS CALLEJERAS", o + Vec3(28, 0, 1), accent);
}

void city::_hospital(const Vec3& o) {
    constexpr Color RED{0.9f, 0.1f, 0.1f};
    _box({34, 14, 24}, o + Vec3(28, 7, 20), {0.92f, 0.93f, 0.95f}, true);
    _box({34.2f, 0.8f, 24.2f}, o + Vec3(28, 10, 20), RED);
    _box({5, 1.4f, 0.1f}, o + Vec3(28, 16, 7.9f), RED, false, 2.0f);
    _box({1.4f, 5, 0.1f}, o + Vec3(28, 16, 7.9f), RED, false, 2.0f);
    _box({4, 4, 0.05f}, o + Vec3(28, 2, 7.97f), {0.6f, 0.8f, 0.95f}, false, 0.4f);
    _sign("HOSPITAL", o + Vec3(28, 20.5f, 8.0f), {1.0f, 0.4f, 0.4f}, 1.2f);
    hospital_point = o + Vec3(28, 0.5f, 4.0f);
    _add_poi("hospital", "HOSPITAL", o + Vec3(28, 0, 5), {1.0f, 0.3f, 0.3f});
}

void city::_chopshop(const Vec3& o) {
    constexpr Color WALL{0.35f, 0.35f, 0.38f};
    // Walls on three sides; the -z side, where the sign and the place's point are, stays open.
    _box({52, 3, 0.4f}, o + Vec3(28, 1.5f, 54), WALL, true);
    _box({0.4f, 3, 52}, o + Vec3(2, 1.5f, 28), WALL, true);
    _box({0.4f, 3, 52}, o + Vec3(54, 1.5f, 28), WALL, true);
    _box({16, 8, 12}, o + Vec3(42, 4, 44), {0.5f, 0.42f, 0.3f}, true);
    constexpr Color RUST{0.45f, 0.28f, 0.15f}, GREY{0.3f, 0.3f, 0.32f};
    for (int i = 0; i < 7; ++i) {
        // Six draws per wreck, in this order: x, z, three sizes and the colour mix.
        const float x = draw(8, 48), z = draw(22, 36);
        // The centre height is the smaller of 0.8 and h / 2: 1.0 high gives 0.5 and stands on the
        // ground, 2.6 gives 0.8 and sinks 0.5 into it.
        const float w = draw(2.5, 4.5), h = draw(1.0, 2.6), l = draw(3.5, 5.0);
        const float m = draw(0, 1);
        const Color col{RUST.r + (GREY.r - RUST.r) * m, RUST.g + (GREY.g - RUST.g) * m, RUST.b + (GREY.b - RUST.b) * m};
        // The low ones sit on the yard instead of hanging above it.
        _box({w, h, l}, o + Vec3(x, std::min(0.8f, h / 2), z), col, true);
    }
    _sign("DESGUACE", o + Vec3(28, 8.5f, 6.0f), {1.0f, 0.6f, 0.2f}, 1.3f);
    _add_poi("desguace", "DESGUACE", o + Vec3(28, 0, 10), {1.0f, 0.55f, 0.15f});
}

}  // namespace vq
