/*
 * Supplies grass_blades as a no-op that ignores all its arguments.
 */
#include "world/city.h"

namespace vq {

void city::grass_blades(const eng::Vec3&, float, float, int, int, bool) {}

}  // namespace vq
