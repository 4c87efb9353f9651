#pragma once
// A game root in its own scene tree, with the console lines it prints.
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/input_event.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "main.h"
#include "os/files.h"
#include "os/log.h"
#include "os/worker_pool.h"

namespace vqtest {

class Game {
public:
    // Every game of a test gets a fresh per-user folder of its own, unless the test set one.
    explicit Game(std::vector<std::string> args, bool trace = false, bool keep_user_dir = false) {
        if (!keep_user_dir) {
            char tmpl[] = "/tmp/vq_game_XXXXXX";
            user_dir = mkdtemp(tmpl);
            owns_dir_ = true;
            eng::set_user_data_dir(user_dir);
        }
        old_sink_ = eng::set_log_sink([this](std::string_view line, bool) { lines.emplace_back(line); });
        loop.hooks().poll_events = [this](std::vector<eng::InputEvent>& out) {
            out.insert(out.end(), pending.begin(), pending.end());
            pending.clear();
        };
        loop.hooks().begin_frame = [] { eng::workers().drain(); };
        auto g = std::make_unique<vq::main>(std::move(args));
        g->tracing = trace;
        m = g.get();
        tree.root()->add_child(std::move(g));
    }
    ~Game() {
        eng::set_log_sink(std::move(old_sink_));
        eng::set_user_data_dir("");
        if (owns_dir_) eng::remove_path(user_dir, true);
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Runs frames of the given real step until the game asks to quit or the count is reached.
    int frames(int count, double step = 1.0 / 60.0) {
        int n = 0;
        for (; n < count && !tree.quit_requested(); ++n) loop.step(step);
        return n;
    }
    // A key goes down or up at the start of the next frame, as a device reports it.
    void key(eng::KeyCode k, bool down) {
        eng::InputEvent ev;
        ev.type = eng::InputEventType::Key;
        ev.key = k;
        ev.pressed = down;
        pending.push_back(ev);
    }
    // Presses and releases a key, one frame each.
    void tap(eng::KeyCode k) {
        key(k, true);
        frames(1);
        key(k, false);
        frames(1);
    }
    bool printed(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }

    eng::SceneTree tree;
    eng::MainLoop loop{tree};
    std::vector<eng::InputEvent> pending;
    vq::main* m = nullptr;
    std::vector<std::string> lines;
    std::string user_dir;

private:
    eng::LogSink old_sink_;
    bool owns_dir_ = false;
};

}  // namespace vqtest
