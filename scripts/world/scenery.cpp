/*
 * Builds the backdrop as child nodes, then animates it frame by frame. build() fixes the size and
 * runs the builders, which place their parts through _mesh, _box and _multi and keep pointers to
 * whatever moves later. step() advances the shared clock blink_t first, because the searchlights,
 * wings and belly light are posed from it, then moves each group and ages the bursts. Night and
 * rain are read from main on each frame. Layout draws come from generators with fixed seeds, while
 * flights and fireworks draw from eng::rng(). Moving parts are raw pointers to child nodes;
 * bursts, which are freed while the scene runs, are held weakly.
 */
#include "world/scenery.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "os/random.h"
#include "people/player.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/multimesh.h"
#include "render/particles.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/city.h"
#include "world/life.h"
#include "world/look.h"

namespace vq {

using eng::Color;
using eng::Transform3D;
using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// The length must stay 5: _port draws an index with r.index(5) and sorts the containers into five
// batches by it.
constexpr std::array<Color, 5> CONTAINERS = {{
    {0.75f, 0.2f, 0.15f},
    {0.15f, 0.35f, 0.7f},
    {0.2f, 0.55f, 0.3f},
    {0.85f, 0.55f, 0.15f},
    {0.6f, 0.6f, 0.62f},
}};
// _highway picks from these with r.index(5), so a colour added here is not drawn until that number
// changes too.
constexpr std::array<Color, 5> CAR_COLOURS = {{
    {0.85f, 0.85f, 0.87f},
    {0.1f, 0.1f, 0.12f},
    {0.7f, 0.1f, 0.1f},
    {0.15f, 0.3f, 0.7f},
    {0.6f, 0.6f, 0.62f},
}};
// Ordered from the outermost band to the innermost, since _rainbow shrinks the radius as the index
// grows.
constexpr std::array<Color, 6> BANDS = {{
    {1.0f, 0.1f, 0.1f},
    {1.0f, 0.55f, 0.1f},
    {1.0f, 0.95f, 0.2f},
    {0.2f, 0.9f, 0.3f},
    {0.2f, 0.5f, 1.0f},
    {0.55f, 0.2f, 0.9f},
}};
constexpr Color AVIATION_RED{1.0f, 0.1f, 0.05f};
constexpr Color NAV_GREEN{0.1f, 1.0f, 0.2f};

float f(double v) { return static_cast<float>(v); }

// Light laid over what lies behind it: the beams and the rainbow.
std::shared_ptr<eng::StandardMaterial> glow(const Color& c, float alpha) {
    // A new material on each call, unlike the shared ones from look, so _night_show can change the
    // rainbow's alpha without touching another surface.
    auto m = std::make_shared<eng::StandardMaterial>(Color(c.r, c.g, c.b, alpha));
    m->transparent = true;
    m->unshaded = true;
    m->blend = eng::BlendMode::Add;
    m->cull = eng::CullMode::Disabled;
    m->receive_shadows = false;
    return m;
}

// The hue wraps, so -0.25 and 0.75 give the same colour. It is split into six sectors, and the
// fraction fr blends between two neighbouring corner colours. For h 0.5, s 0.8, v 1: hh is 3, fr
// is 0, p is 0.2 and q is 1, so case 3 returns (0.2, 1, 1).
Color from_hsv(float h, float s, float v) {
    const float hh = (h - std::floor(h)) * 6.0f;
    // A tiny negative hue can round to exactly 1 after the wrap, making hh 6; the remainder sends
    // that back to sector 0.
    const int i = static_cast<int>(hh) % 6;
    const float fr = hh - std::floor(hh);
    const float p = v * (1 - s), q = v * (1 - s * fr), t = v * (1 - s * (1 - fr));
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

Transform3D at(const Vec3& p) { return Transform3D(eng::Mat3(1.0f), p); }

}  // namespace

// ---- placement ----

eng::Node3D* scenery::_mesh(std::shared_ptr<eng::Mesh> mesh, const Vec3& pos, std::shared_ptr<eng::Material> m,
                            eng::Node3D* parent, bool shadow) {
    // Without a parent the part hangs directly under the scenery, so pos is then in scenery space;
    // otherwise it is relative to the parent. The parent owns the node and the returned pointer is
    // only borrowed.
    eng::Node3D* host = parent ? parent : this;
    auto* mi = static_cast<eng::MeshInstance3D*>(
        host->add_child(std::make_unique<eng::MeshInstance3D>(std::move(mesh), std::move(m))));
    mi->set_position(pos);
    mi->cast_shadow = shadow;
    return mi;
}

eng::Node3D* scenery::_box(const Vec3& sz, const Vec3& pos, std::shared_ptr<eng::Material> m, eng::Node3D* parent,
                           bool shadow) {
    return _mesh(eng::Mesh::box(sz), pos, std::move(m), parent, shadow);
}

// Draws many boxes of one size and one material as a single batch, which is why callers sort their
// transforms by colour first. An empty list adds no node and returns null.
eng::Node3D* scenery::_multi(const std::vector<Transform3D>& xf, const Vec3& sz, std::shared_ptr<eng::Material> m) {
    if (xf.empty()) return nullptr;
    auto mm = std::make_shared<eng::MultiMesh>(eng::Mesh::box(sz));
    for (const auto& t : xf) mm->add_instance(t);
    auto* batch = static_cast<eng::MultiMeshInstance3D*>(
        add_child(std::make_unique<eng::MultiMeshInstance3D>(std::move(mm), std::move(m))));
    batch->set_name("Multi");
    return batch;
}

// ---- the build ----

void scenery::build() {
    // Must come before the builders, since most of them place their parts by size. If the city is
    // gone, the default size stays. Call build() once: a second call would add every part again
    // and append to the lists that step() walks.
    if (vq::city* c = city.get()) size = c->size;
    _port();
    _lighthouse();
    _highway();
    _gulls();
    _plane();
    _searchlights();
    _rainbow();
}

void scenery::_port() {
    const float s = size;
    // x0 and z0 are the quay's low corner; the quay spans 300 along x and 70 along z from there,
    // and the rest of the port is placed relative to it.
    const float x0 = 0.45f * s, z0 = s + 90.0f;
    eng::Random r(PORT_SEED);
    // 1. The quay.
    _box({300, 3, 70}, {x0 + 150, 0.6f, z0 + 35}, look::plain({0.55f, 0.54f, 0.52f}, 0.9f));
    _box({300, 0.6f, 1.2f}, {x0 + 150, 2.4f, z0 + 70}, look::plain({0.9f, 0.75f, 0.1f}, 0.7f));
    // 2. Container stacks, one batch per colour.
    std::array<std::vector<Transform3D>, 5> by_colour;
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 22; ++k) {
            // Heights and colours come from the one generator in loop order, so changing a loop
            // bound or adding a draw here also reshuffles the stacks that follow and the ship's
            // cargo.
            const int h = static_cast<int>(r.range(1, 4));
            for (int l = 0; l < h; ++l) {
                const size_t col = r.index(5);
                // The quay's top is at 0.6 + 1.5 = 2.1, and the lowest container, 2.55 high and
                // centred at 3.4, has its underside at 2.125, so the faces do not coincide. The
                // steps of 12.6, 2.6 and 3.0 exceed the box size on each axis, which leaves a gap
                // between neighbours.
                by_colour[col].push_back(at({x0 + 20 + 12.6f * k, 3.4f + 2.6f * l, z0 + 12 + 3.0f * row}));
            }
        }
    for (size_t i = 0; i < by_colour.size(); ++i)
        _multi(by_colour[i], {12, 2.55f, 2.45f}, look::plain(CONTAINERS[i], 0.6f, 0.3f));
    // 3. Cranes.
    auto red = look::plain({0.8f, 0.15f, 0.1f}, 0.5f, 0.3f);
    auto white = look::plain({0.92f, 0.92f, 0.9f}, 0.5f, 0.3f);
    for (int g = 0; g < 3; ++g) {
        const float gx = x0 + 70 + 80.0f * g, gz = z0 + 52;
        for (float dx : {-6.0f, 6.0f})
            for (float dz : {-7.0f, 7.0f}) _box({1.2f, 38, 1.2f}, {gx + dx, 21, gz + dz}, red);
        _box({14, 3, 16}, {gx, 40, gz}, white);
        // The boom runs from gz - 15 to gz + 55, which is z0 + 107, so it reaches across the ship,
        // whose hull spans z0 + 76 to z0 + 108.
        _box({3, 2, 70}, {gx, 44, gz + 20}, red);
        _box({2, 10, 2}, {gx, 48, gz - 6}, white);
        _box({4, 1.2f, 3}, {gx, 42, gz + 30}, look::plain({0.2f, 0.2f, 0.22f}, 0.6f));
        _box({0.6f, 0.6f, 0.6f}, {gx, 53.5f, gz - 6}, look::neon(AVIATION_RED, 6.0f), nullptr, false);
    }
    // 4. The ship and its deck cargo.
    _box({220, 14, 32}, {x0 + 150, 2, z0 + 92}, look::plain({0.12f, 0.18f, 0.28f}, 0.6f, 0.2f));
    // Slightly wider than the hull, 32.2 against 32, so the red band stands 0.1 proud on each side
    // instead of sharing the hull's faces.
    _box({220, 1, 32.2f}, {x0 + 150, -2, z0 + 92}, look::plain({0.6f, 0.12f, 0.1f}, 0.6f));
    _box({26, 18, 26}, {x0 + 250, 18, z0 + 92}, white);
    _box({6, 10, 6}, {x0 + 250, 32, z0 + 92}, look::plain({0.15f, 0.15f, 0.17f}, 0.5f));
    std::vector<Transform3D> cargo;
    for (int k = 0; k < 14; ++k) {
        const int n = static_cast<int>(r.range(1, 3));
        for (int l = 0; l < n; ++l) {
            // Each layer gets its own sideways shift. With a half width of 3.7 the farthest edge
            // is 11.7 from the centre line, inside the hull's 16.
            const float o = f(r.uniform(-8.0, 8.0));
            cargo.push_back(at({x0 + 50 + 13.0f * k, 10.3f + 2.6f * l, z0 + 92 + o}));
        }
    }
    _multi(cargo, {12, 2.55f, 7.4f}, look::plain({0.7f, 0.35f, 0.2f}, 0.6f, 0.3f));
}

void scenery::_lighthouse() {
    const Vec3 p(0.12f * size, 0.0f, size + 115.0f);
    _mesh(eng::Mesh::cylinder(9, 16, 8), p + Vec3(0, 1, 0), look::plain({0.35f, 0.33f, 0.3f}, 1.0f), nullptr, true);
    for (int k = 0; k < 6; ++k) {
        // Tiers alternate white and red. The first radius of tier k equals the second radius of
        // tier k + 1 (3.7 for tiers 0 and 1), so the taper runs on without a step.
        const Color c = k % 2 == 0 ? Color(0.95f, 0.95f, 0.93f) : Color(0.8f, 0.12f, 0.1f);
        _mesh(eng::Mesh::cylinder(4 - 0.3f * (k + 1), 4 - 0.3f * k, 5), p + Vec3(0, 7.5f + 5.0f * k, 0),
              look::plain(c, 0.6f), nullptr, true);
    }
    // Made here and not taken from look, because step() rewrites its energy on each frame and a
    // shared material would change every other surface using it.
    lh_lamp = std::make_shared<eng::StandardMaterial>(Color(1.0f, 0.95f, 0.7f));
    lh_lamp->emission_enabled = true;
    lh_lamp->emission = Color(1.0f, 0.9f, 0.6f);
    lh_lamp->emission_energy = 1.0f;
    _mesh(eng::Mesh::cylinder(2, 2, 3), p + Vec3(0, 38.5f, 0), lh_lamp, nullptr, true);
    _box({4.6f, 0.8f, 4.6f}, p + Vec3(0, 40.4f, 0), look::plain({0.15f, 0.15f, 0.17f}, 0.5f));
    // The beam lies along the beacon's +x: a cone along y laid over.
    beacon = make_child<eng::Node3D>("Beacon");
    beacon->set_position(p + Vec3(0, 38.5f, 0));
    // The cone is 120 long and centred 60 out, so its narrow end sits at the lamp. Turning the
    // beacon about y then sweeps the whole beam around.
    auto* cone = _mesh(eng::Mesh::cylinder(7.0f, 0.6f, 120.0f, 16, false, false), {60, 0, 0},
                       glow({1.0f, 0.92f, 0.6f}, 0.08f), beacon, false);
    cone->set_rotation({0, 0, -PI / 2});
    beacon->set_visible(false);
}

void scenery::_highway() {
    const float s = size;
    // The road overshoots the city by 350 at both ends; with size 574 it is 1274 long and centred
    // at x 287. The cars wrap at these same ends.
    const float xa = -350.0f, xb = s + 350.0f;
    const float len = xb - xa, mid = (xa + xb) / 2.0f;
    // 1.
    _box({len, 1.2f, 22}, {mid, HW_Y, HW_Z}, look::asphalt());
    _box({len, 1, 22.6f}, {mid, HW_Y - 1, HW_Z}, look::plain({0.58f, 0.57f, 0.55f}, 0.9f));
    auto parapet = look::plain({0.7f, 0.69f, 0.66f}, 0.9f);
    for (float side : {-11.0f, 11.0f}) _box({len, 1, 0.4f}, {mid, 15.1f, HW_Z + side}, parapet);
    // 2. Pillars, lamps and lane lines, one batch each.
    std::vector<Transform3D> pillars, lamps, lines;
    for (float x = -340.0f; x < xb; x += 40.0f) pillars.push_back(at({x, 6, HW_Z}));
    for (float x = -350.0f; x < xb; x += 20.0f) {
        lamps.push_back(at({x, 20.5f, HW_Z}));
        // The deck's top is at 14 + 0.6 = 14.6, and the 0.02 thick lines centred at 14.62 start at
        // 14.61, just clear of it. Each z lies midway between two lanes: -51.5 between -54 and
        // -49, -40.5 between -43 and -38.
        lines.push_back(at({x, 14.62f, -51.5f}));
        lines.push_back(at({x, 14.62f, -40.5f}));
    }
    _multi(pillars, {3, 14, 5}, look::plain({0.6f, 0.59f, 0.57f}, 0.9f));
    _multi(lamps, {0.3f, 0.3f, 2}, look::neon({1.0f, 0.72f, 0.38f}, 5.0f));
    _multi(lines, {6, 0.02f, 0.2f}, look::plain({0.92f, 0.92f, 0.9f}, 0.6f));
    // 3. The cars.
    constexpr float LANES[4] = {-54.0f, -49.0f, -43.0f, -38.0f};
    eng::Random r(HIGHWAY_SEED);
    auto cabin = look::plain({0.08f, 0.1f, 0.13f}, 0.1f);
    auto head = look::neon({1.0f, 0.95f, 0.8f}, 6.0f);
    auto tail = look::neon(AVIATION_RED, 4.0f);
    for (int i = 0; i < HW_CARS; ++i) {
        const int lane = i % 4;
        // Lanes 0 and 1 drive toward +x, 2 and 3 toward -x. The sign d also swaps the ends for the
        // cabin, headlights and tail lights, so the car node itself needs no rotation.
        const float d = lane < 2 ? 1.0f : -1.0f;
        const float x = f(r.uniform(xa, xb));
        const Color col = CAR_COLOURS[r.index(5)];
        const float speed = f(r.uniform(22.0, 32.0)) * d;
        auto* n = make_child<eng::Node3D>("HighwayCar");
        n->set_position({x, 15.3f, LANES[lane]});
        _box({4.2f, 1, 1.9f}, {0, 0, 0}, look::plain(col, 0.3f, 0.4f), n, false);
        _box({2.2f, 0.7f, 1.7f}, {-0.2f * d, 0.8f, 0}, cabin, n, false);
        _box({0.1f, 0.25f, 1.4f}, {2.1f * d, 0.1f, 0}, head, n, false);
        _box({0.1f, 0.25f, 1.4f}, {-2.1f * d, 0.1f, 0}, tail, n, false);
        // The speed keeps its sign, so step() can use one formula for both directions.
        hw_cars.push_back({n, speed, xa, xb});
    }
}

void scenery::_gulls() {
    const float s = size;
    eng::Random r(GULL_SEED);
    auto white = look::plain({0.95f, 0.95f, 0.95f}, 0.8f);
    for (int i = 0; i < GULLS; ++i) {
        Gull g;
        g.node = make_child<eng::Node3D>("Gull");
        // Each wing box is shifted by half its length from its pivot, so the inner edge stays on
        // the body when the pivot turns. side is -1 or +1 and mirrors the beat.
        for (int w = 0; w < 2; ++w) {
            const float side = w == 0 ? -1.0f : 1.0f;
            auto* pivot = g.node->make_child<eng::Node3D>("Wing");
            _box({0.9f, 0.04f, 0.3f}, {0.45f * side, 0, 0}, white, pivot, false);
            g.wings[static_cast<size_t>(w)] = {pivot, side};
        }
        _box({0.18f, 0.15f, 0.6f}, {0, 0, 0}, white, g.node, false);
        // The draws are separate statements because C++ does not fix the order in which function
        // arguments are evaluated; the same seed must give the same flock.
        const float cx = f(r.uniform(0.1 * s, 0.9 * s));
        const float cy = f(r.uniform(22.0, 45.0));
        const float cz = s + f(r.uniform(50.0, 120.0));
        g.centre = {cx, cy, cz};
        g.radius = f(r.uniform(12.0, 30.0));
        g.phase = f(r.uniform(0.0, 2.0 * std::numbers::pi));
        g.speed = f(r.uniform(0.3, 0.6));
        g.node->set_position(g.centre + Vec3(g.radius * std::cos(g.phase), 0, g.radius * std::sin(g.phase)));
        gulls.push_back(g);
    }
}

// Modelled with the tail at +z, so the nose points to -z; the plane stays hidden until
// _start_plane places and turns it.
void scenery::_plane() {
    plane = make_child<eng::Node3D>("Plane");
    auto white = look::plain({0.93f, 0.93f, 0.95f}, 0.4f, 0.3f);
    auto* body = _mesh(eng::Mesh::cylinder(2.2f, 2.2f, 40.0f), {0, 0, 0}, white, plane, true);
    body->set_rotation({PI / 2, 0, 0});
    _box({36, 0.5f, 6}, {0, -0.8f, 1}, white, plane);
    _box({12, 0.4f, 3}, {0, 0.6f, 17.5f}, white, plane);
    _box({0.4f, 7, 4}, {0, 4, 17.5f}, look::plain({0.1f, 0.35f, 0.8f}, 0.4f), plane);
    auto engine = look::plain({0.6f, 0.6f, 0.62f}, 0.4f, 0.5f);
    _box({2, 2, 5}, {-8, -2, -1}, engine, plane);
    _box({2, 2, 5}, {8, -2, -1}, engine, plane);
    plane_lights[0] = _box({0.6f, 0.6f, 0.6f}, {-18, -0.8f, 1}, look::neon(AVIATION_RED, 10.0f), plane, false);
    plane_lights[1] = _box({0.6f, 0.6f, 0.6f}, {18, -0.8f, 1}, look::neon(NAV_GREEN, 10.0f), plane, false);
    plane_lights[2] = _box({0.6f, 0.6f, 0.6f}, {0, -2.4f, 0}, look::neon(AVIATION_RED, 10.0f), plane, false);
    plane->set_visible(false);
}

void scenery::_searchlights() {
    // Over the club of block (3, 5).
    const Vec3 c(3 * 70 + 14 + 28, 8, 5 * 70 + 14 + 11);
    auto m = glow({0.85f, 0.9f, 1.0f}, 0.06f);
    auto cone = eng::Mesh::cylinder(6.0f, 0.5f, 320.0f, 16, false, false);
    const float phases[2] = {0.0f, 2.1f};
    for (int i = 0; i < 2; ++i) {
        auto* pivot = make_child<eng::Node3D>("Searchlight");
        pivot->set_position(c + Vec3(i == 0 ? -4.0f : 4.0f, 0, 0));
        // The cone is 320 long and raised by half of that, so its narrow end rests on the pivot
        // and the beam tilts about its foot. Both beams share one mesh and one material.
        _mesh(cone, {0, 160, 0}, m, pivot, false);
        pivot->set_visible(false);
        beams.push_back({pivot, phases[i]});
    }
}

void scenery::_rainbow() {
    rainbow = make_child<eng::Node3D>("Rainbow");
    rainbow->set_position({size / 2.0f, -40.0f, -520.0f});
    for (int i = 0; i < 6; ++i) {
        auto m = glow(BANDS[static_cast<size_t>(i)], 0.0f);
        // Bands touch without overlapping: band 0 has inner radius 300, which is the outer radius
        // of band 1. The ring is stood upright with its centre at y -40, so less than half of it
        // rises above y 0.
        auto* band = _mesh(eng::Mesh::torus(300.0f - 9 * i, 309.0f - 9 * i, 64, 4), {0, 0, 0}, m, rainbow, false);
        band->set_rotation({PI / 2, 0, 0});
        rainbow_mats.push_back(m);
    }
    rainbow->set_visible(false);
}

// ---- the frame step ----

bool scenery::_night() const { return main && main->is_night; }

bool scenery::_raining() const {
    if (!main) return false;
    vq::life* l = main->life.get();
    return l && l->raining;
}

void scenery::step(double delta) {
    const bool night = _night();
    // 1.
    blink_t += delta;
    // 2.
    _night_show(delta, night);
    // 3.
    for (auto& c : hw_cars) {
        Vec3 p = c.node->position();
        p.x += c.speed * f(delta);
        // A car past one end reappears at the other. The overshoot is dropped, so the car starts
        // exactly on the end.
        if (p.x > c.x_end) p.x = c.x_start;
        else if (p.x < c.x_start) p.x = c.x_end;
        c.node->set_position(p);
    }
    // 4.
    const float bt = f(blink_t);
    for (auto& g : gulls) {
        // Wrapping the phase keeps the float small, so its precision does not fade over a long
        // session.
        g.phase = std::fmod(g.phase + f(delta) * g.speed, 2.0f * PI);
        // The height uses twice the phase, so a gull rises and dips by 1.5 twice per circle.
        g.node->set_position(g.centre + Vec3(g.radius * std::cos(g.phase), 1.5f * std::sin(2.0f * g.phase),
                                             g.radius * std::sin(g.phase)));
        // Turns the body's +z along the direction of flight: at phase 0 the gull is at +x of its
        // centre and moving toward +z, which is rotation 0.
        g.node->set_rotation({0, -g.phase, 0});
        // The radius serves as a phase offset, so gulls on different circles do not beat in
        // unison.
        const float flap = 0.5f * std::sin(9.0f * bt + g.radius);
        for (auto& w : g.wings) w.pivot->set_rotation({0, 0, flap * w.side});
    }
    // 5.
    if (beacon) {
        beacon->set_visible(night);
        // At 0.8 rad/s one turn takes about 7.9 seconds. The beacon turns by day too, only unseen.
        beacon->set_rotation({0, std::fmod(beacon->rotation().y + 0.8f * f(delta), 2.0f * PI), 0});
    }
    if (lh_lamp) lh_lamp->emission_energy = night ? 8.0f : 1.0f;
    // 6.
    plane_t -= delta;
    if (plane) {
        if (plane->visible()) {
            plane->set_position(plane->position() + plane_dir * (70.0f * f(delta)));
            // Lit for two thirds of a second, then dark for as long: floor(1.5 t) is even for t
            // from 0 to 0.67 and odd up to 1.33.
            if (plane_lights[2]) plane_lights[2]->set_visible(static_cast<int64_t>(std::floor(1.5 * blink_t)) % 2 == 0);
            const Vec3 p = plane->position();
            // Flights start 1600 from the centre, inside the 1700 limit, so a new plane is not
            // retired at once. Crossing to the far side at 70 per second takes roughly 47 seconds,
            // well past the -10 mark.
            if (std::hypot(p.x - size / 2.0f, p.z - size / 2.0f) > 1700.0f && plane_t < -10.0) {
                plane->set_visible(false);
                plane_t = eng::rng().uniform(45.0, 100.0);
            }
        } else if (plane_t <= 0.0) {
            _start_plane();
        }
    }
    _age_bursts(delta);
}

void scenery::_night_show(double delta, bool night) {
    const float s = size;
    // a.
    const float bt = f(blink_t);
    for (auto& b : beams) {
        b.pivot->set_visible(night);
        // The two axes swing at different rates, 0.4 and 0.31, so the beam wanders instead of
        // tracing one fixed loop. Each axis tilts by at most 0.45 rad, about 26 degrees.
        b.pivot->set_rotation({0.45f * std::sin(0.4f * bt + b.phase), 0, 0.45f * std::cos(0.31f * bt + b.phase)});
    }
    // b.
    if (night) {
        // The timer stands still by day, so the show resumes at nightfall with whatever wait was
        // left.
        fw_t -= delta;
        if (fw_t <= 0.0) {
            auto& g = eng::rng();
            // Three times in four the next rocket follows within about a second, otherwise comes a
            // long pause, which groups the fireworks into volleys.
            fw_t = g.chance(0.75) ? g.uniform(0.4, 1.2) : g.uniform(18.0, 35.0);
            const float x = 0.75f * s + f(g.uniform(-120.0, 120.0));
            const float y = f(g.uniform(110.0, 170.0));
            const float z = s + f(g.uniform(120.0, 220.0));
            _firework({x, y, z});
        }
    }
    // c.
    const bool raining = _raining();
    // Reacts only to the frame in which rain stops. was_raining is updated after the test, at
    // night too, so rain that ends in the dark leaves no rainbow for the morning.
    if (was_raining && !raining && !night) rainbow_t = RAINBOW_AFTER;
    was_raining = raining;
    rainbow_t -= delta;
    const float target = rainbow_t > 0.0 ? RAINBOW_MAX : 0.0f;
    // Limits the fade to 0.05 per second, so the full 0.16 takes 3.2 seconds. The clamp lets the
    // last step land on the target without overshooting.
    const float stepmax = 0.05f * f(delta);
    rainbow_a += std::clamp(target - rainbow_a, -stepmax, stepmax);
    if (rainbow) rainbow->set_visible(rainbow_a > 0.005f);
    for (auto& m : rainbow_mats) m->albedo_color.a = rainbow_a;
}

// Picks a random point on a circle of 1600 around the city and aims at roughly the opposite point.
// The shifts of up to 0.4 rad keep the route from crossing the exact centre each time.
void scenery::_start_plane() {
    if (!plane) return;
    auto& g = eng::rng();
    const double a = g.uniform(0.0, 2.0 * std::numbers::pi);
    const Vec3 c(size / 2.0f, 0.0f, size / 2.0f);
    const Vec3 start = c + 1600.0f * Vec3(f(std::cos(a)), 0, f(std::sin(a)));
    const double u1 = g.uniform(-0.4, 0.4);
    const double u2 = g.uniform(-0.4, 0.4);
    const Vec3 end = c - 1600.0f * Vec3(f(std::cos(a + u1)), 0, f(std::sin(a + u2)));
    const float h = f(g.uniform(260.0, 360.0));
    // Start and end both have y 0 here, so the flight is level; the height h is added to the
    // position alone.
    plane_dir = glm::normalize(end - start);
    plane->set_position(start + Vec3(0, h, 0));
    plane->set_basis(eng::basis_looking_at(plane_dir));
    plane->set_visible(true);
}

void scenery::_firework(const Vec3& pos) {
    // 1.
    const Color col = from_hsv(f(eng::rng().randf()), 0.8f, 1.0f);
    // 2.
    static const std::shared_ptr<eng::Mesh> spark = eng::Mesh::sphere(0.5f, 1.0f, 6, 3);
    // Each burst needs a material of its own because the colour differs, while the spark mesh is
    // made on the first burst and shared from then on.
    auto m = std::make_shared<eng::StandardMaterial>(col);
    m->unshaded = true;
    m->emission_enabled = true;
    m->emission = col;
    m->emission_energy = 8.0f;
    auto* e = make_child<eng::Particles3D>();
    e->set_name("Firework");
    e->set_position(pos);
    e->one_shot = true;
    e->explosiveness = 1.0f;
    e->amount = 90;
    e->lifetime = 2.2;
    e->direction = Vec3(0, 1, 0);
    e->spread = 180.0f;
    e->initial_velocity_min = 22.0f;
    e->initial_velocity_max = 28.0f;
    e->gravity = Vec3(0, -6, 0);
    e->damping = 6.0f;
    e->damping_max = 9.0f;
    e->scale_end = 0.0f;
    e->draw_mesh = spark;
    e->material_override = m;
    e->cast_shadow = false;
    e->emitting = true;
    // 3.
    auto* flash = make_child<eng::OmniLight3D>("Flash");
    flash->set_position(pos);
    flash->color = col;
    flash->energy = 10.0f;
    flash->range = 120.0f;
    bursts.push_back({e, flash, 0.0});
    // 4.
    if (!main) return;
    sfx* bank = main->sfx.get();
    vq::player* pl = main->player.get();
    if (bank && pl && glm::distance(pl->global_position(), pos) <= FW_HEAR) bank->play_at("explosion", pos, 0.0, 2.0);
}

void scenery::_age_bursts(double delta) {
    for (auto& b : bursts) {
        b.age += delta;
        if (auto* l = b.flash.get()) {
            if (b.age >= 1.2) {
                l->queue_free();
                // Clearing the handle keeps later frames from queueing the same light again while
                // the sparks live on.
                b.flash = {};
            } else {
                // Fades linearly from 10: at age 0.6 the energy is 5, and at 1.2 the branch above
                // frees the light.
                l->energy = 10.0f * f(1.0 - b.age / 1.2);
            }
        }
        if (b.age >= 3.0)
            if (auto* e = b.sparks.get()) e->queue_free();
    }
    // Uses the same limit as the freeing above, so an entry leaves the list in the frame its
    // sparks are released. Three seconds outlasts the sparks' lifetime of 2.2. Erasing after the
    // loop keeps the iteration valid.
    std::erase_if(bursts, [](const Burst& b) { return b.age >= 3.0; });
}

}  // namespace vq
