// Self-check steps of the small city extras: fog and eclipse (65), the deals and the
// DJ (68), an ammunition box (100) and grenades by drone (101).
#include <fmt/format.h>

#include "activities/crew.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/phone.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

eng::Task main::_test65() {
    vq::mega* k = mega.get();
    if (!k) co_return;
    // 1. Fog.
    const double before = k->stealth();
    k->start_weather("niebla");
    // Steps the weather by hand, 30 × 0.5 = 15 in total, without waiting for real frames to pass.
    for (int i = 0; i < 30; ++i) k->_weather_events(0.5);
    eng::printf_line("[prueba] t65 niebla extra={:.3f} sigilo +{}", k->fog_extra, k->stealth() - before);
    // The fog is wound up by one more step with its t at zero, before the eclipse takes over the
    // same wx slot.
    if (k->wx) k->wx->t = 0.0;
    k->_weather_events(0.1);
    // 2. The eclipse.
    k->start_weather("eclipse");
    for (int i = 0; i < 30; ++i) k->_weather_events(0.5);
    eng::printf_line("[prueba] t65 eclipse luz x{:.2f}", k->eclipse_mult);
    // The eclipse is dropped directly instead of being stepped to its end, so both effects must be
    // set back to neutral here: 0.0 adds no fog and 1.0 leaves the light unscaled.
    k->wx.reset();
    k->fog_extra = 0.0;
    k->eclipse_mult = 1.0;
    co_return;
}

eng::Task main::_test68() {
    vq::mega* k = mega.get();
    if (!k) co_return;
    // 1. Today's deals, and the shops that sell them.
    const std::string gun = k->deal("arma"), car_id = k->deal("coche");
    eng::printf_line("[prueba] t68 oferta arma={} precio={} coche={}", gun, k->deal_price("arma", gun, 1000), car_id);
    if (auto* w = weapons.get()) w->open_shop();
    shop->close();
    // This c exists only inside the if; the car spawned below takes the same name.
    if (auto* c = crew.get()) c->open_dealer();
    shop->close();
    // 2. The DJ, in a car with the radio on.
    auto* c = _spawn_car(city->spawn_point + eng::Vec3(3.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "berlina");
    cars.emplace_back(c);
    co_await tree()->next_frame();
    player->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    _enter_only(c);
    set_wanted(0);
    // The player is seated and the radio switched on before _dj is called by hand, with its timer
    // at zero so that it is due at once.
    radio_i = 1;
    k->dj_t = 0.0;
    k->_dj(0.1);
    eng::print_line("[prueba] t68 dj ok");
    radio_i = 0;
    player->exit_vehicle();
}

eng::Task main::_test100() {
    vq::mega* k = mega.get();
    auto* w = weapons.get();
    if (!k || !w) co_return;
    player->exit_vehicle();
    // The reserve starts at 0, so the number printed at the end is what the box gave.
    w->owned["pistola"] = OwnedGun{12, 0};
    // With the timer at zero the first call can put out a box. The second, made with the player
    // standing on it, can pick it up, and box is not used after that because the pickup may delete
    // it.
    k->ammo_t = 0.0;
    k->_ammo_boxes(0.1);
    auto* box = k->ammo_box.get();
    eng::printf_line("[prueba] t100 caja={}", box != nullptr);
    if (box) {
        player->set_global_position(box->global_position());
        k->_ammo_boxes(0.1);
    }
    eng::printf_line("[prueba] t100 balas pistola={}", w->owned["pistola"].res);
    co_return;
}

eng::Task main::_test101() {
    vq::mega* k = mega.get();
    if (!k) co_return;
    set_wanted(0);
    // Zeroed so that the log shows only this delivery; the drone count is not reset and prints as
    // a running total.
    stats["granadas"] = 0;
    if (auto* ph = phone.get()) {
        ph->open();
        ph->_app("dron");
        ph->close();
    }
    k->drone_drop("gren");
    // The grenades do not arrive within the call, so the count is read only after the drone has
    // had time to deliver.
    co_await tree()->wait(3.4);
    eng::printf_line("[prueba] t101 granadas por dron={} drones={}", stat("granadas"), stat("drones"));
}

}  // namespace vq
