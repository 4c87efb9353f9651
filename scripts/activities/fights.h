#pragma once
// Underground fights and the guard dog.
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace vq {

class fights : public activity {
public:
    fights() : activity("Fights") {}

};

}  // namespace vq
