// Self-check: the admin panel and god mode.
#include <fmt/format.h>

#include "online/admin.h"
#include "online/net.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

// Runs the admin panel through its own calls and prints each outcome; nothing is asserted, so the
// log has to be read. Does nothing without both the panel and the network object. Rain, panel and
// god mode are switched off again, but the player stays where the teleport left them.
void main::_check_admin_panel() {
    AdminScript* a = admin.get();
    if (!a || !net) return;
    // Offline the panel opens for whoever holds a key file.
    net->ensure_key();
    eng::printf_line("[prueba] admin permitido={}", net->is_admin());
    a->open();
    eng::printf_line("[prueba] panel admin abierto={} lugares={} jugadores={}", a->is_open(), a->places.size(),
                     a->player_lines().size());
    // Counted before the spawn so the log shows whether the car joined the shared list, not just
    // that a pointer came back.
    const size_t before = cars.size();
    CarScript* cop = a->_spawn_car("berlina", true);
    eng::printf_line("[prueba] patrulla de admin={} coches {} -> {}", cop != nullptr, before, cars.size());
    // Falls back to the city spawn point, or the origin without a city; with several BAR places
    // the last one wins.
    eng::Vec3 bar = city ? city->spawn_point : eng::Vec3(0.0f);
    for (const auto& p : city ? city->pois : std::vector<Poi>{})
        if (p.name.starts_with("BAR")) bar = p.pos + eng::Vec3(0.0f, 0.0f, -6.0f);
    player->exit_vehicle();
    a->teleport(bar);
    const eng::Vec3 at = player->global_position();
    eng::printf_line("[prueba] teletransporte al bar: {:.0f} {:.0f}", at.x, at.z);
    a->_rain(true);
    eng::printf_line("[prueba] lluvia={}", life && life->raining);
    a->_rain(false);
    a->close();
    eng::printf_line("[prueba] panel admin cerrado={}", !a->is_open());

    a->god = true;
    // A known start makes the hit readable: 100 -> 100 means god mode blocked it, a lower second
    // number means it did not.
    player->health = 100.0;
    const double hp = player->health;
    player->hurt(50.0);
    eng::printf_line("[prueba] modo dios: vida {:.0f} -> {:.0f}", hp, player->health);
    a->god = false;
}

}  // namespace vq
