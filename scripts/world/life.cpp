#include "world/life.h"

namespace vq {

void life::alarm(const eng::Vec3& pos) { alarms.push_back(pos); }
void life::set_night(bool night) { night_switches.push_back(night); }
void life::respawn_traffic(car*) {}

}  // namespace vq
