// Frame time of one street scene under each graphics preset, 0 (fastest) to 3.
// With a folder argument it also saves each preset's last frame as PNG there.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/graphics_preset.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/screen_effect.h"
#include "render/window.h"

#include "bench_gl.h"

using namespace eng;

// Builds one street scene and then plays it under four presets in turn, timing each. The
// environment, camera attributes, sun, renderer settings and screen effect are set up once, and
// the same objects are handed to every preset, so the tree is never rebuilt between runs. Within a
// preset the order is apply, warm up, time, read the statistics, and lastly draw the picture to
// save.
int main(int argc, char** argv) {
    BenchGl gl = open_bench_gl(960, 540);
    if (!gl.renderer) return 0;
    auto& win = gl.window;
    auto& r = gl.renderer;
    r->set_viewport_size({960, 540});
    SceneTree tree;
    auto* we = tree.root()->make_child<WorldEnvironment>();
    Environment& env = *we->environment;
    env.background = Background::Sky;
    // Blends from a pale horizon to deep blue by the height of the view direction. At view_dir.y =
    // 0.5 the colour is (0.34, 0.53, 0.87); the clamp keeps everything below the horizon at the
    // pale colour.
    env.sky = ShaderMaterial::from_code(
        "#pragma sky\nvoid fragment(inout Surface s) { float h = clamp(s.view_dir.y, 0.0, 1.0);"
        " s.albedo = mix(vec3(0.6, 0.76, 0.92), vec3(0.08, 0.3, 0.82), h); }\n",
        "sky");
    env.ambient_source = AmbientSource::Sky;
    env.reflection_source = ReflectionSource::Sky;
    env.ambient_sky_contribution = 0.55f;
    env.tonemapper = ToneMapper::AgX;
    env.exposure = 0.95f;
    env.white = 12.0f;
    env.fog_enabled = true;
    env.fog_density = 0.0008f;
    env.fog_sun_scatter = 0.15f;
    env.fog_aerial_perspective = 0.2f;
    env.adjustments_enabled = true;
    env.saturation = 1.2f;
    env.contrast = 1.16f;
    CameraAttributes& cam_attr = *we->camera_attributes;
    cam_attr.auto_exposure_enabled = true;
    cam_attr.auto_exposure_scale = 0.32f;
    cam_attr.auto_exposure_min_sensitivity = 100;
    cam_attr.auto_exposure_max_sensitivity = 180;
    cam_attr.dof_blur_far_distance = 260;
    cam_attr.dof_blur_far_transition = 180;
    cam_attr.dof_blur_amount = 0.04f;
    // Darkens the picture towards its edges: the centre keeps a factor of 1.0, while at a corner
    // dot(q, q) is 0.5 and the factor 0.85.
    auto* post = tree.root()->make_child<ScreenEffect>(ShaderMaterial::from_code(
        "#pragma screen\nvoid fragment(inout Surface s) { vec2 q = s.screen_uv - 0.5;"
        " s.albedo = texture(u_screen, s.screen_uv).rgb * (1.0 - 0.3 * dot(q, q)); }\n",
        "post"));
    auto* cam = tree.root()->make_child<Camera3D>();
    cam->set_position({-10, 8, 24});
    cam->look_at({0, 3, 0});
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({-0.6f, -1.0f, -0.4f});
    sun->color = Color(1.0f, 0.94f, 0.84f);
    sun->energy = 1.5f;
    sun->shadow = true;
    sun->shadow_blend_splits = true;
    tree.root()->make_child<MeshInstance3D>(Mesh::plane({600, 600}),
                                            std::make_shared<StandardMaterial>(Color(0.35f, 0.36f, 0.38f)));
    auto wall = std::make_shared<StandardMaterial>(Color(0.86f, 0.8f, 0.68f));
    auto neon = std::make_shared<StandardMaterial>(Color(1.0f, 0.3f, 0.6f));
    neon->emission_enabled = true;
    neon->emission = neon->albedo_color;
    neon->emission_energy = 4.0f;
    for (int i = 0; i < 14; ++i)
        for (int j = 0; j < 14; ++j) {
            // Heights run from 4 to 24 in steps of 2 without a random generator, so every run gets
            // the same street; i = 1, j = 2 gives 13 % 11 = 2 and a height of 8.
            float h = 4.0f + static_cast<float>((i * 7 + j * 3) % 11) * 2.0f;
            auto* b = tree.root()->make_child<MeshInstance3D>(Mesh::box({8, h, 8}), wall);
            b->set_position({(i - 7) * 16.0f, h / 2, (j - 7) * 16.0f - 40});
            if ((i + j) % 4 == 0) {
                auto* sign = tree.root()->make_child<MeshInstance3D>(Mesh::box({4, 0.6f, 0.2f}), neon);
                // The block's front face is 4 in front of its centre, at -36, so a sign 0.2 deep
                // centred at -35.9 has its back on the wall and stands out from it.
                sign->set_position({(i - 7) * 16.0f, 3.0f, (j - 7) * 16.0f - 35.9f});
            }
        }

    // The count is the second argument, so changing it means giving the folder as well.
    const int frames = argc > 2 ? std::stoi(argv[2]) : 40;
    std::printf("preset  frame_ms  passes  draw_calls  triangles\n");
    for (int q = 0; q < 4; ++q) {
        apply_graphics_preset(graphics_preset(q), &env, &cam_attr, sun, &r->settings, post);
        // Three untimed frames let work caused by the new settings happen before the clock starts.
        for (int i = 0; i < 3; ++i) {
            r->draw(tree);
            win->swap_buffers();
        }
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            r->draw(tree);
            win->swap_buffers();
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
        // Read before the extra draw below, so the figures belong to the timed frames.
        const FrameStats& s = r->stats();
        std::printf("%6d  %8.2f  %6u  %10u  %9llu\n", q, ms, s.passes, s.draw_calls,
                    static_cast<unsigned long long>(s.triangles));
        if (argc > 1) {
            // The last timed frame has already been swapped, so another is drawn for capture to
            // read before its own swap.
            r->draw(tree);
            if (auto img = r->capture()) img->save_png(std::string(argv[1]) + "/preset_" + std::to_string(q) + ".png");
            win->swap_buffers();
        }
    }
    return 0;
}
