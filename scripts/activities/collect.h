#pragma once
// Collectibles, graffiti, photo spots and the beach shooting gallery.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class collect : public activity {
public:
    collect() : activity("Collect") {}

    std::optional<PlaceItem> gallery_item() { return std::nullopt; }
    void on_target_hit(eng::Node* /*target*/) {}
    // A photo was saved: the photo challenge rewards one taken near its spots.
    void on_photo() {}
    // How many of the n lowest bits of a stats mask are set.
    int count(const std::string& /*key*/, int /*n*/) const { return 0; }
};

}  // namespace vq
