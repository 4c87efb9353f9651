// Cost of one frame of the main loop over 10,000 nodes: a mix of plain nodes,
// moving 3D nodes with physics callbacks, grouped nodes, timers and tweens.
#include <chrono>
#include <cstdio>

#include "core/main_loop.h"
#include "core/node3d.h"

namespace {

struct Mover : eng::Node3D {
    using Node3D::Node3D;
    float t = 0.0f;
    void _process(double dt) override { t += static_cast<float>(dt); }
    void _physics_process(double dt) override {
        set_position(position() + eng::Vec3(0.0f, 0.0f, static_cast<float>(dt)));
    }
};

}  // namespace

int main() {
    constexpr int kNodes = 10'000;
    constexpr int kFrames = 600;
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    int made = 0;
    // Groups of 10: one parent with 9 children, like props under a block.
    while (made < kNodes) {
        auto* parent = tree.root()->make_child<eng::Node3D>("block");
        ++made;
        for (int i = 0; i < 9 && made < kNodes; ++i, ++made) {
            if (i % 3 == 0) {
                auto* m = parent->make_child<Mover>("mover");
                m->add_to_group("movers");
            } else {
                parent->make_child<eng::Node>("prop");
            }
        }
    }
    float sink = 0.0f;
    for (int i = 0; i < 200; ++i) {
        tree.create_timer(0.1 * i)->then([&sink] { sink += 1.0f; });
        tree.create_tween()->tween_value([&sink](float v) { sink += v; }, 0.0f, 1.0f, 5.0);
    }
    for (int i = 0; i < 30; ++i) loop.step(1.0 / 60.0);  // warm up

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) loop.step(1.0 / 60.0);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[bench] core_frame: %d nodes, %d frames, %.1f us per frame (one physics step each)\n",
                kNodes, kFrames, secs * 1e6 / kFrames);
    std::printf("[bench] core_frame: %zu nodes in group movers, check %.1f\n",
                tree.get_nodes_in_group("movers").size(), static_cast<double>(sink > 0.0f));
    return 0;
}
