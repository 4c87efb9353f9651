// The military zone on the port quay: fences, guards, the tank and its cannon.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
// Fences off a military area, keeps a tank and two guards in it, and lets the player steal the
// tank and fire its cannon. _zone() runs per tick: the first call builds the area and spawns the
// tank, later ones replace a lost tank, raise the stars of intruders and steer the turret. A click
// in the tank leads to fire_cannon(), which aims from the camera, draws the shot from the barrel
// and hands the end point to explode(). The timers tank_t and cannon_cd are counted down in
// _zone() only.
constexpr eng::Color FENCE{0.35f, 0.37f, 0.3f};
constexpr eng::Color HUT{0.3f, 0.33f, 0.25f};
constexpr eng::Color SIGN_YELLOW{1.0f, 0.85f, 0.2f};
constexpr eng::Color WARN_ORANGE{1.0f, 0.55f, 0.2f};
constexpr eng::Color OLIVE{0.45f, 0.55f, 0.25f};
constexpr eng::Color CANNON_ORANGE{1.0f, 0.55f, 0.15f, 1.0f};
constexpr float PI_F = 3.14159265f;
}  // namespace

// ZONE_A must be the corner with the smaller x and z. Height is not looked at, so flying over the
// area counts as entering.
bool arsenal::in_zone(const eng::Vec3& p) {
    return p.x > ZONE_A.x && p.x < ZONE_B.x && p.z > ZONE_A.z && p.z < ZONE_B.z;
}

void arsenal::_build_zone() {
    // Set before the city is tested, so the build is tried once and not on every tick.
    zone_built = true;
    city* c = main ? main->city.get() : nullptr;
    if (!c) return;
    // Boxes are placed by their centre; half the height above DECK makes the panels stand on it.
    const float h = 2.5f, y = DECK + h * 0.5f;
    // Two fence sections along x = 515 leave an 8 m gate between z 708 and 716.
    c->_box({0.3f, h, 18.0f}, {515.0f, y, 699.0f}, FENCE, true);
    // Each section is 18 long around its centre: the first ends at 699 + 9 = 708, this one starts
    // at 725 - 9 = 716.
    c->_box({0.3f, h, 18.0f}, {515.0f, y, 725.0f}, FENCE, true);
    // Runs from x 515 to 557 and meets the first section at its far end, z 690.
    c->_box({42.0f, h, 0.3f}, {536.0f, y, 690.0f}, FENCE, true);
    c->_box({6.0f, 3.0f, 4.0f}, {551.0f, DECK + 1.5f, 695.0f}, HUT, true);
    auto* l = make_child<eng::Label3D>("ZONA MILITAR · PROHIBIDO EL PASO");
    l->set_name("ZoneSign");
    l->font_size = 96;
    l->modulate = SIGN_YELLOW;
    l->billboard = eng::Billboard::Enabled;
    l->set_global_position({515.0f, DECK + 5.0f, 712.0f});
}

car* arsenal::spawn_tank() {
    if (!main) return nullptr;
    car* t = main->_spawn_car({540.0f, 2.8f, 718.0f}, PI_F / 2.0f, false, origin::army, "tanque");
    main->cars.emplace_back(t);
    tank = t;
    // The guards of the last tank go first, so replacements do not pile up.
    for (const auto& g : guards)
        if (eng::Node* n = g.get(); n && !n->is_queued_for_deletion()) n->queue_free();
    guards.clear();
    // The posts lie 6 m inside the fence line and 4 m to either side of the gate opening.
    if (mega* m = main->mega.get())
        for (const eng::Vec3& at : {eng::Vec3(521.0f, 2.2f, 704.0f), eng::Vec3(521.0f, 2.2f, 720.0f)})
            if (npc_mega* n = m->spawn_npc_ex("escort", at, "MILITAR", OLIVE)) guards.push_back(n->handle());
    return t;
}

// Expects main to be set.
void arsenal::_zone(double delta) {
    if (!zone_built) {
        _build_zone();
        spawn_tank();
    }
    player* p = main->player.get();
    car* t = tank.get();
    tank_t -= delta;
    // The wait runs from the last theft or respawn, not from the loss of the tank. One wrecked
    // long after its theft is therefore replaced at once.
    if ((!t || t->is_queued_for_deletion() || t->health <= 0.0) && tank_t <= 0.0) {
        // A wreck the player still sits in is left alone; the handle simply moves on to the new
        // tank.
        if (t && !t->is_queued_for_deletion() && !(p && p->vehicle.get() == t)) {
            std::erase_if(main->cars, [t](const auto& w) { return w.get() == t; });
            t->queue_free();
        }
        tank_t = TANK_WAIT;
        spawn_tank();
    }
    // Comes after the respawn, so the tank is kept up even without a player.
    if (!p) return;
    // Checked on every tick, so the stars cannot stay below 3 while the player is inside. Higher
    // levels are left as they are.
    if (in_zone(p->global_position()) && main->wanted < 3) {
        main->set_wanted(3);
        if (main->hud) main->hud->add_feed("¡Has entrado en una zona militar!", WARN_ORANGE);
    }
    cannon_cd -= delta;
    car* v = p->vehicle.get();
    if (!v || v->type_id != "tanque") return;
    // The tag makes the theft count once per tank. Without it the stars would jump back to 5 and
    // the counter would climb on every tick spent inside.
    if (!v->has_tag("robado")) {
        v->set_tag("robado");
        main->set_wanted(5);
        main->stats["tanques"] = main::add_capped(main->stat("tanques"), 1, 0, SaveRecord::MAX_STAT);
        if (main->hud) main->hud->big_screen("¡TIENES UN TANQUE!", "Clic izquierdo dispara el cañón", OLIVE);
        main->announce("ha robado un TANQUE del ejército");
        tank_t = TANK_WAIT;
    }
    for (auto& ch : v->children())
        if (ch->name() == "Torreta")
            if (auto* turret = dynamic_cast<eng::Node3D*>(ch.get())) {
                // Its barrel points along its own -z, as the camera looks.
                const eng::Vec3 r = turret->rotation();
                // The turret's angle is relative to the hull, so the hull's own yaw is taken off:
                // a view of 1.5 on a hull at 0.5 gives 1.0.
                turret->set_rotation({r.x, static_cast<float>(p->yaw) - v->rotation().y, r.z});
            }
    if (tree() && !main->chat_open && cannon_cd <= 0.0 && tree()->input().is_action_just_pressed("shoot"))
        fire_cannon(v);
}

void arsenal::fire_cannon(car* v) {
    if (!main || !v) return;
    cannon_cd = CANNON_CD;
    main->stats["canonazos"] = main::add_capped(main->stat("canonazos"), 1, 0, SaveRecord::MAX_STAT);
    player* p = main->player.get();
    // These values stand in when there is no camera: 2 m above the tank, along the world's -z.
    eng::Vec3 from = v->global_position() + eng::Vec3(0.0f, 2.0f, 0.0f), fwd(0.0f, 0.0f, -1.0f);
    if (eng::Camera3D* cam = p ? p->camera.get() : nullptr) {
        const eng::Transform3D ct = cam->global_transform();
        from = ct.origin;
        // A camera looks along its own -z, hence the minus. A basis of no length cannot be
        // normalized and keeps the default direction.
        if (glm::length(ct.basis[2]) > 1e-6f) fwd = -glm::normalize(ct.basis[2]);
    }
    eng::Vec3 end = from + fwd * static_cast<float>(CANNON_RANGE);
    if (main->city) {
        // The ray starts at the camera, so the tank and the player are left out or the shot could
        // end on them.
        std::vector<eng::BodyId> skip;
        if (auto* b = v->body.get()) skip.push_back(b->body());
        if (p)
            if (auto* c = p->col.get()) skip.push_back(c->body());
        if (auto hit = main->city->world().ray(from, end, eng::layer::all & ~eng::layer::player, skip)) end = hit->point;
    }
    eng::Vec3 base = v->global_position();
    for (auto& ch : v->children())
        if (ch->name() == "Torreta")
            if (auto* turret = dynamic_cast<eng::Node3D*>(ch.get())) base = turret->global_position();
    eng::Vec3 flat(fwd.x, 0.0f, fwd.z);
    // Aiming straight up or down leaves no flat part; zero then puts the muzzle right above the
    // turret instead of dividing by zero.
    flat = glm::length(flat) > 1e-6f ? glm::normalize(flat) : eng::Vec3(0.0f);
    // With the turret at (0, 2, 0) and a view along -z the muzzle is at (0, 2.2, -5.2).
    const eng::Vec3 muzzle = base + eng::Vec3(0.0f, 0.2f, 0.0f) + flat * 5.2f;
    if (main->weapons) main->weapons->tracer(muzzle, end, CANNON_ORANGE);
    if (main->sfx) main->sfx->play("explosion", 0.0);
    if (main->hud) main->hud->shake(0.5);
    // A shot that hits nothing still goes off, at the full CANNON_RANGE.
    explode(end);
}

}  // namespace vq
