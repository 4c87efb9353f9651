// Cost of the in-game display's frame: its refresh of every readout with the
// interface's layout and drawing record, headless, in the built city while the
// player drives fast with three stars escaping, in the rain, with the sun's
// flare on screen and four feed cards. Then the draw calls of the minimap's
// view of the map layer, on a hidden GL window when there is one.
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "bench_gl.h"
#include "combat/weapons.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "os/files.h"
#include "os/log.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/render_target.h"
#include "root/main.h"
#include "ui/ui.h"
#include "vehicles/car.h"
#include "world/life.h"

int main() {
    char tmpl[] = "/tmp/vq_bench_hud_XXXXXX";
    const std::string user = mkdtemp(tmpl);
    eng::set_user_data_dir(user);
    eng::set_log_sink([](std::string_view, bool) {});

    BenchGl gl = open_bench_gl(1280, 720);
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    loop.set_virtual_clock(true);
    auto* m = static_cast<vq::main*>(tree.root()->add_child(std::make_unique<vq::main>()));
    if (!m->start_game("solo", "", "Banco").empty()) {
        std::printf("no se pudo empezar la partida\n");
        return 1;
    }
    if (auto* start = m->menu.get()) start->queue_free();
    for (int i = 0; i < 30; ++i) loop.step(1.0 / 60.0);

    vq::hud* h = m->hud.get();
    vq::player* p = m->player.get();
    vq::car* c = m->cars.at(0).get();
    p->vehicle = c;
    m->set_wanted(3);
    m->life->raining = true;
    m->time_of_day = 0.2;  // the sun well up
    for (int i = 0; i < 2; ++i) loop.step(1.0 / 60.0);
    // An eye high over the city looking at the sun, so the flare shows.
    eng::DirectionalLight3D* sun = m->sun.get();
    eng::Vec3 to_sun = glm::normalize(sun->global_transform().basis[2]);
    auto* eye = tree.root()->make_child<eng::Camera3D>("BenchEye");
    eye->set_global_position({0, 400, 0});
    eye->look_at(eng::Vec3(0, 400, 0) + to_sun);
    h->camera = eye;
    for (int i = 0; i < 4; ++i) h->add_feed(fmt::format("Carta {}", i));

    eng::Gui& gui = eng::Gui::of(tree);
    constexpr int kFrames = 1200;
    double refresh_ms = 0.0, whole_ms = 0.0;
    int flare_frames = 0;
    size_t tris = 0;
    for (int f = 0; f < kFrames; ++f) {
        // Every readout changes every frame.
        m->money += 7;
        m->bank += 3;
        m->xp += 1;
        m->time_of_day = std::fmod(0.2 + f * 1e-5, 1.0);
        m->escape_ratio = std::fmod(f * 0.002, 1.0);
        m->rob_ratio = std::fmod(f * 0.003, 1.0);
        m->prompt = fmt::format("Mantén [E] para atracar · {}", f % 10);
        m->radio_i = (f / 60) % 4;
        p->health = 40.0 + 50.0 * std::fabs(std::sin(f * 0.01));
        m->weapons->armor = std::fmod(f * 0.5, 100.0);
        c->speed = 40.0 + 8.0 * std::sin(f * 0.05);
        c->boosting = (f / 30) % 2 == 0;
        p->yaw = f * 0.01;
        if (f % 60 == 0) h->add_feed(fmt::format("Multa de {} €", f));

        auto t0 = std::chrono::steady_clock::now();
        h->_process(1.0 / 60.0);
        auto t1 = std::chrono::steady_clock::now();
        gui.update();
        tris = gui.draw().triangle_count();
        auto t2 = std::chrono::steady_clock::now();
        refresh_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        whole_ms += std::chrono::duration<double, std::milli>(t2 - t0).count();
        flare_frames += h->sun_visible ? 1 : 0;
        // Freed cards leave at the end of a frame, as in play.
        tree.end_of_frame();
    }
    std::printf("pantalla: %.4f ms por fotograma de refresco, %.4f ms con diseño y dibujo (meta < 0,3 ms)\n",
                refresh_ms / kFrames, whole_ms / kFrames);
    std::printf("pantalla: %zu controles, %zu triángulos, destello visible en %d de %d fotogramas, %zu tarjetas\n",
                gui.controls_in_order().size(), tris, flare_frames, kFrames, h->feed.size());

    if (gl.renderer) {
        eng::Renderer& r = *gl.renderer;
        r.set_viewport_size({1280, 720});
        r.settings = m->render_settings;
        h->camera = {};
        p->camera->make_current();
        auto calls = [&](bool map_on) {
            h->map_view->update = map_on ? eng::TargetUpdate::Always : eng::TargetUpdate::Disabled;
            for (int i = 0; i < 3; ++i) r.draw(tree);
            return r.stats().draw_calls;
        };
        uint32_t with_map = calls(true);
        uint32_t without = calls(false);
        h->map_view->update = eng::TargetUpdate::Always;
        std::printf("minimapa: %u llamadas de dibujo de la vista de la capa del mapa (%u con ella, %u sin ella)\n",
                    with_map - without, with_map, without);
    }
    tree.root()->remove_child(m).reset();
    eng::remove_path(user, true);
    return 0;
}
