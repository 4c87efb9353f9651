#pragma once
// Phased heists, the hacking minigame and the car export.
#include <optional>
#include <string>
#include <vector>

#include "activity.h"

namespace vq {

class heists : public activity {
public:
    heists() : activity("Heists") {}

};

}  // namespace vq
