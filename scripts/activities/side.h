#pragma once
// Favours, hidden money bags and the gym.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class side : public activity {
public:
    side() : activity("Side") {}

    void open_gym() {}
    double punch_damage() const { return 25.0; }
    double sprint_bonus() const { return 0.0; }
    double regen_mult() const { return 1.0; }
};

}  // namespace vq
