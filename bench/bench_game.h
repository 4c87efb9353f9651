// What the benchmarks that play the game in their own process share: a quiet per-run
// user folder, a solo game started on a scene tree, and a hidden GL window to draw in.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "online/net.h"
#include "os/files.h"
#include "os/log.h"
#include "os/worker_pool.h"
#include "render/renderer.h"
#include "render/window.h"
#include "root/main.h"

namespace bench {

// A fresh user folder under /tmp for this run, with the game's console silenced.
inline std::string quiet_user_dir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
    const std::string dir = mkdtemp(tmpl.data());
    eng::set_user_data_dir(dir);
    eng::set_log_sink([](std::string_view, bool) {});
    return dir;
}

// A solo game as the player starts it, under the tree's root, the intro camera skipped;
// null (with one printed line) when it does not start. Nothing reaches past this machine.
inline vq::main* start_solo(eng::SceneTree& tree, const std::string& name = "Ana") {
    auto game = std::make_unique<vq::main>(std::vector<std::string>{});
    vq::net::bind_address = "127.0.0.1";
    game->online_server = "ws://127.0.0.1:9/vorsa-ws";
    vq::main* m = game.get();
    tree.root()->add_child(std::move(game));
    if (std::string e = m->start_game("solo", "", name); !e.empty()) {
        std::printf("la partida no empieza: %s\n", e.c_str());
        return nullptr;
    }
    tree.tweens().clear();
    return m;
}

// A solo game (see `start_solo`) on a scene tree of its own, with a frame loop that hands the
// workers' results back each frame; `m` is null when the game did not start. The game leaves
// its tree before the loop and the tree go.
struct SoloGame {
    eng::SceneTree tree;
    eng::MainLoop loop{tree};
    vq::main* m = nullptr;
    explicit SoloGame(const std::string& name = "Ana") {
        loop.hooks().begin_frame = [] { eng::workers().drain(); };
        m = start_solo(tree, name);
    }
    ~SoloGame() {
        if (m) tree.root()->remove_child(m).reset();
    }
    SoloGame(const SoloGame&) = delete;
    SoloGame& operator=(const SoloGame&) = delete;
};

// A hidden window with the 3D renderer; `renderer` is null (and `error` says why) without GL.
struct HiddenGl {
    std::unique_ptr<eng::Window> window;
    std::unique_ptr<eng::Renderer> renderer;
    std::string error;
};

inline HiddenGl open_hidden_gl(int width, int height) {
    HiddenGl gl;
    eng::WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = false;
    o.resizable = false;
    gl.window = eng::Window::open(o, &gl.error);
    if (gl.window) gl.renderer = eng::Renderer::create_gl(*gl.window, &gl.error);
    return gl;
}

// The hidden window's renderer, or null without GL: then it prints why and removes the run's
// user folder, and what the bench printed before stands alone.
inline eng::Renderer* renderer_or_say_why(const HiddenGl& gl, const std::string& user_dir) {
    if (!gl.renderer) {
        std::printf("sin GL: %s\n", gl.error.c_str());
        eng::remove_path(user_dir, true);
    }
    return gl.renderer.get();
}

}  // namespace bench
