// The game binary: a thin entry that runs the game root in the main loop,
// with a window and renderer when there is a display.
#include <memory>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "main.h"
#include "os/log.h"
#include "os/switches.h"
#include "os/worker_pool.h"
#include "render/renderer.h"
#include "render/window.h"

int main(int argc, char** argv) {
    eng::set_switches(argc, argv);
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    // Results of worker jobs reach the game once a frame, on this thread.
    loop.hooks().begin_frame = [] { eng::workers().drain(); };
    loop.hooks().work_pending = [] { return eng::workers().pending() > 0; };

    auto game = std::make_unique<vq::main>(eng::switches().args());
    // A dedicated server never opens a window.
    const bool server = game->has_switch("--servidor");
    std::unique_ptr<eng::Window> window;
    std::unique_ptr<eng::Renderer> renderer;
    if (!server && !eng::is_headless()) {
        std::string err;
        window = eng::Window::open({}, &err);
        if (window) renderer = eng::Renderer::create_gl(*window, &err);
        if (!renderer) {
            eng::print_error("[ventana] " + err);
            window.reset();
        }
    }
    if (window) {
        eng::Window* w = window.get();
        eng::Renderer* r = renderer.get();
        game->capture_mouse = [w](bool on) { w->set_mouse_captured(on); };
        loop.hooks().poll_events = [w](std::vector<eng::InputEvent>& out) { w->poll_events(out); };
        loop.hooks().draw_frame = [w, r, &tree] {
            r->set_viewport_size(w->size());
            r->shader_time = tree.game_time();
            r->draw(tree);
            w->swap_buffers();
        };
    }
    auto* root = static_cast<vq::main*>(tree.root()->add_child(std::move(game)));
    // Without a display the game runs on the virtual clock, as fast as it can;
    // a dedicated server keeps to the wall clock.
    loop.set_virtual_clock(!window && !root->dedicated());
    if (root->dedicated()) loop.set_max_fps(60.0);
    int code = loop.run();
    // The game goes before the window and its context.
    tree.root()->remove_child(root).reset();
    return code;
}
