#pragma once
// An activity that runs one story line: the line's machine does the work, the story only
// brings its table and its words.
#include <optional>
#include <string>
#include <utility>

#include "activities/story_machine.h"
#include "root/activity.h"

namespace vq {

class story_activity : public activity {
public:
    story_activity(std::string name, const StoryLine& line) : activity(std::move(name)), machine(line) {}

    story_machine machine;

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
