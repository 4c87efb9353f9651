#pragma once
// The story line of El Comisario, the police chief who pays for dirty work.
#include <array>

#include "activities/story_activity.h"

namespace vq {

class story3 : public story_activity {
public:
    story3();

    static const std::array<StoryMission, 6> STORY;
    static const StoryLine LINE;
};

}  // namespace vq
