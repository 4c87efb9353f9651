#pragma once
// The story line of El Comisario, the police chief who pays for dirty work.
#include <array>
#include <optional>
#include <string>

#include "activities/story_machine.h"
#include "root/activity.h"

namespace vq {

class story3 : public activity {
public:
    story3();

    static const std::array<StoryMission, 6> STORY;
    static const StoryLine LINE;
    story_machine machine{LINE};

    void tick(double delta) override { machine.tick(delta); }
    std::string text() const override { return machine.text(); }
    bool active() const override { return machine.active(); }
    int idx() const { return machine.idx(); }
    void start() { machine.start(); }
    std::optional<PlaceItem> item() { return machine.item(); }
    std::optional<PlaceItem> hideout_row() override { return item(); }

    void _ready() override;
};

}  // namespace vq
