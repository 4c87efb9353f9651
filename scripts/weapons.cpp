#include "weapons.h"

namespace vq {

void weapons::setup_actions() {}
void weapons::update(double) {}
void weapons::select(const std::string&) {}
void weapons::from_data(const nlohmann::json&) {}
void weapons::on_busted() {}

}  // namespace vq
