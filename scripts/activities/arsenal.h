#pragma once
// Safe houses, grenades, bullet time, the helipad and the military zone.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class arsenal : public activity {
public:
    arsenal() : activity("Arsenal") {}

    void open_pad() {}
    void _build_pad() {}
    void _build_zone() {}
    // The blast of grenades, rockets and the tank cannon.
    void explode(const eng::Vec3& /*pos*/) {}
};

}  // namespace vq
