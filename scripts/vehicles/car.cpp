#include "vehicles/car.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <functional>
#include <cstdlib>

#include "audio/audio_player.h"
#include "world/city.h"
#include "combat/fx.h"
#include "world/look.h"
#include "interface/hud.h"
#include "root/main.h"
#include "people/player.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/log.h"
#include "core/scene_tree.h"
#include "physics/physics_body.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/model_loader.h"
#include "render/particles.h"
#include "render/texture.h"
#include "sound/sfx.h"

namespace vq {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr eng::Color kGlass{0.1f, 0.13f, 0.17f};
constexpr eng::Color kDarkGlass{0.08f, 0.1f, 0.14f};
constexpr eng::Color kTint{0.02f, 0.02f, 0.03f};
constexpr int kMapLayer = 2;

float luminance(const eng::Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

eng::Color mix(const eng::Color& a, const eng::Color& b, float t) {
    return {eng::lerpf(a.r, b.r, t), eng::lerpf(a.g, b.g, t), eng::lerpf(a.b, b.b, t), eng::lerpf(a.a, b.a, t)};
}

// Box meshes are shared by size; every part keeps a material of its own.
std::shared_ptr<eng::Mesh> box_mesh(const eng::Vec3& s) {
    static std::map<std::array<float, 3>, std::shared_ptr<eng::Mesh>> cache;
    auto& m = cache[{s.x, s.y, s.z}];
    if (!m) m = eng::Mesh::box(s);
    return m;
}

// Across the vehicle (x), as wheels and tyres lie.
std::shared_ptr<eng::Mesh> axle_cylinder(float radius, float width) {
    static std::map<std::array<float, 2>, std::shared_ptr<eng::Mesh>> cache;
    auto& m = cache[{radius, width}];
    if (!m) m = eng::Mesh::cylinder(radius, radius, width, 18);
    return m;
}

std::shared_ptr<eng::Mesh> particle_sphere(float radius) {
    static std::map<float, std::shared_ptr<eng::Mesh>> cache;
    auto& m = cache[radius];
    if (!m) m = eng::Mesh::sphere(radius, 2.0f * radius, 8, 4);
    return m;
}

std::shared_ptr<eng::Mesh> beam_mesh() {
    static std::shared_ptr<eng::Mesh> m = eng::Mesh::cylinder(2.2f, 0.12f, 9.0f, 12, false, false);
    return m;
}

using ModelCache = std::map<std::string, std::shared_ptr<const eng::Model>, std::less<>>;
ModelCache& model_cache() {
    static ModelCache cache;
    return cache;
}

bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// Every mesh part under a node, with its transform relative to `root`.
void visit_parts(eng::Node* n, const eng::Transform3D& xf,
                 const std::function<void(eng::MeshInstance3D*, const eng::Transform3D&)>& fn) {
    for (const auto& c : n->children()) {
        auto* c3 = dynamic_cast<eng::Node3D*>(c.get());
        if (!c3) continue;
        eng::Transform3D t = xf * c3->transform();
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c3)) fn(mi, t);
        visit_parts(c3, t, fn);
    }
}

}  // namespace

car::car() : eng::Node3D("Car") {}
car::~car() = default;

// ---- tables and queries ---------------------------------------------------------

const VehicleType* car::find_type(std::string_view id) {
    for (const auto& t : TYPES)
        if (t.id == id) return &t;
    return nullptr;
}

std::string car::_pick_type(eng::Random& r) {
    int total = 0;
    for (const auto& t : TYPES) total += t.w;
    int64_t left = total > 0 ? static_cast<int64_t>(r.raw() % static_cast<uint32_t>(total)) : 0;
    for (const auto& t : TYPES) {
        left -= t.w;
        if (left < 0) return std::string(t.id);
    }
    return "berlina";
}

std::string_view car::model_name(std::string_view type_id) {
    for (const auto& m : MODELS)
        if (m.type_id == type_id) return m.file;
    return {};
}

bool car::is_air() const {
    const auto* t = type();
    return t && t->air;
}

bool car::is_boat() const {
    const auto* t = type();
    return t && t->water;
}

std::string car::type_name() const {
    const auto* t = type();
    return t ? std::string(t->name) : type_id;
}

eng::Vec3 car::collision_size(const VehicleType& t) { return {t.size.w, t.size.h + 0.5f, t.size.l}; }
float car::collision_center_y(const VehicleType& t) { return 0.1f + (t.size.h + 0.5f) * 0.5f; }

double car::nitro_cap() const { return 2.0 + 1.5 * tune.at("nitro"); }

int64_t car::value() const {
    const auto* t = type();
    const double base = t ? t->value : 0;
    int levels = 0;
    for (const auto& [k, v] : tune) levels += v;
    return static_cast<int64_t>(base * (0.45 + 0.55 * health / 100.0)) + 350 * levels;
}

// ---- creation -------------------------------------------------------------------

void car::_ready() {
    if (built_) return;
    built_ = true;
    _pick_look();
    _build();
}

void car::_pick_look() {
    // A parked car's look depends only on its index, so every run and peer shows the same.
    const uint64_t seed =
        car_id >= 0 ? static_cast<uint64_t>(car_id) * 7919u + 13u : static_cast<uint64_t>(eng::rng().raw());
    rng_.set_seed(seed);

    if (is_police)
        type_id = "policia";
    else if (!find_type(type_id))
        type_id = _pick_type(rng_);
    const VehicleType& t = *type();

    eng::Color c = POLICE_WHITE;
    if (!is_police) {
        c = COLORS[rng_.raw() % COLORS.size()];
        for (const auto& f : FIXED_COLORS)
            if (f.type_id == t.id) c = f.color;
    }
    if (paint.a > 0.0f) c = paint;
    paint = c;

    base_speed = rng_.uniform(t.speed_min, t.speed_max);
    base_accel = t.accel;
    steer_speed = t.steer;
}

std::shared_ptr<eng::StandardMaterial> car::_mat(const eng::Color& c, float glow) {
    auto m = std::make_shared<eng::StandardMaterial>(c);
    if (glow > 0.0f) {
        m->emission_enabled = true;
        m->emission = c;
        m->emission_energy = glow;
    } else if (luminance(c) < 0.08f) {
        m->roughness = 0.9f;
    } else {
        m->metallic = 0.45f;
        m->roughness = 0.28f;
        m->clearcoat_enabled = true;
        m->clearcoat = 0.8f;
        m->clearcoat_roughness = 0.15f;
    }
    return m;
}

eng::MeshInstance3D* car::_meshi(std::shared_ptr<eng::Mesh> mesh, const eng::Vec3& pos, const eng::Color& c,
                                 eng::Node3D* parent) {
    auto mi = std::make_unique<eng::MeshInstance3D>(std::move(mesh), _mat(c));
    mi->set_position(pos);
    auto* raw = mi.get();
    (parent ? parent : this)->add_child(std::move(mi));
    return raw;
}

eng::MeshInstance3D* car::_box(const eng::Vec3& size, const eng::Vec3& pos, const eng::Color& c, float glow,
                               eng::Node3D* parent) {
    auto mi = std::make_unique<eng::MeshInstance3D>(box_mesh(size), _mat(c, glow));
    mi->set_position(pos);
    auto* raw = mi.get();
    (parent ? parent : this)->add_child(std::move(mi));
    return raw;
}

eng::Particles3D* car::_particles(const eng::Vec3& pos, const eng::Vec3& dir, const eng::Color& c, float radius,
                                  double lifetime, int amount, float speed) {
    auto p = std::make_unique<eng::Particles3D>();
    p->set_position(pos);
    p->direction = glm::length(dir) > 0 ? glm::normalize(dir) : eng::Vec3(0, 1, 0);
    p->spread = 18.0f;
    p->initial_velocity_min = 0.6f * speed;
    p->initial_velocity_max = speed;
    p->gravity = eng::Vec3(0, 0.4f, 0);
    p->scale_min = 0.6f;
    p->scale_max = 1.2f;
    p->lifetime = lifetime;
    p->amount = amount;
    p->color = c;
    p->draw_mesh = particle_sphere(radius);
    auto m = std::make_shared<eng::StandardMaterial>(c);
    m->unshaded = true;
    m->transparent = true;
    if (c.b > 0.9f) {
        m->emission_enabled = true;
        m->emission = c;
        m->emission_energy = 3.0f;
    }
    p->material_override = m;
    p->emitting = false;
    auto* raw = p.get();
    add_child(std::move(p));
    return raw;
}

void car::_build() {
    const VehicleType& t = *type();
    const float W = t.size.w, H = t.size.h, L = t.size.l;
    const float hz = L / 2 + 0.01f, ly = 0.5f + 0.55f * H, lx = 0.32f * W;
    const std::string_view id = t.id;
    const bool boxy = id == "furgoneta" || id == "autobus" || id == "camion" || id == "ambulancia" || id == "bomberos";

    _build_collision(t);

    // Body.
    auto* body_part = _meshi(look::frustum({W, H, L}, 0.06f, boxy ? 0.15f : 0.45f, 0.25f), {0, 0.5f + H / 2, 0}, paint);
    body_part->set_name("Body");
    body_mi = body_part;

    _build_kind(t);

    // Lamp faces.
    for (float x : {-lx, lx}) _box({0.4f, 0.2f, 0.05f}, {x, ly, -hz}, {1, 1, 0.8f}, 2.0f);
    for (float x : {-lx, lx}) rear_l.emplace_back(_box({0.4f, 0.2f, 0.05f}, {x, ly, hz}, {0.9f, 0.05f, 0.05f}, 1.5f));

    size_v = t.size.vec();

    // Emitters.
    flame = _particles({0, 0.55f, hz + 0.15f}, {0, 0, 1}, {0.35f, 0.6f, 1.0f, 0.8f}, 0.12f, 0.35, 40, 7.0f);
    if (t.water) {
        auto* spray = _particles({0, 0.35f, hz + 0.2f}, {0, 0.7f, 1}, {0.95f, 0.97f, 1.0f, 0.55f}, 0.22f, 0.9, 50, 4);
        spray->gravity = eng::Vec3(0, -7.0f, 0);
        spray->spread = 35.0f;
        exhaust = spray;
    } else {
        auto* ex = _particles({0.3f * W, 0.32f, hz + 0.1f}, {0, 0.25f, 1}, {0.5f, 0.5f, 0.52f, 0.18f}, 0.14f, 1.3, 16, 1);
        ex->scale_max = 2.2f;
        exhaust = ex;
    }
    tire_smoke = _particles({0, 0.3f, hz - 0.6f}, {0, 1, 0}, {0.85f, 0.85f, 0.85f, 0.35f}, 0.5f, 1.4, 50, 1.5f);

    _build_decor(t);
    _build_wheels(t);

    // Common parts.
    _box({W + 0.04f, 0.16f, L - 0.1f}, {0, 0.56f, 0}, {0.06f, 0.06f, 0.07f});
    for (float s : {-1.0f, 1.0f}) _box({W + 0.02f, 0.2f, 0.16f}, {0, 0.62f, s * (hz + 0.05f)}, {0.12f, 0.12f, 0.13f});
    _box({0.36f * W, 0.18f, 0.04f}, {0, ly, -hz - 0.01f}, {0.04f, 0.04f, 0.05f});
    _box({0.52f, 0.13f, 0.03f}, {0, 0.82f, hz + 0.02f}, {0.92f, 0.92f, 0.9f});

    if (is_police) _build_police();

    apply_stats();
    _build_headlights(t);

    if (!t.water) fx::blob_shadow(this, 1.35f * W, 1.2f * L, 0.06f);
    body_part->material_overlay = fx::rim_mat(true);

    _use_model();
    set_lights(main ? main->is_night : false);

    // Damage smoke.
    auto s = std::make_unique<eng::Particles3D>();
    s->set_position({0, 1.1f, -1.7f});
    s->amount = 24;
    s->lifetime = 1.6;
    s->direction = eng::Vec3(0, 1, 0);
    s->spread = 25.0f;
    s->initial_velocity_min = 1.0f;
    s->initial_velocity_max = 2.0f;
    s->gravity = eng::Vec3(0, 0.6f, 0);
    s->scale_min = 0.4f;
    s->scale_max = 1.0f;
    s->color = eng::Color(0.2f, 0.2f, 0.2f, 0.55f);
    s->draw_mesh = particle_sphere(0.35f);
    auto sm = std::make_shared<eng::StandardMaterial>(s->color);
    sm->unshaded = true;
    sm->transparent = true;
    s->material_override = sm;
    s->emitting = false;
    s->set_name("DamageSmoke");
    smoke = static_cast<eng::Particles3D*>(add_child(std::move(s)));
}

void car::_build_collision(const VehicleType& t) {
    city* c = main ? main->city.get() : nullptr;
    if (!c) return;
    auto shape = eng::Shape::box(collision_size(t)).at(eng::Vec3(0, collision_center_y(t), 0));
    auto b = std::make_unique<eng::CharacterBody3D>(c->world(), shape, eng::layer::vehicle,
                                                    eng::layer::world | eng::layer::vehicle, "Collision");
    b->slide.floor_snap = 0.6f;
    auto* raw = static_cast<eng::CharacterBody3D*>(add_child(std::move(b)));
    // Hits and sweeps that find the box answer the vehicle itself.
    c->world().set_owner(raw->body(), handle());
    body = raw;
}

void car::_transform_changed() {
    // The box is a child: it follows the vehicle only when told.
    if (auto* b = body.get()) b->sync_to_physics();
}

void car::_build_kind(const VehicleType& t) {
    const float W = t.size.w, H = t.size.h, L = t.size.l;
    const float top = 0.5f + H;
    const std::string_view id = t.id;

    if (t.has_cab()) {
        const float cw = t.cab.w, ch = t.cab.h, cl = t.cab.l, cz = t.cab_z;
        const float fz = (id == "deportivo" || id == "muscle" ? 0.36f : 0.28f) * cl, bz = 0.16f * cl;
        glass_mis.emplace_back(_meshi(look::frustum({cw, ch, cl}, 0.16f, fz, bz), {0, top + ch / 2, cz}, kGlass));
        auto* roof = _meshi(look::frustum({cw - 0.28f, 0.07f, cl - fz - bz + 0.06f}, 0.02f, 0.05f, 0.05f),
                            {0, top + ch + 0.03f, cz + (fz - bz) / 2}, paint);
        roof->material_override = body_mi->material_override;  // the roof wears the body's paint
        cab_mi = roof;
        for (float s : {-1.0f, 1.0f})
            _box({0.22f, 0.12f, 0.08f}, {s * (cw / 2 + 0.12f), top + 0.05f, cz - cl / 2 + 0.1f}, look::darken(paint, 0.2f));
        return;
    }
    if (t.water) {
        _box({W - 0.3f, 0.05f, 0.55f * L}, {0, top + 0.02f, 0.6f}, {0.95f, 0.95f, 0.93f});
        _box({W + 0.04f, 0.18f, 0.98f * L}, {0, 0.5f + 0.2f * H, 0}, {0.95f, 0.95f, 0.97f});
        if (id == "lancha") {
            _box({W - 0.4f, 0.45f, 0.06f}, {0, top + 0.25f, -0.6f}, {0.2f, 0.28f, 0.35f});
            _box({1.2f, 0.35f, 0.8f}, {0, top + 0.18f, 0.4f}, {0.85f, 0.85f, 0.8f});
            _box({W - 0.4f, 0.3f, 0.7f}, {0, top + 0.15f, 1.9f}, {0.85f, 0.85f, 0.8f});
            _box({0.5f, 0.6f, 0.5f}, {0, 0.6f, L / 2 + 0.15f}, {0.1f, 0.1f, 0.11f});
        } else if (id == "jetski") {
            _box({0.45f, 0.16f, 1.0f}, {0, top + 0.1f, 0.3f}, {0.08f, 0.08f, 0.09f});
            _box({0.8f, 0.06f, 0.06f}, {0, top + 0.4f, -0.45f}, {0.6f, 0.6f, 0.62f});
        }
        return;
    }
    if (t.tracks) {
        for (float s : {-1.0f, 1.0f}) {
            const float x = s * (W / 2 - 0.1f);
            _box({0.7f, 0.9f, L + 0.3f}, {x, 0.45f, 0}, {0.08f, 0.08f, 0.08f});
            for (int k = 0; k <= 6; ++k)
                _box({0.72f, 0.08f, 0.3f}, {x, 0.05f, -L / 2 + 0.4f + k * (L - 0.8f) / 6}, {0.2f, 0.2f, 0.2f});
        }
        auto* turret = make_child<eng::Node3D>("Torreta");
        turret->set_position({0, top + 0.35f, 0.3f});
        const eng::Color olive{0.28f, 0.32f, 0.2f};
        _box({2.2f, 0.7f, 2.6f}, {0, 0, 0}, olive, 0.0f, turret);
        _box({0.28f, 0.28f, 4.2f}, {0, 0.05f, -3.2f}, look::darken(olive, 0.2f), 0.0f, turret);
        _box({0.6f, 0.35f, 0.6f}, {0.5f, 0.5f, 0.4f}, look::darken(olive, 0.3f), 0.0f, turret);
        return;
    }
    if (t.air) {
        const eng::Color metal{0.15f, 0.15f, 0.16f}, blade{0.12f, 0.12f, 0.13f};
        _meshi(look::frustum({W - 0.2f, 1.0f, 2.0f}, 0.3f, 0.7f, 0.2f), {0, top + 0.45f, -0.9f}, kGlass);
        _box({0.45f, 0.45f, 3.6f}, {0, top - 0.2f, 3.6f}, paint);
        _box({0.1f, 1.1f, 0.7f}, {0, top + 0.25f, 5.3f}, look::darken(paint, 0.2f));
        for (float s : {-1.0f, 1.0f}) {
            const float x = s * (W / 2 - 0.1f);
            _box({0.12f, 0.1f, 4.2f}, {x, 0.08f, 0}, metal);
            for (float z : {-1.0f, 1.0f}) _box({0.08f, 0.45f, 0.08f}, {x, 0.3f, z}, metal);
        }
        _box({0.3f, 0.35f, 0.3f}, {0, top + 0.95f, 0}, {0.2f, 0.2f, 0.22f});
        auto* r = make_child<eng::Node3D>("Rotor");
        r->set_position({0, top + 1.15f, 0});
        _box({0.28f, 0.05f, 9.0f}, {0, 0, 0}, blade, 0.0f, r);
        _box({0.28f, 0.05f, 9.0f}, {0, 0, 0}, blade, 0.0f, r)->set_rotation({0, kPi / 2, 0});
        rotor = r;
        auto* tr = make_child<eng::Node3D>("TailRotor");
        tr->set_position({0.12f, top + 0.4f, 5.4f});
        _box({0.04f, 1.4f, 0.15f}, {0, 0, 0}, blade, 0.0f, tr);
        tail_rotor = tr;
        return;
    }
    if (id == "moto") {
        _meshi(look::frustum({0.55f, 0.35f, 0.8f}, 0.08f, 0.15f, 0.2f), {0, top + 0.17f, -0.25f}, paint);
        _box({0.42f, 0.14f, 0.9f}, {0, top + 0.1f, 0.45f}, {0.08f, 0.08f, 0.09f});
        _box({0.9f, 0.06f, 0.06f}, {0, top + 0.45f, -0.75f}, {0.6f, 0.6f, 0.62f});
        _box({0.45f, 0.3f, 0.05f}, {0, top + 0.5f, -0.85f}, {0.2f, 0.25f, 0.3f});
        return;
    }
    if (id == "furgoneta" || id == "autobus" || id == "camion" || id == "ambulancia" || id == "bomberos") {
        _box({W + 0.02f, 0.6f, 1.1f}, {0, top - 0.45f, -L / 2 + 0.7f}, kDarkGlass);
        _box({W - 0.2f, 0.62f, 0.05f}, {0, top - 0.45f, -L / 2 - 0.01f}, kDarkGlass);
    }
}

void car::_build_decor(const VehicleType& t) {
    const float W = t.size.w, H = t.size.h, L = t.size.l;
    const float top = 0.5f + H, hz = L / 2 + 0.01f;
    const std::string_view id = t.id;
    const float side = W / 2 + 0.01f;

    if (id == "ambulancia") {
        const eng::Color red{0.85f, 0.08f, 0.08f};
        for (float s : {-1.0f, 1.0f}) {
            _box({0.05f, 0.25f, 0.9f * L}, {s * side, 0.5f + 0.4f * H, 0}, red);
            const eng::Vec3 at{s * (W / 2 + 0.02f), 0.5f + 0.75f * H, 0.6f};
            _box({0.05f, 0.6f, 0.18f}, at, red);
            _box({0.05f, 0.18f, 0.6f}, at, red);
        }
    } else if (id == "bomberos") {
        _box({0.6f, 0.2f, 0.8f * L}, {0, top + 0.15f, 0.6f}, {0.75f, 0.75f, 0.78f});
        for (float s : {-1.0f, 1.0f})
            _box({0.05f, 0.12f, 0.95f * L}, {s * side, 0.5f + 0.45f * H, 0}, {0.95f, 0.85f, 0.2f});
    } else if (id == "superdeportivo") {
        _box({W + 0.1f, 0.06f, 0.6f}, {0, top + 0.42f, hz - 0.25f}, look::darken(paint, 0.5f));
        for (float s : {-1.0f, 1.0f}) {
            _box({0.08f, 0.42f, 0.2f}, {s * 0.65f, top + 0.2f, hz - 0.25f}, {0.08f, 0.08f, 0.08f});
            _box({0.05f, 0.22f, 1.2f}, {s * side, 0.55f, 0.5f}, {0.05f, 0.05f, 0.06f});
        }
        _box({W - 0.3f, 0.05f, 0.1f}, {0, 0.42f, -hz - 0.02f}, {0.9f, 0.9f, 1.0f}, 3.0f);
    } else if (id == "camion") {
        _box({W + 0.02f, 0.8f, 0.05f}, {0, 0.5f + 0.75f * H, -L / 2 - 0.01f}, kDarkGlass);
        _box({W + 0.06f, 0.95f * H, 0.66f * L}, {0, 0.5f + 0.55f * H, 0.16f * L}, {0.85f, 0.86f, 0.88f});
        _box({W + 0.08f, 0.3f, 0.5f * L}, {0, 0.5f + 0.65f * H, 0.16f * L}, {0.2f, 0.45f, 0.85f});
    } else if (id == "deportivo") {
        _box({W, 0.07f, 0.5f}, {0, top + 0.38f, hz - 0.3f}, look::darken(paint, 0.45f));
        for (float s : {-1.0f, 1.0f}) _box({0.08f, 0.38f, 0.2f}, {s * 0.6f, top + 0.17f, hz - 0.3f}, {0.1f, 0.1f, 0.1f});
    } else if (id == "muscle") {
        // Chosen once from the first colour: a later repaint keeps the stripes.
        const eng::Color stripe = luminance(paint) < 0.6f ? eng::Color(0.95f, 0.95f, 0.95f) : eng::Color(0.08f, 0.08f, 0.08f);
        for (float s : {-1.0f, 1.0f}) _box({0.35f, 0.02f, 0.98f * L}, {s * 0.25f, top + 0.01f, 0}, stripe);
        _box({0.8f, 0.2f, 1.0f}, {0, top + 0.1f, -0.3f * L}, {0.12f, 0.12f, 0.12f});
    } else if (id == "todoterreno") {
        _box({1.8f, 0.1f, 2.2f}, {0, top + 0.85f, 0.4f}, {0.15f, 0.15f, 0.15f});
        _box({W + 0.1f, 0.25f, 0.2f}, {0, 0.6f, -hz - 0.1f}, {0.2f, 0.2f, 0.2f});
    } else if (id == "taxi") {
        _box({0.9f, 0.28f, 0.4f}, {0, top + 0.75f, 0.1f}, {1.0f, 0.95f, 0.75f}, 1.5f);
        _box({W + 0.02f, 0.12f, 0.9f * L}, {0, 0.5f + 0.35f * H, 0}, {0.08f, 0.08f, 0.08f});
    } else if (id == "autobus") {
        for (float s : {-1.0f, 1.0f}) {
            _box({0.05f, 0.9f, 0.78f * L}, {s * side, 0.5f + 0.68f * H, 0.4f}, kGlass);
            _box({0.05f, 0.25f, 0.98f * L}, {s * side, 0.5f + 0.3f * H, 0}, {0.15f, 0.35f, 0.75f});
        }
        _box({W - 0.2f, 1.1f, 0.05f}, {0, 0.5f + 0.62f * H, -L / 2 - 0.01f}, kGlass);
        _box({1.6f, 0.3f, 0.06f}, {0, 0.5f + 0.95f * H, -L / 2 - 0.03f}, {1.0f, 0.6f, 0.1f}, 2.0f);
    } else if (id == "furgoneta") {
        _box({0.05f, 0.9f, 1.6f}, {side, 0.5f + 0.55f * H, 0.6f}, look::darken(paint, 0.2f));
    }
}

void car::_build_wheels(const VehicleType& t) {
    if (t.water || t.tracks || t.air) return;
    const float W = t.size.w, L = t.size.l, r = t.wheel;
    std::vector<eng::Vec2> spots;  // (x, z)
    if (t.id == "moto") {
        spots = {{0, -(L / 2 - 0.35f)}, {0, L / 2 - 0.35f}};
    } else {
        for (float z : {-(L / 2 - 0.8f), L / 2 - 0.8f})
            for (float x : {-W / 2, W / 2}) spots.emplace_back(x, z);
    }
    const eng::Vec3 across{0, 0, kPi / 2};  // a cylinder stands along y: lay it along x
    for (const auto& s : spots) {
        auto* pivot = make_child<eng::Node3D>("WheelPivot");
        pivot->set_position({s.x, r + 0.1f, s.y});
        auto* spin = pivot->make_child<eng::Node3D>("WheelSpin");
        _meshi(axle_cylinder(r, 0.35f), {0, 0, 0}, {0.05f, 0.05f, 0.05f}, spin)->set_rotation(across);
        auto rim = std::make_shared<eng::StandardMaterial>(RIMS[0]);
        rim->metallic = 0.9f;
        rim->roughness = 0.25f;
        auto* rim_mi = spin->make_child<eng::MeshInstance3D>(axle_cylinder(0.6f * r, 0.37f), rim);
        rim_mi->set_rotation(across);
        rim_mats.push_back(rim);
        for (float a : {0.0f, kPi / 2})
            _box({0.38f, 1.1f * r, 0.07f}, {0, 0, 0}, {0.3f, 0.3f, 0.32f}, 0.0f, spin)->set_rotation({a, 0, 0});
        wheels.push_back({pivot, spin, s.y < 0});
    }
}

void car::_build_police() {
    _box({2.04f, 0.3f, 1.6f}, {0, 0.85f, 0.2f}, {0.05f, 0.1f, 0.35f});
    light_r = _box({0.6f, 0.2f, 0.3f}, {-0.4f, 1.9f, 0.3f}, {1, 0.1f, 0.1f}, 5.0f);
    light_b = _box({0.6f, 0.2f, 0.3f}, {0.4f, 1.9f, 0.3f}, {0.1f, 0.3f, 1.0f}, 5.0f);
    auto* b = _box({6, 1, 6}, {0, 90, 0}, {0.2f, 0.4f, 1.0f}, 3.0f);
    b->set_name("MapBlip");
    b->layers = 0;
    b->set_layer_mask_value(kMapLayer, true);
    b->cast_shadow = false;
    blip = b;
    if (main && main->sfx) siren_snd = main->sfx->make_3d("siren", this, -8.0);
}

void car::_build_headlights(const VehicleType& t) {
    const float W = t.size.w, H = t.size.h, L = t.size.l;
    const float hz = L / 2 + 0.01f, ly = 0.5f + 0.55f * H, lx = 0.32f * W;
    for (float x : {-lx, lx}) {
        auto* s = make_child<eng::SpotLight3D>("Headlight");
        s->set_position({x, ly, -hz - 0.05f});
        s->set_rotation({-0.12f, 0, 0});
        s->color = eng::Color(1.0f, 0.95f, 0.8f);
        s->energy = 4.0f;
        s->range = 28.0f;
        s->spot_angle = 32.0f;
        s->shadow = false;
        s->set_visible(false);
        headlights.emplace_back(s);
        if (t.water || t.air) continue;
        // The cone's wide end (+y of the tube) points ahead and a little up.
        auto* beam = make_child<eng::MeshInstance3D>(beam_mesh(), _beam_mat());
        beam->set_name("Beam");
        beam->set_position({x, ly - 0.35f, -hz - 4.6f});
        beam->set_rotation({-kPi / 2 + 0.06f, 0, 0});
        beam->cast_shadow = false;
        beam->set_visible(false);
        beams.emplace_back(beam);
    }
}

std::shared_ptr<eng::Material> car::_beam_mat() {
    static std::shared_ptr<eng::StandardMaterial> m = [] {
        // Bright at the lamp (the tube's narrow bottom), gone at the far end.
        eng::Gradient g{{0.0f, eng::Color(1.0f, 0.95f, 0.8f, 0.0f)}, {1.0f, eng::Color(1.0f, 0.95f, 0.8f, 0.22f)}};
        auto out = std::make_shared<eng::StandardMaterial>();
        out->albedo_texture = eng::make_gradient_texture(g, 4, 64, eng::GradientFill::Linear, {0, 0}, {0, 1});
        out->albedo_texture->repeat = false;
        out->unshaded = true;
        out->transparent = true;
        out->blend = eng::BlendMode::Add;
        out->cull = eng::CullMode::Disabled;
        out->receive_shadows = false;
        return out;
    }();
    return m;
}

// ---- imported models ------------------------------------------------------------

void car::_clear_model_cache() { model_cache().clear(); }

void car::_use_model() {
    const std::string_view name = model_name(type_id);
    if (name.empty()) return;
    auto& cache = model_cache();
    auto it = cache.find(name);
    if (it == cache.end()) {
        char path[128];
        std::snprintf(path, sizeof path, "assets/coches/%.*s.glb", static_cast<int>(name.size()), name.data());
        std::shared_ptr<const eng::Model> loaded;
        if (eng::res_exists(path)) loaded = eng::load_model(path);
        it = cache.emplace(std::string(name), loaded).first;
    }
    if (!it->second) return;

    const VehicleType& t = *type();
    // A holder of our own, so the file's root keeps whatever transform it has.
    auto holder = std::make_unique<eng::Node3D>("Model");
    eng::Node3D* m = holder.get();
    m->add_child(eng::instantiate_model(*it->second));

    // Merge every mesh part's box; find the wheels and the paintable shell.
    eng::AABB box;
    bool first = true;
    auto take = [&](eng::MeshInstance3D* mi, const eng::Transform3D& xf) {
        if (!mi->mesh) return;
        eng::AABB b = mi->mesh->aabb().transformed(xf);
        box = first ? b : box.merged(b);
        first = false;
        const std::string& part = mi->name();
        if (starts_with(part, "wheel")) model_wheels.push_back({mi, part.find("front") != std::string::npos});
        if (part == "body" && mi->mesh->surface_count() > 0) {
            if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->mesh->surface_material(0))) {
                auto own = std::make_shared<eng::StandardMaterial>(*sm);
                own->metallic = 0.35f;
                own->roughness = 0.35f;
                own->clearcoat_enabled = true;
                own->clearcoat = 0.6f;
                mi->material_override = own;
                model_mat = own;
            }
            mi->material_overlay = fx::rim_mat(true);
        }
    };
    visit_parts(m, eng::Transform3D(), take);

    // Fit to the type's box; the models face +z, so half a turn.
    const float bw = std::max(box.size.x, 0.01f), bl = std::max(box.size.z, 0.01f);
    const float sx = t.size.w / bw, sz = (t.size.l + 0.2f) / bl, sy = 0.92f * sx;
    model_y0 = 0.1 - box.position.y * sy;
    m->set_rotation({0, kPi, 0});
    m->set_scale({sx, sy, sz});
    m->set_position({0, static_cast<float>(model_y0), 0});

    // The model stands in for the procedural look, save what lights it up.
    for (const auto& c : children()) {
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(c.get());
        if (!mi || mi->layers != 1u) continue;
        if (mi == light_r.get() || mi == light_b.get() || mi->name() == "BlobShadow") continue;
        bool is_beam = false;
        for (const auto& b : beams) is_beam = is_beam || b.get() == mi;
        if (is_beam) continue;
        mi->set_visible(false);
    }
    for (auto& w : wheels)
        if (auto* p = w.pivot.get()) p->set_visible(false);

    model = static_cast<eng::Node3D*>(add_child(std::move(holder)));
    _tint_model();
}

void car::_tint_model() {
    if (!model_mat) return;
    const eng::Color white{1, 1, 1, 1};
    eng::Color tint = paint.a > 0.0f ? mix(white, paint, 0.5f) : white;
    const std::string_view id = type_id;
    if (id == "taxi" || id == "policia" || id == "ambulancia" || id == "bomberos") tint = white;
    eng::Color c = mix(tint, {0.25f, 0.22f, 0.2f, tint.a}, 0.2f * dent_lvl);
    c.a = 1.0f;
    model_mat->albedo_color = c;
    model_mat->roughness = eng::lerpf(0.35f, 0.8f, 0.4f * dent_lvl);
}

// ---- kit and plates -------------------------------------------------------------

void car::set_kit(const nlohmann::json& k) {
    if (!k.is_object()) return;
    const int old_rebaje = kit["rebaje"];
    for (const char* key : {"aleron", "llantas", "tintado", "rebaje"}) {
        int v = 0;
        auto it = k.find(key);
        if (it != k.end() && it->is_number()) v = static_cast<int>(it->get<double>());
        kit[key] = v;
    }
    const VehicleType* t = type();
    if (!t) return;
    const float W = t->size.w, H = t->size.h, L = t->size.l, top = 0.5f + H;

    // Spoiler.
    eng::Node* wing = find_child("KitAleron", false);
    if (kit["aleron"] > 0 && !wing && !t->air && !t->water) {
        auto* w = _box({0.95f * W, 0.06f, 0.45f}, {0, top + 0.45f, L / 2 - 0.3f}, look::darken(paint, 0.4f));
        w->set_name("KitAleron");
        // The legs hang from the wing, so they come and go with it.
        for (float s : {-1.0f, 1.0f}) _box({0.07f, 0.42f, 0.15f}, {s * 0.3f * W, -0.23f, 0}, {0.08f, 0.08f, 0.08f}, 0.0f, w);
    } else if (kit["aleron"] <= 0 && wing) {
        wing->set_name("KitAleronGone");  // freed at the end of the frame; not found again before
        wing->queue_free();
    }

    const eng::Color rim = RIMS[std::clamp(kit["llantas"], 0, 3)];
    for (auto& m : rim_mats) m->albedo_color = rim;

    const eng::Color glass = kit["tintado"] > 0 ? kTint : kGlass;
    for (auto& g : glass_mis)
        if (auto* mi = g.get())
            if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override)) sm->albedo_color = glass;

    if (kit["rebaje"] != old_rebaje) {
        const float dy = kit["rebaje"] > 0 ? -0.08f : 0.08f;
        for (const auto& c : children())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c.get())) mi->set_position(mi->position() + eng::Vec3(0, dy, 0));
    }
}

std::string car::plate_text(const std::string& text) {
    std::string out;
    int chars = 0;
    for (size_t i = 0; i < text.size() && chars < 8;) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (i + len > text.size()) break;
        std::string ch = text.substr(i, len);
        if (len == 1) {
            ch[0] = static_cast<char>(std::toupper(b));
        } else if (len == 2 && b == 0xC3) {
            // Latin-1 small letters (á, é, ñ, ü ...) sit 0x20 above their capitals.
            const auto c2 = static_cast<unsigned char>(ch[1]);
            if (c2 >= 0xA0 && c2 <= 0xBE && c2 != 0xB7) ch[1] = static_cast<char>(c2 - 0x20);
        }
        out += ch;
        i += len;
        ++chars;
    }
    return out;
}

void car::set_plate(const std::string& text) {
    if (text.empty() || is_air() || is_boat()) return;
    const VehicleType* t = type();
    if (!t) return;
    const std::string shown = plate_text(text);
    if (plates.empty() || !plates[0] || !plates[1]) {
        for (auto& p : plates)
            if (auto* l = p.get()) l->queue_free();
        plates.clear();
        const float H = t->size.h, L = t->size.l;
        for (int i = 0; i < 2; ++i) {
            auto* l = make_child<eng::Label3D>();
            l->set_name(i == 0 ? "PlateBack" : "PlateFront");
            l->font_size = 22;
            l->pixel_size = 0.004f;
            l->outline_size = 0;
            l->modulate = eng::Color(0.05f, 0.08f, 0.3f);
            l->double_sided = false;
            if (i == 0) {
                // Read from behind (+z); 5 mm proud of the plate's face so the two never fight.
                l->set_position({0, 0.82f, L / 2 + 0.05f});
            } else {
                l->set_position({0, 0.5f + 0.55f * H - 0.15f, -L / 2 - 0.035f});
                l->set_rotation({0, kPi, 0});  // read from the front
            }
            plates.emplace_back(l);
        }
    }
    for (auto& p : plates)
        if (auto* l = p.get()) l->text = shown;
}

// ---- stats and lights -------------------------------------------------------------

void car::apply_stats() {
    double m = 1.0 + 0.07 * tune["motor"];
    if (has_tag("turbo")) m *= 1.15;
    max_speed = base_speed * m * (flat ? 0.6 : 1.0);
    accel = base_accel * (1.0 + 0.12 * tune["motor"]);
    brake_force = 35.0 * (1.0 + 0.3 * tune["frenos"]);
    const VehicleType* t = type();
    armor = (100.0 / (t ? t->hp : 100)) * (1.0 - 0.2 * tune["blindaje"]);
    if (health <= 0) max_speed = 6.0;
}

void car::set_lights(bool on) {
    const bool lit = on && (driver || is_civil || is_police || remote_driven);
    for (auto& h : headlights)
        if (auto* s = h.get()) s->set_visible(lit);
    for (auto& b : beams)
        if (auto* mi = b.get()) mi->set_visible(lit);
}

void car::make_service() {}

// ---- stored record ----------------------------------------------------------------

std::string html_color(const eng::Color& c, bool with_alpha) {
    auto byte = [](float v) {
        const double x = std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) * 255.0 : 0.0;
        return static_cast<int>(std::lround(x));
    };
    char out[12];
    if (with_alpha)
        std::snprintf(out, sizeof out, "%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    else
        std::snprintf(out, sizeof out, "%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return out;
}

std::optional<eng::Color> parse_html_color(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    float ch[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
        }
        ch[i / 2] = static_cast<float>(v) / 255.0f;
    }
    return eng::Color(ch[0], ch[1], ch[2], ch[3]);
}

void to_json(nlohmann::json& j, const GarageCar& g) {
    j = nlohmann::json{{"type", g.type},
                       {"paint", html_color(g.paint)},
                       {"tune", g.tune},
                       {"neon", g.neon.a > 0.0f ? html_color(g.neon, true) : std::string()},
                       {"kit", g.kit}};
}

void from_json(const nlohmann::json& j, GarageCar& g) {
    if (!j.is_object()) return;
    auto text = [&](const char* key) -> std::string {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto levels = [&](const char* key, std::map<std::string, int>& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_object()) return;
        for (auto& [name, level] : out) {
            auto v = it->find(name);
            if (v == it->end() || !v->is_number()) continue;
            const double d = v->get<double>();
            if (std::isfinite(d)) level = static_cast<int>(std::clamp(d, 0.0, 3.0));
        }
    };
    if (auto t = text("type"); !t.empty()) g.type = t;
    if (auto c = parse_html_color(text("paint"))) g.paint = eng::Color(c->r, c->g, c->b, 1.0f);
    levels("tune", g.tune);
    const std::string n = text("neon");
    if (n.empty())
        g.neon = eng::Color(0, 0, 0, 0);
    else if (auto c = parse_html_color(n))
        g.neon = *c;
    levels("kit", g.kit);
}

GarageCar car::garage_car() const {
    GarageCar g;
    g.type = type_id;
    g.paint = paint;
    g.tune = tune;
    g.neon = neon;
    g.kit = kit;
    return g;
}

// ---- paint, neon, damage ------------------------------------------------------------

void car::set_paint(const eng::Color& c) {
    paint = c;
    if (auto* b = body_mi.get()) {
        auto m = _mat(c);
        b->material_override = m;
        if (auto* roof = cab_mi.get()) roof->material_override = m;
    }
    // The new colour is the clean one; a dented car shows its dents in it again.
    body_clean_.reset();
    dent_lvl = 0;
    _show_damage();
    _tint_model();
}

void car::set_neon(const eng::Color& c) {
    neon = c;
    for (auto& n : neon_nodes)
        if (auto* p = n.get()) p->queue_free();
    neon_nodes.clear();
    if (c.a <= 0.0f) return;
    const VehicleType* t = type();
    if (!t) return;
    auto* strip = _box({0.85f * t->size.w, 0.04f, 0.85f * t->size.l}, {0, 0.32f, 0}, c, 5.0f);
    strip->set_name("Neon");
    strip->cast_shadow = false;
    neon_nodes.emplace_back(strip);
    auto* l = make_child<eng::OmniLight3D>("NeonLight");
    l->color = c;
    l->energy = 2.5f;
    l->range = 4.5f;
    l->attenuation = 1.5f;
    l->shadow = false;
    l->set_position({0, 0.2f, 0});
    neon_nodes.emplace_back(l);
}

void car::damage(double amount) {
    if (!std::isfinite(amount)) return;  // a broken amount must not wreck the car
    const double before = health;
    health = std::max(0.0, health - amount * armor);
    if (auto* s = smoke.get()) s->emitting = health < 35.0;
    _show_damage();
    if (health > 0.0) return;
    max_speed = 6.0;
    if (burnt || before <= 0.0) return;
    burnt = true;
    const eng::Vec3 pos = global_position();
    eng::Node* fx_parent = main ? static_cast<eng::Node*>(main) : parent();
    if (fx_parent && tree()) fx::explosion(fx_parent, pos);
    if (main && main->sfx) {
        main->sfx->play_at("explosion", pos, 0.0, 8.0);
        main->sfx->play_at("glass", pos, 0.0, 0.0);
    }
    if (main && main->hud)
        if (auto* p = _player_body(); p && glm::distance(p->global_position(), pos) < 40.0f) main->hud->shake(0.6);
    _wreck_look();
    if (auto* fire = fx::burning(this); fire && tree()) {
        // The flames die down; the smoke and glow stay until repair.
        eng::Weak<eng::Particles3D> f = fire;
        tree()->after(25.0, [f] {
            if (auto* e = f.get()) e->emitting = false;
        }, this);
    }
}

void car::_wreck_look() {
    for (const auto& c : children()) {
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(c.get());
        if (!mi) continue;
        auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override);
        if (!sm || sm->emission_enabled) continue;
        wreck_mats_.emplace_back(mi, sm);
        auto burnt_mat = std::make_shared<eng::StandardMaterial>(*sm);
        burnt_mat->albedo_color = look::darken(sm->albedo_color, 0.8f);
        burnt_mat->metallic = 0.0f;
        burnt_mat->roughness = 1.0f;
        burnt_mat->clearcoat_enabled = false;
        mi->material_override = burnt_mat;
    }
}

void car::_show_damage() {
    const int level = health > 66.0 ? 0 : health > 33.0 ? 1 : 2;
    auto* b = body_mi.get();
    if (level == dent_lvl || !b || burnt) return;
    dent_lvl = level;
    _tint_model();
    const float lv = static_cast<float>(level);
    if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(b->material_override)) {
        if (!body_clean_) {
            body_clean_ = sm->albedo_color;
            body_clean_rough_ = sm->roughness;
        }
        sm->albedo_color = mix(*body_clean_, {0.18f, 0.16f, 0.14f, body_clean_->a}, 0.18f * lv);
        sm->roughness = eng::lerpf(body_clean_rough_, 0.85f, 0.35f * lv);
    }
    const float r = static_cast<float>(eng::rng().uniform(0.6, 1.0));
    const float tilt = static_cast<float>(eng::rng().uniform(-0.025, 0.025)) * lv;
    b->set_scale({1.0f - 0.02f * lv, 1.0f - 0.05f * lv * r, 1.0f - 0.015f * lv});
    b->set_rotation({0.0f, 0.0f, tilt});
    for (auto& g : glass_mis) {
        auto* mi = g.get();
        auto sm = mi ? std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override) : nullptr;
        if (!sm) continue;
        auto [it, fresh] = glass_clean_.try_emplace(mi, sm->albedo_color);
        (void)fresh;
        sm->albedo_color = level == 2 ? mix(it->second, {0.55f, 0.6f, 0.65f, it->second.a}, 0.35f) : it->second;
    }
}

void car::repair() {
    health = 100.0;
    burnt = false;
    for (auto& [part, m] : wreck_mats_)
        if (auto* mi = part.get()) mi->material_override = m;
    wreck_mats_.clear();
    auto ours = [&](const eng::Node* n) {
        for (const auto& w : neon_nodes)
            if (w.get() == n) return true;
        for (const auto& w : siren_omni)
            if (w.get() == n) return true;
        return n == smoke.get() || n == flame.get() || n == tire_smoke.get() || n == exhaust.get();
    };
    // What burning left on the vehicle: the fire emitters (with their smoke) and their lights.
    for (const auto& c : children()) {
        if (ours(c.get())) continue;
        if (auto* p = dynamic_cast<eng::Particles3D*>(c.get()); p && p->emission_box != eng::Vec3(0.0f))
            p->queue_free();
        else if (dynamic_cast<eng::OmniLight3D*>(c.get()))
            c->queue_free();
    }
    flat = false;
    if (auto* s = smoke.get()) s->emitting = false;
    dent_lvl = 0;
    _tint_model();
    if (auto* b = body_mi.get()) {
        b->set_scale({1, 1, 1});
        b->set_rotation({0, 0, 0});
        auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(b->material_override);
        if (sm && body_clean_) {
            sm->albedo_color = *body_clean_;
            sm->roughness = body_clean_rough_;
        }
    }
    for (auto& g : glass_mis) {
        auto* mi = g.get();
        auto it = mi ? glass_clean_.find(mi) : glass_clean_.end();
        if (it == glass_clean_.end()) continue;
        if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override))
            sm->albedo_color = it->second;
    }
    body_clean_.reset();
    glass_clean_.clear();
    apply_stats();
}

// ---- driving ------------------------------------------------------------------------

namespace {

double toward(double from, double to, double step) {
    if (std::abs(to - from) <= step) return to;
    return from + (to > from ? step : -step);
}

int sign_of(double v) { return (v > 0.0) - (v < 0.0); }

// Eases an angle toward another along the shorter arc.
float ease_angle(float from, float to, float w) {
    const float tau = 2.0f * kPi;
    float d = std::fmod(to - from, tau);
    d = std::fmod(2.0f * d, tau) - d;
    return from + d * std::clamp(w, 0.0f, 1.0f);
}

float wrap(float a) { return std::remainder(a, 2.0f * kPi); }

// Where a vehicle's front points, flattened onto the ground.
eng::Vec3 heading_of(const eng::Node3D& n) {
    eng::Vec3 f = -n.global_transform().basis[2];
    f.y = 0.0f;
    const float len = glm::length(f);
    return len > 1e-5f ? f / len : eng::Vec3(0, 0, -1);
}

}  // namespace

eng::Node3D* car::_player_body() const {
    if (!main) return nullptr;
    return main->player.get();
}

car::Controls car::_player_input() const {
    Controls c;
    if (!tree() || (main && main->chat_open)) return c;
    const eng::Input& in = tree()->input();
    c.throttle = in.action_strength("forward") - in.action_strength("back");
    c.steer = in.action_strength("left") - in.action_strength("right");
    const bool up = in.is_action_pressed("jump"), down = in.is_action_pressed("sprint");
    c.brake = up;
    c.nitro = down;
    c.climb = (up ? 1.0 : 0.0) - (down ? 1.0 : 0.0);
    return c;
}

// ---- AI drivers ---------------------------------------------------------------------
// Both only answer controls; the step applies them.

namespace {

// How a flat direction toward a point lies against the vehicle's front:
// cross > 0 when it is to the left, dot = cosine of the angle between them.
struct Bearing {
    double cross = 0.0;
    double dot = 0.0;
};

Bearing bearing_of(const eng::Vec3& fwd, const eng::Vec3& from, const eng::Vec3& to) {
    eng::Vec3 d(to.x - from.x, 0.0f, to.z - from.z);
    const float len = glm::length(d);
    if (len < 1e-5f) return {};
    d /= len;
    return {static_cast<double>(fwd.z * d.x - fwd.x * d.z), static_cast<double>(glm::dot(fwd, d))};
}

float flat_distance(const eng::Vec3& a, const eng::Vec3& b) {
    return glm::distance(eng::Vec2(a.x, a.z), eng::Vec2(b.x, b.z));
}

// Steering toward a bearing, full lock when the point lies behind.
double steer_to(const Bearing& b, double gain) {
    if (b.dot < 0.0) return b.cross >= 0.0 ? 1.0 : -1.0;
    return std::clamp(gain * b.cross, -1.0, 1.0);
}

// The light for travel along x (axis 1) or z (axis 0): 2 green, 1 amber, 0 red.
// The city runs no lights yet, so every crossing shows green.
int light_for(const vq::main*, int) { return 2; }

}  // namespace

car::Controls car::_pursuit_ai(double dt) {
    auto* target = dynamic_cast<eng::Node3D*>(ai_target.get());
    if (!target) return {};
    const eng::Vec3 pos = global_position();
    const eng::Vec3 t = target->global_position();
    const bool direct = glm::distance(pos, t) < 28.0f;

    eng::Vec3 aim = t;
    if (direct) {
        has_wp = false;
    } else {
        if (!has_wp || flat_distance(pos, waypoint) < 6.0f) {
            waypoint = city::next_waypoint(pos, t);
            has_wp = true;
        }
        aim = waypoint;
    }

    const Bearing b = bearing_of(heading_of(*this), pos, aim);
    const double steer = steer_to(b, 2.5);
    double throttle = 1.0;
    if (b.dot < 0.6) throttle = 0.45;
    if (direct && flat_distance(pos, aim) < 6.0f) throttle = 0.15;

    // Wedged: back out with the wheels turned the other way, then route afresh.
    if (std::abs(speed) < 1.5) {
        stuck_t += dt;
    } else {
        stuck_t = 0.0;
    }
    if (stuck_t > 1.2) {
        stuck_t = 0.0;
        reverse_t = 1.0;
        has_wp = false;
    }
    if (reverse_t > 0.0) {
        reverse_t -= dt;
        return {-1.0, -steer};
    }
    return {throttle, steer};
}

car::Controls car::_traffic_ai(double dt) {
    const eng::Vec3 pos = global_position();
    const eng::Vec3 fwd = heading_of(*this);
    const eng::Vec3 a = city::intersection(route_prev);
    const eng::Vec3 bc = city::intersection(route_next);
    eng::Vec3 d(bc.x - a.x, 0.0f, bc.z - a.z);
    d = glm::length(d) > 1e-5f ? glm::normalize(d) : eng::Vec3(0, 0, -1);
    const eng::Vec3 right(-d.z, 0.0f, d.x);
    // Right-hand lane, a little before the crossing's centre.
    const eng::Vec3 aim = bc + 3.2f * right - 3.0f * d;

    if (flat_distance(pos, aim) < 5.0f) {
        // No U-turn unless the crossing has no other way out.
        std::vector<Crossing> options;
        const std::vector<Crossing> around = city::neighbors(route_next);
        for (const Crossing& n : around)
            if (n != route_prev) options.push_back(n);
        if (options.empty()) options = around;
        route_prev = route_next;
        if (!options.empty()) route_next = options[eng::rng().index(static_cast<uint32_t>(options.size()))];
        return {0.4, 0.0};
    }

    const Bearing b = bearing_of(fwd, pos, aim);
    double steer = steer_to(b, 2.2);
    double limit = (b.dot > 0.85 ? 11.0 : 5.0) * ai_mult;

    // The player standing in the way: wait, and honk now and then.
    bool blocked = false;
    eng::Node3D* me = _player_body();
    if (me) {
        const eng::Vec3 pp = me->global_position();
        const eng::Vec3 off = pp - pos;
        const Bearing pb = bearing_of(fwd, pos, pp);
        if (glm::dot(fwd, off) > 0.0f && glm::length(off) < 9.0f && std::abs(pb.cross) < 0.35) {
            blocked = true;
            honk_t += dt;
            if (honk_t > 1.8 && main && main->sfx) {
                honk_t = -3.0;
                main->sfx->play_at("horn", pos, 0.0, -8.0);
            }
        } else if (honk_t < 0.0) {
            honk_t = 0.0;
        }
    }

    // Making way for a police car on a chase, checked twice a second.
    yield_t -= dt;
    if (yield_t <= 1e-9) {
        yield_t = 0.5;
        yielding = false;
        if (main && main->wanted > 0) {
            for (const auto& w : main->police_cars) {
                const car* pc = w.get();
                if (!pc || pc == this || std::abs(pc->speed) <= 8.0) continue;
                const eng::Vec3 off = pc->global_position() - pos;
                if (glm::dot(off, off) < 500.0f) {
                    yielding = true;
                    break;
                }
            }
        }
    }
    if (yielding) {
        limit = std::min(limit, 3.0);
        steer = std::clamp(steer - 0.25, -1.0, 1.0);
    }

    // Queueing behind whatever stands ahead.
    if (!blocked && main) {
        for (const auto* list : {&main->cars, &main->police_cars}) {
            for (const auto& w : *list) {
                const car* o = w.get();
                if (!o || o == this) continue;
                const eng::Vec3 op = o->global_position();
                if (glm::distance(op, pos) >= 9.0f) continue;
                if (bearing_of(fwd, pos, op).dot > 0.85) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) break;
        }
    }

    // Lights at the inner crossings only.
    const bool inner = route_next.x >= 1 && route_next.x <= city::BLOCKS - 1 && route_next.y >= 1 &&
                       route_next.y <= city::BLOCKS - 1;
    if (!blocked && !yielding && inner) {
        const float dist = glm::dot(bc - pos, d);
        if (dist > 8.0f && dist < 17.0f) {
            const int light = light_for(main, std::abs(d.x) > std::abs(d.z) ? 1 : 0);
            if (light == 0 || (light == 1 && dist > 12.0f)) blocked = true;
        }
    }

    // Waiting and braking answer before the stuck test: a queue is not a jam.
    if (blocked) return {speed > 0.5 ? -1.0 : 0.0, steer};
    if (speed > limit) return {-1.0, steer};

    if (std::abs(speed) < 1.0) {
        stuck_t += dt;
    } else {
        stuck_t = 0.0;
    }
    if (stuck_t > 4.0) {
        stuck_t = 0.0;
        reverse_t = 1.2;
    }
    if (reverse_t > 0.0) {
        reverse_t -= dt;
        return {-0.6, -steer};
    }
    return {0.7, steer};
}

void car::_light_bar(double) {}

bool car::_on_floor() const {
    auto* b = body.get();
    return b && b->world() && b->is_on_floor();
}

const eng::MoveResult* car::_move(const eng::Vec3& vel, double dt) {
    auto* b = body.get();
    eng::PhysicsWorld* w = b ? b->world() : nullptr;
    if (!w) {
        set_global_position(global_position() + vel * static_cast<float>(dt));
        return nullptr;
    }
    b->sync_to_physics();  // the box stands where the vehicle stands, with its heading
    w->move_and_slide(b->body(), vel, static_cast<float>(dt), b->slide);
    // The box is a child at the origin: the vehicle goes where the box ended.
    set_global_position(w->position(b->body()));
    return &w->last_move(b->body());
}

void car::_physics_process(double dt) {
    if (!built_ || remote_driven) return;
    const VehicleType* t = type();
    if (!t) return;
    const bool local = player_driven();
    eng::Node3D* me = _player_body();
    const eng::Vec3 pos = global_position();
    auto player_within = [&](float m) { return me && glm::distance(me->global_position(), pos) <= m; };

    // A parked car at rest sleeps while the player is away; only on the floor,
    // or a car left in mid-air would hang there.
    if (!local && !is_police && !is_civil && !is_service && !t->water && !t->air && std::abs(speed) < 0.05) {
        idle_t += dt;
        if (idle_t > SLEEP_AFTER && !player_within(static_cast<float>(WAKE_RANGE)) && _on_floor()) {
            asleep = true;
            return;
        }
    } else {
        idle_t = 0.0;
    }
    asleep = false;

    // Who drives, first match wins.
    Controls in;
    bool ai = false;
    if (local) {
        in = _player_input();
        const double want = in.steer;
        const bool easing_back = std::abs(want) < std::abs(steer_in) || sign_of(want) != sign_of(steer_in);
        steer_in = toward(steer_in, want, (easing_back ? 9.0 : 5.5) * dt);
        in.steer = steer_in;
    } else if ((is_police || is_service) && ai_target.valid()) {
        in = _pursuit_ai(dt);
        in.brake = false;
        ai = true;
    } else if (is_civil) {
        in = _traffic_ai(dt);
        if (in.throttle < 0.0 && speed > 0.5) {
            in.brake = true;
            in.throttle = 0.0;
        }
        ai = true;
    }
    if (!local) in.nitro = false, in.climb = 0.0;

    if (t->air) {
        _flight(dt, in, local, local || ai);
        return;
    }

    // Nitro.
    if (local) {
        boosting = in.nitro && in.throttle > 0.0 && nitro > 0.05 && !(main && main->chat_open) && health > 0.0;
        if (boosting)
            nitro = std::max(0.0, nitro - dt);
        else if (nitro < nitro_cap())
            nitro = std::min(nitro_cap(), nitro + 0.22 * dt);
    } else {
        boosting = false;
    }

    // Flags.
    if (auto* f = flame.get()) f->emitting = boosting;
    steer_vis = in.steer;
    drifting = local && in.brake && std::abs(speed) > 12.0 && std::abs(in.steer) > 0.2;
    if (auto* s = tire_smoke.get()) s->emitting = drifting;
    if (auto* e = exhaust.get()) e->emitting = t->water ? std::abs(speed) > 4.0 : (local || ai) && health > 0.0;

    // Speed.
    const double before = speed;
    const double acc = boosting ? accel * 2.2 : accel;
    if (in.throttle > 0.0)
        speed += in.throttle * acc * dt * (speed < 0.0 ? 2.5 : 1.0);
    else if (in.throttle < 0.0)
        speed += in.throttle * acc * dt * (speed > 0.0 ? 2.5 : 0.8);
    else
        speed = toward(speed, 0.0, 5.0 * dt);
    if (in.brake) speed = toward(speed, 0.0, (drifting ? 6.0 : brake_force) * dt);
    const double top = max_speed * (boosting ? 1.3 : 1.0);
    if (speed > top) speed = before > top ? std::max(top, before - 12.0 * dt) : top;
    speed = std::max(speed, -12.0);

    // Brake lights.
    const bool braking = in.brake || (in.throttle < 0.0 && speed > 0.5);
    if (braking != brake_on) {
        brake_on = braking;
        for (auto& r : rear_l)
            if (auto* mi = r.get())
                if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override))
                    sm->emission_energy = braking ? 5.0f : 1.5f;
    }

    // Turning: none at rest, reversed when reversing, 40 % less at top speed.
    const double turn = std::clamp(speed / 8.0, -1.0, 1.0);
    double yaw_step = in.steer * steer_speed * turn * dt *
                      (1.0 - 0.4 * std::clamp(std::abs(speed) / std::max(max_speed, 0.001), 0.0, 1.0));
    if (drifting) yaw_step *= 1.9;
    eng::Vec3 rot = rotation();
    rot.y = wrap(rot.y + static_cast<float>(yaw_step));
    set_rotation(rot);

    // Direction of travel: a player's car slides while drifting.
    const eng::Vec3 fwd = heading_of(*this);
    if (glm::length(travel) < 0.1f || !local) travel = fwd;
    const float k = static_cast<float>(std::clamp((drifting ? 2.5 : 14.0) * dt, 0.0, 1.0));
    travel = glm::mix(travel, fwd, k);
    travel = glm::length(travel) > 1e-5f ? glm::normalize(travel) : fwd;

    eng::Vec3 vel = travel * static_cast<float>(speed);
    vel.y = 0.0f;
    double vy = velocity.y;
    if (t->water) {
        // A spring toward the water with a bob whose phase differs per vehicle.
        const double ms = static_cast<double>(eng::clock().ms_since_start());
        vy = (WATER_Y + 0.06 * std::sin(0.002 * ms + car_id) - pos.y) * 8.0;
        rot.x = static_cast<float>(0.03 * std::sin(0.0017 * ms) -
                                   0.06 * std::clamp(speed / std::max(max_speed, 0.001), 0.0, 1.0));
        set_rotation(rot);
        air_t = 0.0;
    } else if (_on_floor()) {
        // Follow the slope and press a little into it: the body stays level.
        const eng::Vec3 n = body->floor_normal();
        vy = -(vel.x * n.x + vel.z * n.z) / std::max(n.y, 0.3f) - 0.3;
        if (air_t > 0.7 && local && main) main->on_stunt(air_t);
        if (air_t > 0.35) {
            bounce_v -= std::clamp(5.0 * air_t, 1.0, 6.0);
            if (local && main && main->hud) main->hud->shake(std::clamp(0.4 * air_t, 0.15, 0.6));
            if (main && player_within(50.0f) && tree()) fx::dust(main, pos + eng::Vec3(0, 0.2f, 0), 14);
        }
        air_t = 0.0;
    } else {
        vy -= GRAVITY * dt;
        air_t += dt;
    }
    vel.y = static_cast<float>(vy);

    const eng::MoveResult* r = _move(vel, dt);
    velocity = r ? r->velocity : vel;

    // Reports of the local player's car: drift, skid marks.
    if (local && main) {
        if (drifting) main->on_drift(dt, speed);
        if ((drifting || brake_on) && std::abs(speed) > 8.0) {
            skid_t -= dt;
            if (skid_t <= 1e-9 && _on_floor()) {  // 0.05 s is three whole steps
                skid_t = 0.05;
                const eng::Transform3D xf = global_transform();
                for (float s : {-1.0f, 1.0f})
                    main->add_skid(xf.xform({s * 0.45f * t->size.w, 0.0f, t->size.l / 2 - 0.8f}), rotation().y);
            }
        }
    }

    // Crash: the move lost speed against something.
    if (r && r->collided()) {
        const double real = glm::length(eng::Vec2(r->velocity.x, r->velocity.z));
        if (real < std::abs(speed) - 0.5) {
            const double lost = std::abs(speed) - real;
            if (lost > 6.0 && main && player_within(60.0f) && tree())
                fx::sparks(main, r->contacts.front().point + eng::Vec3(0, 0.5f, 0),
                           static_cast<int>(std::clamp(2.0 * lost, 8.0, 30.0)));
            if (lost > 9.0 && !is_police) {
                damage(1.4 * lost);
                if (local && main) main->on_player_crash(lost);
            }
            if (lost > 5.0 && local && main && main->hud) {
                main->hud->shake(std::clamp(lost / 22.0, 0.15, 1.0));
                if (main->sfx) {
                    const double db = -12.0 + 10.0 * std::clamp(lost / 25.0, 0.0, 1.0);
                    main->sfx->play(main->sfx->has("metal") ? "metal" : "hit", db);
                }
            }
            speed = sign_of(speed) * real;
        }
    }

    if (is_police || is_service) _light_bar(dt);
}

void car::_flight(double dt, const Controls& in, bool local, bool driven) {
    const double climb = local ? in.climb : 0.0;
    const double target = driven && health > 0.0 ? 32.0 : 0.0;
    rotor_speed += (target - rotor_speed) * std::clamp(0.9 * dt, 0.0, 1.0);
    if (auto* r = rotor.get()) {
        eng::Vec3 a = r->rotation();
        a.y = wrap(a.y + static_cast<float>(rotor_speed * dt));
        r->set_rotation(a);
    }
    if (auto* r = tail_rotor.get()) {
        eng::Vec3 a = r->rotation();
        a.x = wrap(a.x + static_cast<float>(1.5 * rotor_speed * dt));
        r->set_rotation(a);
    }
    const bool lift = rotor_speed > 18.0 && health > 0.0;
    const bool flying = !_on_floor() || (climb > 0.0 && lift);
    eng::Vec3 rot = rotation();
    if (flying && lift) {
        speed = toward(speed, in.throttle * max_speed, accel * dt);
        rot.y = wrap(rot.y + static_cast<float>(in.steer * steer_speed * dt));
    } else {
        speed = toward(speed, 0.0, 10.0 * dt);
    }
    steer_vis = in.steer;
    const float ease = static_cast<float>(std::clamp(3.0 * dt, 0.0, 1.0));
    const double share = std::clamp(speed / std::max(max_speed, 0.001), -1.0, 1.0);
    const float want_pitch = flying ? static_cast<float>(-0.18 * share) : 0.0f;
    const float want_roll =
        flying ? static_cast<float>(0.18 * in.steer * std::clamp(std::abs(speed) / 10.0, 0.0, 1.0)) : 0.0f;
    rot.x += (want_pitch - rot.x) * ease;
    rot.z += (want_roll - rot.z) * ease;
    set_rotation(rot);

    eng::Vec3 vel = heading_of(*this) * static_cast<float>(speed);
    double want_vy = lift ? 10.0 * climb : -9.0;
    if (global_position().y > 150.0f) want_vy = std::min(want_vy, 0.0);
    vel.y = static_cast<float>(velocity.y + (want_vy - velocity.y) * ease);

    if (auto* e = exhaust.get()) e->emitting = rotor_speed > 5.0;
    if (auto* f = flame.get()) f->emitting = false;
    boosting = false;

    const eng::MoveResult* r = _move(vel, dt);
    velocity = r ? r->velocity : vel;
    if (local && main) {
        auto& best = main->stats["altura_max"];
        best = std::max<int64_t>(best, static_cast<int64_t>(std::floor(global_position().y)));
    }
    if (r && r->collided()) {
        const double real = glm::length(eng::Vec2(r->velocity.x, r->velocity.z));
        const double lost = std::abs(speed) - real;
        if (lost > 10.0) {
            damage(2.0 * lost);
            if (local && main) main->on_player_crash(lost);
        }
        speed = sign_of(speed) * real;
    }
}

void car::_process(double delta) {
    if (!built_) return;
    float cam = 0.0f;  // no camera: everything moves
    if (tree())
        if (auto* c = eng::Camera3D::window_current(*tree())) cam = glm::distance(c->global_position(), global_position());
    const VehicleType* t = type();
    const float ft = static_cast<float>(delta);

    // Body roll, pitch and bounce of an imported model.
    if (auto* m = model.get(); m && t && !t->water && !t->air && cam <= 80.0f) {
        const double s = std::clamp(std::abs(speed) / std::max(max_speed, 1.0), 0.0, 1.0);
        const double a = (speed - last_speed) / std::max(delta, 0.001);
        last_speed = speed;
        double want_roll = steer_vis * 0.07 * s;
        if (drifting) want_roll *= 1.6;
        const double want_pitch = brake_on && speed > 2.0 ? 0.05 : std::clamp(-0.004 * a, -0.05, 0.06);
        roll_v += (want_roll - roll_v) * std::clamp(6.0 * delta, 0.0, 1.0);
        pitch_v += (want_pitch - pitch_v) * std::clamp(5.0 * delta, 0.0, 1.0);
        bounce_v += (-120.0 * bounce - 9.0 * bounce_v) * delta;
        bounce = std::clamp(bounce + bounce_v * delta, -0.25, 0.2);
        m->set_rotation({static_cast<float>(pitch_v), kPi, static_cast<float>(roll_v)});
        eng::Vec3 p = m->position();
        p.y = static_cast<float>(model_y0 + 0.6 * bounce);
        m->set_position(p);
    }
    if (cam > 60.0f) return;
    // Wheels of the model, then the procedural ones (they turn even while hidden).
    for (auto& w : model_wheels) {
        auto* n = w.node.get();
        if (!n) continue;
        eng::Vec3 r = n->rotation();
        r.x = wrap(r.x + static_cast<float>(speed) * ft / 0.35f);
        if (w.front) r.y = ease_angle(r.y, static_cast<float>(-0.45 * steer_vis), 10.0f * ft);
        n->set_rotation(r);
    }
    for (auto& w : wheels) {
        if (auto* s = w.spin.get()) {
            eng::Vec3 r = s->rotation();
            r.x = wrap(r.x - static_cast<float>(speed) * ft / 0.42f);
            s->set_rotation(r);
        }
        if (auto* p = w.pivot.get(); p && w.front) {
            eng::Vec3 r = p->rotation();
            r.y = ease_angle(r.y, static_cast<float>(0.45 * steer_vis), 10.0f * ft);
            p->set_rotation(r);
        }
    }
}
}  // namespace vq
