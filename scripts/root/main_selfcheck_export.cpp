// Self-check items of step 33 around the phone's crime app: the truck before it,
// and the luxury car export after it.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "activities/heists.h"
#include "core/scene_tree.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"

namespace vq {

namespace {
// The first n characters of a UTF-8 text, never cutting one in two.
std::string first_chars(std::string_view s, size_t n) {
    // i always stops on a character boundary. With "€5" and n = 1 it steps to 1, skips the two
    // continuation bytes to 3, and "€" is returned whole. A text shorter than n comes back
    // complete.
    size_t i = 0;
    for (size_t count = 0; i < s.size() && count < n; ++count) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return std::string(s.substr(0, i));
}
}  // namespace

eng::Task main::_check_truck() {
    if (!player) co_return;
    // 1.
    player->exit_vehicle();
    set_wanted(0);
    player->health = 100.0;
    // _check_export does not clear this cooldown entry itself, so it relies on this check having
    // run before it.
    stats["export_cd"] = 0;
    CarScript* t = _spawn_car(player->global_position() + eng::Vec3(8.0f, 0.6f, 0.0f), 0.0f, false, origin::event,
                              "camion");
    if (!t) co_return;
    cars.emplace_back(t);
    eng::printf_line("[prueba] t33 camion={} vida={}", t->type_name(), static_cast<int64_t>(t->health));
    // The list entry goes before the node does, so code walking the cars does not meet one that is
    // being deleted. The frame awaited below lets the deferred deletion happen.
    std::erase_if(cars, [t](const eng::Weak<CarScript>& w) { return w.get() == t; });
    t->queue_free();
    co_await tree()->next_frame();
}

eng::Task main::_check_export() {
    HeistsScript* h = heists.get();
    if (!h || !player) co_return;
    // 3.
    player->exit_vehicle();
    set_wanted(0);
    h->start_export();
    // A weak copy of its own, because the export record can vanish on delivery while the car still
    // has to be looked up afterwards.
    eng::Weak<CarScript> cw = h->xport ? h->xport->car : eng::Weak<CarScript>();
    // The factor 3.6 turns m/s into km/h, so 50 m/s prints as 180. Without a car the line shows
    // "-" and 0.
    eng::printf_line("[prueba] t33 exportacion={} km/h max={} texto={}", cw ? cw->type_name() : std::string("-"),
                     cw ? static_cast<int64_t>(cw->max_speed * 3.6) : int64_t{0}, first_chars(h->text(), 40));
    if (!cw) co_return;
    player->velocity = eng::Vec3(0.0f);
    player->set_global_position(cw->global_position() + eng::Vec3(1.5f, 0.0f, 0.0f));
    co_await tree()->next_physics_step();
    _enter_only(cw.get());
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] t33 alarma estrellas={}", wanted);
    // Cleared only after the stars were printed, so the delivery below starts without a chase.
    set_wanted(0);

    // 4. Stopped on the quay.
    const int64_t before = money;
    // Both are tested again, since the car or the export may have ended during the wait.
    if (CarScript* c = cw.get(); c && h->xport) {
        const eng::Vec3 drop = h->xport->drop;
        c->set_global_position({drop.x, 2.8f, drop.z});
        // Velocity and speed are separate fields, and both are zeroed so the car stands still at
        // the drop point.
        c->velocity = eng::Vec3(0.0f);
        c->speed = 0.0;
    }
    co_await tree()->wait(0.5);
    const CarScript* left = cw.get();
    // A queued node can still be reached through the weak pointer, so both cases count as gone,
    // and the height is then logged as -1.
    const bool gone = !left || left->is_queued_for_deletion();
    eng::printf_line("[prueba] t33 exportado={} fin={} suelo y={}", money - before, !h->xport,
                     gone ? std::string("-1") : fmt::format("{:.1f}", left->global_position().y));
    set_wanted(0);
}

}  // namespace vq
