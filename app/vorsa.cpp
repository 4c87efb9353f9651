// The game binary: a thin entry that runs the launcher, then the game root it
// makes, in the main loop, with a window and renderer when there is a display.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "root/boot.h"
#include "root/main.h"
#include "root/run_pacing.h"
#include "os/log.h"
#include "os/switches.h"
#include "os/worker_pool.h"
#include "render/renderer.h"
#include "render/window.h"
#include "core/haptics.h"
#include "audio/audio_server.h"
#include "render/camera.h"
#include "ui/gui.h"
#include "ui/ui_renderer.h"

int main(int argc, char** argv) {
    eng::set_switches(argc, argv);
    const vq::RunPacing pacing = vq::RunPacing::of(eng::switches().args());
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    // Results of worker jobs reach the game once a frame, on this thread.
    loop.hooks().begin_frame = [] { eng::workers().drain(); };
    loop.hooks().work_pending = [] { return eng::workers().pending() > 0; };

    const std::vector<std::string>& args = eng::switches().args();
    // A dedicated server never opens a window.
    const bool server = std::find(args.begin(), args.end(), "--servidor") != args.end();
    std::unique_ptr<eng::Window> window;
    std::unique_ptr<eng::Renderer> renderer;
    std::unique_ptr<eng::UiRenderer> interface;
    if (!server && !eng::is_headless()) {
        std::string err;
        window = eng::Window::open({}, &err);
        if (window) renderer = eng::Renderer::create_gl(*window, &err);
        if (!renderer) {
            eng::print_error("[ventana] " + err);
            window.reset();
        }
        if (renderer) {
            interface = eng::UiRenderer::create_gl(*window, &err);
            if (!interface) eng::print_error("[ventana] " + err);
        }
    }
    // A menu nobody can see would wait for ever: say so before building the city.
    if (!window && !pacing.runs_headless) {
        eng::print_error(vq::RunPacing::NO_DISPLAY_LINE);
        return 2;
    }
    eng::Gui& gui = eng::Gui::of(tree);
    // Whichever game root exists; the launcher comes first and makes it.
    vq::main* game = nullptr;
    auto launcher = std::make_unique<vq::boot>(args);
    launcher->make_root = [&] {
        auto g = std::make_unique<vq::main>(args);
        if (window) {
            g->capture_mouse = [&gui](bool on) { gui.set_mouse_captured(on); };
            // After a frame has gone to the screen its buffer is gone: draw it again and read that.
            g->capture_screen = [w = window.get(), r = renderer.get(), u = interface.get(), root = g.get(),
                                 &tree]() -> std::optional<eng::Image> {
                r->set_viewport_size(w->size());
                r->settings = root->render_settings;
                r->draw(tree);
                if (!u) return r->capture();
                u->draw(tree);
                return u->capture();
            };
        }
        game = g.get();
        return std::unique_ptr<eng::Node>(std::move(g));
    };
    // The virtual clock only where exact frames are the point; everything else
    // keeps to the wall clock, asleep between frames. Set after the world is
    // built, so the virtual clock's hold to the wall starts with play.
    launcher->on_root = [&](eng::Node*) {
        loop.set_virtual_clock(pacing.virtual_clock);
        loop.set_max_fps(pacing.loop_fps(window != nullptr));
    };
    if (window) {
        eng::Window* w = window.get();
        eng::Renderer* r = renderer.get();
        eng::UiRenderer* u = interface.get();
        // The interface knows whether the pointer is captured; the window follows it.
        gui.on_mouse_captured = [w](bool on) { w->set_mouse_captured(on); };
        gui.on_text_input = [w](bool on) { w->set_text_input(on); };
        eng::set_vibrator([w](int ms) { w->vibrate(0.6f, 1.0f, ms); });
        gui.set_viewport_size(eng::Vec2(w->size()));
        loop.hooks().poll_events = [w](std::vector<eng::InputEvent>& out) { w->poll_events(out); };
        // Minimised or hidden, the window draws nothing; the game goes on at the frame cap.
        loop.hooks().draw_frame = [w, r, u, &game, &tree] {
            w->frame([&] {
                r->set_viewport_size(w->size());
                // The graphics preset in force, as the game last set it.
                if (game) r->settings = game->render_settings;
                r->shader_time = tree.game_time();
                r->draw(tree);
                if (u) {
                    u->shader_time = tree.game_time();
                    u->draw(tree);
                }
            });
        };
    }
    // The sound output: speakers when there is a device, else a memory mix, so
    // sounds still end and streams still drain. A dedicated server plays nothing.
    std::unique_ptr<eng::AudioServer> audio;
    if (!server) {
        // Headless runs never have speakers; asking for them only fills the log.
        eng::AudioOptions opt;
        opt.force_memory_mix = eng::is_headless();
        audio = std::make_unique<eng::AudioServer>(opt);
    }
    if (audio) {
        eng::AudioServer* a = audio.get();
        loop.hooks().end_of_drawing = [a, &tree] {
            if (eng::Camera3D* cam = eng::Camera3D::window_current(tree)) a->set_listener(cam->global_transform());
            a->update(tree.real_delta());
        };
    }
    tree.root()->add_child(std::move(launcher));
    loop.set_max_fps(pacing.loop_fps(window != nullptr));
    int code = loop.run();
    // The game goes before the window and its context.
    game = nullptr;
    eng::Node* top = tree.root();
    while (top->child_count() > 0) top->remove_child(top->child(top->child_count() - 1)).reset();
    loop.hooks().end_of_drawing = nullptr;
    audio.reset();
    gui.on_mouse_captured = nullptr;
    gui.on_text_input = nullptr;
    eng::set_vibrator(nullptr);
    return code;
}
