/*
 * These car operations have empty bodies, so calling them leaves the car's fields as they were.
 */
#include "car.h"

namespace vq {

void car::damage(double) {}
void car::repair() {}
void car::apply_stats() {}
void car::set_paint(const eng::Color&) {}
void car::set_neon(const std::optional<eng::Color>&) {}
void car::set_kit(const std::string&) {}
void car::set_lights(bool) {}
void car::make_service() {}

}  // namespace vq
