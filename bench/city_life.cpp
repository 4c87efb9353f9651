// City life in a started game, headless on the virtual clock: 46 pedestrians, 16
// traffic cars, the rain at full strength and the night's lamp lights. Prints the mean
// and worst processor time of a whole frame (update and physics) over 600 frames, and
// city life's own frame step within it, beside the goal.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_game.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "os/log.h"
#include "os/worker_pool.h"
#include "online/net.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace {

constexpr int kFrames = 600;
constexpr double kGoalMs = 1.0;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct Figures {
    double sum = 0.0, worst = 0.0;
    int n = 0;
    void add(double ms) {
        sum += ms;
        worst = std::max(worst, ms);
        ++n;
    }
    double mean() const { return n ? sum / n : 0.0; }
};

}  // namespace

int main() {
    const std::string user_dir = bench::quiet_user_dir("vq_city_life");
    {
        bench::SoloGame run("Bench");
        vq::main* m = run.m;
        if (!m) return 1;
        vq::life* l = m->life.get();
        if (!l) return 1;
        // Night, and rain already at full strength.
        m->time_of_day = 0.75;
        l->raining = true;
        l->rain_k = 1.0;
        l->weather_t = 1e9;
        for (int i = 0; i < 60; ++i) run.loop.step(1.0 / 60.0);

        Figures frame, own;
        for (int f = 0; f < kFrames; ++f) {
            const double t0 = thread_cpu_ms();
            run.loop.step(1.0 / 60.0);
            const double t1 = thread_cpu_ms();
            l->_process(0.0);  // its step once more, timed alone, with no time passing
            const double t2 = thread_cpu_ms();
            frame.add(t1 - t0);
            own.add(t2 - t1);
        }
        size_t moving = 0, lit = 0;
        for (const auto& h : l->traffic)
            if (auto* c = dynamic_cast<vq::car*>(h.get()); c && std::abs(c->speed) > 1.0) ++moving;
        for (const auto& w : l->lamp_lights) lit += w && w->visible() ? 1 : 0;
        std::printf("[bench] city_life: %zu peatones, %zu coches de trafico (%zu en marcha), %zu farolas encendidas, "
                    "lluvia=%s noche=%s\n",
                    l->peds.size(), l->traffic.size(), moving, lit, l->raining ? "si" : "no", l->night ? "si" : "no");
        std::printf("[bench] city_life: cuadro entero (actualizacion y fisica): media %.3f ms, peor %.3f ms en %d cuadros\n",
                    frame.mean(), frame.worst, frame.n);
        std::printf("[bench] city_life: paso de la vida de la ciudad: media %.3f ms, peor %.3f ms\n", own.mean(),
                    own.worst);
        std::printf("[bench] city_life: objetivo < %.0f ms de media: cuadro entero %s, vida de la ciudad %s\n", kGoalMs,
                    frame.mean() < kGoalMs ? "si" : "NO", own.mean() < kGoalMs ? "si" : "NO");
    }
    eng::remove_path(user_dir, true);
    return 0;
}
