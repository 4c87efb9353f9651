#pragma once
// A solo game in play for the tests that walk and drive in it.
#include <string>

#include "root/game_fixture.h"

namespace vqtest {

// Started with no intro camera, two frames run and no stars; returns the start error.
inline std::string start_play(Game& g) {
    std::string err = g.m->start_game("solo", "", "Ana");
    if (!err.empty()) return err;
    g.tree.tweens().clear();
    g.frames(2);
    g.m->set_wanted(0);
    return "";
}

}  // namespace vqtest
