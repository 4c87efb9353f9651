/*
 * A helicopter circles the player and follows him with a searchlight. _ready() builds the craft
 * from boxes and hangs the visible beam outside it; after that _process() passes the player's
 * position and the night flag to fly(). There the new position comes first, because banking,
 * facing, searchlight, beam and the lit flag all derive from it. The parts are held through
 * handles and skipped when gone.
 */
#include "vehicles/heli.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/audio_player.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car_detail.h"

namespace vq {

using car_detail::box_mesh;
using car_detail::kPi;

namespace {
constexpr eng::Color HULL{0.1f, 0.12f, 0.2f};
constexpr eng::Color BLADE{0.05f, 0.05f, 0.05f};
constexpr int MAP_LAYER = 2;

// Open at both ends, narrow on top: the helicopter's end.
std::shared_ptr<eng::Mesh> beam_cone() {
    // Height 1 on purpose: _place_beam() stretches the mesh to the beam's length.
    static std::shared_ptr<eng::Mesh> m = eng::Mesh::cylinder(0.25f, 5.5f, 1.0f, 16, false, false);
    return m;
}

std::shared_ptr<eng::StandardMaterial> beam_material() {
    auto m = std::make_shared<eng::StandardMaterial>(eng::Color(0.85f, 0.9f, 1.0f, 0.07f));
    m->transparent = true;
    // Additive blending with no shading or shadows makes the cone brighten what is behind it, like
    // light. Culling is off so its inside shows too.
    m->blend = eng::BlendMode::Add;
    m->unshaded = true;
    m->cull = eng::CullMode::Disabled;
    m->receive_shadows = false;
    return m;
}

bool finite(const eng::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

heli::heli() : eng::Node3D("Heli") {}
heli::~heli() = default;

// Boxes of one size share a mesh, but each gets its own material. An alpha below 1 makes it
// glassy, a glow above 0 makes it shine in its own colour, and a null parent attaches it to the
// helicopter.
eng::MeshInstance3D* heli::_box(const eng::Vec3& size, const eng::Vec3& pos, const eng::Color& c, float glow,
                                eng::Node3D* parent) {
    auto m = std::make_shared<eng::StandardMaterial>(c);
    if (c.a < 1.0f) {
        m->transparent = true;
        m->metallic = 0.6f;
        m->roughness = 0.05f;
    }
    if (glow > 0.0f) {
        m->emission_enabled = true;
        m->emission = eng::Color(c.r, c.g, c.b);
        m->emission_energy = glow;
    }
    auto* mi = (parent ? parent : this)->make_child<eng::MeshInstance3D>(box_mesh(size), m);
    mi->set_position(pos);
    return mi;
}

void heli::_build() {
    _box({2.2f, 1.8f, 5.0f}, {0, 0, 0}, HULL);
    _box({0.5f, 0.5f, 4.0f}, {0, 0.3f, 4.2f}, HULL);
    _box({1.9f, 1.0f, 1.8f}, {0, 0.1f, -2.0f}, {0.3f, 0.45f, 0.6f});
    for (float x : {-0.8f, 0.8f}) _box({0.2f, 0.2f, 2.6f}, {x, -1.2f, 0}, {0.15f, 0.15f, 0.15f});
    auto* r = _box({10.0f, 0.08f, 0.4f}, {0, 1.1f, 0}, BLADE);
    // The second blade is a child of the first, so turning the first turns the whole cross.
    _box({0.4f, 0.08f, 10.0f}, {0, 0, 0}, BLADE, 0.0f, r);
    rotor = r;
    _box({1.95f, 0.25f, 4.0f}, {0, -0.35f, 0.2f}, {0.85f, 0.85f, 0.9f});
    _box({1.7f, 0.7f, 1.2f}, {0, 0.35f, -2.55f}, {0.55f, 0.75f, 0.95f, 0.6f});
    _box({0.12f, 1.4f, 0.8f}, {0, 1.0f, 6.0f}, HULL);
    tail = _box({0.06f, 1.8f, 0.18f}, {0.35f, 1.0f, 6.0f}, BLADE);
    _box({0.25f, 0.25f, 0.25f}, {-1.05f, -0.2f, 0.5f}, {1.0f, 0.1f, 0.1f}, 6.0f);
    _box({0.25f, 0.25f, 0.25f}, {1.05f, -0.2f, 0.5f}, {0.1f, 1.0f, 0.2f}, 6.0f);
    auto* mk = _box({7.0f, 1.0f, 7.0f}, {0, 50.0f, 0}, {0.3f, 0.5f, 1.0f}, 3.0f);
    mk->set_name("MapMark");
    // Clears the layers first, so the mark is only on the map layer and views that leave that
    // layer out don't draw it.
    mk->layers = 0u;
    mk->set_layer_mask_value(MAP_LAYER, true);
    mk->cast_shadow = false;
    mark = mk;

    auto* l = make_child<eng::Label3D>("POLICÍA");
    l->font_size = 64;
    l->pixel_size = 0.01f;
    l->modulate = eng::Color(1, 1, 1, 1);
    l->set_position({1.12f, -0.3f, 0.5f});
    l->set_rotation({0, kPi / 2, 0});  // readable from +x
    label = l;

    auto* s = make_child<eng::SpotLight3D>();
    s->set_name("Searchlight");
    s->energy = 8.0f;
    s->range = 90.0f;
    s->spot_angle = 14.0f;
    s->color = eng::Color(0.9f, 0.95f, 1.0f);
    s->shadow = false;
    spot = s;
}

void heli::_ready() {
    _build();
    // The beam is placed in world space, so it hangs under the root, not under us.
    eng::Node* holder = main ? static_cast<eng::Node*>(main) : parent();
    if (holder) {
        auto* b = holder->make_child<eng::MeshInstance3D>(beam_cone(), beam_material());
        b->set_name("HeliBeam");
        b->cast_shadow = false;
        // Hidden until the first fly() has given it a place.
        b->set_visible(false);
        beam = b;
    }
    if (main && main->sfx)
        if (auto* snd = main->sfx->make_3d("engine", this, -2.0)) {
            snd->set_pitch_scale(0.45f);
            snd->set_max_distance(220.0f);
            engine_snd = snd;
        }
}

// The beam belongs to the holder, not to the helicopter, so it would stay behind in the world
// unless it is released here.
void heli::_exit_tree() {
    if (auto* b = beam.get()) b->queue_free();
    beam.reset();
}

void heli::_process(double delta) {
    if (!main) return;
    const player* p = main->player.get();
    // Without a player there is nothing to circle, and the craft stays where it is.
    if (!p) return;
    fly(delta, p->global_position(), main->is_night);
}

void heli::fly(double delta, const eng::Vec3& p, bool night) {
    const float dt = static_cast<float>(std::max(delta, 0.0));
    const eng::Vec3 before = global_position();

    // 1-2. Around its circle, straight toward the goal at its top speed at most.
    angle += TURN * dt;
    const eng::Vec3 goal = p + eng::Vec3(RADIUS * std::cos(static_cast<float>(angle)), HEIGHT,
                                         RADIUS * std::sin(static_cast<float>(angle)));
    const eng::Vec3 to_goal = goal - before;
    const float gap = glm::length(to_goal);
    const float step = TOP_SPEED * dt;
    // Ends exactly on the goal when it is within this step's reach, so it neither overshoots nor
    // divides by a gap near zero. With a gap of 10 and a step of 2 it covers a fifth of the way.
    eng::Vec3 at = gap <= step || gap < 1e-6f ? goal : before + to_goal * (step / gap);
    // A broken player position must not get into the transform, where each later step would start
    // from it.
    if (!finite(at)) at = before;

    // 3. The smoothed velocity, for banking.
    const eng::Vec3 moved = (at - before) / std::max(dt, 0.001f);
    vel += (moved - vel) * std::clamp(3.0f * dt, 0.0f, 1.0f);

    // 4. Nose toward the player at its own height; with him straight below the
    // facing has no direction, so the last one holds.
    const float dx = p.x - at.x, dz = p.z - at.z;
    // The front is -z, hence the two minus signs: a player toward -z gives yaw 0, one toward -x
    // gives a quarter turn.
    if (dx * dx + dz * dz > 1e-6f) yaw = std::atan2(-dx, -dz);
    const eng::Vec3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
    const float s = glm::dot(vel, right);
    // Leans by the sideways part of the velocity only: 10 to the right gives -0.2, and from 15 on
    // the lean stays at its limit of 0.3.
    const float bank = std::clamp(-0.02f * s, -0.3f, 0.3f);
    set_global_transform(eng::Transform3D(eng::basis_from_euler({0.12f, yaw, bank}), at));

    // 5. Rotors.
    if (auto* r = rotor.get()) r->set_rotation(r->rotation() + eng::Vec3(0, 25.0f * dt, 0));
    if (auto* t = tail.get()) t->set_rotation(t->rotation() + eng::Vec3(40.0f * dt, 0, 0));

    // 6-7. The searchlight wanders within 2.5 m of the player's feet.
    sweep += dt;
    const float sw = static_cast<float>(sweep);
    // The two axes swing at different rates, so the spot wanders instead of running along one
    // fixed line or circle.
    aim = p + eng::Vec3(2.5f * std::sin(0.9f * sw), 0.0f, 2.5f * std::cos(0.7f * sw));
    if (auto* sp = spot.get())
        if (glm::length(aim - at) > 1e-4f) sp->set_global_transform(eng::Transform3D(eng::basis_looking_at(aim - at, {0, 1, 0}), at));

    // 8. The visible beam, at night only.
    _place_beam(at - eng::Vec3(0.0f, 1.0f, 0.0f), aim, night);

    // 9. Lit while the player is within reach horizontally.
    lit = glm::length(eng::Vec2(at.x - p.x, at.z - p.z)) < LIT_RANGE;
}

void heli::_place_beam(const eng::Vec3& from, const eng::Vec3& to, bool night) {
    auto* b = beam.get();
    if (!b) return;
    const eng::Vec3 axis = from - to;  // the cone's +y, narrow end, is ours
    const float len = glm::length(axis);
    // Written as a negated test so that a length that is not a number also hides the beam.
    if (!night || !(len > 1e-3f) || !finite(axis)) {
        b->set_visible(false);
        return;
    }
    const eng::Vec3 y = axis / len;
    // The cross product needs a second direction that isn't parallel to the beam, so a beam
    // running mostly along x uses z instead.
    const eng::Vec3 ref = std::abs(y.x) < 0.9f ? eng::Vec3(1, 0, 0) : eng::Vec3(0, 0, 1);
    const eng::Vec3 z = glm::normalize(glm::cross(ref, y));
    const eng::Vec3 x = glm::cross(y, z);
    // The middle column keeps its full length and so stretches the cone: a beam of 40 scales the
    // mesh by 40 along its axis and leaves its radii alone. The mesh is centred on its origin, so
    // it goes to the midpoint.
    b->set_global_transform(eng::Transform3D(eng::Mat3(x, axis, z), (from + to) * 0.5f));
    b->set_visible(true);
}

}  // namespace vq
