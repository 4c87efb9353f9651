/*
 * Builds a shooting disc out of stacked cylinders, a post and a static collision body, then runs
 * its short life. _ready() reads `main`, so that has to be set beforehand, and draws the sway at
 * random. _process() records the resting place on its first call and sways around it from then on.
 * Moves reach the collision body through _transform_changed(). damage() sets `hit`, which ends the
 * sway and shuts out later hits, and finishes by freeing the node.
 */
#include "combat/target.h"

#include <cmath>
#include <memory>

#include "activities/collect.h"
#include "combat/fx.h"
#include "core/ease.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "os/random.h"
#include "physics/physics_body.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/city.h"

namespace vq {

using eng::Vec3;

namespace {

constexpr float QUARTER = 1.5707963f;
constexpr double TAU = 6.283185307179586;
constexpr float RADIUS = 0.55f;

// The two materials are made once and shared by all targets, so changing one at run time would
// recolour them all.
std::shared_ptr<eng::StandardMaterial> paint(bool red) {
    static const auto white = std::make_shared<eng::StandardMaterial>(eng::Color(1.0f, 1.0f, 1.0f));
    static const auto redm = std::make_shared<eng::StandardMaterial>(eng::Color(0.9f, 0.1f, 0.1f));
    return red ? redm : white;
}

}  // namespace

target::target() : eng::Node3D("Target") {
    health = 1.0;
    speed = 0.0;
}

void target::_ready() {
    // Discs face z: cylinders stand along y, so each is turned a quarter turn about x.
    const eng::Mat3 face = glm::mat3_cast(glm::angleAxis(QUARTER, Vec3(1.0f, 0.0f, 0.0f)));
    // The body needs the city's physics world; without a city the disc is only drawn.
    if (main && main->city) {
        eng::Shape disc = eng::Shape::cylinder(RADIUS, 0.1f).at(eng::Transform3D(face, Vec3(0.0f)));
        auto body = std::make_unique<eng::StaticBody3D>(main->city->world(), std::vector<eng::Shape>{disc},
                                                        eng::layer::target, eng::layer::all, "TargetBody");
        auto* b = static_cast<eng::StaticBody3D*>(add_child(std::move(body)));
        main->city->world().set_owner(b->body(), handle());
        col = b;
    }
    struct Ring {
        float radius;
        bool red;
    };
    static constexpr Ring RINGS[] = {{0.55f, false}, {0.4f, true}, {0.25f, false}, {0.1f, true}};
    // The 0.55 disc is 0.06 thick and the 0.1 one 0.0825, so no two front faces lie in one plane
    // and flicker.
    for (const Ring& r : RINGS) {
        // Inner rings stand proud of the outer ones.
        const float thick = 0.06f + (RADIUS - r.radius) * 0.05f;
        auto mi = std::make_unique<eng::MeshInstance3D>(eng::Mesh::cylinder(r.radius, r.radius, thick, 24), paint(r.red));
        mi->set_name("Disc");
        mi->set_transform(eng::Transform3D(face, Vec3(0.0f)));
        add_child(std::move(mi));
    }
    auto post = std::make_unique<eng::MeshInstance3D>(eng::Mesh::box({0.08f, 1.2f, 0.08f}), paint(false));
    post->set_name("Post");
    // Spans y -1.6 to -0.4, so its top reaches behind the disc's lower edge at -0.55.
    post->set_position({0.0f, -1.0f, 0.0f});
    add_child(std::move(post));

    // Springs up from a squashed start.
    set_scale({1.0f, 0.05f, 1.0f});
    if (tree()) {
        eng::Weak<target> self(this);
        tree()->create_tween(this)->tween_value([self](Vec3 s) {
            if (auto* t = self.get()) t->set_scale(s);
        }, Vec3(1.0f, 0.05f, 1.0f), Vec3(1.0f), 0.25, eng::Ease::BackOut);
    }
    moving = eng::rng().chance(0.5);
    // A random start keeps neighbouring discs from swaying in step.
    phase = eng::rng().uniform(0.0, TAU);
    amp = eng::rng().uniform(1.0, 2.2);
}

void target::_process(double delta) {
    if (!recorded_) {
        // The gallery places it just after creation.
        recorded_ = true;
        base_pos = global_position();
        return;
    }
    // A place at the origin reads as not recorded.
    if (!moving || hit || base_pos == Vec3(0.0f)) return;
    // At 1.6 radians a second a full sway takes about 3.9 s.
    phase += 1.6 * delta;
    Vec3 p = global_position();
    p.x = base_pos.x + static_cast<float>(amp * std::sin(phase));
    set_global_position(p);
}

// Runs for sways and tilts alike; before _ready() has filled `col` it does nothing.
void target::_transform_changed() {
    if (auto* b = col.get()) b->sync_to_physics();
}

void target::damage(double) {
    if (hit) return;
    // Set before anything else, so bullets landing during the fall can't ring or score again.
    hit = true;
    const Vec3 pos = global_position();
    if (main) {
        if (sfx* bank = main->sfx.get()) bank->play_at(bank->has("metal") ? "metal" : "hit", pos, 0.0, -2.0);
        if (tree()) fx::sparks(main, pos, 10);
    }
    if (collect* g = range_ref.get()) g->on_target_hit(this);
    // Without a tree there is no tween to free the node later, so it goes at once.
    if (!tree()) {
        queue_free();
        return;
    }
    eng::Weak<target> self(this);
    auto tw = tree()->create_tween(this);
    tw->tween_property([self] { return self ? self->rotation().x : 0.0f; },
                       [self](float x) {
                           if (auto* t = self.get()) {
                               Vec3 r = t->rotation();
                               r.x = x;
                               t->set_rotation(r);
                           }
                       },
                       -QUARTER, 0.15);
    // Queued behind the tilt, so the node is freed once it has tipped over.
    tw->tween_callback([self] {
        if (auto* t = self.get()) t->queue_free();
    });
}

}  // namespace vq
