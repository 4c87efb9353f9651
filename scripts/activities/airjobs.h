#pragma once
// Helicopter jobs and the boat race.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class airjobs : public activity {
public:
    airjobs() : activity("AirJobs") {}

};

}  // namespace vq
