// Taxi fares: any taxi the player drives gets one client after another.
#include "root/main.h"

#include <cmath>

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "interface/hud.h"
#include "people/character.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
// Tints the marker while a client waits; DROP_GREEN takes its place once the client is aboard.
constexpr eng::Color PICKUP_YELLOW{1.0f, 0.85f, 0.15f};
constexpr eng::Color DROP_GREEN{0.3f, 1.0f, 0.4f};
constexpr eng::Color FARE_GOLD{1.0f, 0.85f, 0.3f};
constexpr eng::Color GONE_RED{1.0f, 0.45f, 0.4f};

// Distance to the marker, in the ground plane, within which a slow enough taxi counts as having
// arrived.
constexpr double STOP_REACH = 6.0;
constexpr double STOP_SPEED = 2.0;
constexpr int MAP_LAYER = 2;

// Height is left out, so a marker above or below the road does not add to the distance. The
// coordinates are widened to double before they are subtracted.
double flat(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}

// Does nothing when the node is null, is no mesh instance or has no StandardMaterial as its
// override. It changes the material itself, so the disc and the blip each need their own: sharing
// one would give both the same alpha.
void tint(eng::Node* n, const eng::Color& c, float alpha) {
    auto* mi = dynamic_cast<eng::MeshInstance3D*>(n);
    auto* mat = mi ? dynamic_cast<eng::StandardMaterial*>(mi->material_override.get()) : nullptr;
    if (mat) mat->albedo_color = {c.r, c.g, c.b, alpha};
}
}  // namespace

// Builds the phase 2 fare. A ride of 450 m pays 120 + 720 = 840 and allows 25 + 50 = 75 s for the
// tip. The distance here includes height, unlike the one shown in the prompt.
main::TaxiFare main::taxi_fare(const eng::Vec3& from, const eng::Vec3& dest) {
    const double d = glm::distance(from, dest);
    return TaxiFare{2, dest, static_cast<int64_t>(120.0 + d * 1.6), 25.0 + d / 9.0};
}

// The marker is built on the first call and afterwards only moved, recoloured and shown again.
void main::_taxi_mark(const eng::Vec3& p, const eng::Color& c) {
    if (!taxi_marker) {
        auto m = std::make_unique<eng::Node3D>("TaxiMark");
        auto disc_mat = std::make_shared<eng::StandardMaterial>(PICKUP_YELLOW);
        disc_mat->transparent = true;
        disc_mat->unshaded = true;
        auto* disc = m->make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(3.0f, 3.0f, 0.05f, 32), disc_mat);
        disc->set_name("Disc");
        disc->set_position({0.0f, 0.12f, 0.0f});
        disc->cast_shadow = false;
        auto blip_mat = std::make_shared<eng::StandardMaterial>(PICKUP_YELLOW);
        blip_mat->unshaded = true;
        auto* blip = m->make_child<eng::MeshInstance3D>(eng::Mesh::box({8.0f, 1.0f, 8.0f}), blip_mat);
        blip->set_name("Blip");
        blip->set_position({0.0f, 92.0f, 0.0f});
        blip->cast_shadow = false;
        // All layers are cleared first, so the blip ends up on MAP_LAYER alone and not on the
        // default ones.
        blip->layers = 0u;
        blip->set_layer_mask_value(MAP_LAYER, true);
        // The pointer has to be taken before the move, which leaves m empty.
        taxi_marker = m.get();
        add_child(std::move(m));
    }
    eng::Node3D* m = taxi_marker.get();
    m->set_visible(true);
    m->set_global_position(p);
    tint(m->find_child("Disc"), c, 0.5f);
    tint(m->find_child("Blip"), c, 1.0f);
}

// Ends a fare in either phase without paying anything. The marker is only hidden, ready for the
// next fare, while the client is freed.
void main::_end_taxi_fare() {
    taxi.reset();
    if (eng::Node3D* m = taxi_marker.get()) m->set_visible(false);
    if (CharScript* c = taxi_client.get()) c->queue_free();
    taxi_client.reset();
}

// Steps the fare from none to phase 1 (pick-up) to phase 2 (ride) and back to none. Each change
// returns at once, so the next phase starts on the following call; a player who stays in the taxi
// gets a new client that way.
void main::_update_taxi(double delta) {
    PlayerScript* p = player.get();
    CarScript* v = p ? p->vehicle.get() : nullptr;
    if (!v || v->type_id != "taxi") {
        if (!taxi) return;
        // Only a client already aboard is worth a message; leaving during phase 1 drops the fare
        // silently.
        if (taxi->phase == 2 && hud) hud->add_feed("El cliente se ha bajado del taxi sin pagar", GONE_RED);
        _end_taxi_fare();
        return;
    }
    const eng::Vec3 at = v->global_position();
    if (!taxi) {
        const eng::Vec3 spot = _taxi_spot(p->global_position());
        // Pay and time stay at zero until the pick-up, when taxi_fare replaces the whole record.
        taxi = TaxiFare{1, spot, 0, 0.0};
        _taxi_mark(spot, PICKUP_YELLOW);
        if (CharScript* old = taxi_client.get()) old->queue_free();
        auto body = std::make_unique<character>();
        body->skin = character::SKINS[eng::rng().index(static_cast<uint32_t>(character::SKINS.size()))];
        body->set_name("TaxiClient");
        body->set_position(spot + eng::Vec3(0.0f, -0.05f, 1.5f));
        body->set_rotation({0.0f, 3.14159265359f, 0.0f});
        auto* raw = static_cast<character*>(add_child(std::move(body)));
        taxi_client = raw;
        if (tree())
            tree()->call_deferred([h = eng::Weak<character>(raw)] {
                // The client may have been freed before the deferred call runs, hence the weak
                // handle.
                if (auto* b = h.get()) b->play("idle");
            });
        if (hud) hud->add_feed("TAXI: un cliente te espera (marca amarilla)", PICKUP_YELLOW);
        return;
    }
    const double dist = flat(taxi->pos, at);
    // Both conditions must hold in the same call, so driving through the marker at speed does not
    // count. The absolute value covers reversing.
    const bool stopped = dist < STOP_REACH && std::fabs(v->speed) < STOP_SPEED;
    if (taxi->phase == 1) {
        prompt = fmt::format("TAXI · Recoge al cliente ({} m)", static_cast<int64_t>(dist));
        if (!stopped) return;
        if (CharScript* c = taxi_client.get()) c->queue_free();
        taxi_client.reset();
        // The ride is measured from the marker, not from where the taxi stopped, and the spot is
        // copied before the fare is overwritten.
        const eng::Vec3 from = taxi->pos;
        const eng::Vec3 dest = _taxi_spot(from);
        taxi = taxi_fare(from, dest);
        _taxi_mark(dest, DROP_GREEN);
        if (sfx) sfx->play("door");
        if (hud) hud->add_feed("¡Rápido, que llego tarde! Te doy propina si llegas a tiempo", DROP_GREEN);
        return;
    }
    // The time may run below zero: that costs the tip, but the ride can still be finished for its
    // basic pay.
    taxi->time -= delta;
    const std::string tip_text = taxi->time > 0.0
                                     ? fmt::format("{} s para la propina", static_cast<int64_t>(taxi->time))
                                     : std::string("sin propina");
    prompt = fmt::format("TAXI · Lleva al cliente ({} m) · {}", static_cast<int64_t>(dist), tip_text);
    if (!stopped) return;
    // Half the pay in whole units, so 841 gives 420. With half a second left the prompt already
    // reads 0 s, yet the tip is still paid.
    const int64_t tip = taxi->time > 0.0 ? taxi->pay / 2 : 0;
    const int64_t total = add_capped(taxi->pay, tip, 0, SaveRecord::MAX_AMOUNT);
    money = add_capped(money, total, 0, SaveRecord::MAX_AMOUNT);
    stats["ganado"] = add_capped(stat("ganado"), total, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    // Clears taxi, so the pay and the tip must have been read into locals before this.
    _end_taxi_fare();
    add_xp(60);
    if (sfx) sfx->play("cash");
    if (hud)
        hud->big_screen("CARRERA COMPLETADA",
                        fmt::format("+{} €{}", fmt(total), tip > 0 ? fmt::format("  ·  propina {} €", fmt(tip)) : ""),
                        FARE_GOLD);
    // Saved last, so the record includes the money, the statistics and the experience just added.
    _save();
}

}  // namespace vq
