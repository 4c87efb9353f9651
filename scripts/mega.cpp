#include "mega.h"

#include "main.h"

namespace vq {

void mega::_ready() {
    // Nothing starts on its own while the game checks itself or takes pictures.
    quiet = main && (main->self_check() || main->capture_mode);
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
