/*
 * Health drives the look of the vehicle here. damage() lowers health and lets _show_damage() pick
 * one of three dent levels; the hit that empties it sets off an explosion, and _wreck_look() swaps
 * charred materials in. repair() undoes all of this, using the originals kept in wreck_mats_.
 * dent_lvl holds the level last shown, so the dent look is rebuilt only when the level changes or
 * a caller resets it.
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

// ---- paint, neon, damage ------------------------------------------------------------

void car::set_paint(const eng::Color& c) {
    paint = c;
    _paint_body();
    // A dented car shows its dents in the new colour.
    dent_lvl = 0;
    // With the level reset, a dented car sees a change and dents the fresh material; an undamaged
    // one returns at once and keeps the clean paint.
    _show_damage();
    // Needed although _show_damage() tints too: it gets that far only when the level changed.
    _tint_model();
}

// Body and cab share one material object, so the dent colour _show_damage() writes into the body's
// material shows on the cab as well.
void car::_paint_body() {
    auto* b = body_mi.get();
    if (!b) return;
    auto m = _mat(paint);
    b->material_override = m;
    if (auto* roof = cab_mi.get()) roof->material_override = m;
}

eng::Color car::_clean_glass() const {
    auto it = kit.find("tintado");
    return it != kit.end() && it->second > 0 ? kTint : kGlass;
}

void car::_show_glass() {
    const eng::Color clean = _clean_glass();
    // Starts from the clean colour each time, so repeated calls don't add up. At level 2 plain
    // glass goes from red 0.1 to 0.1 + 0.35 * 0.45 = 0.2575, with its alpha unchanged.
    const eng::Color shown = dent_lvl == 2 ? mix(clean, {0.55f, 0.6f, 0.65f, clean.a}, 0.35f) : clean;
    for (auto& g : glass_mis)
        if (auto* mi = g.get())
            if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override)) sm->albedo_color = shown;
}

void car::set_neon(const eng::Color& c) {
    neon = c;
    for (auto& n : neon_nodes)
        if (auto* p = n.get()) p->queue_free();
    neon_nodes.clear();
    // A colour with zero alpha means no neon: the old nodes are already on their way out and none
    // replace them.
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
    // Being listed here also protects the light in repair(), which removes omni lights it doesn't
    // recognise.
    neon_nodes.emplace_back(l);
}

void car::damage(double amount) {
    if (!std::isfinite(amount)) return;  // a broken amount must not wreck the car
    // Tells the hit that empties health from later hits on a car already at zero, which must not
    // explode again.
    const double before = health;
    // armor scales the loss, so a smaller value protects more: 20 at armor 0.5 costs 10.
    health = std::max(0.0, health - amount * armor);
    if (auto* s = smoke.get()) s->emitting = health < 35.0;
    // Must run before burnt is set, because _show_damage() does nothing on a burnt car and the
    // last hit would leave no dents.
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
        // If repair() removed the fire within the 25 seconds, the weak handle gives null and
        // nothing happens.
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
        // Works on a copy: the original may be shared, as by body and cab, and repair() has to put
        // it back unchanged.
        auto burnt_mat = std::make_shared<eng::StandardMaterial>(*sm);
        burnt_mat->albedo_color = look::darken(sm->albedo_color, 0.8f);
        burnt_mat->metallic = 0.0f;
        burnt_mat->roughness = 1.0f;
        burnt_mat->clearcoat_enabled = false;
        mi->material_override = burnt_mat;
    }
}

void car::_show_damage() {
    // The limits belong to the worse level: health 66 gives 1 and health 33 gives 2.
    const int level = health > 66.0 ? 0 : health > 33.0 ? 1 : 2;
    auto* b = body_mi.get();
    if (level == dent_lvl || !b || burnt) return;
    dent_lvl = level;
    _tint_model();
    const float lv = static_cast<float>(level);
    if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(b->material_override)) {
        // Derived from the paint each time, so a repaint or repair never brings an old colour back.
        const auto clean = _mat(paint);
        sm->albedo_color = mix(clean->albedo_color, {0.18f, 0.16f, 0.14f, clean->albedo_color.a}, 0.18f * lv);
        sm->roughness = eng::lerpf(clean->roughness, 0.85f, 0.35f * lv);
    }
    const float r = static_cast<float>(eng::rng().uniform(0.6, 1.0));
    const float tilt = static_cast<float>(eng::rng().uniform(-0.025, 0.025)) * lv;
    // At level 2 the body is 4 % narrower, 3 % shorter and 6 to 10 % lower; level 0 gives full
    // size and no tilt.
    b->set_scale({1.0f - 0.02f * lv, 1.0f - 0.05f * lv * r, 1.0f - 0.015f * lv});
    b->set_rotation({0.0f, 0.0f, tilt});
    _show_glass();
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
        // A non-zero emission box marks a fire emitter; other particle children stay.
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
    }
    // The clean look comes from what the car is now (paint, tint), not from before the damage.
    _paint_body();
    // Reads dent_lvl, so it has to follow the reset above to get clear glass.
    _show_glass();
    apply_stats();
}

}  // namespace vq
