#include "career/territory.h"

namespace vq {

void territory::update(double) {}
void territory::set_owned(const std::vector<int>&) {}

}  // namespace vq
