// Cost of the vehicles' physics step: 60 vehicles driven with throttle and a
// little steering over the built city for 10 s of game time, no display.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "vehicles/car.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "root/main.h"
#include "os/files.h"
#include "people/player.h"

namespace {

double now_us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/vq_bench_drive_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    eng::set_user_data_dir(dir);

    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    double step_start = 0.0, physics_us = 0.0;
    int physics_steps = 0;
    // Each frame of 1/60 s runs one step: time from the frame's start to the step's end.
    loop.hooks().begin_frame = [&] { step_start = now_us(); };
    loop.hooks().physics_step = [&](double) {
        physics_us += now_us() - step_start;
        ++physics_steps;
    };

    auto g = std::make_unique<vq::main>();
    vq::main* m = g.get();
    tree.root()->add_child(std::move(g));
    auto p = std::make_unique<vq::player>();
    p->main = m;
    vq::player* me = static_cast<vq::player*>(m->add_child(std::move(p)));
    me->set_global_position({287, 1, 287});
    m->player = me;

    // On the crossings of the road lines, heading every way.
    int made = 0;
    for (int i = 1; i <= 8 && made < 60; ++i)
        for (int j = 1; j <= 8 && made < 60; ++j, ++made) {
            const eng::Vec3 at{70.0f * i + 7.0f, 0.2f, 70.0f * j + 7.0f};
            vq::car* c = m->_spawn_car(at, 1.5708f * static_cast<float>(made % 4), false, vq::origin::event, "");
            c->driver = me;
        }
    tree.input().action_press("forward");
    tree.input().action_press("left", 0.25f);

    const int frames = 600;
    const double t0 = now_us();
    for (int f = 0; f < frames; ++f) loop.step(1.0 / 60.0);
    const double total = now_us() - t0;

    std::printf("vehicles: %d driven, %d physics steps (%.1f s of game time)\n", made, physics_steps,
                physics_steps / 60.0);
    std::printf("physics step: %.1f us (%.2f us per vehicle)\n", physics_us / physics_steps,
                physics_us / physics_steps / made);
    std::printf("whole frame: %.1f us\n", total / frames);
    // Where they ended, to see that they drove and stayed on the ground.
    double speed = 0.0;
    float low = 1e9f, high = -1e9f;
    int sunk = 0;  // fell off the edge of the ground
    for (const auto& w : m->children())
        if (auto* c = dynamic_cast<vq::car*>(w.get())) {
            speed += std::abs(c->speed);
            low = std::min(low, c->global_position().y);
            high = std::max(high, c->global_position().y);
            sunk += c->global_position().y < -1.0f;
        }
    std::printf("at the end: mean speed %.1f m/s, heights %.2f to %.2f m, %d below the ground\n", speed / made, low,
                high, sunk);

    tree.root()->remove_child(m).reset();
    eng::set_user_data_dir("");
    eng::remove_path(dir, true);
    return 0;
}
