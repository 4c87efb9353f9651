/*
 * Stores the owned zones it is given; the per-step update does nothing.
 */
#include "territory.h"

namespace vq {

void territory::update(double) {}
void territory::set_owned(const std::vector<int>& zones) { owned = zones; }

}  // namespace vq
