#pragma once
// The gang agency: hired mates, contracts, raids and the car dealer.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class crew : public activity {
public:
    crew() : activity("Crew") {}

    std::string surv_text() const { return {}; }
    void open_office() {}
    void open_dealer() {}
    void start_biz_raid(const std::string& /*id*/) {}
    std::vector<PlaceItem> garage_items() { return {}; }
};

}  // namespace vq
