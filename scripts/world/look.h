#pragma once
// The material factory: every shared surface made in code (facades with lit
// windows, asphalt, sidewalk, grass, tiles, plain colours, neon), the colour
// grading ramp and the tapered box mesh. Each is made once and then handed to
// every caller with the same parameters: a property one caller changes shows
// on every surface that uses it. Textures come from generators of their own
// with fixed seeds, never from the global generator, so building the city's
// looks never moves the world build's sequence of draws.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "render/image.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/texture.h"

namespace vq {

class look {
public:
    look() = delete;

    // Facade wall colours: 0-3 plaster, 4-7 brick.
    static constexpr std::array<eng::Color, 8> WALLS = {{
        {0.86f, 0.8f, 0.68f},
        {0.78f, 0.66f, 0.52f},
        {0.92f, 0.88f, 0.8f},
        {0.7f, 0.55f, 0.45f},
        {0.62f, 0.66f, 0.7f},
        {0.85f, 0.74f, 0.62f},
        {0.55f, 0.42f, 0.36f},
        {0.74f, 0.78f, 0.76f},
    }};
    // Window glass: 0-1 plaster and brick, 2-3 glass towers and landmarks.
    static constexpr std::array<eng::Color, 4> GLASS = {{
        {0.22f, 0.38f, 0.48f},
        {0.3f, 0.42f, 0.4f},
        {0.18f, 0.26f, 0.38f},
        {0.4f, 0.46f, 0.5f},
    }};

    // Facade styles.
    static constexpr int GLASS_TOWER = 0;
    static constexpr int PLASTER = 1;
    static constexpr int BRICK = 2;

    // ---- colour operations (red, green and blue only; alpha kept) ----
    // Moves each channel the fraction a of the way toward 1.
    static eng::Color lighten(const eng::Color& c, float a);
    // Multiplies each channel by 1 - a.
    static eng::Color darken(const eng::Color& c, float a);
    // 8-bit form "rrggbbaa", lower case; opaque white is "ffffffff".
    static std::string hex(const eng::Color& c);
    // Stable 32-bit hash of a text (the same on every run and every peer).
    static uint32_t hash32(std::string_view text);

    // ---- cached materials ----
    // style 0 glass tower, 1 plaster, 2 brick; windows dark until set_night.
    static std::shared_ptr<eng::StandardMaterial> facade(int style, const eng::Color& wall, const eng::Color& glass);
    static std::shared_ptr<eng::StandardMaterial> asphalt();
    static std::shared_ptr<eng::StandardMaterial> sidewalk();
    static std::shared_ptr<eng::StandardMaterial> grass();
    // Untextured and always opaque.
    static std::shared_ptr<eng::StandardMaterial> plain(const eng::Color& c, float rough = 0.8f, float metal = 0.0f);
    static std::shared_ptr<eng::StandardMaterial> tiles(const eng::Color& c, bool checker = false);
    // energy is the night glow; by day every neon glows at NEON_DAY.
    static std::shared_ptr<eng::StandardMaterial> neon(const eng::Color& c, float energy = 4.0f);

    // ---- night switch (the state is not kept: a material made later starts in
    // its day look until the next call) ----
    // Facade windows lit or dark, then set_neon_night(on).
    static void set_night(bool on);
    // Every neon at its night energy (on) or at NEON_DAY (off).
    static void set_neon_night(bool on);
    static constexpr float NEON_DAY = 0.4f;

    // A new colour-grading ramp on every call (256 x 1, not cached).
    static std::shared_ptr<eng::Texture> grade();

    // Box of size sz whose top face is inset by ix at both sides, by ifront
    // at the front (-z) and by iback at the back (+z); centred, flat shaded,
    // cached by its exact parameters.
    static std::shared_ptr<eng::Mesh> frustum(const eng::Vec3& sz, float ix, float ifront, float iback);

    // The pictures behind one facade material, made afresh (not cached).
    struct FacadeImages {
        eng::Image albedo;
        eng::Image emission;
        eng::Image roughness;  // in the red channel (grey)
        eng::Image height;     // in the red channel
        eng::Image normal;
    };
    static FacadeImages facade_images(int style, const eng::Color& wall, const eng::Color& glass);
    // The identity under which a facade is cached; its hash seeds the pictures.
    static std::string facade_identity(int style, const eng::Color& wall, const eng::Color& glass);

    // Every facade and neon material made so far, in order of creation.
    static const std::vector<std::shared_ptr<eng::StandardMaterial>>& facade_mats();
    static std::vector<std::shared_ptr<eng::StandardMaterial>> neon_mats();

    // Smooth fractal gradient noise, five octaves, about -1..1, at pixel
    // (x, y) with the frequency in cycles per pixel.
    static float noise(uint32_t seed, float frequency, float x, float y);
    // noise() at every pixel of a picture, row by row (the quick way).
    static std::vector<float> noise_field(uint32_t seed, float frequency, int width, int height);

    // Forgets every cached entry (tests start from an empty factory).
    static void _clear_cache();
};

}  // namespace vq
