#pragma once
// How the renderer draws the window's 3D picture: antialiasing and scale.
namespace eng {

struct RenderSettings {
    int msaa = 0;               // samples of the 3D picture: 0 (off), 2, 4 or 8
    bool fxaa = false;          // edge smoothing of the finished picture
    bool taa = false;           // accepted; the GL backend draws nothing for it
    float render_scale = 1.0f;  // size of the 3D picture against the window, 0.25 to 2
    float mesh_lod_threshold = 1.0f;  // accepted; kept for meshes with detail levels
    int shadow_atlas_size = 2048;     // accepted: omni and spot lights cast no shadows here
    bool shadow_atlas_16_bits = true;
};

}  // namespace eng
