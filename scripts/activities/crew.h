#pragma once
// The gang agency: hired mates, contracts, raids and the car dealer.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class npc_mega;
class mate;

class crew : public activity {
public:
    crew() : activity("Crew") {}

    // A contract target, bodyguard or rival gunman was knocked out.
    virtual void on_hostile_down(npc_mega* /*n*/) {}
    // An armed person's shot aimed at the hired mates; at the player while no mate is in reach.
    virtual void shoot_mate(npc_mega* n);

    // The mates' names by hiring order.
    static constexpr std::array<const char*, 3> NAMES{"Toni «el Martillo»", "Rocío «Gata»", "Chema «Bisagra»"};
    // A mate's target near `from`: a hittable node, or null when none is in reach.
    virtual eng::Node3D* pick_target(const eng::Vec3& /*from*/) { return nullptr; }
    // The crew's training level, 0 to 5.
    virtual int level() const { return 0; }
    // A mate was knocked out.
    virtual void on_mate_down(mate* /*m*/) {}

    std::string surv_text() const { return {}; }
    void open_office() {}
    void open_dealer() {}
    void start_biz_raid(const std::string& /*id*/) {}
    std::vector<PlaceItem> garage_items() { return {}; }
};

}  // namespace vq
