#pragma once
// Background, ambient light, fog and tone of a view. The first
// WorldEnvironment in the tree holds the world's environment.
#include <memory>

#include "core/node.h"
#include "render/material.h"

namespace eng {

enum class Background : uint8_t { ClearColor, Sky };
enum class ToneMapper : uint8_t { Linear, Filmic };

class Environment {
public:
    Background background = Background::ClearColor;
    Color background_color{0.3f, 0.35f, 0.42f, 1.0f};
    float background_energy = 1.0f;
    // Draws the background when `background` is Sky (a "sky" shader file).
    std::shared_ptr<ShaderMaterial> sky;

    // Ambient light: a flat colour blended with a sky-to-ground gradient.
    Color ambient_color{0.35f, 0.37f, 0.42f, 1.0f};
    float ambient_energy = 1.0f;
    Color ambient_sky_color{0.55f, 0.62f, 0.75f, 1.0f};
    Color ambient_ground_color{0.25f, 0.23f, 0.2f, 1.0f};
    float ambient_sky_contribution = 0.0f;  // 0 flat, 1 gradient only

    bool fog_enabled = false;
    Color fog_color{0.6f, 0.7f, 0.8f, 1.0f};
    float fog_density = 0.001f;  // exponential, per metre
    float fog_sky_affect = 0.0f;

    ToneMapper tonemapper = ToneMapper::Linear;
    float exposure = 1.0f;
    float white = 1.0f;

    // Colour adjustment.
    bool adjustments_enabled = false;
    float brightness = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
};

class WorldEnvironment : public Node {
public:
    WorldEnvironment() : environment(std::make_shared<Environment>()) {}
    std::shared_ptr<Environment> environment;
};

}  // namespace eng
