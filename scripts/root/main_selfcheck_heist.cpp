#include "root/main.h"

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "os/log.h"
#include "people/player.h"
#include "vehicles/car.h"

namespace vq {

// The core tour's big bank heist: planned, driven, drilled and brought home.
eng::Task main::_tour_heist() {
    xp = 5000;
    heist_cd = 0.0;
    // The tuned own car of the garage item passes the fast-car phase.
    PlayerScript* p = player.get();
    if (p && !p->vehicle)
        if (CarScript* own = my_car.get()) {
            p->set_global_position(own->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
            _enter_only(own);
        }
    _start_heist();
    co_await tree()->wait(0.3);
    eng::printf_line("[prueba] golpe fase={} · {}", heist ? heist->phase : 0, objective_text());

    p = player.get();
    if (p && p->in_vehicle()) p->exit_vehicle();
    if (auto at = heist_target(); p && at) p->set_global_position(*at + eng::Vec3(0.0f, 0.6f, 0.0f));
    co_await tree()->wait(0.2);
    if (heist) heist->t = HEIST_DRILL - 0.6;
    tree()->input().action_press("interact");
    co_await tree()->wait(0.9);
    tree()->input().action_release("interact");
    eng::printf_line("[prueba] golpe fase={} estrellas={}", heist ? heist->phase : 0, wanted);

    p = player.get();
    if (auto at = heist_target(); p && at) p->set_global_position(*at + eng::Vec3(0.0f, 0.6f, 0.0f));
    co_await tree()->wait(0.3);
    eng::printf_line("[prueba] golpe terminado={} golpes={} dinero={}", !heist.has_value(), stat("golpes"), money);
    // The tour runs on with no chase behind it.
    set_wanted(0);
}

}  // namespace vq
