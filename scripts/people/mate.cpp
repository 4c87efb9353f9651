/*
 * Builds a mate's visible parts, moves it towards a formation slot around the player and fires at
 * whatever the crew picks as a target. The slot, skin and starting health are worked out once in
 * _build from idx and the crew's level, and every later position comes from _slot. A tick runs its
 * stages in order and ends early when the mate is down, when there is no player or while the
 * player drives, so the reload clock stands still in those cases. Health that reaches zero in hurt
 * hides the mate and reports to the crew, and revive undoes that state.
 */
#include "people/mate.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/crew.h"
#include "combat/fx.h"
#include "combat/hittable.h"
#include "combat/weapons.h"
#include "os/random.h"
#include "people/character.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr double PICK_RANGE = 30.0;

double flat_dist(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}

}  // namespace

mate::mate() : eng::Node3D("Mate") {}
mate::~mate() = default;

int mate::level() const { return crew ? std::clamp(crew->level(), 0, 5) : 0; }
double mate::max_health(int lvl) { return 100.0 + 20.0 * std::clamp(lvl, 0, 5); }
double mate::damage(int lvl) { return 14.0 + 5.0 * std::clamp(lvl, 0, 5); }

std::string mate::name() const {
    const auto& names = vq::crew::NAMES;
    const int n = static_cast<int>(names.size());
    // The double remainder keeps the index in range for a negative idx, because % takes the sign
    // of its left side: with three names, idx -1 gives -1, then 2, then 2. The list must hold at
    // least one name.
    return names[static_cast<size_t>(((idx % n) + n) % n)];
}

void mate::_ready() {
    if (!built_) _build();
}

void mate::_build() {
    built_ = true;
    // Slots and skins repeat every three mates, so idx 4 gets slot 1 again.
    const size_t slot = static_cast<size_t>(((idx % 3) + 3) % 3);
    offset = SLOTS[slot];

    auto b = std::make_unique<character>();
    b->skin = SKINS[slot];
    body = static_cast<character*>(add_child(std::move(b)));

    auto mat = std::make_shared<eng::StandardMaterial>(BAND);
    mat->emission_enabled = true;
    mat->emission = BAND;
    mat->emission_energy = 0.6f;
    auto* hb = make_child<eng::MeshInstance3D>(eng::Mesh::box({0.42f, 0.12f, 0.42f}), mat);
    hb->set_position({0.0f, 1.62f, 0.0f});
    band = hb;

    auto* l = make_child<eng::Label3D>("");
    l->font_size = 30;
    l->pixel_size = 0.01f;
    l->modulate = LABEL;
    l->billboard = eng::Billboard::Enabled;
    l->set_position({0.0f, 2.15f, 0.0f});
    label = l;

    auto* mk = make_child<eng::MeshInstance3D>(eng::Mesh::box({3.0f, 1.0f, 3.0f}), mat);
    // Layer numbers count from 1 while the mask counts bits from 0, hence the minus one. Assigning
    // the whole mask leaves the marker on the map layer alone.
    mk->layers = 1u << (render_layer::MAP - 1);
    mk->cast_shadow = false;
    mk->set_position({0.0f, map_height::PEOPLE_ABOVE_OWNER, 0.0f});
    marker = mk;

    health = max_health(level());
    refresh_label();
    if (auto* bd = body.get()) bd->play("idle");
}

void mate::refresh_label() {
    if (auto* l = label.get()) {
        const double h = std::isfinite(health) ? health : 0.0;
        // Rounding down means 0.4 health reads as 0 although the mate still stands. The finite
        // check above matters because casting NaN or infinity to an integer is undefined.
        l->text = fmt::format("{} · {}", name(), static_cast<int64_t>(std::max(0.0, std::floor(h))));
    }
}

void mate::set_health(double h) {
    if (!std::isfinite(h)) return;
    health = h;
    refresh_label();
}

eng::Vec3 mate::_slot(bool turned) const {
    const player* p = main ? main->player.get() : nullptr;
    if (!p) return position();
    eng::Vec3 o = offset;
    if (turned) {
        const float c = std::cos(static_cast<float>(p->yaw)), s = std::sin(static_cast<float>(p->yaw));
        // Turns the offset about the vertical. At a yaw of 90 degrees c is 0 and s is 1, so the
        // slot (-1.6, 1.4) in x and z becomes (1.4, 1.6).
        o = {offset.x * c + offset.z * s, 0.0f, -offset.x * s + offset.z * c};
    }
    eng::Vec3 at = p->global_position() + o;
    at.y = GROUND;
    return at;
}

void mate::hurt(double d) {
    if (down || !std::isfinite(d)) return;
    health -= d;
    refresh_label();
    if (health > 0.0) return;
    // Set before the crew is told, so the callback already sees a downed mate, and further hits
    // return at the top without reporting again.
    down = true;
    set_visible(false);
    if (crew) crew->on_mate_down(this);
}

void mate::revive() {
    health = max_health(level());
    down = false;
    set_visible(true);
    shoot_cd = 1.0;
    set_global_position(_slot(false));
    refresh_label();
}

void mate::tick(double delta) {
    if (!std::isfinite(delta) || delta < 0.0) return;
    // 1.
    if (down) return;
    const player* p = main ? main->player.get() : nullptr;
    if (!p) return;
    // 2. Carried along, hidden, while the player drives.
    if (p->in_vehicle()) {
        set_visible(false);
        set_global_position(_slot(false));
        return;
    }
    // 3. Out of the car: straight to the slot.
    if (!visible()) {
        // Being hidden doubles as the memory of the car ride: the first tick on foot finds the
        // mate invisible and places it without a run.
        set_visible(true);
        set_global_position(_slot(true));
    }
    // 4. Formation.
    const eng::Vec3 goal = _slot(true);
    eng::Vec3 at = global_position();
    const double d = flat_dist(at, goal);
    character* b = body.get();
    if (d > JUMP_GAP) {
        at = goal;
    } else if (d > NEAR) {
        // Speed grows with the gap: 1 unit gives the minimum of 3, 4 units give 8, and from 5.25
        // on it stays at 10.5. The step is capped at d so the mate can't run past its slot.
        const double speed = std::clamp(2.0 * d, 3.0, 10.5);
        const double step = std::min(speed * delta, d);
        const double dx = (static_cast<double>(goal.x) - at.x) / d, dz = (static_cast<double>(goal.z) - at.z) / d;
        at.x += static_cast<float>(dx * step);
        at.z += static_cast<float>(dz * step);
        const double want = std::atan2(dx, dz);
        const double y = rotation().y;
        // std::remainder picks the shorter way round, and a quarter of it is turned per tick. From
        // 3.0 towards -3.0 the difference of -6.0 becomes about +0.28, so the mate turns by 0.07.
        set_rotation({0.0f, static_cast<float>(y + std::remainder(want - y, 2.0 * std::acos(-1.0)) * 0.25), 0.0f});
        if (b) b->play("run", static_cast<float>(speed / 8.0));
    } else if (b) {
        b->play("idle");
    }
    // 5.
    at.y = GROUND;
    set_global_position(at);
    // 6.
    shoot_cd -= delta;
    if (shoot_cd <= 0.0) {
        shoot_cd = eng::rng().uniform(0.7, 1.2);
        _shoot();
    }
}

void mate::_shoot() {
    eng::Node3D* t = crew ? crew->pick_target(global_position()) : nullptr;
    hittable* who = t ? hittable::of(t) : nullptr;
    if (!who || who->down()) return;
    const eng::Vec3 at = global_position();
    const eng::Vec3 tp = t->global_position();
    // No shot past the crew's reach, whatever the picker answered.
    if (glm::distance(at, tp) > PICK_RANGE) return;
    const double dx = static_cast<double>(tp.x) - at.x, dz = static_cast<double>(tp.z) - at.z;
    if (std::hypot(dx, dz) > 1e-4) set_rotation({0.0f, static_cast<float>(std::atan2(dx, dz)), 0.0f});
    const eng::Vec3 from = at + eng::Vec3(0.0f, 1.45f, 0.0f);
    const eng::Vec3 to = tp + eng::Vec3(0.0f, 1.1f, 0.0f);
    eng::Vec3 dir = to - from;
    const float len = glm::length(dir);
    dir = len > 1e-4f ? dir / len : eng::Vec3(0.0f, 0.0f, 1.0f);
    const eng::Vec3 muzzle = from + dir * 0.5f;
    if (main && main->weapons) main->weapons->tracer(from, to, LABEL);
    if (main && tree()) fx::muzzle(main, muzzle, dir);
    if (main && main->sfx) main->sfx->play_at("shot", muzzle, 0.0, -4.0);
    // The tracer, flash and sound above play for a miss too; this roll alone decides the damage.
    // The mate's position goes along so that the victim knows where the hit came from.
    if (eng::rng().chance(HIT_CHANCE)) who->take_hit(damage(level()), at);
}

}  // namespace vq
