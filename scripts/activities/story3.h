#pragma once
// The story line of El Comisario.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class story3 : public activity {
public:
    story3() : activity("Story3") {}

    std::optional<PlaceItem> item() { return std::nullopt; }
    std::optional<PlaceItem> hideout_row() override { return item(); }
};

}  // namespace vq
