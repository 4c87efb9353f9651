/*
 * Builds a dog out of boxes and animates it, and for the guard dog also runs its follow-and-bite
 * behaviour. Each tick first settles where to go, either the nearest enemy or a spot near the
 * player, then moves and turns the root node, swings the legs, and last checks for a bite. The
 * root carries place and heading, while tilt and lunge act on the inner body node, so the two
 * never overwrite each other. Leg swing runs off a distance-driven phase; the tail runs off the
 * clock.
 */
#include "people/dog.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "career/mega.h"
#include "career/territory.h"
#include "combat/hittable.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "os/clock.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/look.h"

namespace vq {

using eng::Color;
using eng::Vec3;

namespace {

constexpr double PI = 3.141592653589793;
constexpr Color BLACK{0.03f, 0.03f, 0.03f};
constexpr Color COLLAR{0.8f, 0.1f, 0.1f};
constexpr Color NAME_YELLOW{1.0f, 0.85f, 0.5f};
// Front left leads by pi, front right by 0, back left by 3 pi / 2, back right by pi / 2.
constexpr std::array<double, 4> LEG_PHASE{PI, 0.0, 1.5 * PI, 0.5 * PI};

eng::MeshInstance3D* part(eng::Node3D* parent, const Vec3& size, const Vec3& pos, const Color& c) {
    auto* mi = parent->make_child<eng::MeshInstance3D>(eng::Mesh::box(size), std::make_shared<eng::StandardMaterial>(c));
    mi->set_position(pos);
    return mi;
}

Vec3 flat(Vec3 v) {
    v.y = 0.0f;
    return v;
}

// Brings an angle into -pi up to pi, so a turn takes the short way round. fmod keeps the sign of
// its input, hence the extra full turn for negatives. 3.5 becomes 6.64, then 0.36, then -2.78.
double wrap_angle(double a) {
    a = std::fmod(a + PI, 2.0 * PI);
    if (a < 0.0) a += 2.0 * PI;
    return a - PI;
}

double ms_now() { return static_cast<double>(eng::clock().ms_since_start()); }

}  // namespace

dog::dog() : eng::Node3D("Dog") {}
dog::~dog() = default;

// The level is clamped before it is narrowed to int, so a huge stored value cannot wrap. Level 3
// gives 30, level 9 counts as 5 and gives 38.
int dog::bite_damage(int64_t level) { return 18 + 4 * static_cast<int>(std::clamp<int64_t>(level, 0, 5)); }

void dog::_ready() {
    // A second call finds the body and leaves it, so the parts are built once.
    if (body_n) return;
    const Color fur = color;
    const Color dark = look::darken(fur, 0.25f);
    const Color darker = look::darken(fur, 0.4f);
    auto* b = make_child<eng::Node3D>("DogBody");
    body_n = b;
    part(b, {0.3f, 0.28f, 0.68f}, {0.0f, 0.5f, 0.0f}, fur);           // trunk
    part(b, {0.24f, 0.24f, 0.26f}, {0.0f, 0.68f, 0.42f}, fur);        // head
    part(b, {0.14f, 0.12f, 0.16f}, {0.0f, 0.62f, 0.6f}, dark);        // snout
    part(b, {0.06f, 0.05f, 0.04f}, {0.0f, 0.66f, 0.69f}, BLACK);      // nose
    part(b, {0.06f, 0.12f, 0.04f}, {0.09f, 0.84f, 0.38f}, darker);    // ears
    part(b, {0.06f, 0.12f, 0.04f}, {-0.09f, 0.84f, 0.38f}, darker);
    part(b, {0.04f, 0.04f, 0.02f}, {0.06f, 0.73f, 0.55f}, BLACK);     // eyes
    part(b, {0.04f, 0.04f, 0.02f}, {-0.06f, 0.73f, 0.55f}, BLACK);
    part(b, {0.27f, 0.06f, 0.08f}, {0.0f, 0.6f, 0.3f}, COLLAR);       // collar
    // Legs hang on pivots at the hips: front left, front right, back left, back right.
    const std::array<Vec3, 4> hips{Vec3(0.1f, 0.4f, 0.24f), Vec3(-0.1f, 0.4f, 0.24f), Vec3(0.1f, 0.4f, -0.24f),
                                   Vec3(-0.1f, 0.4f, -0.24f)};
    for (size_t i = 0; i < hips.size(); ++i) {
        auto* pivot = b->make_child<eng::Node3D>("Leg");
        pivot->set_position(hips[i]);
        // The leg box is 0.4 long and centred 0.2 below its pivot, so it swings from the hip and
        // its lower end meets y = 0 at rest.
        part(pivot, {0.08f, 0.4f, 0.08f}, {0.0f, -0.2f, 0.0f}, dark);
        legs[i] = pivot;
    }
    auto* t = b->make_child<eng::Node3D>("Tail");
    t->set_position({0.0f, 0.58f, -0.33f});
    t->set_rotation({0.6f, 0.0f, 0.0f});
    part(t, {0.05f, 0.05f, 0.3f}, {0.0f, 0.0f, -0.15f}, dark);
    tail = t;
    // The label hangs on the root, not on the body node, so the standing tilt and the lunge do not
    // move it.
    auto* l = make_child<eng::Label3D>("");
    l->font_size = 26;
    l->outline_size = 8;
    l->modulate = NAME_YELLOW;
    l->pixel_size = 0.01f;
    l->billboard = eng::Billboard::Enabled;
    l->set_position({0.0f, 1.4f, 0.0f});
    name_l = l;
}

void dog::_swing(bool moving) {
    for (size_t i = 0; i < legs.size(); ++i)
        if (auto* leg = legs[i].get())
            leg->set_rotation({moving ? static_cast<float>(std::sin(walk_t + LEG_PHASE[i]) * 0.6) : 0.0f, 0.0f, 0.0f});
}

// Driven by clock milliseconds instead of walk_t, so the tail also moves while the dog stands. A
// rate of 0.06 makes one wag in about 105 ms, 0.025 in about 251 ms. The 0.6 repeats the resting
// tilt from _ready, since the whole rotation is replaced.
void dog::_wag(double rate, double amp) {
    if (auto* t = tail.get()) t->set_rotation({0.6f, static_cast<float>(std::sin(rate * ms_now()) * amp), 0.0f});
}

void dog::anim(bool moving, double delta, double sp) {
    // walk_t accumulates, so a single NaN let in here would stay in the leg swing for good.
    if (!std::isfinite(delta) || !std::isfinite(sp)) return;
    if (moving) walk_t += delta * sp * 1.6;
    _swing(moving);
    _wag(0.03, 0.5);
}

eng::Node3D* dog::pick_target(hittable** out) const {
    *out = nullptr;
    if (!main) return nullptr;
    const Vec3 me = global_position();
    eng::Node3D* best = nullptr;
    double best_d = TARGET_RANGE;
    // Measures on the ground plane and keeps the nearest so far. best_d starts at the range limit
    // and the test is strict, so someone at exactly 18 is out and a tie goes to the one offered
    // first.
    auto offer = [&](eng::Node3D* n, hittable* h) {
        const double d = glm::length(flat(n->global_position() - me));
        if (d < best_d) {
            best_d = d;
            best = n;
            *out = h;
        }
    };
    if (auto* m = main->mega.get()) {
        for (const auto& hnd : m->npcs) {
            auto* n = dynamic_cast<npc_mega*>(hnd.get());
            if (!n || n->is_queued_for_deletion() || n->down()) continue;
            const std::string& r = n->npc_role;
            const bool armed = (r == "target" || r == "escort" || r == "rival") && n->hostile();
            // Three ways to count as an enemy: some roles only while hostile, robbers and boxers
            // whatever their mood, and police once the wanted level reaches 2.
            const bool always = r == "robber" || r == "boxer";
            const bool police = n->is_cop() && main->wanted >= 2;
            if (armed || always || police) offer(n, n);
        }
    }
    if (auto* t = main->terr.get()) {
        for (const auto& zone : t->members)
            for (const auto& hnd : zone) {
                hittable* h = hittable::of(hnd.get());
                auto* n = hittable::body(hnd.get());
                if (!h || !n || h->down() || !h->hostile() || h->friendly()) continue;
                offer(n, h);
            }
    }
    return best;
}

void dog::tick(double delta) {
    if (!main || !std::isfinite(delta)) return;
    player* p = main->player.get();
    if (!p) return;
    const Vec3 pp = p->global_position();
    // 1. Rides along, out of sight.
    if (p->in_vehicle()) {
        // Returning here also freezes bite_cd during the ride. The hidden dog is kept next to the
        // player, so it reappears close by on getting out.
        set_visible(false);
        set_global_position(pp + Vec3(1.2f, 0.0f, 1.2f));
        return;
    }
    // 2.
    set_visible(true);
    bite_cd -= delta;
    // 3-4. The nearest enemy, else a place beside and behind the player.
    hittable* victim = nullptr;
    eng::Node3D* target = pick_target(&victim);
    Vec3 goal;
    if (target) {
        goal = target->global_position();
    } else {
        // Turns the fixed offset (1.2, 1.6) by the player's yaw, which keeps the dog 2 m away at
        // the same side. Yaw 0 gives (1.2, 1.6), yaw pi/2 gives (1.6, -1.2).
        const float c = static_cast<float>(std::cos(p->yaw)), s = static_cast<float>(std::sin(p->yaw));
        const Vec3 off{1.2f * c + 1.6f * s, 0.0f, -1.2f * s + 1.6f * c};
        goal = pp + off;
    }
    // 5. Too far: it is there at once.
    Vec3 pos = global_position();
    Vec3 to = flat(goal - pos);
    double d = glm::length(to);
    if (d > JUMP_RANGE) {
        // Targets lie within 18, so this jump happens when following the player. Zeroing d makes
        // the rest of the tick treat the dog as arrived.
        pos = Vec3(goal.x, 0.0f, goal.z);
        d = 0.0;
        to = Vec3(0.0f);
    }
    // 6.
    const bool moving = d > (target ? 1.0 : 0.7);
    if (moving) {
        // Speed grows with the gap: 2 m away gives 5, and 5 m would give 12.5 but is held to 11.
        // The step is capped at d so the dog cannot run past its goal.
        const double speed = std::clamp(2.5 * d, 3.0, 11.0);
        const double step = std::min(speed * delta, d);
        pos += glm::normalize(to) * static_cast<float>(step);
        const double want = std::atan2(static_cast<double>(to.x), static_cast<double>(to.z));
        Vec3 r = rotation();
        // Covers 30% of the remaining turn per call. From 3.0 toward -3.0 the wrapped difference
        // is 0.283, so the heading becomes 3.085 instead of swinging back through zero.
        r.y = static_cast<float>(r.y + wrap_angle(want - r.y) * 0.3);
        set_rotation(r);
        walk_t += delta * speed * 1.6;
    }
    // 7.
    pos.y = 0.0f;
    set_global_position(pos);
    // 8.
    _swing(moving);
    if (auto* b = body_n.get()) {
        Vec3 r = b->rotation();
        r.x = moving ? 0.0f : -0.12f;
        b->set_rotation(r);
    }
    _wag(target ? 0.06 : 0.025, 0.6);
    // 9. Bite.
    if (target && victim && d < 1.6 && bite_cd <= 0.0) {
        // d is the gap measured before this tick's step. The bite reaches 1.6 while the approach
        // ends at 1.0, so the dog can bite on the run. The dog's own position goes along as the
        // source of the hit.
        bite_cd = 0.9;
        victim->take_hit(bite_damage(main->stat("perro_lvl")), global_position());
        if (main->sfx) main->sfx->play_at("punch", global_position(), 0.0, -6.0);
        _lunge();
    }
}

void dog::_lunge() {
    eng::Node3D* b = body_n.get();
    eng::SceneTree* t = tree();
    if (!b || !t) return;
    // The tween outlives this call, so the setter holds a weak handle and does nothing once the
    // body node is gone.
    eng::Weak<eng::Node3D> wb = b;
    auto set = [wb](float z) {
        if (auto* n = wb.get()) {
            Vec3 p = n->position();
            p.z = z;
            n->set_position(p);
        }
    };
    t->create_tween(this)->tween_value(set, 0.0f, 0.3f, 0.07).tween_value(set, 0.3f, 0.0f, 0.15);
}

}  // namespace vq
