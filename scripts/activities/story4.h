#pragma once
// The final chapter.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class story4 : public activity {
public:
    story4() : activity("Story4") {}

    std::optional<PlaceItem> item() { return std::nullopt; }
    std::optional<PlaceItem> hideout_row() override { return item(); }
};

}  // namespace vq
