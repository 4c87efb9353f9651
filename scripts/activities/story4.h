#pragma once
// The final chapter, told by El Gato once the three earlier lines are done.
#include <array>

#include "activities/story_activity.h"

namespace vq {

class story4 : public story_activity {
public:
    story4();

    static const std::array<StoryMission, 3> STORY;
    static const StoryLine LINE;
};

}  // namespace vq
