#include "world/citysound.h"

namespace vq {

void citysound::gunfire(const eng::Vec3&) {}

}  // namespace vq
