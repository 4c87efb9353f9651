#pragma once
// The tutorial for a new player.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class tutorial : public activity {
public:
    tutorial() : activity("Tutorial") {}

};

}  // namespace vq
