// Self-check items of the phone: every app of step 11, the contacts of step 22
// and the crime app of step 33.
#include <string>

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "interface/phone.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/citysound.h"

namespace vq {

eng::Task main::_check_phone_apps() {
    PhoneScript* ph = phone.get();
    if (!ph) co_return;
    money = 5000;
    ph->open();
    // Each app gets a frame of its own, so its screen is processed before the next one replaces
    // it.
    for (const char* id : {"contactos", "banco", "musica", "encargo", "voz", "logros"}) {
        ph->_app(id);
        co_await tree()->next_frame();
    }
    set_wanted(0);
    ph->_taxi(_poi_named("BAR"), "Bar");
    // Stands the player 6 m from the first live car that is not their own, so that an engine is
    // near when the sounds are handed out below. With no such car the player stays put.
    for (const auto& c : cars)
        if (c && c.get() != my_car.get()) {
            player->set_global_position(c->global_position() + eng::Vec3(6.0f, 0.0f, 0.0f));
            break;
        }
    ph->close();
    bool club_music = false;
    int bound = 0;
    if (citysound) {
        citysound->gunfire(player->global_position());
        // Called directly so that the count below need not wait for a frame.
        citysound->_assign_engines();
        club_music = citysound->club && citysound->club->stream();
        // Adds 1 for each engine sound that has a live car and 0 for the others.
        for (const auto& e : citysound->engines) bound += e.car.get() != nullptr;
    }
    eng::printf_line("[prueba] movil: abierto y apps OK, dinero tras taxi={} musica club={} motores con coche={}",
                     money, club_music, bound);
}

// The check is in getting through: the line is printed only if the contacts open and survive a
// frame.
eng::Task main::_check_phone_contacts() {
    PhoneScript* ph = phone.get();
    if (!ph) co_return;
    ph->open();
    ph->_contacts();
    co_await tree()->next_frame();
    ph->close();
    eng::print_line("[prueba] movil con El Gato OK");
}

eng::Task main::_test33() {
    co_await _check_truck();
    // 2. The phone's crime app opens the career menu at its heists.
    PhoneScript* ph = phone.get();
    // Without a phone the step ends here, before the export check.
    if (!ph) co_return;
    player->exit_vehicle();
    set_wanted(0);
    ph->open();
    ph->_app("crimen");
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t33 app crimen abre menu={}", shop && shop->open_now());
    // Closed again so that the export check does not start with the menu open.
    if (shop) shop->close();
    co_await _check_export();
}

}  // namespace vq
