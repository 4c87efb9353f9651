#include "root/main.h"

#include <cmath>

#include <fmt/format.h>

#include "combat/hittable.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "os/log.h"
#include "people/player.h"
#include "root/street_hold.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

// ---- core-tour items of the pickpocketing, the stunt ramp and the drift ------------------

eng::Task main::_tour_pickpocket() {
    PlayerScript* p = player.get();
    if (p->in_vehicle()) p->exit_vehicle();
    eng::Node3D* first = nullptr;
    if (life && !life->peds.empty()) first = hittable::body(life->peds.front().get());
    if (first) {
        const eng::Vec3 at = first->global_position();
        p->set_global_position(at + eng::Vec3(0.9f, 0.0f, 0.0f));
        prompt.clear();
        tree()->input().action_press("interact");
        co_await tree()->wait(1.4);
        tree()->input().action_release("interact");
    }
    eng::printf_line("[prueba] carteras={}", stat("carteras"));
    if (life) {
        life->raining = false;
        life->weather_t = 0.0;
    }
    co_await tree()->wait(0.2);
}

eng::Task main::_tour_stunts() {
    set_wanted(0);
    PlayerScript* p = player.get();
    if (!city || city->ramps.empty()) co_return;
    // The own car when there is one, else one for the ride.
    CarScript* c = my_car.get();
    if (!c || c->health <= 0.0) {
        c = _spawn_car(p->global_position() + eng::Vec3(2.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "berlina");
        cars.emplace_back(c);
    }
    if (p->vehicle.get() != c) {
        if (p->in_vehicle()) p->exit_vehicle();
        p->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
        // A car parked or passing nearer than this one would take the key.
        _enter_only(c);
    }
    auto place = [c](const eng::Vec3& at, const eng::Vec3& dir, double speed) {
        c->set_global_position(at);
        c->set_rotation({0.0f, std::atan2(-dir.x, -dir.z), 0.0f});
        c->velocity = eng::Vec3(0.0f);
        c->travel = dir;
        c->air_t = 0.0;
        c->speed = speed;
    };
    eng::Input& in = tree()->input();

    // Nothing in the run-up, the flight or the landing of the jump, nor round the crossing
    // of the turn: traffic or a car left there by an earlier item would stop the car short.
    const RampRecord ramp = city->ramps.front();
    const eng::Vec3 centre = city::intersection({4, 4});
    street_hold hold(*this);
    hold.clear_along(ramp.start - ramp.dir * 50.0f, ramp.start + ramp.dir * 120.0f, 12.0f, c);
    hold.clear_along(centre - ramp.dir * 20.0f, centre + ramp.dir * 30.0f, 30.0f, c);

    // 24. Off the first ramp with the nitro on.
    place(ramp.start - ramp.dir * 40.0f + eng::Vec3(0.0f, 0.7f, 0.0f), ramp.dir, 20.0);
    c->nitro = c->nitro_cap();
    in.action_press("forward");
    in.action_press("sprint");
    co_await tree()->wait(1.2);
    eng::printf_line("[prueba] nitro: depósito={:.1f}/{} vel={:.1f} max={:.1f}", c->nitro, c->nitro_cap(), c->speed,
                     c->max_speed);
    in.action_release("sprint");
    co_await tree()->wait(2.5);
    in.action_release("forward");
    const eng::Vec3 landed = c->global_position();
    eng::printf_line("[prueba] saltos={} salto_max={} pos=({}, {}, {})", stat("saltos"), stat("salto_max"),
                     std::lround(landed.x), std::lround(landed.y), std::lround(landed.z));

    // 25. A handbrake turn short of the crossing (4, 4).
    place(centre - ramp.dir * 6.0f + eng::Vec3(0.0f, 0.7f, 0.0f), ramp.dir, 25.0);
    in.action_press("jump");
    in.action_press("left");
    co_await tree()->wait(0.7);
    in.action_release("jump");
    in.action_release("left");
    int marks = 0;
    for (const auto& w : skids)
        if (const eng::Node3D* m = w.get(); m && m->visible()) ++marks;
    eng::printf_line("[prueba] derrape pts={} marcas={}", static_cast<int64_t>(drift_score), marks);
    co_await tree()->wait(1.2);
    eng::printf_line("[prueba] derrape_max={}", stat("derrape_max"));
    hold.put_back();
}

}  // namespace vq
