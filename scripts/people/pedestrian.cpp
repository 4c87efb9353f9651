/*
 * Walks a person round the pavement rectangle of one city block, with pauses, flight from danger
 * and knock-downs. place_random sets block, corners, direction, speed and timers, and tick then
 * moves the walker toward corners[target_i] and steps that index on arrival. The timers rank the
 * states: tick looks at down_t first, then the hands tag, flee_t and pause_t. alarm and knock set
 * timers that later ticks run down. When down_t runs out the same node is placed somewhere new, so
 * a walker is reused after a knock-down.
 */
#include "people/pedestrian.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "combat/fx.h"
#include "core/hsv.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "os/random.h"
#include "people/character.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {

constexpr double PI = std::numbers::pi;

constexpr eng::Color CANOPIES[] = {
    {0.1f, 0.1f, 0.12f, 1}, {0.7f, 0.1f, 0.12f, 1}, {0.15f, 0.3f, 0.6f, 1}, {0.9f, 0.75f, 0.2f, 1}};

double flat_dist(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.z - b.z));
}

// Turns `from` a fraction k of the shortest way to `to`, never past it.
double ease_angle(double from, double to, double k) {
    // std::remainder brings the difference into -PI..PI, so a turn from 3.0 to -3.0 goes 0.28
    // forward across the seam and not 6.0 back.
    double d = std::remainder(to - from, 2.0 * PI);
    return from + d * std::clamp(k, 0.0, 1.0);
}

}  // namespace

eng::Random& pedestrian::draws() const {
    if (rand) return *rand;
    return main && main->life ? main->life->rng() : eng::rng();
}

pedestrian::pedestrian() : eng::Node3D("Pedestrian") {}
pedestrian::~pedestrian() = default;

// Neighbouring indices share an edge, and the last joins the first; place_random and tick rely on
// this to walk by stepping the index. Block (0, 0) at inset 1.5 spans 15.5 to 68.5 on both axes,
// or ends at z = 69.5 when a podium is in the way.
std::array<eng::Vec3, 4> pedestrian::rectangle(glm::ivec2 b, double in) {
    const float ox = static_cast<float>(b.x * PITCH + EDGE), oz = static_cast<float>(b.y * PITCH + EDGE);
    const float i = static_cast<float>(in), s = static_cast<float>(BLOCK);
    // A landmark's podium reaches the block's back edge: walk past it on the kerb instead.
    const float back = city::in_podium(ox + s * 0.5f, oz + s - i) ? oz + PODIUM_BACK : oz + s - i;
    return {eng::Vec3{ox + i, 0, oz + i}, eng::Vec3{ox + s - i, 0, oz + i}, eng::Vec3{ox + s - i, 0, back},
            eng::Vec3{ox + i, 0, back}};
}

void pedestrian::_ready() {
    // The flag keeps a second _ready from adding another body and umbrella.
    if (!built_) _build();
}

void pedestrian::_build() {
    built_ = true;
    // Each look below consumes draws in sequence, so adding or reordering one changes what a given
    // seed produces from there on.
    auto& r = draws();
    auto b = std::make_unique<character>();
    b->skin = character::SKINS[r.index(static_cast<uint32_t>(character::SKINS.size()))];
    const eng::Color bright = eng::hsv(r.randf(), 0.35, 1.0);
    const float mix = static_cast<float>(r.uniform(0.0, 0.45));
    const float dark = static_cast<float>(r.uniform(0.8, 1.0));
    // Blends white toward the bright colour by mix, then darkens the result. With mix 0.45 a
    // channel of 0.65 becomes 0.84, and at most a fifth more is lost to dark, so the tint stays
    // pale.
    eng::Color t{1.0f + (bright.r - 1.0f) * mix, 1.0f + (bright.g - 1.0f) * mix, 1.0f + (bright.b - 1.0f) * mix, 1};
    b->tint = {t.r * dark, t.g * dark, t.b * dark, 1.0f};
    const float k = static_cast<float>(r.uniform(0.9, 1.08)), w = static_cast<float>(r.uniform(0.95, 1.08));
    b->set_scale({k * w, k, k});
    std::vector<std::string> accs;
    if (r.chance(0.4)) {
        b->acc_color = eng::hsv(r.randf(), r.uniform(0.4, 0.9), r.uniform(0.3, 0.9));
        std::vector<std::string> all{"gorra", "gafas", "mochila", "cadena"};
        // Shuffling and then taking from the front means the same accessory can't be picked twice.
        r.shuffle(all);
        accs.assign(all.begin(), all.begin() + r.range(1, 2));
    }
    auto* raw = static_cast<character*>(add_child(std::move(b)));
    body = raw;
    if (!accs.empty()) raw->set_accessories(accs);

    auto u = std::make_unique<eng::Node3D>("Umbrella");
    auto cloth = std::make_shared<eng::StandardMaterial>(CANOPIES[r.index(4)]);
    cloth->cull = eng::CullMode::Disabled;
    // One canopy and one stick for every walker, so all the umbrellas in view draw in two calls.
    static const std::shared_ptr<eng::Mesh> canopy_mesh = eng::Mesh::cylinder(0.05f, 0.75f, 0.35f, 8, false, false);
    static const std::shared_ptr<eng::Mesh> stick_mesh = eng::Mesh::cylinder(0.015f, 0.015f, 1.0f, 6);
    auto* canopy = u->make_child<eng::MeshInstance3D>(canopy_mesh, cloth);
    canopy->set_position({0.15f, 2.15f, 0.05f});
    auto* stick = u->make_child<eng::MeshInstance3D>(stick_mesh,
                                                     std::make_shared<eng::StandardMaterial>(eng::Color{0.2f, 0.2f, 0.2f, 1}));
    stick->set_position({0.15f, 1.6f, 0.05f});
    u->set_visible(false);
    umbrella = static_cast<eng::Node3D*>(add_child(std::move(u)));
    place_random();
}

void pedestrian::_play(const char* clip, float sp) {
    if (auto* b = body.get()) b->play(clip, sp);
}

void pedestrian::place_random() {
    auto& r = draws();
    block = {static_cast<int>(r.range(0, 7)), static_cast<int>(r.range(0, 7))};
    inset = r.uniform(1.0, 2.6);
    corners = rectangle(block, inset);
    const int a = static_cast<int>(r.range(0, 3)), b = (a + 1) % 4;
    // Starts part of the way along the edge from a to b. The target is whichever end of that edge
    // lies in the walking direction.
    const float u = static_cast<float>(r.randf());
    eng::Vec3 p = corners[a] + (corners[b] - corners[a]) * u;
    p.y = 0.08f;
    set_position(p);
    dir = r.chance(0.5) ? 1 : -1;
    target_i = dir > 0 ? b : a;
    speed = r.uniform(1.1, 1.9);
    walk_t = r.uniform(6.0, 25.0);
    pause_t = 0.0;
    // A knock-down leaves the node tipped on its back, so pitch and roll are cleared here while
    // the heading stays.
    set_rotation({0.0f, rotation().y, 0.0f});
    set_scale(eng::Vec3{1.0f});
    down_t = 0.0;
    flee_t = 0.0;
    lean = 0.0;
    set_visible(true);
    set_tag("robado", 0.0);
}

void pedestrian::tick(double dt, bool near) {
    const bool rain = main && main->life && main->life->raining;
    if (auto* u = umbrella.get()) u->set_visible(rain && !down() && flee_t <= 0.0);
    // Returning here leaves position and rotation to the tween that knock started.
    if (down()) {
        down_t -= dt;
        if (down_t <= 0.0) place_random();
        return;
    }
    const double hands = tag("hands", 0.0);
    // While this tag is above zero the walker stands still, and the flee, pause and walk timers
    // wait with him.
    if (hands > 0.0) {
        set_tag("hands", hands - dt);
        _play("idle", 1.0f);
        return;
    }
    double sp = speed;
    if (flee_t > 0.0) {
        flee_t -= dt;
        sp = FLEE_SPEED;
        // Fleeing cancels a pause, so nobody stops to finish one once the danger is over.
        pause_t = 0.0;
    } else if (pause_t > 0.0) {
        pause_t -= dt;
        if (near) _play("idle", 1.0f);
        return;
    } else {
        walk_t -= dt;
        // The pause takes effect from the next tick; this one still walks. walk_t is refilled now
        // and is not counted down during the pause.
        if (walk_t <= 0.0) {
            auto& r = draws();
            walk_t = r.uniform(8.0, 30.0);
            pause_t = r.uniform(1.5, 4.5);
            if (near && r.chance(0.5)) set_rotation(rotation() + eng::Vec3{0.0f, static_cast<float>(r.uniform(-1.6, 1.6)), 0.0f});
        }
    }
    target_i = ((target_i % 4) + 4) % 4;
    eng::Vec3 p = position();
    const eng::Vec3 c = corners[static_cast<size_t>(target_i)];
    const double d = flat_dist(p, c);
    // Arrival moves on to the next corner, where adding 3 modulo 4 is one step back. Returning
    // here also keeps d away from zero for the divisions below.
    if (d < 0.3) {
        target_i = (target_i + (dir > 0 ? 1 : 3)) % 4;
        return;
    }
    // A long frame stops at the corner instead of passing it.
    const double step = std::min(sp * dt, d);
    const float dx = static_cast<float>((c.x - p.x) / d), dz = static_cast<float>((c.z - p.z) / d);
    p.x += dx * static_cast<float>(step);
    p.z += dz * static_cast<float>(step);
    set_position(p);
    // Far walkers still move, but skip turning, leaning and animation.
    if (!near) return;
    const double want = std::atan2(static_cast<double>(dx), static_cast<double>(dz));
    eng::Vec3 rot = rotation();
    rot.y = static_cast<float>(ease_angle(rot.y, want, 8.0 * dt));
    const double lean_to = flee_t > 0.0 ? 0.22 : 0.0;
    lean += (lean_to - lean) * std::clamp(6.0 * dt, 0.0, 1.0);
    set_rotation(rot);
    if (auto* b = body.get()) {
        eng::Vec3 br = b->rotation();
        br.x = static_cast<float>(lean);
        b->set_rotation(br);
    }
    // Scales the clip to the pace: a stroll at 1.8 plays at 0.2 and a flight at 5.5 at about 0.79.
    _play("run", static_cast<float>(sp < 3.0 ? sp / 9.0 : sp / 7.0));
}

void pedestrian::alarm(const eng::Vec3& from) {
    if (down() || glm::distance(global_position(), from) > ALARM_RANGE) return;
    flee_t = draws().uniform(5.0, 8.0);
    target_i = ((target_i % 4) + 4) % 4;
    const eng::Vec3 c = corners[static_cast<size_t>(target_i)];
    // Turns back when the corner ahead is nearer the danger than the walker is. Going from corner
    // 0 to 1, dir flips to -1 and the target becomes (1 + 3) % 4 = 0, the other end of the same
    // edge.
    if (glm::distance(c, from) < glm::distance(global_position(), from)) {
        dir = -dir;
        target_i = (target_i + (dir > 0 ? 1 : 3)) % 4;
    }
}

void pedestrian::knock(bool by_player) {
    // A second hit on someone already down neither extends the time nor reports to main again.
    if (down()) return;
    down_t = DOWN_TIME;
    knocked_by_player = by_player;
    _play("jump", 1.6f);
    auto& r = draws();
    const eng::Vec3 pos = global_position();
    eng::Vec3 away{0.0f};
    if (main && main->player) {
        const eng::Vec3 pp = main->player->global_position();
        away = {pos.x - pp.x, 0.0f, pos.z - pp.z};
    }
    // Nobody there, or standing exactly on it: any way will do.
    if (glm::length(away) < 1e-4f) {
        const double a = r.uniform(0.0, 2.0 * PI);
        away = {static_cast<float>(std::cos(a)), 0.0f, static_cast<float>(std::sin(a))};
    }
    away = glm::normalize(away) * static_cast<float>(r.uniform(2.0, 3.5));
    const float roll = static_cast<float>(r.uniform(-0.6, 0.6));
    // The tween callbacks hold a weak handle, so they do nothing if the walker is freed during the
    // fall.
    eng::Weak<pedestrian> self(this);
    auto set_pos = [self](eng::Vec3 v) {
        if (self) self->set_position(v);
    };
    auto set_rot = [self](eng::Vec3 v) {
        if (self) self->set_rotation(v);
    };
    const eng::Vec3 from_rot = rotation();
    // The throw rises by 1 on the way out, then drops to y 0.3 with a bounce. Both stages take
    // 0.55 s, well inside DOWN_TIME, so the tween ends before place_random moves the node.
    const eng::Vec3 to = position() + away + eng::Vec3{0.0f, 1.0f, 0.0f};
    if (auto* t = tree()) {
        auto tw = t->create_tween(this);
        tw->tween_value(set_pos, position(), to, 0.18)
            .parallel()
            .tween_value(set_rot, from_rot, eng::Vec3{static_cast<float>(-PI / 2), from_rot.y, roll}, 0.35)
            .chain()
            .tween_value(set_pos, to, eng::Vec3{to.x, 0.3f, to.z}, 0.2, eng::Ease::BounceOut)
            .tween_callback([self] {
                // Speed 0 holds the pose while he lies there. The down test keeps this from
                // freezing a walker who is already up.
                if (self && self->down()) self->_play("idle", 0.0f);
            });
        if (main && main->sfx) main->sfx->play_at("hit", pos);
        fx::dust(main ? static_cast<eng::Node*>(main) : static_cast<eng::Node*>(t->root()), pos + eng::Vec3{0.0f, 0.2f, 0.0f}, 8);
    } else {
        // Without a tree there is nothing to run a tween, so the final pose is set at once.
        set_position({to.x, 0.3f, to.z});
        set_rotation({static_cast<float>(-PI / 2), from_rot.y, roll});
    }
    if (by_player && main) main->on_pedestrian_hit();
}

}  // namespace vq
