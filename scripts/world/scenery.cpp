#include "world/scenery.h"

namespace vq {

void scenery::build() {}

}  // namespace vq
