/*
 * Builds the short-lived visual effects of combat, plus vehicle fires, rim materials and blob
 * shadows. A one-shot effect adds nodes under the given parent, then hands each to a timer or
 * tween that frees it, so callers keep nothing; with no parent or no scene tree it does nothing. A
 * fire and a blob shadow have no such end and live as long as the node they hang on. Meshes, a few
 * materials and the list of bullet holes are shared through one cache, while a surface that fades
 * gets its own material, since the tween changes its alpha.
 */
#include "combat/fx.h"

#include <cmath>
#include <map>

#include "core/scene_tree.h"
#include "os/random.h"
#include "render/decal.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/particles.h"
#include "render/texture.h"

namespace vq {

using eng::Color;
using eng::Mat3;
using eng::Vec3;

namespace {

constexpr float TAU = 6.2831853f;

// Shared by all effects for the life of the program. The decals are held weakly because a hole can
// be freed by its own tween or along with its parent.
struct Caches {
    std::map<std::string, std::shared_ptr<eng::Mesh>> meshes;
    std::shared_ptr<eng::StandardMaterial> blob;
    std::shared_ptr<eng::ShaderMaterial> rim_car;
    std::shared_ptr<eng::StandardMaterial> brass;
    std::deque<eng::Weak<eng::Decal>> decals;
};

Caches& caches() {
    static Caches c;
    return c;
}

std::shared_ptr<eng::Mesh> make_mesh(const std::string& key) {
    using eng::Mesh;
    if (key == "blast") return Mesh::sphere(0.9f, 1.8f, 8, 4);
    if (key == "ember") return Mesh::sphere(0.04f, 0.08f, 6, 3);
    if (key == "spark_ball") return Mesh::sphere(0.05f, 0.1f, 6, 3);
    if (key == "debris") return Mesh::box({0.3f, 0.12f, 0.45f});
    if (key == "core") return Mesh::sphere(1.0f, 2.0f, 16, 8);
    if (key == "scorch") return Mesh::cylinder(2.6f, 2.6f, 0.01f, 24);
    if (key == "ring") return Mesh::torus(0.9f, 1.0f, 32, 6);
    if (key == "flash") return Mesh::sphere(1.6f, 3.2f, 16, 8);
    if (key == "chip_metal") return Mesh::sphere(0.04f, 0.08f, 6, 3);
    if (key == "chip_dust") return Mesh::sphere(0.08f, 0.16f, 6, 3);
    if (key == "casing") return Mesh::cylinder(0.012f, 0.012f, 0.045f, 6);
    if (key == "dust") return Mesh::sphere(0.12f, 0.24f, 6, 3);
    if (key == "spark") return Mesh::box({0.03f, 0.18f, 0.03f});  // long along +y, which follows the motion
    if (key == "fire") return Mesh::sphere(0.35f, 0.7f, 8, 4);
    if (key == "smoke") return Mesh::sphere(0.5f, 1.0f, 6, 3);
    if (key == "muzzle") return Mesh::plane({0.32f * 0.6f, 0.32f * 1.6f});
    if (key == "muzzle_big") return Mesh::plane({0.55f * 0.6f, 0.55f * 1.6f});
    if (key == "blob") return Mesh::plane({1.0f, 1.0f});
    // An unknown key yields a small box instead of null, so a mistyped name still draws something.
    return Mesh::box(Vec3(0.1f));
}

Mat3 turn(float angle, const Vec3& axis) { return glm::mat3_cast(glm::angleAxis(angle, axis)); }

// Adds the node and puts it at the world position, upright in world axes.
template <class T>
T* place(eng::Node* parent, std::unique_ptr<T> node, const Vec3& pos) {
    // The world transform is set after add_child because it depends on the parent; this cancels
    // the parent's own position, turn and scale at that moment.
    T* n = static_cast<T*>(parent->add_child(std::move(node)));
    n->set_global_transform(eng::Transform3D(Mat3(1.0f), pos));
    return n;
}

void free_after(eng::Node* n, double seconds) {
    // The callback holds a handle, since the node may be gone with its parent before the time is
    // up.
    n->tree()->after(
        seconds,
        [h = n->handle()] {
            if (eng::Node* x = h.get()) x->queue_free();
        },
        n);
}

void free_on_finish(eng::Tween& tw, eng::Node* n) {
    // Runs after the steps already queued, so it has to be added last, once the fades are in the
    // tween.
    tw.tween_callback([h = n->handle()] {
        if (eng::Node* x = h.get()) x->queue_free();
    });
}

// A glowing or plain see-through surface whose alpha a tween fades.
std::shared_ptr<eng::StandardMaterial> fading(const Color& c, bool additive = false) {
    // A new material on each call: with a shared one, fading one flash would fade every other that
    // is still on screen.
    auto m = std::make_shared<eng::StandardMaterial>(c);
    m->unshaded = true;
    m->transparent = true;
    if (additive) m->blend = eng::BlendMode::Add;
    return m;
}

auto alpha_of(std::shared_ptr<eng::StandardMaterial> m) {
    // The lambda owns a share of the material, so writing the alpha stays valid even if the mesh
    // goes first.
    return [m](float a) { m->albedo_color.a = a; };
}

auto scale_of(eng::Node3D* n) {
    return [w = eng::Weak<eng::Node3D>(n)](Vec3 s) {
        if (auto* x = w.get()) x->set_scale(s);
    };
}

eng::MeshInstance3D* mesh_at(eng::Node* parent, const std::string& name, std::shared_ptr<eng::Mesh> mesh,
                             std::shared_ptr<eng::Material> mat, const Vec3& pos) {
    auto mi = std::make_unique<eng::MeshInstance3D>(std::move(mesh), std::move(mat));
    mi->set_name(name);
    mi->cast_shadow = false;
    return place(parent, std::move(mi), pos);
}

eng::Gradient ramp3(const Color& a, const Color& b, const Color& c) { return {{0.0f, a}, {0.5f, b}, {1.0f, c}}; }

// Energy to 3.4, 1.8, 2.8, 2.2 and again, for as long as the light is in a tree.
void flicker(eng::OmniLight3D* light) {
    // Plays one round of four steps, 0.09 + 0.13 + 0.07 + 0.11 = 0.4 seconds, then calls itself
    // when the tween ends. The weak pointer stops the chain once the light is freed, and this test
    // stops it once the light has left the tree.
    eng::SceneTree* tree = light->tree();
    if (!tree) return;
    eng::Weak<eng::OmniLight3D> w(light);
    auto get = [w] { return w ? w->energy : 0.0f; };
    auto set = [w](float e) {
        if (w) w->energy = e;
    };
    auto tw = tree->create_tween(light);
    tw->tween_property(get, set, 3.4f, 0.09)
        .tween_property(get, set, 1.8f, 0.13)
        .tween_property(get, set, 2.8f, 0.07)
        .tween_property(get, set, 2.2f, 0.11);
    tw->on_finished([w] {
        if (w) flicker(w.get());
    });
}

}  // namespace

std::shared_ptr<eng::Mesh> fx::_mesh(const std::string& key) {
    // A new key first gets a null entry, which the next line fills through the reference.
    auto& m = caches().meshes[key];
    if (!m) m = make_mesh(key);
    return m;
}

// The list may hold entries whose hole is already gone; test each before use.
const std::deque<eng::Weak<eng::Decal>>& fx::decals() { return caches().decals; }

// Drops only the cache's own references. Nodes on screen keep their meshes and materials, and
// holes already placed still fade by their own tweens but no longer count towards MAX_DECALS.
void fx::clear_caches() { caches() = Caches(); }

std::shared_ptr<eng::StandardMaterial> fx::_mat(const Color& color, float energy, bool alpha) {
    auto m = std::make_shared<eng::StandardMaterial>(color);
    // An energy of zero leaves emission off, as the smoke and dust materials need.
    if (energy > 0.0f) {
        m->emission_enabled = true;
        m->emission = Color(color.r, color.g, color.b, 1.0f);
        m->emission_energy = energy;
    }
    if (alpha) {
        m->transparent = true;
        m->unshaded = true;
    }
    m->vertex_color_use_as_albedo = true;
    return m;
}

eng::Particles3D* fx::_burst(eng::Node* parent, const Vec3& pos, int count, double life,
                             std::shared_ptr<eng::Mesh> mesh, std::shared_ptr<eng::Material> material,
                             float speed_min, float speed_max, const Vec3& gravity, float spread, bool scale_curve) {
    // Returns null without a tree, because the timer below needs one. Callers that adjust the
    // emitter test the result first.
    if (!parent || !parent->tree()) return nullptr;
    auto e = std::make_unique<eng::Particles3D>();
    e->set_name("burst");
    e->one_shot = true;
    e->explosiveness = 0.95f;
    e->direction = Vec3(0, 1, 0);
    e->amount = count;
    e->lifetime = life;
    e->draw_mesh = std::move(mesh);
    e->material_override = std::move(material);
    e->spread = spread;
    e->initial_velocity_min = speed_min;
    e->initial_velocity_max = speed_max;
    e->gravity = gravity;
    e->damping = 1.0f;
    e->damping_max = 3.0f;
    // Particles start at 0.4 of their size, reach full size at 30% of their life and shrink to
    // nothing.
    if (scale_curve) e->scale_curve = {{0.0f, 0.4f}, {0.3f, 1.0f}, {1.0f, 0.0f}};
    e->emitting = true;
    auto* p = place(parent, std::move(e), pos);
    // The half second keeps the node past the nominal life: the explosion's fire, with a life of
    // 0.9, is freed at 1.4.
    free_after(p, life + 0.5);
    return p;
}

void fx::explosion(eng::Node* parent, const Vec3& pos) {
    // Stacks separate layers, each with its own lifetime: ring and flash, fire, smoke, a hot core,
    // embers, debris, sparks, light and a scorch mark. Each frees itself, so any one can be
    // changed or removed alone.
    if (!parent || !parent->tree()) return;
    shockwave(parent, pos);

    if (auto* fire = _burst(parent, pos + Vec3(0, 1.0f, 0), 26, 0.9, _mesh("blast"),
                            _mat({1.0f, 0.55f, 0.15f}, 3.0f, true), 3, 8, {0, 3, 0}, 180, true))
        fire->color_ramp = ramp3({1, 0.95f, 0.6f, 1}, {1, 0.45f, 0.1f, 0.9f}, {0.25f, 0.2f, 0.18f, 0});

    if (auto* smoke = _burst(parent, pos + Vec3(0, 1.5f, 0), 30, 3.5, _mesh("blast"),
                             _mat({0.12f, 0.11f, 0.1f, 0.55f}, 0, true), 1.5f, 4, {0, 2.5f, 0}, 60, true)) {
        // Replaces the 0.95 set in _burst, so the smoke comes out over a longer time than the
        // fire.
        smoke->explosiveness = 0.6f;
        smoke->scale_min = 1.5f;
        smoke->scale_max = 3.0f;
        smoke->color_ramp = ramp3({0.35f, 0.25f, 0.18f, 0.9f}, {0.16f, 0.15f, 0.14f, 0.6f}, {0.3f, 0.3f, 0.3f, 0});
    }

    {
        // A short, hot flash that lets the fire show through as it fades, not a dome of white.
        auto m = fading({1.0f, 0.78f, 0.45f, 1.0f});
        m->emission_enabled = true;
        m->emission = Color(1.0f, 0.7f, 0.35f);
        m->emission_energy = 3.0f;
        auto* core = mesh_at(parent, "core_flash", _mesh("core"), m, pos + Vec3(0, 1.0f, 0));
        // Equal to the tween's first value, so the core is not seen at full size before the
        // tween's first step.
        core->set_scale(Vec3(0.3f));
        auto tw = parent->tree()->create_tween(core);
        // Growth and fade start together but end apart: the unit sphere reaches radius 2 after
        // 0.08 seconds and goes on fading until 0.18, when it is freed.
        tw->tween_value(scale_of(core), Vec3(0.3f), Vec3(2.0f), 0.08)
            .parallel()
            .tween_value(alpha_of(m), 1.0f, 0.0f, 0.18);
        free_on_finish(*tw, core);
    }

    if (auto* embers = _burst(parent, pos + Vec3(0, 1.2f, 0), 24, 3.0, _mesh("ember"),
                              _mat({1.0f, 0.6f, 0.2f}, 7.0f), 1, 3.5f, {0, 1.2f, 0}, 50))
        embers->explosiveness = 0.3f;

    if (auto* debris = _burst(parent, pos + Vec3(0, 1.0f, 0), 18, 2.2, _mesh("debris"),
                              _mat({0.12f, 0.12f, 0.13f}), 6, 14, {0, -14, 0}, 75)) {
        debris->angular_velocity_min = -720.0f;
        debris->angular_velocity_max = 720.0f;
    }

    _burst(parent, pos + Vec3(0, 1.0f, 0), 40, 1.2, _mesh("spark_ball"), _mat({1.0f, 0.8f, 0.3f}, 8.0f), 8, 18,
           {0, -9.8f, 0}, 90);

    {
        auto l = std::make_unique<eng::OmniLight3D>();
        l->set_name("blast_light");
        l->color = Color(1.0f, 0.55f, 0.2f);
        l->range = 26.0f;
        l->energy = 14.0f;
        auto* light = place(parent, std::move(l), pos + Vec3(0, 2.0f, 0));
        auto tw = parent->tree()->create_tween(light);
        // Starts from the same 14 as the energy set above; a different value would make the light
        // jump on the first step.
        tw->tween_value([w = eng::Weak<eng::OmniLight3D>(light)](float e) { if (w) w->energy = e; }, 14.0f, 0.0f,
                        1.2);
        free_on_finish(*tw, light);
    }

    {
        // On the ground whatever the height of the blast.
        auto m = fading({0.03f, 0.03f, 0.03f, 0.75f});
        auto* scorch = mesh_at(parent, "scorch", _mesh("scorch"), m, {pos.x, 0.07f, pos.z});
        auto tw = parent->tree()->create_tween(scorch);
        // The steps run one after the other: 40 seconds at full strength, then a 5 second fade, so
        // the mark is gone after 45.
        tw->tween_interval(40.0).tween_value(alpha_of(m), 0.75f, 0.0f, 5.0);
        free_on_finish(*tw, scorch);
    }
}

void fx::shockwave(eng::Node* parent, const Vec3& pos) {
    if (!parent || !parent->tree()) return;
    {
        // It widens, it does not thicken.
        auto m = fading({1.0f, 0.85f, 0.6f, 0.7f});
        auto* ring = mesh_at(parent, "shock_ring", _mesh("ring"), m, pos + Vec3(0, 0.3f, 0));
        auto tw = parent->tree()->create_tween(ring);
        // Only x and z grow, so the ring's outer radius goes from 1 to 9 while its height stays
        // the same.
        tw->tween_value(scale_of(ring), Vec3(1.0f), Vec3(9, 1, 9), 0.45)
            .parallel()
            .tween_value(alpha_of(m), 0.7f, 0.0f, 0.45);
        free_on_finish(*tw, ring);
    }
    {
        // Additive, so it brightens what lies behind it instead of covering it.
        auto m = fading({1.0f, 0.95f, 0.8f, 0.9f}, true);
        auto* flash = mesh_at(parent, "shock_flash", _mesh("flash"), m, pos + Vec3(0, 1.2f, 0));
        auto tw = parent->tree()->create_tween(flash);
        tw->tween_value(scale_of(flash), Vec3(1.0f), Vec3(2.2f), 0.15)
            .parallel()
            .tween_value(alpha_of(m), 0.9f, 0.0f, 0.15);
        free_on_finish(*tw, flash);
    }
}

void fx::impact(eng::Node* parent, const Vec3& pos, bool metal) {
    // Metal throws glowing chips that fall, other surfaces a few pale puffs that drift up. _burst
    // makes the check for parent and tree, and its result is not needed here.
    if (metal)
        _burst(parent, pos, 10, 0.5, _mesh("chip_metal"), _mat({1.0f, 0.8f, 0.35f}, 6.0f), 2, 5, {0, -6, 0}, 60);
    else
        _burst(parent, pos, 8, 0.8, _mesh("chip_dust"), _mat({0.6f, 0.57f, 0.52f, 0.8f}, 0, true), 0.8f, 2,
               {0, 0.5f, 0}, 60);
}

eng::Particles3D* fx::burning(eng::Node3D* vehicle) {
    // The parts are children of the vehicle, so they move with it, and they burn without a time
    // limit. The smoke hangs under the returned fire node and goes when that is freed; the light
    // belongs to the vehicle.
    if (!vehicle) return nullptr;
    auto f = std::make_unique<eng::Particles3D>();
    f->set_name("fire");
    f->amount = 40;
    f->lifetime = 0.9;
    f->draw_mesh = _mesh("fire");
    f->material_override = _mat({1.0f, 0.5f, 0.12f}, 5.0f, true);
    f->color_ramp = ramp3({1, 0.9f, 0.5f, 1}, {1, 0.35f, 0.05f, 0.8f}, {0.2f, 0.18f, 0.16f, 0});
    f->emission_box = Vec3(0.8f, 0.2f, 1.4f);
    f->direction = Vec3(0, 1, 0);
    f->spread = 15.0f;
    f->initial_velocity_min = 1.5f;
    f->initial_velocity_max = 3.0f;
    f->gravity = Vec3(0, 2, 0);
    f->emitting = true;
    f->set_position({0, 1.4f, 0});
    auto* fire = static_cast<eng::Particles3D*>(vehicle->add_child(std::move(f)));

    auto l = std::make_unique<eng::OmniLight3D>();
    l->set_name("fire_light");
    l->color = Color(1.0f, 0.5f, 0.15f);
    l->energy = 2.5f;
    l->range = 9.0f;
    l->set_position({0, 2.0f, 0});
    // Called after add_child because flicker needs the light's tree. For a vehicle outside a tree
    // the light just stays at its steady 2.5.
    flicker(static_cast<eng::OmniLight3D*>(vehicle->add_child(std::move(l))));

    auto s = std::make_unique<eng::Particles3D>();
    s->set_name("smoke");
    s->amount = 18;
    s->lifetime = 3.0;
    s->draw_mesh = _mesh("smoke");
    s->material_override = _mat({0.1f, 0.1f, 0.1f, 0.5f}, 0, true);
    s->color_ramp = {{0.0f, {0.1f, 0.09f, 0.08f, 0.6f}}, {1.0f, {0.2f, 0.2f, 0.2f, 0}}};
    s->direction = Vec3(0, 1, 0);
    s->spread = 10.0f;
    s->initial_velocity_min = 1.5f;
    s->initial_velocity_max = 2.5f;
    s->gravity = Vec3(0.6f, 1.0f, 0);  // drifts toward +x
    s->scale_min = 1.0f;
    s->scale_max = 2.5f;
    s->emitting = true;
    // Relative to the fire, which sits at 1.4, so the smoke starts 2.2 above the vehicle's origin.
    s->set_position({0, 0.8f, 0});
    fire->add_child(std::move(s));
    return fire;
}

std::shared_ptr<eng::ShaderMaterial> fx::rim_mat(bool car) {
    // Cars share one material, so a parameter changed on it changes for all of them. Other callers
    // get a new one each time and can alter it freely.
    auto& cached = caches().rim_car;
    if (car && cached) return cached;
    auto m = eng::ShaderMaterial::load("rim");
    m->set_param("strength", 0.1f);
    m->set_param("power", 4.0f);
    m->set_param("rim_color", Color(0.75f, 0.85f, 1.0f));
    // Laid over a body: if the shader cannot be drawn, draw nothing rather than a plain coat.
    m->fallback.albedo_color = Color(1, 1, 1, 0);
    m->fallback.transparent = true;
    m->fallback.unshaded = true;
    if (car) cached = m;
    return m;
}

eng::MeshInstance3D* fx::blob_shadow(eng::Node3D* parent, float sx, float sz, float y) {
    if (!parent) return nullptr;
    auto& mat = caches().blob;
    if (!mat) {
        eng::Gradient g{{0.0f, {0, 0, 0, 0.62f}}, {0.55f, {0, 0, 0, 0.35f}}, {1.0f, {0, 0, 0, 0}}};
        // Radial from the middle of the texture to the middle of its right edge, so alpha is 0.62
        // at the centre, 0.35 just past half way and 0 at the rim, which hides the square outline
        // of the plane.
        auto tex = eng::make_gradient_texture(g, 64, 64, eng::GradientFill::Radial, {0.5f, 0.5f}, {1.0f, 0.5f});
        tex->repeat = false;
        mat = std::make_shared<eng::StandardMaterial>(Color(1, 1, 1, 1));
        mat->albedo_texture = tex;
        mat->transparent = true;
        mat->unshaded = true;
        mat->render_priority = -1;  // under every other see-through surface
    }
    auto mi = std::make_unique<eng::MeshInstance3D>(_mesh("blob"), mat);
    mi->set_name("BlobShadow");
    mi->cast_shadow = false;
    mi->set_position({0, y, 0});
    // The plane measures 1 by 1, so sx and sz are directly the shadow's width and length in the
    // parent's units.
    mi->set_scale({sx, 1.0f, sz});
    return static_cast<eng::MeshInstance3D*>(parent->add_child(std::move(mi)));
}

void fx::muzzle(eng::Node* parent, const Vec3& pos, const Vec3& dir, bool big) {
    if (!parent || !parent->tree()) return;
    Mat3 basis(1.0f);
    float len = glm::length(dir);
    // A direction too short to normalise leaves the identity basis, and the flash then points
    // along -z.
    if (len > 0.1f) {
        // Aimed straight up or down, world up is parallel to the aim and cannot be the up axis.
        Vec3 up = std::fabs(dir.y / len) >= 0.95f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        basis = eng::basis_looking_at(dir / len, up);
    }
    // Multiplied on the right, so the roll is about the flash's own z axis, the line of aim. The
    // cross looks different from shot to shot but still points along dir.
    basis = basis * turn(static_cast<float>(eng::rng().randf()) * TAU, Vec3(0, 0, 1));
    auto h = std::make_unique<eng::Node3D>("muzzle");
    auto* holder = static_cast<eng::Node3D*>(parent->add_child(std::move(h)));
    holder->set_global_transform(eng::Transform3D(basis, pos));

    float s = big ? 0.55f : 0.32f;
    auto m = fading({1.0f, 0.75f, 0.3f, 0.95f}, true);
    // The planes are flat and must show from both sides.
    m->cull = eng::CullMode::Disabled;
    auto mesh = _mesh(big ? "muzzle_big" : "muzzle");
    // A cross seen from the front, long side along the aim (-z), s/2 ahead.
    for (int i = 0; i < 2; ++i) {
        auto* q = holder->make_child<eng::MeshInstance3D>(mesh, m);
        q->cast_shadow = false;
        q->set_transform(eng::Transform3D(i == 0 ? Mat3(1.0f) : turn(TAU / 4, Vec3(0, 0, 1)), {0, 0, -s * 0.5f}));
    }
    auto tw = parent->tree()->create_tween(holder);
    // One material serves both planes, so a single tween fades the whole cross.
    tw->tween_value(alpha_of(m), 0.95f, 0.0f, 0.06);
    free_on_finish(*tw, holder);
}

void fx::casing(eng::Node* parent, const Vec3& pos, const Vec3& right) {
    if (!parent || !parent->tree()) return;
    auto& brass = caches().brass;
    // One material for all casings; it can be shared because nothing fades or changes it after
    // this.
    if (!brass) {
        brass = std::make_shared<eng::StandardMaterial>(Color(0.85f, 0.65f, 0.2f));
        brass->metallic = 0.8f;
        brass->roughness = 0.35f;
    }
    auto e = std::make_unique<eng::Particles3D>();
    e->set_name("casing");
    e->one_shot = true;
    e->explosiveness = 1.0f;
    e->amount = 1;
    e->lifetime = 0.8;
    e->draw_mesh = _mesh("casing");
    e->material_override = brass;
    Vec3 d = right + Vec3(0, 0.7f, 0);
    // Sideways plus some lift: for a unit vector to the right this is about 35 degrees above
    // level. If the sum is almost zero it cannot be normalised, and straight up is used.
    e->direction = glm::length(d) > 1e-4f ? glm::normalize(d) : Vec3(0, 1, 0);
    e->spread = 18.0f;
    e->initial_velocity_min = 2.5f;
    e->initial_velocity_max = 3.5f;
    e->gravity = Vec3(0, -12, 0);
    e->angular_velocity_min = -900.0f;
    e->angular_velocity_max = 900.0f;
    e->emitting = true;
    free_after(place(parent, std::move(e), pos), 1.2);
}

void fx::bullet_hole(eng::Node* parent, const Vec3& pos, const Vec3& normal) {
    if (!parent || !parent->tree()) return;
    float len = glm::length(normal);
    // A zero normal is treated as a floor instead of being divided by zero.
    Vec3 n = len > 1e-6f ? normal / len : Vec3(0, 1, 0);
    // The decal faces its +y.
    Mat3 basis(1.0f);
    // Within about 11 degrees of vertical, world up is too close to the normal to serve as the up
    // axis. Otherwise looking along -n puts +z on the normal, and the quarter turn about x brings
    // +y there.
    if (std::fabs(glm::dot(n, Vec3(0, 1, 0))) < 0.98f)
        basis = eng::basis_looking_at(-n, Vec3(0, 1, 0)) * turn(TAU / 4, Vec3(1, 0, 0));  // on a wall, upright
    else if (n.y < 0)
        basis = turn(TAU / 2, Vec3(1, 0, 0));  // flat on a ceiling
    // A spin about the decal's own +y, which is the normal, so it stays flat on the surface while
    // holes differ from one another.
    basis = basis * turn(static_cast<float>(eng::rng().randf()) * TAU, Vec3(0, 1, 0));

    auto d = std::make_unique<eng::Decal>();
    d->set_name("bullet_hole");
    d->size = {0.14f, 0.14f};
    d->modulate = Color(0.04f, 0.04f, 0.04f, 0.85f);
    d->material->roughness = 1.0f;
    auto* hole = static_cast<eng::Decal*>(parent->add_child(std::move(d)));
    // Lifted 0.02 along the normal so the hole does not share a plane with the surface and
    // flicker.
    hole->set_global_transform(eng::Transform3D(basis, pos + 0.02f * n));

    auto& list = caches().decals;
    list.emplace_back(hole);
    // New holes join at the back, so the front is the oldest. Entries already faded still count
    // towards the limit until they are popped, so there are never more than MAX_DECALS live ones
    // in the list.
    while (list.size() > MAX_DECALS) {
        if (auto* old = list.front().get()) old->queue_free();
        list.pop_front();
    }
    auto tw = parent->tree()->create_tween(hole);
    // An untouched hole stays 25 seconds and fades over 3; one pushed out by the limit goes
    // sooner, and the weak pointer then makes the remaining steps harmless.
    tw->tween_interval(25.0).tween_value(
        [w = eng::Weak<eng::Decal>(hole)](float a) {
            if (w) w->modulate.a = a;
        },
        0.85f, 0.0f, 3.0);
    free_on_finish(*tw, hole);
}

void fx::dust(eng::Node* parent, const Vec3& pos, int amount) {
    // Uses the size curve, so each puff swells and then shrinks away.
    if (auto* e = _burst(parent, pos, amount, 0.7, _mesh("dust"), _mat({0.75f, 0.72f, 0.66f, 0.5f}, 0, true), 1.5f,
                         3.5f, {0, 0.6f, 0}, 85, true))
        e->direction = Vec3(0, 0.25f, 0);
}

void fx::sparks(eng::Node* parent, const Vec3& pos, int amount) {
    // Needs the "spark" mesh: align_to_velocity turns its long side, 0.18 against 0.03, along the
    // flight, which a round mesh would not show.
    if (auto* e = _burst(parent, pos, amount, 0.6, _mesh("spark"), _mat({1.0f, 0.75f, 0.3f}, 9.0f), 4, 9, {0, -9, 0},
                         70))
        e->align_to_velocity = true;
}

}  // namespace vq
