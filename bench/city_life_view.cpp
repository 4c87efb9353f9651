// What city life adds to the view's draw calls: the game started as the player starts
// it, 1280x720 offscreen at dusk in the rain with the night lights on, two views (the
// player's street camera at the spawn point and a street with walkers and traffic in
// it), every graphics preset; each view drawn with city life shown and again with its
// walkers, traffic, rain and lamp lights hidden. Prints both counts beside the goal.
#include <epoxy/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_game.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "os/log.h"
#include "os/worker_pool.h"
#include "online/net.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "render/window.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr unsigned kMaxViewCalls = 250;

// Which of city life's parts are drawn: 1 walkers, 2 traffic, 4 rain and lamp lights; a part
// drawn shows what the game itself shows (`seen`: the walkers city life left visible).
void show_life(vq::life* l, int parts, const std::vector<bool>& seen) {
    for (size_t i = 0; i < l->peds.size(); ++i)
        if (auto* n = dynamic_cast<eng::Node3D*>(l->peds[i].get())) n->set_visible((parts & 1) && seen[i]);
    for (const auto& h : l->traffic)
        if (auto* n = dynamic_cast<eng::Node3D*>(h.get())) n->set_visible(parts & 2);
    for (const auto& w : l->lamp_lights)
        if (auto* o = w.get()) o->set_visible(parts & 4);
    if (auto* e = l->rain.get()) e->set_visible(parts & 4);
}

}  // namespace

int main() {
    setenv("LP_NUM_THREADS", "8", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::string user_dir = bench::quiet_user_dir("vq_city_life_view");

    bench::HiddenGl gl = bench::open_hidden_gl(kWidth, kHeight);
    eng::Renderer* r = bench::renderer_or_say_why(gl, user_dir);
    if (!r) return 0;
    {
        bench::SoloGame run;
        vq::main* m = run.m;
        if (!m) return 1;
        vq::life* l = m->life.get();
        if (!l) return 1;
        m->time_of_day = 0.495;
        l->raining = true;
        l->rain_k = 1.0;
        l->weather_t = 1e9;
        for (int i = 0; i < 60; ++i) run.loop.step(1.0 / 60.0);

        // The second view: the walkers of two blocks on their pavements, two cars in the road.
        auto* street = m->make_child<eng::Camera3D>("BenchCamera");
        street->far = 400.0f;
        street->fov = 65.0f;
        street->set_global_position({218.5f, 1.7f, 263.0f});
        street->look_at({216.5f, 1.4f, 228.0f});

        std::printf("vista   preset  con vida  sin vida  de la vida  peatones  trafico  lluvia+luces  peatones cerca\n");
        unsigned worst = 0, worst_share = 0;
        for (int v = 0; v < 2; ++v) {
            if (v == 1) {
                m->player->set_global_position({219.5f, 0.1f, 270.0f});
                for (int i = 0; i < 8; ++i) {
                    auto* p = dynamic_cast<vq::pedestrian*>(l->peds.at(static_cast<size_t>(i)).get());
                    const bool right = i % 2 == 0;
                    p->block = right ? glm::ivec2{3, 3} : glm::ivec2{2, 3};
                    p->corners = vq::pedestrian::rectangle(p->block, 1.5);
                    p->set_global_position({right ? 225.5f : 208.5f, 0.08f, 256.0f - 4.5f * static_cast<float>(i)});
                    p->pause_t = 1000.0;
                }
                for (int i = 0; i < 2; ++i)
                    if (auto* c = dynamic_cast<vq::car*>(l->traffic.at(static_cast<size_t>(i)).get())) {
                        c->remote_driven = true;
                        c->speed = 0.0;
                        c->set_global_position({i ? 220.2f : 213.8f, 0.4f, i ? 222.0f : 236.0f});
                    }
                street->make_current();
                for (int i = 0; i < 30; ++i) run.loop.step(1.0 / 60.0);
            }
            int shown = 0;
            std::vector<bool> seen;
            for (const auto& h : l->peds) {
                auto* n = dynamic_cast<eng::Node3D*>(h.get());
                seen.push_back(n && n->visible());
                shown += seen.back() ? 1 : 0;
            }
            for (int q = 0; q < 4; ++q) {
                m->apply_quality(q);
                r->set_viewport_size({kWidth, kHeight});
                r->settings = m->render_settings;
                // All of it, none of it, then each part alone.
                const int masks[5] = {7, 0, 1, 2, 4};
                unsigned calls[5] = {0, 0, 0, 0, 0};
                for (int k = 0; k < 5; ++k) {
                    show_life(l, masks[k], seen);
                    for (int i = 0; i < 2; ++i) r->draw(run.tree);
                    glFinish();
                    const eng::FrameStats& s = r->stats();
                    calls[k] = s.draw_calls - s.shadow_draw_calls;
                }
                show_life(l, 7, seen);
                auto over = [&](unsigned c) { return c > calls[1] ? c - calls[1] : 0u; };
                const unsigned share = over(calls[0]);
                std::printf("%-6s  %6d  %9u  %8u  %10u  %8u  %7u  %12u  %14d\n", v ? "calle" : "salida", q, calls[0],
                            calls[1], share, over(calls[2]), over(calls[3]), over(calls[4]), shown);
                worst = std::max(worst, calls[0]);
                worst_share = std::max(worst_share, share);
            }
        }
        std::printf("[bench] city_life_view: la vida de la ciudad añade como mucho %u llamadas; la vista más cara pide %u\n",
                    worst_share, worst);
        std::printf("[bench] city_life_view: objetivo llamadas <= %u con la vida de la ciudad: %s\n", kMaxViewCalls,
                    worst <= kMaxViewCalls ? "si" : "NO");
    }
    eng::remove_path(user_dir, true);
    return 0;
}
