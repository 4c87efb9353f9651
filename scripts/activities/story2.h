#pragma once
// The story line of La Reina, who runs the port.
#include <array>

#include "activities/story_activity.h"

namespace vq {

class story2 : public story_activity {
public:
    story2();

    static const std::array<StoryMission, 6> STORY;
    static const StoryLine LINE;
};

}  // namespace vq
