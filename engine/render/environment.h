#pragma once
// Background, ambient light, fog, tone and the screen-space looks of a view.
// The first WorldEnvironment in the tree holds the world's environment and
// the world camera's settings (exposure, depth of field).
#include <memory>

#include "core/node.h"
#include "render/material.h"
#include "render/texture.h"

namespace eng {

enum class Background : uint8_t { ClearColor, Sky };
// Filmic is a classic S curve; AgX keeps hue and desaturates bright light gently.
enum class ToneMapper : uint8_t { Linear, Filmic, AgX };
// Where ambient light comes from: the flat colour with the sky-to-ground
// gradient, or the sky shader's own picture.
enum class AmbientSource : uint8_t { Color, Sky };
enum class ReflectionSource : uint8_t { None, Sky };
enum class GlowBlend : uint8_t { Additive, SoftLight };

class Environment {
public:
    Background background = Background::ClearColor;
    Color background_color{0.3f, 0.35f, 0.42f, 1.0f};
    float background_energy = 1.0f;
    // Draws the background when `background` is Sky (a "sky" shader file).
    std::shared_ptr<ShaderMaterial> sky;
    // Size asked for the sky's light map; the backend may use a smaller one.
    int sky_radiance_size = 256;

    // Ambient light: a flat colour blended with the sky light (a gradient, or
    // the sky picture when the source is Sky).
    AmbientSource ambient_source = AmbientSource::Color;
    Color ambient_color{0.35f, 0.37f, 0.42f, 1.0f};
    float ambient_energy = 1.0f;
    Color ambient_sky_color{0.55f, 0.62f, 0.75f, 1.0f};
    Color ambient_ground_color{0.25f, 0.23f, 0.2f, 1.0f};
    float ambient_sky_contribution = 0.0f;  // 0 flat, 1 sky light only
    ReflectionSource reflection_source = ReflectionSource::None;

    // Distance fog, thicker below fog_height.
    bool fog_enabled = false;
    Color fog_color{0.6f, 0.7f, 0.8f, 1.0f};
    float fog_density = 0.001f;  // exponential, per metre
    float fog_sky_affect = 0.0f;  // how much the sky itself fades into the fog
    float fog_sun_scatter = 0.0f;  // sunlight lighting the fog toward the sun
    float fog_aerial_perspective = 0.0f;  // far fog takes the sky's colour
    float fog_height = 0.0f;
    float fog_height_density = 0.0f;  // extra density per metre below fog_height

    ToneMapper tonemapper = ToneMapper::Linear;
    float exposure = 1.0f;
    // The linear value that maps to full white (Filmic, AgX); 1 or less keeps the
    // mapper's own (AgX: 16).
    float white = 1.0f;

    // Colour adjustment.
    bool adjustments_enabled = false;
    float brightness = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    // A ramp (W x 1) each channel is looked up in after the other adjustments.
    std::shared_ptr<Texture> color_correction;

    // Glow: light above the threshold spreads around itself.
    bool glow_enabled = false;
    float glow_intensity = 0.8f;
    float glow_strength = 1.0f;  // how far it spreads
    float glow_bloom = 0.0f;     // share of the whole picture that glows regardless of the threshold
    float glow_hdr_threshold = 1.0f;
    GlowBlend glow_blend = GlowBlend::SoftLight;

    // Screen-space ambient occlusion.
    bool ssao_enabled = false;
    float ssao_intensity = 2.0f;
    float ssao_radius = 1.0f;  // metres
    float ssao_detail = 0.5f;
    float ssao_light_affect = 0.0f;  // how much it darkens direct light too
    float ssao_ao_channel_affect = 0.0f;

    // Accepted and kept; the GL backend draws nothing for them (see README).
    bool ssil_enabled = false;
    float ssil_radius = 5.0f;
    float ssil_intensity = 1.0f;
    bool ssr_enabled = false;
    float ssr_fade_in = 0.15f;
    float ssr_fade_out = 2.0f;
    float ssr_depth_tolerance = 0.2f;
    int ssr_max_steps = 64;
    bool volumetric_fog_enabled = false;
    float volumetric_fog_density = 0.05f;
    Color volumetric_fog_albedo{1, 1, 1, 1};
    float volumetric_fog_anisotropy = 0.2f;
    float volumetric_fog_length = 64.0f;
    bool sdfgi_enabled = false;
    bool sdfgi_use_occlusion = false;
};

// Exposure and depth of field of the world camera.
class CameraAttributes {
public:
    float exposure_multiplier = 1.0f;
    // Automatic exposure: aims the average light of the picture at `scale`,
    // moving at `speed` per second, the gain kept within the sensitivity range
    // (ISO: 100 is x1, 200 is x2).
    bool auto_exposure_enabled = false;
    float auto_exposure_scale = 0.4f;
    float auto_exposure_speed = 0.5f;
    float auto_exposure_min_sensitivity = 50.0f;
    float auto_exposure_max_sensitivity = 800.0f;

    // Far depth of field: blurred from `distance` metres over `transition` more.
    bool dof_blur_far_enabled = false;
    float dof_blur_far_distance = 10.0f;
    float dof_blur_far_transition = 5.0f;
    float dof_blur_amount = 0.1f;
};

class WorldEnvironment : public Node {
public:
    WorldEnvironment()
        : environment(std::make_shared<Environment>()), camera_attributes(std::make_shared<CameraAttributes>()) {}
    std::shared_ptr<Environment> environment;
    std::shared_ptr<CameraAttributes> camera_attributes;
};

}  // namespace eng
