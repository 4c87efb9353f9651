/*
 * Of the weapon state, to_data turns into JSON each owned gun's mag and res under the gun's id,
 * the gun in hand and the armor. Starting from json::object() makes an empty owned list come out
 * as {} and not as null.
 */
#include "weapons.h"

namespace vq {

void weapons::setup_actions() {}
void weapons::update(double) {}
void weapons::select(const std::string&) {}
nlohmann::json weapons::to_data() const {
    nlohmann::json guns = nlohmann::json::object();
    for (const auto& [id, g] : owned) guns[id] = {{"mag", g.mag}, {"res", g.res}};
    return {{"owned", guns}, {"cur", cur}, {"armor", armor}};
}
void weapons::from_data(const nlohmann::json&) {}
void weapons::on_busted() {}
void weapons::fire() {}
void weapons::tracer(const eng::Vec3&, const eng::Vec3&, const eng::Color&) {}
void weapons::open_shop() {}
int weapons::mag_size(const std::string&) const { return 0; }
bool weapons::has_mod(const std::string&, const std::string&) const { return false; }
void weapons::refresh_melee() {}
void weapons::_hit_car(car*, double) {}
void weapons::_noise(const eng::Vec3&) {}

}  // namespace vq
