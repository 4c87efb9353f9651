// 20,000 boxes of many sizes with 50 materials at 1280x720, drawn batched and
// one call per box: frame time, draw calls and triangles of each.
#include <chrono>
#include <cstdio>

#include "core/scene_tree.h"
#include "os/random.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/window.h"

#include "bench_gl.h"

using namespace eng;

// Builds one fixed scene and measures it twice with the same renderer, first with batching on and
// then off, so that both printed lines describe identical content. The seeded generator picks the
// materials, box sizes and positions, in that order. An untimed draw comes before the timed frames
// of each mode, and the renderer's statistics are read once those frames are done.
int main() {
    BenchGl gl = open_bench_gl(1280, 720);
    if (!gl.renderer) return 0;
    auto& win = gl.window;
    auto& r = gl.renderer;
    SceneTree tree;
    tree.root()->make_child<WorldEnvironment>();
    auto* cam = tree.root()->make_child<Camera3D>();
    cam->set_position({0, 60, 160});
    cam->look_at({0, 0, 0});
    // The far ground corner (200, 0, -200) is about 416 units from the camera, so the far plane
    // cuts nothing off.
    cam->far = 1000;
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({-0.5f, -1.0f, -0.3f});
    sun->shadow = true;
    sun->shadow_max_distance = 220;
    Random rnd(42);
    std::vector<std::shared_ptr<StandardMaterial>> mats;
    for (int i = 0; i < 50; ++i)
        mats.push_back(std::make_shared<StandardMaterial>(
            Color(static_cast<float>(rnd.randf()), static_cast<float>(rnd.randf()), static_cast<float>(rnd.randf()))));
    for (int i = 0; i < 20000; ++i) {
        Vec3 size(static_cast<float>(rnd.uniform(0.5, 3)), static_cast<float>(rnd.uniform(0.5, 6)),
                  static_cast<float>(rnd.uniform(0.5, 3)));
        // The 50 here must match the number of materials made above; on average 400 boxes share
        // one.
        auto* b = tree.root()->make_child<MeshInstance3D>(Mesh::box(size), mats[rnd.index(50)]);
        b->set_position({static_cast<float>(rnd.uniform(-200, 200)), size.y / 2, static_cast<float>(rnd.uniform(-200, 200))});
    }
    r->set_viewport_size(win->size());
    for (bool batched : {true, false}) {
        r->batching = batched;
        // Runs after the switch so that one-off work for this mode stays out of the mean.
        r->draw(tree);  // uploads
        const int frames = 5;
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            r->draw(tree);
            win->swap_buffers();
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
        std::printf("%s: frame %.1f ms, draw calls %u, triangles %llu, drawn %u\n", batched ? "batched" : "naive", ms,
                    r->stats().draw_calls, static_cast<unsigned long long>(r->stats().triangles), r->stats().objects_drawn);
    }
    return 0;
}
