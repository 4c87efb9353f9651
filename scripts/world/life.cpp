/*
 * Fills the city with pedestrians, traffic cars and a pool of lamp lights, then advances them with
 * the weather each frame. _ready does its setup once, a non-empty `peds` marking it as done, and
 * ends by applying the root's night state and making the rain emitter. Each frame _process moves
 * that emitter before _weather sets how strongly it rains. set_night passes the switch to the city
 * and its cars.
 */
#include "world/life.h"

#include <cmath>

#include "people/pedestrian.h"
#include "render/light.h"
#include "vehicles/car.h"
#include "world/city.h"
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
    for (int i = 0; i < TRAFFIC; ++i) _spawn_traffic();
    for (int i = 0; i < LIGHTS; ++i) {
        auto l = std::make_unique<eng::OmniLight3D>("LampLight");
        l->color = eng::Color{1.0f, 0.68f, 0.36f, 1.0f};
        l->energy = 3.0f;
        l->range = 16.0f;
        l->shadow = false;
        l->set_visible(false);
        lamp_lights.emplace_back(static_cast<eng::OmniLight3D*>(main->add_child(std::move(l))));
    }
    set_night(main->is_night);
    _make_rain();
}

void life::alarm(const eng::Vec3& pos) {
    alarms.push_back(pos);
    for (const auto& h : peds)
        if (auto* v = hittable::of(h.get())) v->alarm(pos);
}

void life::set_night(bool on) {
    night_switches.push_back(on);
    night = on;
    if (!main) return;
    if (auto* c = main->city.get()) c->set_night(on);
    for (const auto* list : {&main->cars, &main->police_cars})
        for (const auto& w : *list)
            if (auto* c = w.get(); c && !c->is_queued_for_deletion()) c->set_lights(on);
    // Only switching off is handled here; when night begins, _lamps places a light before showing
    // it.
    if (!on)
        for (const auto& l : lamp_lights)
            if (auto* o = l.get()) o->set_visible(false);
}

double life::hour() const {
    const double t = main ? main->time_of_day : 0.0;
    // A clock of 0 is 06:00; 0.75 gives 18 + 6 = 24, which fmod wraps to midnight.
    return std::fmod(t * 24.0 + 6.0, 24.0);
}

void life::_process(double dt) {
    if (!main || !main->player) return;
    _run_over_player();
    _people(dt);
    _rain_follow();
    _weather(dt);
    _lamps(dt);
}

}  // namespace vq
