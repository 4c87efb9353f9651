// Cost of a street's worth of people: 46 bodies animating (run and idle with
// blends) for 600 frames with no display, then the same bodies drawn by the
// GL backend when a display is there.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "people/character.h"
#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/renderer.h"
#include "render/window.h"

// Times three stretches on one steady clock: building the bodies, 600 simulated frames, then 60
// frames that are stepped and drawn. The last stretch reuses the tree and crowd of the first two,
// so their order matters. A failed preload ends the run with 1, while a missing display, window or
// renderer still returns 0, since the headless figures are already printed.
int main() {
    std::string err = vq::character::preload();
    if (!err.empty()) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    std::vector<vq::character*> crowd;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 46; ++i) {
        auto c = std::make_unique<vq::character>();
        c->skin = vq::character::SKINS[static_cast<size_t>(i) % 4];
        // Rows of eight: i = 45 lands in column 5, row 5, at x = 2.5, z = -10.
        c->set_position({static_cast<float>(i % 8) * 1.5f - 5.0f, 0.0f, -static_cast<float>(i / 8) * 2.0f});
        if (i % 3 == 0) c->apply_look("|gorra,gafas");
        // The tree owns the bodies; the crowd holds plain pointers, good only while they stay in
        // it.
        crowd.push_back(static_cast<vq::character*>(tree.root()->add_child(std::move(c))));
    }
    double made = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    constexpr int frames = 600;
    t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        // Neighbours play opposite clips and each body swaps every 40 frames, which keeps blends
        // coming: body 0 idles at frame 0 and runs from frame 40.
        for (size_t i = 0; i < crowd.size(); ++i) crowd[i]->play(((f / 40 + i) % 2) ? "run" : "idle", 1.0f);
        loop.step(1.0 / 60.0);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("bodies=46 creation_ms=%.2f frame_us=%.1f\n", made, ms * 1000.0 / frames);

    if (!eng::Window::display_available()) return 0;
    eng::WindowOptions o;
    o.hidden = true;
    o.vsync = false;
    auto window = eng::Window::open(o, &err);
    // Declared after the window, so it is destroyed before it.
    auto renderer = window ? eng::Renderer::create_gl(*window, &err) : nullptr;
    if (!renderer) return 0;
    tree.root()->make_child<eng::WorldEnvironment>();
    tree.root()->make_child<eng::DirectionalLight3D>()->set_rotation({-0.9f, 0.4f, 0.0f});
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->set_position({0, 3, 8});
    cam->look_at({0, 1, -5});
    cam->make_current();
    // One draw outside the timing, so first-use uploads don't weigh on the average.
    renderer->draw(tree);
    t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < 60; ++f) {
        // The simulation step is part of the drawn figure too.
        loop.step(1.0 / 60.0);
        renderer->draw(tree);
    }
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("drawn frame_ms=%.2f draw_calls=%u triangles=%llu\n", ms / 60.0, renderer->stats().draw_calls,
                static_cast<unsigned long long>(renderer->stats().triangles));
    return 0;
}
