// The helipad with its rental, and the BASE jumps from the towers onto a park ring.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "people/player.h"
#include "render/glow_material.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color PAD_YELLOW{1.0f, 0.85f, 0.3f};
constexpr eng::Color PAD_GREY{0.32f, 0.33f, 0.35f};
constexpr eng::Color PAD_GREEN{0.3f, 1.0f, 0.4f};
constexpr eng::Color JUMP_AMBER{1.0f, 0.75f, 0.3f};
constexpr eng::Color RING_WHITE{0.95f, 0.95f, 0.95f};
constexpr eng::Color RING_RED{0.95f, 0.15f, 0.12f};
constexpr eng::Color RING_YELLOW{1.0f, 0.85f, 0.1f};

float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
// Taken from the system clock instead of summed frame deltas, so slow motion does not stretch the
// times measured with it.
double real_seconds() { return static_cast<double>(eng::clock().ms_since_start()) / 1000.0; }

}  // namespace

// ---- helipad --------------------------------------------------------------------------------

void arsenal::_build_pad() {
    // Static meshes are built on the first call and shared after that.
    static const auto disc = eng::Mesh::cylinder(6.5f, 6.5f, 0.2f, 32);
    static const auto bar_long = eng::Mesh::box({0.9f, 0.05f, 6.0f});
    static const auto bar_cross = eng::Mesh::box({3.0f, 0.05f, 0.9f});
    static const auto bulb = eng::Mesh::sphere(0.15f, 0.3f, 8, 4);
    auto* n = make_child<eng::Node3D>("Helipad");
    n->set_global_position(pad);
    auto* base_mi = n->make_child<eng::MeshInstance3D>(disc, std::make_shared<eng::StandardMaterial>(PAD_GREY));
    base_mi->set_position({0.0f, 0.1f, 0.0f});
    // The "H", lying on the platform.
    auto h_mat = eng::glow_material(PAD_YELLOW, 0.6f);
    for (float x : {-1.5f, 1.5f}) n->make_child<eng::MeshInstance3D>(bar_long, h_mat)->set_position({x, 0.23f, 0.0f});
    n->make_child<eng::MeshInstance3D>(bar_cross, h_mat)->set_position({0.0f, 0.23f, 0.0f});
    auto bulb_mat = eng::glow_material(PAD_GREEN, 3.0f);
    // Eight bulbs stand 45 degrees apart, just inside the disc's 6.5 m edge; k = 2 lands at (0,
    // 0.3, 6.3). The even ones also carry a real light, which makes four lights for eight bulbs.
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 3.14159265f / 4.0f;
        const eng::Vec3 at(6.3f * std::cos(a), 0.3f, 6.3f * std::sin(a));
        n->make_child<eng::MeshInstance3D>(bulb, bulb_mat)->set_position(at);
        if (k % 2 == 0) {
            auto* l = n->make_child<eng::OmniLight3D>("PadLight");
            l->color = PAD_GREEN;
            l->energy = 0.8f;
            l->range = 3.0f;
            l->set_position(at + eng::Vec3(0.0f, 0.3f, 0.0f));
        }
    }
    auto* label = n->make_child<eng::Label3D>(PAD_NAME);
    label->font_size = 96;
    label->modulate = PAD_YELLOW;
    label->billboard = eng::Billboard::Enabled;
    label->set_position({0.0f, 4.0f, 0.0f});
    // Straight into the list: the door the root opens, without the city's marker or blip.
    if (main && main->city) main->city->pois.push_back({"helipuerto", PAD_NAME, pad + eng::Vec3(7.5f, 0.0f, 0.0f), PAD_YELLOW, ""});
}

// Below the needed rank the row is still shown, but disabled and with the reason added to its
// text.
void arsenal::open_pad() {
    if (!main || !main->shop) return;
    const bool ranked = main->rank() >= HELI_RANK;
    PlaceItem row;
    row.name = "Alquilar helicóptero";
    row.desc = "Espacio sube · Shift baja · W/S avanza · A/D gira. Si saltas en el aire se abre el paracaídas.";
    if (!ranked) row.desc += "  (necesitas rango Atracador)";
    row.price = HELI_PRICE;
    row.label = "Alquilar";
    row.enabled = ranked;
    // Runs later, when the row is chosen, so rank is tested again. spend comes last in the
    // condition: money goes only once the other tests have passed, and a refused payment stops the
    // rental.
    row.cb = [this] {
        if (!main || main->rank() < HELI_RANK || !main->spend(HELI_PRICE)) return;
        if (main->shop) main->shop->close();
        rent_heli();
    };
    main->shop->show_place(PAD_NAME, "Vuelos privados sin preguntas. El helicóptero sale en la plataforma.", {row});
}

// Replaces the last rented helicopter, unless the player is sitting in it. In that case the old
// one stays in the world, but heli moves on to the new one, so a later rental no longer removes
// it.
car* arsenal::rent_heli() {
    if (!main) return nullptr;
    car* old = heli.get();
    const bool riding = old && main->player && main->player->vehicle.get() == old;
    if (old && !riding && !old->is_queued_for_deletion()) {
        // The old car leaves the root's list before it is queued for deletion, so loops over that
        // list no longer meet it.
        std::erase_if(main->cars, [old](const auto& w) { return w.get() == old; });
        old->queue_free();
    }
    // Spawned 0.4 m above the pad's origin, because the disc's top is at 0.2 m. The new car is
    // then added to the root's list here, by hand.
    car* h = main->_spawn_car(pad + eng::Vec3(0.0f, 0.4f, 0.0f), 0.0f, false, origin::heli_rent, "helicoptero");
    main->cars.emplace_back(h);
    heli = h;
    if (main->hud) main->hud->big_screen("HELICÓPTERO LISTO", "Súbete con [F] en la plataforma", PAD_YELLOW);
    return h;
}

// ---- BASE jumps -----------------------------------------------------------------------------

eng::Vec3 arsenal::_tower_door(int i) {
    const TowerRow& t = TOWERS[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(TOWERS.size()) - 1))];
    return {t.bx * city::CELL + city::ROAD + city::HALF, 0.0f, t.bz * city::CELL + city::ROAD + 4.0f};
}

eng::Vec3 arsenal::park_centre(int k) {
    // Clamped like the tower index. The centre lies 14 m from the middle of the block on both
    // axes, toward +x and -z.
    const auto& p = PARKS[static_cast<size_t>(std::clamp(k, 0, static_cast<int>(PARKS.size()) - 1))];
    return {p[0] * city::CELL + city::ROAD + city::HALF + 14.0f, 0.0f, p[1] * city::CELL + city::ROAD + city::HALF - 14.0f};
}

// The bounds are exclusive: 1.9 m pays 3000, exactly 2 m pays 1200, and 15 m or more pays nothing.
int64_t arsenal::jump_prize(double d) {
    if (d < 2.0) return 3000;
    if (d < 6.0) return 1200;
    if (d < 15.0) return 400;
    return 0;
}

// Has two states. With a jump in base it only watches for the landing; without one it offers a
// jump at a tower door, and only to a player on foot, with no stars and the chat closed.
void arsenal::_jumps() {
    player* p = main->player.get();
    if (!p) return;
    if (base) {
        // The first second never counts as a landing, so floor contact still reported from the
        // street cannot end the jump at once. After that the "para" tag must be gone and the
        // player must stand on a floor.
        if (real_seconds() - base->t0 > 1.0 && !p->has_tag("para") && p->on_floor()) _land();
        return;
    }
    if (p->in_vehicle() || main->chat_open || main->wanted > 0 || !tree()) return;
    const eng::Vec3 at = p->global_position();
    for (int i = 0; i < static_cast<int>(TOWERS.size()); ++i) {
        // The first tower within 3 m wins, and the return below ends the search there.
        if (flat_distance(at, _tower_door(i)) > 3.0f) continue;
        main->prompt = fmt::format("[E] SALTO BASE desde {} · 300 € (aterriza en la diana)", TOWERS[static_cast<size_t>(i)].name);
        // The key is tested before spend, so standing at the door costs nothing, and base_jump
        // runs only after the payment went through. base_jump itself takes no money.
        if (tree()->input().is_action_just_pressed("interact") && main->spend(JUMP_PRICE)) base_jump(i);
        return;
    }
}

void arsenal::base_jump(int i) {
    if (!main || i < 0 || i >= static_cast<int>(TOWERS.size())) return;
    player* p = main->player.get();
    if (!p) return;
    const eng::Vec3 door = _tower_door(i);
    // Picks the park nearest to the tower door. The comparison is strict, so on a tie the earlier
    // park stays.
    eng::Vec3 target = park_centre(0);
    for (int k = 1; k < static_cast<int>(PARKS.size()); ++k)
        if (flat_distance(park_centre(k), door) < flat_distance(target, door)) target = park_centre(k);
    // Built on the first jump only. _land hides the ring instead of freeing it, and later jumps
    // just move it and show it again.
    if (!base_ring) {
        static const std::array<std::pair<float, eng::Color>, 4> DISCS{
            {{6.0f, RING_WHITE}, {4.0f, RING_RED}, {2.0f, RING_WHITE}, {0.8f, RING_YELLOW}}};
        auto* r = make_child<eng::Node3D>("BaseRing");
        for (size_t k = 0; k < DISCS.size(); ++k) {
            auto* d = r->make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(DISCS[k].first, DISCS[k].first, 0.05f, 32),
                                                         eng::glow_material(DISCS[k].second, 1.2f));
            d->cast_shadow = false;
            // Each smaller disc lies 0.02 m higher than the one before, at 0.06, 0.08, 0.10 and
            // 0.12, so the inner colours are not buried under the wider discs.
            d->set_position({0.0f, 0.06f + 0.02f * static_cast<float>(k), 0.0f});
        }
        auto* l = r->make_child<eng::Label3D>("DIANA");
        l->font_size = 160;
        l->modulate = RING_YELLOW;
        l->billboard = eng::Billboard::Enabled;
        l->no_depth_test = true;
        l->set_position({0.0f, 12.0f, 0.0f});
        base_ring = r;
    }
    base_ring->set_global_position(target);
    base_ring->set_visible(true);
    // Leaving the vehicle comes before the move, so the position set below is the one that holds.
    // Zeroing the velocity stops earlier motion from carrying into the glide.
    if (p->in_vehicle()) p->exit_vehicle();
    p->velocity = eng::Vec3(0.0f);
    // The start is 8 m from the door toward -z, and the yaw below is measured from that same
    // point. A target straight along -z gives yaw 0, one straight along +x gives minus a quarter
    // turn.
    p->set_global_position({door.x, JUMP_HEIGHT, door.z - 8.0f});
    // The camera looks along -z turned by yaw.
    p->yaw = std::atan2(-(target.x - door.x), -(target.z - (door.z - 8.0f)));
    p->set_tag("para");
    p->_show_parachute();
    // From here on _jumps watches for the landing and offers no other jump. The target is stored
    // by value, so the prize does not depend on the ring node.
    base = BaseJump{target, real_seconds(), TOWERS[static_cast<size_t>(i)].name};
    if (main->hud) main->hud->big_screen("SALTO BASE", "Planea hasta la diana · W/A/S/D para dirigir", JUMP_AMBER);
    if (main->sfx) main->sfx->play("hover", -4.0);
}

void arsenal::_land() {
    if (!base || !main) return;
    player* p = main->player.get();
    // Height is ignored. With no player the huge distance falls through to a prize of 0.
    const double d = p ? flat_distance(p->global_position(), base->target) : 1e9;
    const int64_t prize = jump_prize(d);
    // The metres shown are cut, not rounded: 14.9 m reads as 14 and pays 400.
    std::string text = d < 2.0 ? "¡EN EL CENTRO!" : fmt::format("Has aterrizado a {} m de la diana", static_cast<int64_t>(d));
    main->money = main::add_capped(main->money, prize, 0, SaveRecord::MAX_AMOUNT);
    main->stats["saltos_base"] = main::add_capped(main->stat("saltos_base"), 1, 0, SaveRecord::MAX_STAT);
    if (d < 2.0) {
        main->stats["base_centro"] = main::add_capped(main->stat("base_centro"), 1, 0, SaveRecord::MAX_STAT);
        main->announce("ha clavado un salto BASE en el centro de la diana");
    }
    if (prize > 0) text += fmt::format("  ·  +{} €", main::fmt(prize));
    if (main->hud) main->hud->big_screen("ATERRIZAJE", text, JUMP_AMBER);
    // Clearing base lets _jumps offer jumps again, so it has to happen even when the prize is 0.
    base.reset();
    if (auto* r = base_ring.get()) r->set_visible(false);
}

}  // namespace vq
