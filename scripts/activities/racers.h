#pragma once
// Race rivals, race challenges, the drift challenge and unique jumps.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class racers : public activity {
public:
    racers() : activity("Racers") {}

    std::string drift_text() const { return {}; }
    std::string pos_text() const { return {}; }
    std::optional<PlaceItem> drift_item() { return std::nullopt; }
    // Extra euros by place at the end of a race.
    int64_t on_finish(int64_t /*prize*/) { return 0; }
    // A race challenge another player sent as a feat.
    void on_invite(const std::string& /*who*/, const std::string& /*text*/) {}
};

}  // namespace vq
