#pragma once
// Lights. A light shines along its -z (directional and spot).
#include "core/node3d.h"

namespace eng {

class Light3D : public Node3D {
public:
    using Node3D::Node3D;

    Color color{1, 1, 1, 1};
    float energy = 1.0f;
    float specular = 0.5f;
    bool shadow = false;
    float shadow_bias = 0.03f;
    float shadow_normal_bias = 1.0f;
    float shadow_blur = 1.0f;             // widens the shadow edge filter
    float volumetric_fog_energy = 1.0f;   // accepted; volumetric fog is not drawn on GL
    uint32_t cull_mask = 0xFFFFFu;  // layers it lights
};

class DirectionalLight3D : public Light3D {
public:
    using Light3D::Light3D;

    int shadow_cascades = 4;                // 1, 2 or 4 splits of the view
    float shadow_max_distance = 100.0f;     // metres from the camera
    int shadow_resolution = 2048;           // pixels of the whole shadow map
    bool shadow_blend_splits = false;
    float shadow_fade_start = 0.8f;         // fraction of the distance where shadows fade out
    float angular_size = 0.5f;              // degrees, softens the shadow edge
};

class OmniLight3D : public Light3D {
public:
    using Light3D::Light3D;

    float range = 5.0f;
    float attenuation = 1.0f;  // exponent of the fall-off curve
};

class SpotLight3D : public Light3D {
public:
    using Light3D::Light3D;

    float range = 5.0f;
    float attenuation = 1.0f;
    float spot_angle = 45.0f;  // degrees from the axis to the edge
    float spot_attenuation = 1.0f;
};

// Omni and spot lights that light one fragment at most: the nearest first.
constexpr int kMaxLightsPerDraw = 8;

}  // namespace eng
