// The safe houses: doors, the hide from the police, the menu with sleep and trips.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "career/mega.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "online/net.h"
#include "people/player.h"
#include "render/glow_material.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/font.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
// Stands up a door for each row of SAFE and runs what the player can do there: buy the flat,
// sleep, travel to another owned flat, or hide from the police. Ownership is one bit per row in
// the stat "pisos_mask"; owns() reads it and the buy callback in open_safe() sets it.
// _safe_houses() runs per tick, finds the door in reach, writes the prompt and either opens the
// menu or counts up hide_t until _hide_done() clears the stars. The row index ties it all
// together: SAFE, safes, the mask bits and the callbacks all use the same number.
constexpr eng::Color SAFE_GREEN{0.35f, 1.0f, 0.45f};
constexpr eng::Color SALE_GREY{0.8f, 0.8f, 0.8f};
constexpr eng::Color WARM_YELLOW{1.0f, 0.85f, 0.45f};
constexpr eng::Color DOOR_WOOD{0.28f, 0.17f, 0.1f};
constexpr eng::Color FRAME_DARK{0.12f, 0.12f, 0.13f};

// Height is left out, so a player on a roof straight above a door counts as standing at it.
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

// Turns block numbers into a world point on the ground. The node, the reach test and the arrival
// of a trip all use this one formula, so a change here moves the three together.
eng::Vec3 arsenal::door_of(const SafeRow& r) {
    return {r.bx * city::CELL + city::ROAD + city::HALF + 6.0f, 0.0f, r.bz * city::CELL + city::ROAD + 1.2f};
}

// False without main and for an index outside SAFE, so callers may pass a number unchecked.
bool arsenal::owns(int i) const {
    if (!main || i < 0 || i >= static_cast<int>(SAFE.size())) return false;
    // A negative stat has its high bits set and would read as a row of owned flats; it counts as
    // none instead. SAFE_BITS then drops bits that belong to no flat. With a mask of 5 (binary
    // 101), i = 2 shifts it to 1 and is owned, while i = 1 gives 2, whose lowest bit is 0.
    const int64_t mask = std::max<int64_t>(main->stat("pisos_mask"), 0) & SAFE_BITS;
    return ((mask >> i) & 1) != 0;
}

int arsenal::owned_count() const {
    int n = 0;
    for (int i = 0; i < static_cast<int>(SAFE.size()); ++i) n += owns(i) ? 1 : 0;
    return n;
}

std::string arsenal::label_text(int i) const {
    if (i < 0 || i >= static_cast<int>(SAFE.size())) return {};
    if (owns(i)) return "TU PISO FRANCO";
    return fmt::format("PISO FRANCO EN VENTA · {} €", main::fmt(SAFE[static_cast<size_t>(i)].price));
}

// Appends to safes in the order of SAFE, which is why safes[i] and SAFE[i] are the same house.
// Call it once, since a second call would add a second set of doors.
void arsenal::_build_safes() {
    // The meshes are made on the first call and kept; the materials below are made per call and
    // shared by the houses of that call.
    static const auto door_mesh = eng::Mesh::box({1.2f, 2.2f, 0.15f});
    static const auto frame_mesh = eng::Mesh::box({1.6f, 2.5f, 0.1f});
    static const auto lamp_mesh = eng::Mesh::box({0.35f, 0.22f, 0.25f});
    static const auto blip_mesh = eng::Mesh::box({6.0f, 1.0f, 6.0f});
    auto door_m = std::make_shared<eng::StandardMaterial>(DOOR_WOOD);
    auto frame_m = std::make_shared<eng::StandardMaterial>(FRAME_DARK);
    auto lamp_m = eng::glow_material(SAFE_GREEN, 3.0f);
    auto blip_m = eng::glow_material(SAFE_GREEN, 2.0f);
    for (size_t i = 0; i < SAFE.size(); ++i) {
        SafeHouse s;
        s.i = static_cast<int>(i);
        s.pos = door_of(SAFE[i]);
        auto* n = make_child<eng::Node3D>("SafeHouse");
        n->set_global_position(s.pos);
        // The door faces the street (-z); its point lies just in front of it.
        auto* frame = n->make_child<eng::MeshInstance3D>(frame_mesh, frame_m);
        // The frame is 1.6 wide against the door's 1.2, so 0.2 shows on either side. It spans z
        // 0.63 to 0.73 and the door 0.525 to 0.675, which leaves the door's face standing out in
        // front.
        frame->set_position({0.0f, 1.25f, 0.68f});
        auto* door = n->make_child<eng::MeshInstance3D>(door_mesh, door_m);
        door->set_name("Door");
        door->set_position({0.0f, 1.1f, 0.6f});
        auto* lamp = n->make_child<eng::MeshInstance3D>(lamp_mesh, lamp_m);
        lamp->set_name("Lamp");
        lamp->set_position({0.0f, 2.65f, 0.5f});
        auto* light = n->make_child<eng::OmniLight3D>("LampLight");
        light->color = SAFE_GREEN;
        light->energy = 1.6f;
        light->range = 5.0f;
        light->set_position({0.0f, 2.5f, 0.1f});
        auto* label = n->make_child<eng::Label3D>();
        label->set_name("Label");
        label->font_size = 96;
        label->billboard = eng::Billboard::Enabled;
        label->set_position({0.0f, 3.3f, 0.4f});
        s.label = label;
        auto* blip = n->make_child<eng::MeshInstance3D>(blip_mesh, blip_m);
        blip->set_name("Blip");
        blip->cast_shadow = false;
        // All layers are cleared first so that MAP is the only one left; otherwise the wide slab
        // would also show in the ordinary view.
        blip->layers = 0;
        blip->set_layer_mask_value(render_layer::MAP, true);
        blip->set_position({0.0f, map_height::PEOPLE_ABOVE_OWNER, 0.0f});
        s.node = n;
        safes.push_back(std::move(s));
    }
    // The save has been read by now, but the labels follow one frame later as the rest of the set-up does.
    if (tree())
        tree()->after(0.0, [this] {
            // Until this runs the labels hold no text.
            for (size_t i = 0; i < safes.size(); ++i) _refresh_label(static_cast<int>(i));
        }, this);
}

// Must follow each change of the ownership bit, as nothing else updates the sign. Does nothing if
// the label node is gone.
void arsenal::_refresh_label(int i) {
    if (i < 0 || i >= static_cast<int>(safes.size())) return;
    auto* l = safes[static_cast<size_t>(i)].label.get();
    if (!l) return;
    l->text = label_text(i);
    l->modulate = owns(i) ? SAFE_GREEN : SALE_GREY;
}

// Being seen is a matter of distance alone here: no line of sight is tested, so a wall between the
// two does not help.
bool arsenal::seen() const {
    if (!main || !main->player) return false;
    const eng::Vec3 at = main->player->global_position();
    if (main->mega && main->mega->nearest_cop(at) < SEEN_RANGE) return true;
    // Cars that are gone or wrecked, with health at zero or below, do not count.
    for (const auto& w : main->police_cars)
        if (const car* c = w.get(); c && c->health > 0.0 && glm::distance(c->global_position(), at) <= SEEN_RANGE)
            return true;
    return false;
}

// Expects main to be set. The tests run from the most basic to the last one, and each early exit
// zeroes hide_t, so hiding takes one unbroken hold with all conditions met throughout.
void arsenal::_safe_houses(double delta) {
    auto* p = main->player.get();
    if (!p || p->in_vehicle() || main->chat_open || !tree()) {
        hide_t = 0.0;
        return;
    }
    const eng::Vec3 at = p->global_position();
    const SafeHouse* near = nullptr;
    // Takes the first door in reach, not the nearest, so doors should lie further apart than twice
    // DOOR_REACH.
    for (const auto& s : safes)
        if (flat_distance(at, s.pos) <= DOOR_REACH) {
            near = &s;
            break;
        }
    if (!near) {
        hide_t = 0.0;
        return;
    }
    const eng::Input& in = tree()->input();
    const SafeRow& row = SAFE[static_cast<size_t>(near->i)];
    if (!owns(near->i)) {
        hide_t = 0.0;
        main->prompt = fmt::format("[E] Comprar piso franco en {} · {} €", row.district, main::fmt(row.price));
        if (in.is_action_just_pressed("interact")) open_safe(near->i);
        return;
    }
    // Without stars the key opens the menu on a fresh press; with stars the same key has to be
    // held.
    if (main->wanted <= 0) {
        hide_t = 0.0;
        main->prompt = "[E] Entrar en tu piso franco";
        if (in.is_action_just_pressed("interact")) open_safe(near->i);
        return;
    }
    if (main->wanted > HIDE_MAX_STARS) {
        hide_t = 0.0;
        // The 3 is written into the text and not taken from HIDE_MAX_STARS; change both together.
        main->prompt = "Con más de 3 estrellas no puedes esconderte aquí";
        return;
    }
    // Tested on every tick of the hold too, so an officer coming near at 90 % sends the count back
    // to zero.
    if (seen()) {
        hide_t = 0.0;
        main->prompt = "¡Te están viendo! Despista a la policía antes de esconderte";
        return;
    }
    if (!in.is_action_pressed("interact")) {
        hide_t = 0.0;
        main->prompt = "Mantén [E] para esconderte en tu piso franco";
        return;
    }
    hide_t += delta;
    if (hide_t >= HIDE_TIME) {
        _hide_done();
        return;
    }
    // Summed frame steps land a hair under a whole percent; that dust is not shown.
    const int pct = static_cast<int>(std::floor(std::clamp(hide_t / HIDE_TIME, 0.0, 1.0) * 100.0 + 1e-6));
    main->prompt = fmt::format("Escondiéndote… {} %", pct);
}

// The key is usually still down at this point. With the stars gone the next tick takes the menu
// branch, which wants a new press, so the menu does not spring open.
void arsenal::_hide_done() {
    hide_t = 0.0;
    main->set_wanted(0);
    // Both counters go up by one, starting from 0 if the stored value is negative: -3 becomes 1.
    for (const char* k : {"escondidas", "escapes"})
        main->stats[k] = main::add_capped(std::max<int64_t>(main->stat(k), 0), 1, 0, SaveRecord::MAX_STAT);
    if (main->hud) main->hud->big_screen("ESCONDIDO", "La policía ha perdido tu rastro", SAFE_GREEN);
}

void arsenal::open_safe(int i) {
    if (!main || !main->shop || i < 0 || i >= static_cast<int>(SAFE.size())) return;
    const SafeRow& row = SAFE[static_cast<size_t>(i)];
    std::vector<PlaceItem> items;
    if (!owns(i)) {
        PlaceItem buy;
        buy.name = "Comprar el piso";
        buy.desc = "Para esconderte de la policía (hasta 3 estrellas), dormir y viajar a tus otros pisos.";
        buy.price = row.price;
        buy.label = "Comprar";
        // Runs later, from the open menu, so ownership is tested again. It comes before spend(),
        // so a flat already owned is not paid for twice.
        buy.cb = [this, i] {
            if (!main) return;
            const SafeRow& r = SAFE[static_cast<size_t>(i)];
            if (!owns(i) && main->spend(r.price)) {
                // Adds one bit and keeps the rest: a mask of 1 and i = 2 give 1 | 4 = 5.
                main->stats["pisos_mask"] = std::max<int64_t>(main->stat("pisos_mask"), 0) | (int64_t{1} << i);
                _refresh_label(i);
                if (main->hud) main->hud->big_screen("PISO FRANCO", fmt::format("Ya es tuyo: {}", r.district), SAFE_GREEN);
                if (main->sfx) main->sfx->play("levelup", -4.0);
                main->_save();
            }
            // Opens the menu anew in either case: after a purchase it lists sleep and trips, after
            // a failed one the offer again.
            open_safe(i);
        };
        items.push_back(std::move(buy));
    } else {
        PlaceItem sleep;
        sleep.name = "Dormir 6 horas";
        sleep.desc = "Te curas del todo y se guarda la partida.";
        sleep.label = "Dormir";
        sleep.cb = [this] {
            if (!main) return;
            if (auto* p = main->player.get()) p->health = 100.0;
            // Online the time of day belongs to the server.
            if (!(main->net && main->net->online)) {
                // The time is a fraction of a day and has to wrap at midnight: 0.9 plus a step of
                // 0.25 is 1.15 and is stored as 0.15.
                double t = main->time_of_day + SLEEP_DAY;
                t -= std::floor(t);
                // A tiny negative t such as -1e-17 rounds to exactly 1.0 after the subtraction,
                // which is outside the range, so it becomes 0.
                main->time_of_day = t >= 1.0 ? 0.0 : t;
            }
            main->_save();
            if (main->shop) main->shop->close();
            if (main->hud) main->hud->big_screen("BUENOS DÍAS", "Has descansado en tu piso franco", WARM_YELLOW);
        };
        items.push_back(std::move(sleep));
        for (int k = 0; k < static_cast<int>(SAFE.size()); ++k) {
            if (k == i || !owns(k)) continue;
            PlaceItem trip;
            trip.name = fmt::format("Ir al piso de {}", SAFE[static_cast<size_t>(k)].district);
            trip.desc = "Un amigo te lleva en coche.";
            trip.price = TRIP_PRICE;
            trip.label = "Viajar";
            trip.enabled = main->wanted == 0;
            // spend() stands last in the test, so money is taken only when the trip can go ahead.
            // A refusal shows the menu of flat i again.
            trip.cb = [this, i, k] {
                if (!main) return;
                // The stars may have come while the menu stood open.
                if (main->wanted != 0 || !owns(k) || !main->spend(TRIP_PRICE)) return open_safe(i);
                if (main->shop) main->shop->close();
                if (auto* p = main->player.get()) {
                    if (p->in_vehicle()) p->exit_vehicle();
                    p->velocity = eng::Vec3(0.0f);
                    p->set_global_position(door_of(SAFE[static_cast<size_t>(k)]) + eng::Vec3(0.0f, 0.5f, 1.5f));
                }
            };
            items.push_back(std::move(trip));
        }
    }
    // The total of 4 is part of the text; a longer SAFE table needs it changed as well.
    main->shop->show_place(fmt::format("PISO FRANCO · {}", eng::to_upper(row.district)),
                           fmt::format("Tienes {} de 4 pisos francos.", owned_count()), std::move(items));
}

}  // namespace vq
