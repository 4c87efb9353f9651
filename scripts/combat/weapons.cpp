#include "combat/weapons.h"

#include "interface/hud.h"
#include "root/main.h"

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
double weapons::absorb(double amount) {
    if (armor <= 0.0) return amount;
    double taken = 0.7 * amount;
    armor -= taken;
    if (armor < 0.0) {
        taken += armor;
        armor = 0.0;
        if (main && main->hud) main->hud->show_msg("¡Tu chaleco antibalas se ha roto!", {1.0f, 0.6f, 0.4f}, 1.5);
    }
    return amount - taken;
}
void weapons::fire() {}
void weapons::tracer(const eng::Vec3&, const eng::Vec3&, const eng::Color&) {}
void weapons::open_shop() {}
int weapons::mag_size(const std::string&) const { return 0; }
bool weapons::has_mod(const std::string&, const std::string&) const { return false; }
void weapons::refresh_melee() {}
void weapons::_hit_car(car*, double) {}
void weapons::_noise(const eng::Vec3&) {}

}  // namespace vq
