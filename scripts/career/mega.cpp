#include "career/mega.h"

#include <algorithm>
#include <cmath>

#include "root/main.h"

namespace vq {

void mega::_ready() {
    // Nothing starts on its own while the game checks itself or takes pictures.
    quiet = main && (main->self_check() || main->capture_mode);
}

int mega::sk(const std::string& id) const {
    if (!main) return 0;
    auto it = main->stats.find("sk_" + id);
    return it == main->stats.end() ? 0 : static_cast<int>(std::clamp<int64_t>(it->second, 0, 5));
}

int64_t mega::discount(int64_t price) const {
    // Halves away from zero.
    return std::llround(static_cast<double>(price) * (1.0 - 0.04 * sk("labia")));
}

void mega::dmg_number(const eng::Vec3&, double) {}
void mega::buzz(int) {}
void mega::car_alarm(car*) {}
void mega::carjack_victim(car*) {}
void mega::start_event(const std::string&) {}
void mega::_spawn_patrol() {}
void mega::_activate(car*) {}
void mega::_service_spawn(const std::string&, const eng::Vec3&, eng::NodeHandle) {}
void mega::_skills_apply() {}
void mega::_engine_fire() {}
void mega::bolt() {}
void mega::map_poi(const std::string&, const eng::Vec3&, const eng::Color&, bool) {}
void mega::open_menu(const std::string&) {}
void mega::drone_drop(const std::string&) {}

}  // namespace vq
