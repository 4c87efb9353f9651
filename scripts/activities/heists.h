#pragma once
// Phased heists, the hacking minigame and the car export.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "root/activity.h"

namespace vq {

class heists : public activity {
public:
    heists() : activity("Heists") {}

    // The current step of the running phased heist; its "t" names its kind. Null when none runs.
    nlohmann::json _step() const { return nullptr; }
    void _place() {}
    void start_export() {}
    // The rows of the career menu's "Golpes" tab.
    std::vector<PlaceItem> menu_items() { return {}; }

};

}  // namespace vq
