#pragma once
// Four graphics presets that trade effects for speed, from 0 (fastest) to 3.
#include "render/render_settings.h"

namespace eng {

class Environment;
class CameraAttributes;
class DirectionalLight3D;
class ScreenEffect;

struct GraphicsPreset {
    bool ssao;
    bool ssr_and_ssil;  // screen-space reflections and indirect light
    bool dof_far;
    bool post_layer;
    bool volumetric_fog;
    float volumetric_fog_density;
    bool sdfgi;
    bool glow;
    float shadow_distance;  // metres
    int shadow_splits;
    int msaa;
    bool fxaa;
    bool taa;
    float mesh_lod_threshold;
    float render_scale;
    int shadow_atlas_size;
};

inline constexpr GraphicsPreset kGraphicsPresets[4] = {
    {false, false, false, false, false, 0.0f, false, true, 80.0f, 2, 0, true, false, 2.0f, 0.8f, 2048},
    {true, false, false, true, false, 0.0f, false, true, 160.0f, 4, 2, true, false, 1.0f, 1.0f, 2048},
    {true, true, true, true, true, 0.0011f, false, true, 220.0f, 4, 2, false, true, 1.0f, 1.0f, 4096},
    {true, true, true, true, true, 0.0016f, true, true, 320.0f, 4, 4, false, true, 1.0f, 1.0f, 4096},
};

// The preset q, clamped to 0..3.
const GraphicsPreset& graphics_preset(int q);

// Switches what the preset decides on whichever of these exist (null ones are
// skipped); on a phone the render scale is a further 0.75.
void apply_graphics_preset(const GraphicsPreset& p, Environment* env, CameraAttributes* camera, DirectionalLight3D* sun,
                           RenderSettings* settings, ScreenEffect* post_layer, bool mobile = false);

}  // namespace eng
