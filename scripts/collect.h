#pragma once
// Collectibles, graffiti, photo spots and the beach shooting gallery.
#include <optional>
#include <string>
#include <vector>

#include "activity.h"

namespace vq {

class collect : public activity {
public:
    collect() : activity("Collect") {}

    std::optional<PlaceItem> gallery_item() { return std::nullopt; }
};

}  // namespace vq
