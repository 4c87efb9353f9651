#pragma once
// Underground fights and the guard dog.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class npc_mega;

class fights : public activity {
public:
    fights() : activity("Fights") {}

    // A boxer of a fight was knocked out.
    virtual void on_down(npc_mega* /*n*/) {}
};

}  // namespace vq
