#include "world/life.h"

#include <cmath>

#include "people/pedestrian.h"
#include "people/player.h"
#include "root/main.h"

namespace vq {

void life::_ready() {
    if (!main || !peds.empty()) return;
    rng_.randomize();
    for (int i = 0; i < PEDS; ++i) {
        auto p = std::make_unique<pedestrian>();
        p->main = main;
        p->rand = &rng_;
        peds.push_back(main->add_child(std::move(p))->handle());
    }
    set_night(main->is_night);
}

void life::alarm(const eng::Vec3& pos) {
    alarms.push_back(pos);
    for (const auto& h : peds)
        if (auto* v = hittable::of(h.get())) v->alarm(pos);
}

void life::set_night(bool on) {
    night_switches.push_back(on);
    night = on;
}

double life::hour() const {
    const double t = main ? main->time_of_day : 0.0;
    return std::fmod(t * 24.0 + 6.0, 24.0);
}

void life::_process(double dt) {
    if (!main || !main->player) return;
    _run_over_player();
    _people(dt);
    _weather(dt);
}

}  // namespace vq
