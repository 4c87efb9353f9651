#pragma once
// The story line of La Reina.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class story2 : public activity {
public:
    story2() : activity("Story2") {}

    std::optional<PlaceItem> item() { return std::nullopt; }
    std::optional<PlaceItem> hideout_row() override { return item(); }
};

}  // namespace vq
