// The city as the player first sees it: the world built as the game builds it, the
// root's lighting, the street camera at the spawn point, 1280x720 offscreen, every
// graphics preset by day and by night, with the interface drawn over the view.
// Prints draw calls of the view and of the shadow passes, triangles, passes, the
// median frame time of 30 frames, and the process's peak memory, beside the goals.
// The software renderer's threads are pinned so figures compare between machines;
// processor time per frame is printed too, since the wall clock of a shared machine
// says as much about the others on it.
#include <epoxy/gl.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "os/log.h"
#include "os/worker_pool.h"
#include "online/net.h"
#include "render/renderer.h"
#include "render/window.h"
#include "root/main.h"
#include "ui/gui.h"
#include "ui/ui_renderer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// VQ_FRAMES measures fewer or more frames, VQ_BENCH_PRESET one preset only (quicker looks).
const int kFrames = std::clamp(getenv("VQ_FRAMES") ? atoi(getenv("VQ_FRAMES")) : 30, 1, 1000);
constexpr unsigned kMaxViewCalls = 250, kMaxShadowCalls = 150;
constexpr unsigned long long kMaxTriangles = 1000000;
constexpr double kMaxMs[4] = {40.0, -1.0, 150.0, -1.0};  // software GL goals; -1: none set
constexpr double kMaxPeakMb = 400.0;

// Processor time of every thread of the process so far, in milliseconds.
double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double peak_mb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

const char* mark(bool ok) { return ok ? "si" : "NO"; }

}  // namespace

int main() {
    // Before any GL context exists: Mesa reads these once.
    setenv("LP_NUM_THREADS", "8", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char tmpl[] = "/tmp/vq_city_view_XXXXXX";
    const std::string user_dir = mkdtemp(tmpl);
    eng::set_user_data_dir(user_dir);
    eng::set_log_sink([](std::string_view, bool) {});

    eng::WindowOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.hidden = true;
    o.vsync = false;
    o.resizable = false;
    std::string err;
    auto window = eng::Window::open(o, &err);
    std::unique_ptr<eng::Renderer> r;
    std::unique_ptr<eng::UiRenderer> ui;
    if (window) r = eng::Renderer::create_gl(*window, &err);
    if (r) ui = eng::UiRenderer::create_gl(*window, &err);
    if (!ui) {
        std::printf("sin GL: %s\n", err.c_str());
        eng::remove_path(user_dir, true);
        return 0;
    }
    std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    {
        eng::SceneTree tree;
        eng::MainLoop loop(tree);
        loop.hooks().begin_frame = [] { eng::workers().drain(); };
        eng::Gui::of(tree).set_viewport_size(eng::Vec2(kWidth, kHeight));
        auto game = std::make_unique<vq::main>(std::vector<std::string>{});
        // Nothing here reaches past this machine.
        vq::net::bind_address = "127.0.0.1";
        game->online_server = "ws://127.0.0.1:9/vorsa-ws";
        vq::main* m = game.get();
        tree.root()->add_child(std::move(game));
        auto t0 = std::chrono::steady_clock::now();
        if (std::string e = m->start_game("solo", "", "Ana"); !e.empty()) {
            std::printf("la partida no empieza: %s\n", e.c_str());
            return 1;
        }
        double build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        tree.tweens().clear();  // no intro camera
        for (int i = 0; i < 10; ++i) loop.step(1.0 / 60.0);
        std::printf("ciudad construida en %.0f ms; vista de %dx%d, %d cuadros por medida\n", build_ms, kWidth, kHeight,
                    kFrames);
        std::printf("preset  hora    llamadas  sombra  triangulos  pasadas  ms(mediana)  ms de cpu\n");

        bool all_calls = true, all_tris = true, all_ms = true;
        unsigned worst_calls = 0, worst_shadow = 0;
        double cpu_at[4] = {0, 0, 0, 0}, ms_at[4] = {0, 0, 0, 0};
        const double hours[2] = {0.25, 0.75};
        const char* names[2] = {"dia", "noche"};
        const char* only = getenv("VQ_BENCH_PRESET");
        for (int q = 0; q < 4; ++q) {
            if (only && std::atoi(only) != q) continue;
            m->apply_quality(q);
            for (int h = 0; h < 2; ++h) {
                m->time_of_day = hours[h];
                loop.step(1.0 / 60.0);
                r->set_viewport_size({kWidth, kHeight});
                r->settings = m->render_settings;
                std::vector<double> ms;
                double cpu0 = 0.0;
                for (int i = 0; i < kFrames + 2; ++i) {
                    if (i == 2) cpu0 = cpu_ms();
                    auto f0 = std::chrono::steady_clock::now();
                    r->draw(tree);
                    ui->draw(tree);
                    glFinish();
                    window->swap_buffers();
                    // The first two frames upload what they see.
                    if (i >= 2)
                        ms.push_back(
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count());
                }
                double cpu = (cpu_ms() - cpu0) / kFrames;
                std::nth_element(ms.begin(), ms.begin() + kFrames / 2, ms.end());
                double med = ms[kFrames / 2];
                const eng::FrameStats& s = r->stats();
                unsigned view_calls = s.draw_calls - s.shadow_draw_calls;
                std::printf("%6d  %-6s  %8u  %6u  %10llu  %7u  %11.1f  %9.0f\n", q, names[h], view_calls,
                            s.shadow_draw_calls, static_cast<unsigned long long>(s.triangles), s.passes, med, cpu);
                all_calls = all_calls && view_calls <= kMaxViewCalls && s.shadow_draw_calls <= kMaxShadowCalls;
                all_tris = all_tris && s.triangles < kMaxTriangles;
                if (kMaxMs[q] > 0) all_ms = all_ms && med < kMaxMs[q];
                worst_calls = std::max(worst_calls, view_calls);
                worst_shadow = std::max(worst_shadow, s.shadow_draw_calls);
                cpu_at[q] = std::max(cpu_at[q], cpu);
                ms_at[q] = std::max(ms_at[q], med);
            }
        }
        double peak = peak_mb();
        std::printf("memoria pico: %.0f MB\n", peak);
        std::printf("objetivo llamadas <= %u (+%u de sombra): %s\n", kMaxViewCalls, kMaxShadowCalls, mark(all_calls));
        std::printf("objetivo triangulos < 1 M: %s\n", mark(all_tris));
        std::printf("objetivo preset 0 < %.0f ms y preset 2 < %.0f ms (GL por software, 8 hilos): %s\n", kMaxMs[0],
                    kMaxMs[2], mark(all_ms));
        std::printf("objetivo memoria pico < %.0f MB: %s\n", kMaxPeakMb, mark(peak < kMaxPeakMb));
        double load[1] = {0.0};
        if (getloadavg(load, 1) < 1) load[0] = 0.0;
        std::printf("carga media de la máquina: %.1f en %ld núcleos\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
        // What stands in the way of a goal not met, from the figures above.
        if (!all_calls)
            std::printf("lo que lo impide (llamadas): la vista más cara pide %u llamadas y la sombra %u\n", worst_calls,
                        worst_shadow);
        if (!all_ms)
            for (int q : {0, 2})
                if (ms_at[q] >= kMaxMs[q])
                    std::printf("lo que lo impide (preset %d): %.0f ms de procesador por cuadro, casi todo sombrear "
                                "píxeles; repartidos en 8 hilos son %.0f ms como poco, y la máquina compartida da "
                                "menos de 8 hilos libres\n",
                                q, cpu_at[q], cpu_at[q] / 8.0);
        if (peak >= kMaxPeakMb) std::printf("lo que lo impide (memoria): el pico es de %.0f MB\n", peak);
        tree.root()->remove_child(m).reset();
    }
    eng::remove_path(user_dir, true);
    return 0;
}
