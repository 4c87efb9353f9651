/*
 * Gives five player actions empty bodies, so calling them changes nothing.
 */
#include "player.h"

namespace vq {

void player::try_enter() {}
void player::exit_vehicle() {}
void player::roll() {}
void player::hurt(double) {}
void player::_show_parachute() {}

}  // namespace vq
