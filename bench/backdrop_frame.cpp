// The backdrop and the city sound in a game in play: the median headless game
// frame (null renderer, silent audio) by day and by night, the cost of the
// backdrop's and the city sound's own frame steps, and, where GL is at hand,
// the draw calls the backdrop adds to the street view at the spawn point and to
// a view of the port, beside the goals.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_game.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "online/net.h"
#include "os/files.h"
#include "os/log.h"
#include "os/worker_pool.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "render/window.h"
#include "root/main.h"
#include "world/citysound.h"
#include "world/scenery.h"

namespace {

constexpr double kMaxFrameMs = 1.0;
constexpr unsigned kMaxViewCalls = 250;
constexpr int kWidth = 1280, kHeight = 720;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

const char* mark(bool ok) { return ok ? "si" : "NO"; }

}  // namespace

int main() {
    setenv("LP_NUM_THREADS", "8", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::string user_dir = bench::quiet_user_dir("vq_backdrop");
    const int frames = std::clamp(getenv("VQ_FRAMES") ? atoi(getenv("VQ_FRAMES")) : 600, 10, 100000);
    bool frame_ok = true;
    {
        bench::SoloGame run;
        vq::main* m = run.m;
        if (!m) return 1;
        auto* sc = m->find_child_of_type<vq::scenery>(false);
        vq::citysound* cs = m->citysound.get();
        std::printf("[bench] fondo: %d cuadros por medida, sin pantalla\n", frames);
        std::printf("hora    cuadro ms(mediana)  fondo us(mediana)  sonido us(mediana)\n");
        for (double hour : {0.25, 0.75}) {
            m->time_of_day = hour;
            for (int i = 0; i < 60; ++i) run.loop.step(1.0 / 60.0);
            std::vector<double> whole, back, sound;
            for (int i = 0; i < frames; ++i) {
                auto t0 = Clock::now();
                run.loop.step(1.0 / 60.0);
                whole.push_back(ms_since(t0));
            }
            // The two steps alone, on top of the frames above (they only move the backdrop on).
            for (int i = 0; i < frames; ++i) {
                auto t0 = Clock::now();
                if (sc) sc->step(1.0 / 60.0);
                back.push_back(ms_since(t0) * 1000.0);
                t0 = Clock::now();
                if (cs) cs->step(1.0 / 60.0);
                sound.push_back(ms_since(t0) * 1000.0);
            }
            const double w = median(whole);
            frame_ok = frame_ok && w < kMaxFrameMs;
            std::printf("%-6s  %19.3f  %17.1f  %18.1f\n", hour < 0.5 ? "dia" : "noche", w, median(back),
                        median(sound));
        }
        std::printf("objetivo cuadro de juego < %.0f ms sin pantalla: %s\n", kMaxFrameMs, mark(frame_ok));
    }

    // Draw calls need a GL context; without one the figures above stand alone.
    bench::HiddenGl gl = bench::open_hidden_gl(kWidth, kHeight);
    eng::Renderer* r = bench::renderer_or_say_why(gl, user_dir);
    if (!r) return 0;
    {
        bench::SoloGame run;
        vq::main* m = run.m;
        if (!m) return 1;
        auto* sc = m->find_child_of_type<vq::scenery>(false);
        r->set_viewport_size({kWidth, kHeight});
        // The view's calls with and without the backdrop; the first draws upload.
        auto calls = [&](bool backdrop) {
            sc->set_visible(backdrop);
            r->settings = m->render_settings;
            for (int i = 0; i < 3; ++i) r->draw(run.tree);
            const eng::FrameStats& s = r->stats();
            return s.draw_calls - s.shadow_draw_calls;
        };
        std::printf("vista          hora    llamadas  sin fondo  del fondo\n");
        bool street_ok = true;
        unsigned street_without = 0;
        for (int view = 0; view < 2; ++view) {
            eng::Camera3D* cam = nullptr;
            if (view == 1) {
                const float s = sc->size;
                cam = m->make_child<eng::Camera3D>("BenchCamera");
                cam->far = 2000.0f;
                cam->fov = 55.0f;
                cam->set_global_position({700.0f, 50.0f, s + 10.0f});
                cam->look_at({200.0f, 95.0f, s + 80.0f});
                cam->make_current();
            }
            for (double hour : {0.25, 0.75}) {
                m->time_of_day = hour;
                for (int i = 0; i < 5; ++i) run.loop.step(1.0 / 60.0);
                const unsigned with = calls(true), without = calls(false);
                sc->set_visible(true);
                if (view == 0) {
                    street_ok = street_ok && with <= kMaxViewCalls;
                    street_without = std::max(street_without, without);
                }
                std::printf("%-13s  %-6s  %8u  %9u  %9d\n", view == 0 ? "calle" : "puerto", hour < 0.5 ? "dia" : "noche",
                            with, without, static_cast<int>(with) - static_cast<int>(without));
            }
            if (cam) cam->queue_free();
        }
        std::printf("objetivo vista de la calle <= %u llamadas: %s\n", kMaxViewCalls, mark(street_ok));
        if (!street_ok)
            std::printf("lo que lo impide: sin el fondo la vista ya pide %u llamadas\n", street_without);
    }
    eng::remove_path(user_dir, true);
    return 0;
}
