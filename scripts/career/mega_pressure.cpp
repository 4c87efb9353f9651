// The chop shop's daily list.
#include <algorithm>

#include "career/mega.h"
#include "os/random.h"

namespace vq {

std::vector<std::string> mega::chop_list() const {
    // A generator of its own, seeded by the local date: one list all day, the same for everyone.
    eng::Random r(static_cast<uint64_t>(_day_num()) * 31u);
    std::vector<std::string> out;
    while (out.size() < 3) {
        const std::string t = CHOP_TYPES[r.raw() % CHOP_TYPES.size()];
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    return out;
}

}  // namespace vq
