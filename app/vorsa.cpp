// The game binary: a thin entry that runs the game root in the scene tree.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/scene_tree.h"
#include "main.h"
#include "os/switches.h"

int main(int argc, char** argv) {
    eng::set_switches(argc, argv);
    eng::SceneTree tree;
    auto* game = tree.root()->make_child<vq::main>(eng::switches().args());
    // Without a display the game runs on a fixed frame step as fast as it can.
    const bool headless = eng::is_headless();
    constexpr double step = 1.0 / 60.0;
    while (!game->quit_code()) {
        tree.process_nodes(step);
        tree.end_of_frame();
        tree.advance_frame_counter();
        if (!headless || game->dedicated())
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(step * 1e6)));
    }
    return *game->quit_code();
}
