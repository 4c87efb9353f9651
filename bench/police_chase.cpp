// Cost of a police chase: the built city with its parked cars, 16 traffic cars
// on random roads and the player driving at 5 stars with five patrol cars after
// him, for 30 s of game time with no display. Prints the CPU time per frame
// (root update, children and physics step), mean and 99th percentile.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "os/random.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "vehicles/heli.h"
#include "world/city.h"

namespace {

// The weapons' own step with a police volley due in every frame: the chase cars'
// range and line-of-sight tests, the shot and its tracer.
void bench_police_fire(vq::main* m, eng::MainLoop& loop) {
    vq::weapons* w = m->weapons.get();
    if (!w) return;
    std::vector<double> times;
    int shots = 0;
    for (int f = 0; f < 600; ++f) {
        m->set_wanted(5);
        w->police_cd = 0.0;
        // The chase cars in a ring 10-22 m round the player, in range of their guns.
        int i = 0;
        for (const auto& h : m->police_cars)
            if (vq::car* c = h.get()) {
                const float a = 1.2566f * static_cast<float>(i), r = 10.0f + 3.0f * static_cast<float>(i++);
                c->set_global_position(m->player->global_position() + eng::Vec3(r * std::cos(a), 0.0f, r * std::sin(a)));
            }
        m->player->health = 100.0;
        const double t0 = std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now().time_since_epoch()).count();
        w->update(1.0 / 60.0);
        times.push_back(std::chrono::duration<double, std::micro>(
                            std::chrono::steady_clock::now().time_since_epoch()).count() - t0);
        for (const auto& n : m->children()) shots += n->name() == "Tracer" && !n->is_queued_for_deletion();
        loop.step(1.0 / 60.0);
    }
    double mean = 0.0;
    for (double t : times) mean += t;
    mean /= static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    std::printf("weapons update with a police volley due every frame (tracers alive, summed over the 600 frames: %d): mean %.1f us, "
                "99th percentile %.1f us (goal: mean under 1000 us)\n",
                shots, mean, times[times.size() * 99 / 100]);
}

double now_us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    double mean = 0.0, p99 = 0.0;
};

Figures figures(std::vector<double> v) {
    Figures f;
    if (v.empty()) return f;
    for (double x : v) f.mean += x;
    f.mean /= static_cast<double>(v.size());
    std::sort(v.begin(), v.end());
    f.p99 = v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(0.99 * static_cast<double>(v.size()))) - 1)];
    return f;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/vq_bench_police_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    eng::set_user_data_dir(dir);

    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    double frame_start = 0.0, physics_end = 0.0;
    loop.hooks().begin_frame = [&] { physics_end = frame_start = now_us(); };
    loop.hooks().physics_step = [&](double) { physics_end = now_us(); };

    auto g = std::make_unique<vq::main>();
    vq::main* m = g.get();
    tree.root()->add_child(std::move(g));
    if (std::string err = m->start_game("solo", "", "Banco"); !err.empty()) {
        std::printf("start_game: %s\n", err.c_str());
        return 1;
    }
    vq::player* me = m->player.get();

    // Traffic on random roads, in the right-hand lane, as city life places it.
    eng::rng().set_seed(45);
    for (int n = 0; n < 16; ++n) {
        const vq::Crossing from{static_cast<int>(eng::rng().range(1, 7)), static_cast<int>(eng::rng().range(1, 7))};
        const std::vector<vq::Crossing> around = vq::city::neighbors(from);
        const vq::Crossing to = around[eng::rng().index(static_cast<uint32_t>(around.size()))];
        const eng::Vec3 a = vq::city::intersection(from), b = vq::city::intersection(to);
        const eng::Vec3 d = glm::normalize(b - a);
        const eng::Vec3 at = a + 20.0f * d + 3.2f * eng::Vec3(-d.z, 0.0f, d.x) + eng::Vec3(0, 0.6f, 0);
        vq::car* c = m->spawn_traffic_car(at, std::atan2(-d.x, -d.z));
        c->route_prev = from;
        c->route_next = to;
    }

    // The player in a car of his own on the road where he starts.
    vq::car* mine = m->_spawn_car(me->global_position() + eng::Vec3(0, 0.2f, 0), m->city->spawn_yaw, false,
                                  vq::origin::event, "deportivo");
    m->cars.emplace_back(mine);
    me->try_enter();
    if (!me->in_vehicle()) {
        std::printf("the player could not get into his car\n");
        return 1;
    }
    tree.input().action_press("forward", 0.8f);
    tree.input().action_press("left", 0.15f);
    m->set_wanted(5);

    const int frames = 30 * 60;
    std::vector<double> total, physics, update;
    total.reserve(frames);
    int restored = 0;
    size_t chasing_min = 99;
    // The helicopter comes by itself at 5 stars; a roadblock is kept standing, set
    // up behind the player, so running into it does not end the chase in an arrest.
    auto standing_roadblock = [&] {
        const eng::Vec3 turned = mine->rotation();
        mine->set_rotation(turned + eng::Vec3(0, 3.14159265f, 0));
        m->_spawn_roadblock(true);
        mine->set_rotation(turned);
    };
    int heli_frames = 0, lit_frames = 0, roadblock_frames = 0;
    for (int f = 0; f < frames; ++f) {
        loop.step(1.0 / 60.0);
        const double end = now_us();
        total.push_back(end - frame_start);
        physics.push_back(physics_end - frame_start);
        update.push_back(end - physics_end);
        if (f > 0) chasing_min = std::min(chasing_min, m->police_cars.size());
        if (const vq::heli* h = m->heli.get()) {
            ++heli_frames;
            lit_frames += h->lit;
        }
        roadblock_frames += m->roadblock.has_value();
        if (!m->roadblock) standing_roadblock();
        if (m->wanted < 5) {  // outran them: keep the chase at full strength
            m->set_wanted(5);
            ++restored;
        }
    }

    const Figures t = figures(total), p = figures(physics), u = figures(update);
    int vehicles = 0;
    for (const auto& n : m->children()) vehicles += dynamic_cast<vq::car*>(n.get()) != nullptr;
    std::printf("police chase: %d frames (%.1f s of game time), %d vehicles (%zu parked), 16 traffic, 5 stars\n",
                frames, frames / 60.0, vehicles, m->city->parked_spots.size());
    std::printf("patrol cars: at least %zu in every frame after the first; stars restored %d times\n", chasing_min,
                restored);
    std::printf("helicopter: there in %d frames, lighting the player in %d; roadblock standing in %d frames\n",
                heli_frames, lit_frames, roadblock_frames);
    std::printf("frame: mean %.1f us, 99th percentile %.1f us (goal: mean under 1000 us)\n", t.mean, t.p99);
    std::printf("  physics steps: mean %.1f us, 99th percentile %.1f us\n", p.mean, p.p99);
    std::printf("  root update and children: mean %.1f us, 99th percentile %.1f us\n", u.mean, u.p99);
    float nearest = 1e9f;
    for (const auto& w : m->police_cars)
        if (auto* c = w.get()) nearest = std::min(nearest, glm::distance(c->global_position(), me->global_position()));
    std::printf("at the end: player speed %.1f m/s, nearest patrol car %.0f m\n", mine->speed, nearest);

    bench_police_fire(m, loop);

    tree.root()->remove_child(m).reset();
    eng::set_user_data_dir("");
    eng::remove_path(dir, true);
    return 0;
}
