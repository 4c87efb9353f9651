#include "interface/bigmap.h"

namespace vq {

void bigmap::set_waypoint(std::optional<eng::Vec3>) {}

}  // namespace vq
