#pragma once
// Casino, pizza delivery and the first story line.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class extras : public activity {
public:
    extras() : activity("Extras") {}

    std::string pizza_text() const { return {}; }
    std::string story_text() const { return {}; }
    void open_casino() {}
    void open_pizzeria() {}
    void start_pizza() {}
    std::optional<PlaceItem> story_item() { return std::nullopt; }
    std::optional<PlaceItem> hideout_row() override { return story_item(); }
};

}  // namespace vq
