#pragma once
// The final chapter, told by El Gato once the three earlier lines are done.
#include <array>
#include <optional>
#include <string>

#include "activities/story_machine.h"
#include "root/activity.h"

namespace vq {

class story4 : public activity {
public:
    story4();

    static const std::array<StoryMission, 3> STORY;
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
