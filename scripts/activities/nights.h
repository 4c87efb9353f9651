#pragma once
// Night burglary and the club dance.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class nights : public activity {
public:
    nights() : activity("Nights") {}

    void _club_prompt() {}

};

}  // namespace vq
