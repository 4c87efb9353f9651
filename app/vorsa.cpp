// The game binary: a thin entry that runs the game root in the main loop.
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "main.h"
#include "os/switches.h"

int main(int argc, char** argv) {
    eng::set_switches(argc, argv);
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    // Without a display the game runs on the virtual clock, as fast as it can;
    // a dedicated server keeps to the wall clock.
    auto* game = tree.root()->make_child<vq::main>(eng::switches().args());
    loop.set_virtual_clock(eng::is_headless() && !game->dedicated());
    if (game->dedicated()) loop.set_max_fps(60.0);
    return loop.run();
}
