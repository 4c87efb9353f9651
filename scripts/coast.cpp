/*
 * Building and ticking the coast, both with empty bodies.
 */
#include "coast.h"

namespace vq {

void coast::build(vq::city*) {}
void coast::tick(double) {}

}  // namespace vq
