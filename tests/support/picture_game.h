#pragma once
// A solo game made ready for a picture: no intro camera, no start menu, no banners or bars.
#include <string>

#include "interface/hud.h"
#include "interface/menu.h"
#include "root/game_fixture.h"

namespace vqtest {

// Returns the start error; on success the street is what the next frame draws.
inline std::string start_picture_game(Game& g) {
    std::string err = g.m->start_game("solo", "", "Ana");
    if (!err.empty()) return err;
    g.tree.tweens().clear();
    vq::main* m = g.m;
    // The start menu goes once play starts from it.
    if (auto* start = m->menu.get()) start->queue_free();
    vq::hud* h = m->hud.get();
    h->big_t = 0.0;
    h->msg_t = 0.0;
    h->bars_t = 0.0;
    return "";
}

}  // namespace vqtest
