#include "activities/events.h"

namespace vq {

void events::update(double) {}
void events::register_hit() {}

}  // namespace vq
