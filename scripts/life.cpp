/*
 * Appends each alarm position to the alarms list, in call order.
 */
#include "life.h"

namespace vq {

void life::alarm(const eng::Vec3& pos) { alarms.push_back(pos); }
void life::set_night(bool) {}

}  // namespace vq
