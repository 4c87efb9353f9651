#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "root/activity.h"
#include "online/admin.h"
#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "interface/bigmap.h"
#include "vehicles/car.h"
#include "people/character.h"
#include "world/city.h"
#include "world/citysound.h"
#include "world/coast.h"
#include "activities/collect.h"
#include "activities/crew.h"
#include "activities/events.h"
#include "activities/extras.h"
#include "activities/fights.h"
#include "activities/heists.h"
#include "interface/hud.h"
#include "activities/jobs2.h"
#include "world/life.h"
#include "career/mega.h"
#include "interface/menu.h"
#include "online/net.h"
#include "world/look.h"
#include "activities/nights.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "render/environment.h"
#include "render/graphics_preset.h"
#include "render/mesh.h"
#include "render/material.h"
#include "render/particles.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/json.h"
#include "os/log.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "interface/pause.h"
#include "ui/control.h"
#include "interface/phone.h"
#include "people/player.h"
#include "activities/racers.h"
#include "world/scenery.h"
#include "interface/scoreboard.h"
#include "sound/sfx.h"
#include "interface/shop.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "career/territory.h"
#include "interface/touch.h"
#include "activities/tutorial.h"
#include "online/voice.h"
#include "combat/weapons.h"

namespace vq {

// ---- self-check driver ------------------------------------------------------------

void main::_start_self_check() { tree()->start(_selftest(), this); }

std::vector<main::SelfCheckStep> main::self_check_steps() const {
    // Steps join this list, in the driver's order, as their activities are built.
    return {
        {19, &main::_test19},
    };
}

std::string main::_null_or(std::optional<eng::Vec3> p) {
    if (!p) return "null";
    return fmt::format("({}, {}, {})", p->x, p->y, p->z);
}

eng::Task main::_selftest() {
    co_await tree()->wait(2.0);
    std::optional<std::string> alone = switch_value("--solo=");
    if (!alone && has_switch("--t11")) alone = "11";
    if (alone) {
        for (const auto& step : self_check_steps()) {
            if (std::to_string(step.number) != *alone) continue;
            co_await (this->*step.run)();
            eng::print_line("[prueba] FIN OK");
            quit(0);
            co_return;
        }
        eng::printf_line("[prueba] no hay ninguna prueba con el número «{}»", *alone);
        quit(2);
        co_return;
    }
    co_await _core_tour();
    for (const auto& step : self_check_steps()) {
        co_await (this->*step.run)();
        if (step.number == 11) set_wanted(0);
    }
    eng::print_line("[prueba] FIN OK");
    quit(0);
}

eng::Task main::_core_tour() {
    // The items of the tour whose objects are in place; each prints what it finds.
    set_wanted(3);
    co_await tree()->wait(3.0);
    size_t chasing = 0;
    for (const auto& c : police_cars) chasing += c ? 1 : 0;
    eng::printf_line("[prueba] policias={}", chasing);
    set_wanted(5);
    co_await tree()->wait(2.0);
    bool heli_there = heli.handle().valid();
    eng::printf_line("[prueba] helicoptero={} alumbra={} objetivo encargo={}", heli_there, false,
                     _null_or(job_target()));

    time_of_day = 0.8;
    co_await tree()->wait(1.0);
    eng::printf_line("[prueba] noche={}", is_night);

    std::string types;
    for (const auto& c : cars)
        if (c) types += (types.empty() ? "" : ", ") + c->type_id;
    eng::printf_line("[prueba] tipos de coche: [{}]", types);

    set_wanted(0);
    eng::printf_line("[prueba] premio diario: racha={}", streak);

    int atms = 0;
    for (const auto& spot : city->rob_spots) atms += std::string_view(spot.name).starts_with("Cajero") ? 1 : 0;
    eng::printf_line("[prueba] cajeros={}", atms);
}

eng::Task main::_test19() {
    // The motorbike, the neon and the taxi fare join this step with their activities.
    hud->_toggle_photo();
    const double stopped = tree()->time_scale().value();
    hud->photo_filter = 1;
    hud->_apply_filter();
    hud->_toggle_photo();
    const double after = tree()->time_scale().value();
    const bool colour = env && env->environment && env->environment->saturation > 1.0f;
    eng::printf_line("[prueba] modo foto: parado={} vuelve={} color={}", stopped == 0.0, after == 1.0, colour);
    co_return;
}

void main::_bot(double) {}
void main::_capture() {}

}  // namespace vq
