/*
 * The city's build and update steps, all with empty bodies.
 */
#include "city.h"

namespace vq {

void city::build() {}
void city::build_ramps() {}
void city::build_atms() {}
void city::build_props() {}
void city::update_props(double) {}

}  // namespace vq
