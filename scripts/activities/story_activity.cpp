/*
 * Connects the machine to the game and its owning node.
 */
#include "activities/story_activity.h"

namespace vq {

void story_activity::_ready() {
    machine.main = main;
    machine.owner = this;
    // Comes after main is set, since add_keys does nothing without it.
    machine.add_keys();
}

}  // namespace vq
