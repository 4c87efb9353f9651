#pragma once
// Internal: GLSL sources of the surface, depth, sky and screen programs, built
// from one text with feature defines and an optional shader file spliced in.
#include <cstdint>
#include <string>

namespace eng::gl {

enum Feature : uint32_t {
    kAlbedoTexture = 1u << 0,
    kRoughnessTexture = 1u << 1,
    kNormalTexture = 1u << 2,
    kEmissionTexture = 1u << 3,
    kTriplanar = 1u << 4,
    kUnshaded = 1u << 5,
    kVertexColor = 1u << 6,
    kDepthOnly = 1u << 7,
    kCustom = 1u << 8,  // a shader file's code is spliced in
    kSky = 1u << 9,
    kScreen = 1u << 10,
    kInstanced = 1u << 11,
    kWorldTriplanar = 1u << 12,
    kSkinned = 1u << 13,  // vertices follow bones
    kNoFog = 1u << 14,
};

struct ProgramSource {
    std::string vertex;
    std::string fragment;
};

ProgramSource surface_program(uint32_t features, bool gles, const std::string& custom_code);
// Copies a texture onto the screen (the 3D picture to the window).
ProgramSource blit_program(bool gles);

}  // namespace eng::gl
