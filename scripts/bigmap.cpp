/*
 * Passes a chosen map point to main; an empty one clears the waypoint.
 */
#include "bigmap.h"

#include "main.h"

namespace vq {

void bigmap::set_waypoint(std::optional<eng::Vec3> pos) {
    if (main) main->waypoint = pos;
}

}  // namespace vq
