#pragma once
// The tutorial for a new player.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class tutorial : public activity {
public:
    tutorial() : activity("Tutorial") {}

    // Ends the tutorial for good (the settings row "Saltar el tutorial").
    virtual void skip();

};

}  // namespace vq
