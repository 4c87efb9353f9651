// Cost of a big survival wave, headless: the frame that spawns wave 10 on the quay (22
// rivals with bodies, tags and map squares) and the next 60 frames of the fight, the player
// standing at the arena's centre with a pistol in hand. The spawn is played five times
// (the wave beaten in between) after a first wave has warmed the body models; prints each
// spawn frame's milliseconds, their median, and the fight's mean and worst frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_game.h"

#include "activities/crew.h"
#include "combat/weapons.h"
#include "core/main_loop.h"
#include "os/worker_pool.h"
#include "people/npc_mega.h"
#include "people/player.h"

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int standing(const std::vector<eng::NodeHandle>& people) {
    int n = 0;
    for (const auto& h : people)
        if (auto* p = dynamic_cast<vq::npc_mega*>(h.get()); p && !p->is_down && !p->is_queued_for_deletion()) ++n;
    return n;
}

void knock_down(const std::vector<eng::NodeHandle>& people) {
    for (const auto& h : people)
        if (auto* p = dynamic_cast<vq::npc_mega*>(h.get()); p && !p->is_down)
            p->take_hit(999.0, p->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
}

}  // namespace

int main() {
    const std::string dir = bench::quiet_user_dir("vq_bench_survival");
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    loop.hooks().begin_frame = [] { eng::workers().drain(); };
    vq::main* m = bench::start_solo(tree, "Muelle");
    if (!m || !m->crew || !m->weapons || !m->player) return 1;
    for (int f = 0; f < 60; ++f) loop.step(1.0 / 60.0);
    m->stats["eventos_off"] = 1;  // no raid or street event in the way
    m->weapons->owned["pistola"] = {12, 200};
    m->weapons->select("pistola");

    vq::crew* c = m->crew.get();
    c->start_survival();
    // The first wave comes after its pause; it loads what the bodies need.
    for (int f = 0; f < 600 && c->surv && c->surv->wave < 1; ++f) loop.step(1.0 / 60.0);
    if (!c->surv || c->surv->wave != 1) {
        std::printf("la supervivencia no empieza\n");
        return 1;
    }

    std::vector<double> spawns, fight;
    int spawned = 0;
    for (int trial = 0; trial < 5; ++trial) {
        knock_down(c->surv->enemies);
        loop.step(1.0 / 60.0);
        if (!c->surv) break;
        c->surv->wave = 9;
        c->surv->pause = 0.0;
        m->player->health = 100.0;
        const double t0 = now_ms();
        loop.step(1.0 / 60.0);
        spawns.push_back(now_ms() - t0);
        if (!c->surv || c->surv->wave != 10) {
            std::printf("la oleada 10 no sale\n");
            return 1;
        }
        spawned = standing(c->surv->enemies);
        for (int f = 0; f < 60 && c->surv; ++f) {
            m->player->health = 100.0;  // the fight goes on whatever they land
            const double f0 = now_ms();
            loop.step(1.0 / 60.0);
            fight.push_back(now_ms() - f0);
        }
        if (!c->surv) break;
    }
    if (spawns.empty() || fight.empty()) return 1;

    std::printf("survival wave 10: %d rivals standing after the spawn frame (goal: 22)\n", spawned);
    std::printf("spawn frame:");
    for (double s : spawns) std::printf(" %.2f", s);
    std::vector<double> sorted = spawns;
    std::sort(sorted.begin(), sorted.end());
    std::printf(" ms; median %.2f ms (goal: under 8 ms on one core)\n", sorted[sorted.size() / 2]);
    double sum = 0.0;
    for (double x : fight) sum += x;
    std::printf("next 60 frames of the fight (%zu frames in all): mean %.2f ms, worst %.2f ms\n", fight.size(),
                sum / static_cast<double>(fight.size()), *std::max_element(fight.begin(), fight.end()));
    tree.root()->remove_child(m).reset();
    eng::set_user_data_dir("");
    eng::remove_path(dir, true);
    return 0;
}
