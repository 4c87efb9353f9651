// Self-check steps of the feats between players: the test feat, the version
// warning, a shared loot and a friend's map mark.
#include "root/main.h"

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "online/net.h"
#include "os/log.h"
#include "people/player.h"
#include "world/city.h"

namespace vq {

eng::Task main::_test39() {
    // 1. A feat of our own: nothing goes out while not online.
    player->exit_vehicle();
    set_wanted(0);
    player->set_global_position(city->station_point + eng::Vec3(0.0f, 0.0f, 8.0f));
    co_await tree()->next_physics_step();
    announce("prueba de hazaña");
    // 2. The prison break.
    co_await _test39_break();
    // 3. Another player's feat (a self-check has no avatar for him).
    if (auto* n = net.get()) n->_feat("Amigo", "★ ha probado las hazañas");
}

eng::Task main::_test51_versions() {
    // 2. An old version is named, our own one says nothing.
    if (auto* n = net.get()) {
        n->_feat("Amigo", "★ usa la versión 0.1");
        n->_feat("Amigo", std::string("★ usa la versión ") + GAME_VERSION);
        eng::print_line("[prueba] t51 aviso de version ok");
    }
    co_return;
}

eng::Task main::_test77() {
    auto* n = net.get();
    if (!n) co_return;
    // 1. A heist finished where the player stands.
    const eng::Vec3 at = player->global_position();
    const int64_t before = money;
    n->_feat("Amigo", fmt::format("★ ha completado «Golpe» (+10.000 €) [g:10000:{}:{}]", static_cast<int>(at.x),
                                  static_cast<int>(at.z)));
    eng::printf_line("[prueba] t77 parte del botin={}", money - before);
    // 2. A friend's mark lands on an empty map.
    waypoint.reset();
    n->_feat("Amigo", "★ ha marcado un punto en el mapa [w:200:300]");
    eng::printf_line("[prueba] t77 destino del amigo={}", _null_or(waypoint));
    waypoint.reset();
}

}  // namespace vq
