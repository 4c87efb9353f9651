// Self-check step of the night burglary and the club dance (step 42).
#include <string>

#include <fmt/format.h>

#include "activities/nights.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"

namespace vq {

eng::Task main::_test42() {
    NightsScript* n = nights.get();
    if (!n || !player) co_return;
    player->exit_vehicle();
    set_wanted(0);
    // The night flag and the houses are read only after five frames, which gives the updates time
    // to follow the new clock.
    time_of_day = 0.72;
    for (int i = 0; i < 5; ++i) co_await tree()->next_frame();
    eng::printf_line("[prueba] t42 noche={} casas={}", is_night, n->houses.size());

    const int64_t before = money;
    bool done = false;
    if (!n->houses.empty()) {
        // Copied by value, since the list of houses may change while the step waits.
        const eng::Vec3 door = n->houses.front().pos;
        player->velocity = eng::Vec3(0.0f);
        player->set_global_position(door + eng::Vec3(0.0f, 0.5f, 0.0f));
        co_await tree()->next_physics_step();
        tree()->input().action_press("interact");
        // Holds the key for at most 70 x 0.1 = 7 s. The list is tested again on each pass before
        // front() is used, because it can empty during a wait; the same test guards the reading
        // below.
        for (int i = 0; i < 70 && !n->houses.empty() && !n->houses.front().done; ++i) co_await tree()->wait(0.1);
        tree()->input().action_release("interact");
        done = !n->houses.empty() && n->houses.front().done;
    }
    eng::printf_line("[prueba] t42 robada={} botin={} casas={}", done, money - before, stat("casas"));
    set_wanted(0);

    n->start_dance();
    for (int i = 0; i < nights::STEPS && n->dance; ++i) {
        // Presses exactly what the dance asks for, so no step is missed on purpose. The loop also
        // looks at the dance itself, which may end before the last step.
        n->dance_press(n->dance->want);
        co_await tree()->next_frame();
    }
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t42 baile max={} fin={} chat_open={}", stat("baile_max"), !n->dance, chat_open);
}

}  // namespace vq
