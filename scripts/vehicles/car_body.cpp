/*
 * Assembles a vehicle's node tree from its type's measurements: collision box, painted hull, cab
 * or special fittings, trim, wheels, lamps and emitters, then an imported model where one can be
 * loaded. _build runs the helpers in a fixed order, because later ones read what earlier ones
 * stored and the model step hides what is already there. Positions are local to the car: the
 * hull's underside lies at y 0.5, the front faces -z and the rear +z. The parts that must change
 * later are kept in fields, so lights, siren and tint work on those instead of searching the tree.
 * Loaded models and the beam material are shared between cars, while a model's body paint is
 * copied for each car.
 */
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

#include "vehicles/car_detail.h"

namespace vq {

using namespace car_detail;

// Needs type_id, paint and is_police set beforehand: the type is dereferenced at once, and the
// paint and police fittings are chosen during the build.
void car::_build() {
    const VehicleType& t = *type();
    const float W = t.size.w, H = t.size.h, L = t.size.l;
    // hz lies 1 cm beyond the hull's end so that lamps and plates don't flicker inside its faces.
    // ly is 55% up the hull: with H = 1 the lamps sit at 0.5 + 0.55 = 1.05.
    const float hz = L / 2 + 0.01f, ly = 0.5f + 0.55f * H, lx = 0.32f * W;
    const std::string_view id = t.id;
    // The same five ids are listed again in _build_kind for the dark front glass, so a new
    // box-shaped type has to be added in both places.
    const bool boxy = id == "furgoneta" || id == "autobus" || id == "camion" || id == "ambulancia" || id == "bomberos";

    _build_collision(t);

    // Body.
    auto* body_part = _meshi(look::frustum({W, H, L}, 0.06f, boxy ? 0.15f : 0.45f, 0.25f), {0, 0.5f + H / 2, 0}, paint);
    body_part->set_name("Body");
    // Must be stored before _build_kind, which takes the roof's material from it.
    body_mi = body_part;

    _build_kind(t);

    // Lamp faces.
    for (float x : {-lx, lx}) _box({0.4f, 0.2f, 0.05f}, {x, ly, -hz}, {1, 1, 0.8f}, 2.0f);
    // The rear faces are kept in rear_l so they can be reached after the build; the front ones are
    // left as plain boxes.
    for (float x : {-lx, lx}) rear_l.emplace_back(_box({0.4f, 0.2f, 0.05f}, {x, ly, hz}, {0.9f, 0.05f, 0.05f}, 1.5f));

    // The driving code reads x as width and z as length from this when it works out whether two
    // vehicles overlap in a lane.
    size_v = t.size.vec();

    // Emitters.
    flame = _particles({0, 0.55f, hz + 0.15f}, {0, 0, 1}, {0.35f, 0.6f, 1.0f, 0.8f}, 0.12f, 0.35, 40, 7.0f);
    // A boat's spray and a car's fumes share the exhaust field, so whatever drives that emitter
    // need not ask which kind of vehicle it has.
    if (t.water) {
        auto* spray = _particles({0, 0.35f, hz + 0.2f}, {0, 0.7f, 1}, {0.95f, 0.97f, 1.0f, 0.55f}, 0.22f, 0.9, 50, 4);
        // Thrown up and backward, the drops need this pull to fall back to the water.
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

    // Has to come before _use_model, which spares the roof lights by comparing against light_r and
    // light_b; if those were still empty, the bar would be hidden with the rest.
    if (is_police) _build_police();

    apply_stats();
    _build_headlights(t);

    if (!t.water) fx::blob_shadow(this, 1.35f * W, 1.2f * L, 0.06f);
    body_part->material_overlay = fx::rim_mat(true);

    // Comes after the procedural parts, since it hides the meshes that exist at this moment. Parts
    // it must spare, such as the beams, have to be registered by now.
    _use_model();
    // Lamps and beams are built hidden, so a car made at night needs this call to start with them
    // lit.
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
    // Upward on purpose: the smoke keeps rising after its first push instead of dropping like the
    // boat's spray.
    s->gravity = eng::Vec3(0, 0.6f, 0);
    s->scale_min = 0.4f;
    s->scale_max = 1.0f;
    s->color = eng::Color(0.2f, 0.2f, 0.2f, 0.55f);
    s->draw_mesh = particle_sphere(0.35f);
    auto sm = std::make_shared<eng::StandardMaterial>(s->color);
    sm->unshaded = true;
    sm->transparent = true;
    s->material_override = sm;
    // Built ready but silent; whoever handles damage switches it on through the smoke field.
    s->emitting = false;
    s->set_name("DamageSmoke");
    smoke = static_cast<eng::Particles3D*>(add_child(std::move(s)));
}

void car::_build_collision(const VehicleType& t) {
    city* c = main ? main->city.get() : nullptr;
    // The physics world belongs to the city, so without one the vehicle has no box and body stays
    // empty. Code that uses body has to test it.
    if (!c) return;
    // The box is lifted inside the shape while its node stays at the car's origin, so both share
    // one transform.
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

// The branches are exclusive and the first match wins: cab, water, tracks, air, then the ids. A
// type with a cab therefore gets none of the later fittings, even if it also sets one of those
// flags.
void car::_build_kind(const VehicleType& t) {
    const float W = t.size.w, H = t.size.h, L = t.size.l;
    const float top = 0.5f + H;
    const std::string_view id = t.id;

    if (t.has_cab()) {
        const float cw = t.cab.w, ch = t.cab.h, cl = t.cab.l, cz = t.cab_z;
        // How far the glass leans in at the front and at the rear, as shares of the cab's length.
        // The two sporty ids get a flatter windscreen.
        const float fz = (id == "deportivo" || id == "muscle" ? 0.36f : 0.28f) * cl, bz = 0.16f * cl;
        glass_mis.emplace_back(_meshi(look::frustum({cw, ch, cl}, 0.16f, fz, bz), {0, top + ch / 2, cz}, kGlass));
        // The roof covers the top of the tapered glass with a slight overhang, shifted by half the
        // difference of the two slopes. With cl = 2 and the usual 0.28, fz is 0.56 and bz 0.32, so
        // the roof is 2 - 0.88 + 0.06 = 1.18 long and sits 0.12 behind the cab's centre.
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
            // Seven plates spaced evenly, the outer two 0.4 in from the hull's ends. With L = 6
            // they run from z = -2.6 to 2.6, about 0.87 apart.
            for (int k = 0; k <= 6; ++k)
                _box({0.72f, 0.08f, 0.3f}, {x, 0.05f, -L / 2 + 0.4f + k * (L - 0.8f) / 6}, {0.2f, 0.2f, 0.2f});
        }
        // The boxes below hang on this node and are placed relative to it, so turning it swings
        // them together. The long one spans z = -1.1 to -5.3 and starts inside the first, which
        // reaches -1.3, leaving no gap.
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
        // Both blades are centred on this node and crossed at a right angle, so a turn of the node
        // about y spins them as one.
        auto* r = make_child<eng::Node3D>("Rotor");
        r->set_position({0, top + 1.15f, 0});
        _box({0.28f, 0.05f, 9.0f}, {0, 0, 0}, blade, 0.0f, r);
        _box({0.28f, 0.05f, 9.0f}, {0, 0, 0}, blade, 0.0f, r)->set_rotation({0, kPi / 2, 0});
        rotor = r;
        auto* tr = make_child<eng::Node3D>("TailRotor");
        // The sideways offset keeps the blade off the fin: the fin ends at x = 0.05 and the blade
        // begins at 0.10.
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
        // Slightly wider than the hull, so this one box shows as a window on both sides; the next
        // one is the windscreen.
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
            // Two bars of swapped height and length share this point and form a cross, set 1 cm
            // further out than the stripe.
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
        // Reaches from -0.17 L to 0.49 L, which leaves the front of the hull bare as the driver's
        // part, and rises a little above the hull's top to cover it.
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
        // On one side alone: +x, the right-hand side when facing -z.
        _box({0.05f, 0.9f, 1.6f}, {side, 0.5f + 0.55f * H, 0.6f}, look::darken(paint, 0.2f));
    }
}

// Each wheel is two nested nodes: the pivot holds the place on the car, and the spin node below it
// carries tyre, rim and spokes. Steering and rolling can thus be set on separate nodes without
// mixing their rotations.
void car::_build_wheels(const VehicleType& t) {
    if (t.water || t.tracks || t.air) return;
    const float W = t.size.w, L = t.size.l, r = t.wheel;
    std::vector<eng::Vec2> spots;  // (x, z)
    if (t.id == "moto") {
        spots = {{0, -(L / 2 - 0.35f)}, {0, L / 2 - 0.35f}};
    } else {
        // Axles sit 0.8 in from each end and wheel centres lie on the hull's sides, so half of
        // each tyre's width shows.
        for (float z : {-(L / 2 - 0.8f), L / 2 - 0.8f})
            for (float x : {-W / 2, W / 2}) spots.emplace_back(x, z);
    }
    const eng::Vec3 across{0, 0, kPi / 2};  // a cylinder stands along y: lay it along x
    for (const auto& s : spots) {
        auto* pivot = make_child<eng::Node3D>("WheelPivot");
        pivot->set_position({s.x, r + 0.1f, s.y});
        auto* spin = pivot->make_child<eng::Node3D>("WheelSpin");
        _meshi(axle_cylinder(r, 0.35f), {0, 0, 0}, {0.05f, 0.05f, 0.05f}, spin)->set_rotation(across);
        // A new material per wheel, kept in rim_mats, so changing this car's rims leaves those of
        // other cars alone.
        auto rim = std::make_shared<eng::StandardMaterial>(RIMS[0]);
        rim->metallic = 0.9f;
        rim->roughness = 0.25f;
        auto* rim_mi = spin->make_child<eng::MeshInstance3D>(axle_cylinder(0.6f * r, 0.37f), rim);
        rim_mi->set_rotation(across);
        rim_mats.push_back(rim);
        // Two bars crossed at a right angle make four spokes. Their length of 1.1 r stays within
        // the rim's diameter of 1.2 r, and they are a little wider than the rim so they stand out
        // of its face.
        for (float a : {0.0f, kPi / 2})
            _box({0.38f, 1.1f * r, 0.07f}, {0, 0, 0}, {0.3f, 0.3f, 0.32f}, 0.0f, spin)->set_rotation({a, 0, 0});
        // s.y holds the z position here, so the last value marks the wheels at the front.
        wheels.push_back({pivot, spin, s.y < 0});
    }
}

void car::_build_police() {
    _box({2.04f, 0.3f, 1.6f}, {0, 0.85f, 0.2f}, {0.05f, 0.1f, 0.35f});
    light_r = _box({0.6f, 0.2f, 0.3f}, {-0.4f, 1.9f, 0.3f}, {1, 0.1f, 0.1f}, 5.0f);
    light_b = _box({0.6f, 0.2f, 0.3f}, {0.4f, 1.9f, 0.3f}, {0.1f, 0.3f, 1.0f}, 5.0f);
    auto* b = _box({6, 1, 6}, {0, 90, 0}, {0.2f, 0.4f, 1.0f}, 3.0f);
    b->set_name("MapBlip");
    // Cleared first, then given the map layer alone; with the default layer left on, the block
    // would also hang in the sky of the ordinary view. Not being on layer 1 also keeps _use_model
    // from hiding it.
    b->layers = 0;
    b->set_layer_mask_value(kMapLayer, true);
    b->cast_shadow = false;
    blip = b;
    // Without a sound system siren_snd stays empty, and _light_bar tests it before each use.
    if (main && main->sfx) siren_snd = main->sfx->make_3d("siren", this, -8.0);
}

void car::_build_headlights(const VehicleType& t) {
    const float W = t.size.w, H = t.size.h, L = t.size.l;
    const float hz = L / 2 + 0.01f, ly = 0.5f + 0.55f * H, lx = 0.32f * W;
    for (float x : {-lx, lx}) {
        auto* s = make_child<eng::SpotLight3D>("Headlight");
        s->set_position({x, ly, -hz - 0.05f});
        // Dips the lamp by about 7 degrees so that its light falls on the road.
        s->set_rotation({-0.12f, 0, 0});
        s->color = eng::Color(1.0f, 0.95f, 0.8f);
        s->energy = 4.0f;
        s->range = 28.0f;
        s->spot_angle = 32.0f;
        s->shadow = false;
        s->set_visible(false);
        headlights.emplace_back(s);
        // Boats and aircraft get lamps but no visible cones, so beams can be empty while
        // headlights holds two: don't pair the two lists by index without checking.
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

// Built on the first call and then shared, so a change made to the returned material shows on the
// beams of all cars.
std::shared_ptr<eng::Material> car::_beam_mat() {
    static std::shared_ptr<eng::StandardMaterial> m = [] {
        // Bright at the lamp (the tube's narrow bottom), gone at the far end.
        eng::Gradient g{{0.0f, eng::Color(1.0f, 0.95f, 0.8f, 0.0f)}, {1.0f, eng::Color(1.0f, 0.95f, 0.8f, 0.22f)}};
        auto out = std::make_shared<eng::StandardMaterial>();
        out->albedo_texture = eng::make_gradient_texture(g, 4, 64, eng::GradientFill::Linear, {0, 0}, {0, 1});
        // With repeat on, filtering at the edge would blend the bright end into the clear one and
        // draw a faint line at the far end.
        out->albedo_texture->repeat = false;
        out->unshaded = true;
        out->transparent = true;
        out->blend = eng::BlendMode::Add;
        // Both sides are drawn so the cone still shows when the camera is inside it.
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
    // No model name for this type: the procedural car stays as built.
    if (name.empty()) return;
    auto& cache = model_cache();
    auto it = cache.find(name);
    if (it == cache.end()) {
        char path[128];
        // The name is a string_view, which need not end in a zero, so its length is passed along.
        std::snprintf(path, sizeof path, "assets/coches/%.*s.glb", static_cast<int>(name.size()), name.data());
        std::shared_ptr<const eng::Model> loaded;
        if (eng::res_exists(path)) loaded = eng::load_model(path);
        // A missing or failed model is stored as null too, so the disk is asked once per name
        // until the cache is cleared, not for each new car.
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
        // The first part replaces the box outright; merging with the empty one would pull the
        // origin into the measurement.
        box = first ? b : box.merged(b);
        first = false;
        const std::string& part = mi->name();
        // Works by the part's name: "wheel-front-left" counts as a front wheel, "wheel-back-left"
        // as a rear one.
        if (starts_with(part, "wheel")) model_wheels.push_back({mi, part.find("front") != std::string::npos});
        if (part == "body" && mi->mesh->surface_count() > 0) {
            if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->mesh->surface_material(0))) {
                // The mesh comes from the cached model, so its material may serve several cars.
                // Tinting a private copy keeps one car's paint and dents off the others.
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
    // Measured while the holder still has no turn or scale, because the fit below is worked out
    // from the raw size.
    visit_parts(m, eng::Transform3D(), take);

    // Fit to the type's box; the models face +z, so half a turn.
    const float bw = std::max(box.size.x, 0.01f), bl = std::max(box.size.z, 0.01f);
    // Height follows the width's scale, not the type's height, which keeps the model's proportions
    // seen from the front. A model 1 wide on a type 2 wide gets sx = 2 and sy = 1.84.
    const float sx = t.size.w / bw, sz = (t.size.l + 0.2f) / bl, sy = 0.92f * sx;
    // Puts the model's lowest point 0.1 above the car's origin. With a bottom at -0.2 and sy =
    // 1.84 this gives 0.1 + 0.368 = 0.468, and -0.368 + 0.468 = 0.1.
    model_y0 = 0.1 - box.position.y * sy;
    m->set_rotation({0, kPi, 0});
    m->set_scale({sx, sy, sz});
    m->set_position({0, static_cast<float>(model_y0), 0});

    // The model stands in for the procedural look, save what lights it up.
    for (const auto& c : children()) {
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(c.get());
        // Lets through meshes on the ordinary layer alone, which spares the map marker.
        if (!mi || mi->layers != 1u) continue;
        if (mi == light_r.get() || mi == light_b.get() || mi->name() == "BlobShadow") continue;
        bool is_beam = false;
        for (const auto& b : beams) is_beam = is_beam || b.get() == mi;
        if (is_beam) continue;
        mi->set_visible(false);
    }
    // The loop above sees just the meshes directly on the car, while the procedural wheels lie
    // deeper, so they are hidden through their pivots.
    for (auto& w : wheels)
        if (auto* p = w.pivot.get()) p->set_visible(false);

    model = static_cast<eng::Node3D*>(add_child(std::move(holder)));
    _tint_model();
}

// Works the colour out afresh from paint and dent_lvl, so it can be called after either changes
// without the effects adding up. Does nothing until a model with a paintable body is in place.
void car::_tint_model() {
    if (!model_mat) return;
    const eng::Color white{1, 1, 1, 1};
    // Paint goes in at half strength so the model's own texture still reads: pure red becomes (1,
    // 0.5, 0.5). Fully clear paint counts as no paint.
    eng::Color tint = paint.a > 0.0f ? mix(white, paint, 0.5f) : white;
    const std::string_view id = type_id;
    // These types keep their model's own colours whatever paint holds.
    if (id == "taxi" || id == "policia" || id == "ambulancia" || id == "bomberos") tint = white;
    // Dents pull the colour toward a dull brown-grey. At dent_lvl 1 the share is 0.2, so white
    // drops to about (0.85, 0.84, 0.84).
    eng::Color c = mix(tint, {0.25f, 0.22f, 0.2f, tint.a}, 0.2f * dent_lvl);
    c.a = 1.0f;
    model_mat->albedo_color = c;
    // Dented paint also loses its gloss: 0.35 when intact, matching the value set in _use_model,
    // and 0.53 at dent_lvl 1.
    model_mat->roughness = eng::lerpf(0.35f, 0.8f, 0.4f * dent_lvl);
}

}  // namespace vq
