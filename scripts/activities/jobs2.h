#pragma once
// Vehicle jobs.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class jobs2 : public activity {
public:
    jobs2() : activity("Jobs2") {}

    void _next_perp() {}

};

}  // namespace vq
