// Draws a small street scene off-screen and prints frame figures; with a
// path argument it also saves the last frame as PNG.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/multimesh.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/window.h"

#include "bench_gl.h"

using namespace eng;

// Sets up a street with many kinds of content, from opaque, glossy, glowing and transparent
// materials to lamps, a text label and an instanced batch, then times 20 frames of it. The scene
// is complete before the clock starts and nothing in it is changed between frames. The optional
// first argument is the path of the picture, and the second sets how many buildings stand along
// each side of the grid. The picture comes from one more draw, made after the figures have been
// printed.
int main(int argc, char** argv) {
    BenchGl gl = open_bench_gl(640, 360);
    if (!gl.renderer) return 0;
    auto& win = gl.window;
    auto& r = gl.renderer;
    SceneTree tree;
    auto* we = tree.root()->make_child<WorldEnvironment>();
    we->environment->background_color = Color(0.45f, 0.6f, 0.85f);
    we->environment->ambient_sky_contribution = 0.6f;
    we->environment->fog_enabled = true;
    we->environment->fog_density = 0.004f;
    we->environment->fog_color = Color(0.6f, 0.7f, 0.85f);
    auto* cam = tree.root()->make_child<Camera3D>();
    cam->set_position({-10, 8, 24});
    cam->look_at({0, 3, 0});
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({-0.6f, -1.0f, -0.4f});
    sun->color = Color(1.0f, 0.94f, 0.84f);
    sun->energy = 1.5f;
    sun->shadow = true;
    sun->shadow_max_distance = 120;
    auto ground = std::make_shared<StandardMaterial>(Color(0.35f, 0.36f, 0.38f));
    tree.root()->make_child<MeshInstance3D>(Mesh::plane({200, 200}), ground);
    auto paint = std::make_shared<StandardMaterial>(Color(0.8f, 0.1f, 0.1f));
    paint->metallic = 0.45f;
    paint->roughness = 0.28f;
    paint->clearcoat_enabled = true;
    paint->clearcoat = 0.8f;
    auto wall = std::make_shared<StandardMaterial>(Color(0.86f, 0.8f, 0.68f));
    auto glow = std::make_shared<StandardMaterial>(Color(1.0f, 0.72f, 0.38f));
    glow->emission_enabled = true;
    // The lamp lights below take this same albedo colour, so changing it recolours both the
    // glowing heads and the light they cast.
    glow->emission = glow->albedo_color;
    glow->emission_energy = 4.0f;
    auto glass = std::make_shared<StandardMaterial>(Color(0.6f, 0.75f, 0.85f, 0.35f));
    glass->transparent = true;
    glass->roughness = 0.1f;
    // The number of buildings grows with the square of n: the default 10 makes 100 of them.
    int n = argc > 2 ? std::stoi(argv[2]) : 10;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float h = 3.0f + static_cast<float>((i * 7 + j * 3) % 9);
            auto* b = tree.root()->make_child<MeshInstance3D>(Mesh::box({6, h, 6}), wall);
            // n / 2 is integer division, so an even n leaves the grid off centre: with 10, i - n /
            // 2 runs from -5 to 4 and x from -60 to 48. Half the height as y stands each block on
            // the ground.
            b->set_position({(i - n / 2) * 12.0f, h / 2, (j - n / 2) * 12.0f - 20});
        }
    auto* car = tree.root()->make_child<MeshInstance3D>(Mesh::box({2, 1.2f, 4.4f}), paint);
    car->set_position({0, 0.6f, 4});
    auto* pane = tree.root()->make_child<MeshInstance3D>(Mesh::box({4, 2, 0.05f}), glass);
    pane->set_position({-4, 1, 8});
    for (int k = 0; k < 6; ++k) {
        auto* pole = tree.root()->make_child<MeshInstance3D>(Mesh::cylinder(0.12f, 0.12f, 7, 12), wall);
        pole->set_position({6.0f, 3.5f, -8.0f + k * 5.0f});
        auto* head = tree.root()->make_child<MeshInstance3D>(Mesh::sphere(0.4f, 0.8f), glow);
        head->set_position({6.0f, 7.2f, -8.0f + k * 5.0f});
        auto* l = tree.root()->make_child<OmniLight3D>();
        // The light hangs at 6.5, just under the head, whose radius of 0.4 around 7.2 reaches down
        // to 6.8, so it is not enclosed by the sphere. Lamps are 5 apart with a range of 10, so
        // their lit areas overlap.
        l->set_position({6.0f, 6.5f, -8.0f + k * 5.0f});
        l->color = glow->albedo_color;
        l->range = 10;
        l->energy = 2;
    }
    auto* t = tree.root()->make_child<MeshInstance3D>(Mesh::torus(1.5f, 2.0f), paint);
    t->set_position({3, 2, 10});
    auto* sign = tree.root()->make_child<Label3D>("TORRE SOMBRA ★");
    sign->font_size = 96;
    sign->pixel_size = 0.02f;
    sign->outline_size = 18;
    sign->billboard = Billboard::FixedY;
    sign->set_position({0, 6, 6});
    // Goods on shelves: one batch.
    auto goods = std::make_shared<MultiMesh>(Mesh::box({0.3f, 0.4f, 0.3f}));
    // Splits k into 20 columns, 4 shelf heights and 5 rows in depth, which uses up exactly 400
    // places with no two goods in the same one. For k = 130 that is column 10, height 2 and row 1,
    // or the position (-3, 1.2, 12.6).
    for (int k = 0; k < 400; ++k)
        goods->add_instance(Transform3D(Mat3(1.0f), {-8.0f + (k % 20) * 0.5f, 0.2f + (k / 20 % 4) * 0.5f, 12.0f + (k / 80) * 0.6f}),
                            Color(0.3f + (k % 3) * 0.3f, 0.8f - (k % 5) * 0.15f, 0.4f, 1));
    auto goods_mat = std::make_shared<StandardMaterial>();
    // Takes the colour from the instances, so one material can serve goods of different colours.
    goods_mat->vertex_color_use_as_albedo = true;
    tree.root()->make_child<MultiMeshInstance3D>(goods, goods_mat);
    r->set_viewport_size(win->size());
    const int frames = 20;
    auto start = std::chrono::steady_clock::now();
    // No untimed draw comes first, so the cost of the first frame is part of this mean.
    for (int f = 0; f < frames; ++f) {
        r->draw(tree);
        win->swap_buffers();
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    std::printf("frame %.2f ms, draw calls %u, triangles %llu, nodes %zu, drawn %u\n", ms, r->stats().draw_calls,
                static_cast<unsigned long long>(r->stats().triangles), r->stats().node_count, r->stats().objects_drawn);
    if (argc > 1) {
        // Draws again because the last timed frame has been swapped; capture follows with no swap
        // in between.
        r->draw(tree);
        if (auto img = r->capture()) std::printf("%s\n", img->save_png(argv[1]).c_str());
    }
    return 0;
}
