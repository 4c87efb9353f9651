// The luxury car export: a guarded supercar taken from a street spot to the cargo
// ship at the port quay.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "activities/heists.h"
#include "career/mega.h"
#include "interface/hud.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr eng::Color EXPORT_BLUE{0.4f, 0.8f, 1.0f};
constexpr eng::Color EXPORT_RED{1.0f, 0.3f, 0.25f};
constexpr eng::Color ALARM_ORANGE{1.0f, 0.6f, 0.2f};
constexpr eng::Color GUARD_GREY{0.25f, 0.25f, 0.27f};
// Health from which the car counts as intact.
constexpr double INTACT = 85.0;

// Whole seconds since the Unix epoch; the export cooldown stamp is kept in this unit.
int64_t unix_now() { return static_cast<int64_t>(std::floor(eng::clock().unix_time())); }

// A car queued for deletion can still be reached through its weak handle, so it is treated as gone
// here and the export steps work on a car that will last.
car* live(const eng::Weak<car>& w) {
    car* c = w.get();
    return c && !c->is_queued_for_deletion() ? c : nullptr;
}

}  // namespace

// Pay is linear in health between two ends: 85 and above gives the full 12,000, while 25.5 and
// below gives 3,600. A health that is not finite is paid at the low end.
int64_t heists::export_pay(double health) {
    // The clamp is on health, so whole healths give whole figures (51 -> 7,200).
    const double h = std::isfinite(health) ? std::clamp(health, 0.3 * INTACT, INTACT) : 0.3 * INTACT;
    return static_cast<int64_t>(std::floor(static_cast<double>(EXPORT_PAY) * h / INTACT));
}

// Unlike the pay, this has no 30 % floor: health 42.5 reads 50, health 0 reads 0 and anything from
// 85 up reads 100.
int heists::export_percent(double health) {
    if (!std::isfinite(health)) return 0;
    return static_cast<int>(std::floor(std::clamp(health, 0.0, INTACT) * 100.0 / INTACT));
}

// The quay lies 140 beyond the city's size on z, so it moves with the map. With no city loaded the
// fallback size puts it at z 714.
eng::Vec3 heists::export_drop() const {
    const float size = main && main->city ? main->city->size : 574.0f;
    return {400.0f, 2.1f, size + 140.0f};
}

// Does nothing while an export is already running. The run is put together in a local and moved
// into xport at the end, so the other export methods don't meet a half-filled one.
void heists::start_export() {
    if (!main || xport) return;
    player* p = main->player.get();
    const eng::Vec3 from = p ? p->global_position() : (main->city ? main->city->spawn_point : eng::Vec3(0.0f));
    // 1.
    const eng::Vec3 spot = main->_taxi_spot(from);
    // 2.
    const float yaw = static_cast<float>(eng::rng().uniform(-std::numbers::pi, std::numbers::pi));
    car* c = main->_spawn_car(spot + eng::Vec3(0.0f, 0.6f, 0.0f), yaw, false, origin::export_car, "superdeportivo");
    // Leaving here is clean: no guard has been placed and xport is still empty.
    if (!c) return;
    main->cars.emplace_back(c);
    ExportRun r;
    // Held weakly, so a car removed elsewhere shows up as missing in _tick_export and fails the
    // run.
    r.car = c;
    // 3.
    if (mega* m = main->mega.get())
        for (const eng::Vec3& off : {eng::Vec3(3.0f, 0.0f, 2.0f), eng::Vec3(-3.0f, 0.0f, 2.0f)})
            if (npc_mega* n = m->spawn_npc_ex("escort", spot + off, "SEGURIDAD", GUARD_GREY))
                r.guards.push_back(n->handle());
    // 4.
    r.drop = export_drop();
    r.t = EXPORT_TIME;
    xport = std::move(r);
    const std::string where = main->mega ? main->mega->district(spot) : std::string();
    if (main->hud)
        main->hud->big_screen("EXPORTACIÓN DE LUJO", fmt::format("Un superdeportivo te espera en {}", where),
                              EXPORT_BLUE);
    if (main->sfx) main->sfx->play("checkpoint");
}

// Loss and timeout are checked first, wherever the player is. The alarm and the delivery need the
// player at the wheel of this very car.
void heists::_tick_export(double delta) {
    if (!xport || !main) return;
    // 1.
    xport->t -= delta;
    car* c = live(xport->car);
    // The null test has to come first because the health is read through the same pointer.
    if (!c || c->health <= 0.0 || xport->t <= 0.0) {
        if (main->hud) main->hud->show_msg("Exportación fallida: el coche se ha perdido", EXPORT_RED, 3.0);
        return _end_export();
    }
    player* p = main->player.get();
    // On foot or in another vehicle the clock above still runs down, but nothing else happens.
    if (!p || p->vehicle.get() != c) return;
    // 2.
    if (!xport->alarm) {
        // Set once per run, so leaving the car and getting back in does not raise the wanted level
        // again. A level already above 2 is kept.
        xport->alarm = true;
        if (main->wanted < 2) main->set_wanted(2);
        if (main->sfx) main->sfx->play_at("alarm", c->global_position(), 0.0, 4.0);
        if (main->hud) main->hud->add_feed("¡Alarma del superdeportivo! Llévalo al puerto", ALARM_ORANGE);
    }
    // 3.
    const eng::Vec3 at = c->global_position();
    // Distance on the ground plane only; the height of the drop point plays no part.
    if (std::hypot(at.x - xport->drop.x, at.z - xport->drop.z) >= 10.0f) return;
    main->prompt = "Para el coche aquí para cargarlo en el barco";
    // The absolute value covers reversing. A delivery empties xport, so nothing after this call
    // may read it.
    if (std::abs(c->speed) < 2.0) _deliver_export();
}

void heists::_deliver_export() {
    car* c = xport ? live(xport->car) : nullptr;
    if (!c || !main) return;
    // 1.
    const int64_t pay = export_pay(c->health);
    // 2.
    main->money = main::add_capped(main->money, pay, 0, INT64_MAX / 4);
    main->add_xp(400);
    ++main->stats["exportados"];
    // Stored as the moment the wait ends, not as a countdown.
    main->stats["export_cd"] = unix_now() + EXPORT_WAIT;
    // 3.
    if (player* p = main->player.get(); p && p->vehicle.get() == c) p->exit_vehicle();
    // The list and my_car both drop the car before it is freed, so neither goes on pointing at it.
    std::erase_if(main->cars, [c](const auto& w) { return w.get() == c; });
    if (main->my_car.get() == c) main->my_car.reset();
    c->queue_free();
    // 4.
    if (main->hud) main->hud->big_screen("COCHE EXPORTADO", fmt::format("+{} €", main::fmt(pay)), EXPORT_BLUE);
    main->announce(fmt::format("ha exportado un superdeportivo por {} €", main::fmt(pay)));
    if (main->sfx) main->sfx->play("levelup", -4.0);
    // 5.
    _end_export();
    main->save_now();
}

// Shared end of a delivered and a failed export. It leaves the car alone: the delivery has already
// removed it, and after a timeout it stays in the street.
void heists::_end_export() {
    if (!xport) return;
    for (const auto& h : xport->guards) {
        // A handle whose guard has vanished gives null, and the cast passes that on as null.
        auto* n = dynamic_cast<npc_mega*>(h.get());
        // Downed guards stay until they vanish by themselves.
        if (n && !n->is_queued_for_deletion() && !n->is_down) n->queue_free();
    }
    xport.reset();
}

std::string heists::_export_text() const {
    if (!xport) return {};
    car* c = live(xport->car);
    const player* p = main ? main->player.get() : nullptr;
    if (!c || !p || p->vehicle.get() != c) return "EXPORTACIÓN · Roba el superdeportivo";
    return fmt::format("EXPORTACIÓN · Llévalo al barco del puerto · {} % intacto", export_percent(c->health));
}

// Points at the car until the player drives it, then at the quay. Getting out turns the marker
// back to the car.
std::optional<eng::Vec3> heists::_export_target() const {
    car* c = xport ? live(xport->car) : nullptr;
    if (!c) return std::nullopt;
    const player* p = main ? main->player.get() : nullptr;
    if (p && p->vehicle.get() == c) return xport->drop;
    return c->global_position();
}

}  // namespace vq
