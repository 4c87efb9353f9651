#include "mega.h"

namespace vq {

void mega::dmg_number(const eng::Vec3&, double) {}
void mega::buzz(int) {}
void mega::car_alarm(car*) {}
void mega::carjack_victim(car*) {}

}  // namespace vq
