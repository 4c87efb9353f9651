#pragma once
// The gang agency: hired mates, contracts, raids and the car dealer.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class npc_mega;

class crew : public activity {
public:
    crew() : activity("Crew") {}

    // A contract target, bodyguard or rival gunman was knocked out.
    virtual void on_hostile_down(npc_mega* /*n*/) {}
    // An armed person's shot aimed at the hired mates; at the player while no mate is in reach.
    virtual void shoot_mate(npc_mega* n);

    std::string surv_text() const { return {}; }
    void open_office() {}
    void open_dealer() {}
    void start_biz_raid(const std::string& /*id*/) {}
    std::vector<PlaceItem> garage_items() { return {}; }
};

}  // namespace vq
