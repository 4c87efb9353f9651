#pragma once
// A game root in its own scene tree, with the console lines it prints.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/input_event.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "root/main.h"
#include "online/net.h"
#include "os/files.h"
#include "os/log.h"
#include "os/worker_pool.h"

namespace vqtest {

// A TCP port on loopback that nothing listens on right now.
inline int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}
inline std::string port_switch(int port) { return "--puerto=" + std::to_string(port); }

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
        vq::net::bind_address = "127.0.0.1";
        vq::net::lan = vq::net::loopback_lan(free_port());
        // Tests never reach past this machine.
        g->online_server = "ws://127.0.0.1:" + std::to_string(free_port()) + "/vorsa-ws";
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
    // Runs until the game asks to quit; the cap (about three game hours) only stops a hang.
    int run_to_end(double step = 1.0 / 60.0) { return frames(60 * 60 * 60 * 3, step); }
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
