#pragma once
// Materials are shared objects: a surface keeps a shared_ptr, so a property
// changed on one material shows on every surface that uses it next frame.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/math.h"
#include "render/texture.h"

namespace eng {

enum class BlendMode : uint8_t { Mix, Add };
enum class CullMode : uint8_t { Back, Front, Disabled };

class Material {
public:
    virtual ~Material() = default;

    // Drawn after (higher) or before (lower) others of the same pass; within a
    // transparent pass the priority wins over distance.
    int render_priority = 0;
    // Drawn again over the same surface (an overlay pass).
    std::shared_ptr<Material> next_pass;
};

class StandardMaterial : public Material {
public:
    StandardMaterial() = default;
    explicit StandardMaterial(const Color& albedo) : albedo_color(albedo) {}

    Color albedo_color{1, 1, 1, 1};
    std::shared_ptr<Texture> albedo_texture;
    bool vertex_color_use_as_albedo = false;

    float roughness = 1.0f;
    std::shared_ptr<Texture> roughness_texture;
    int roughness_texture_channel = 0;  // 0 red, 1 green, 2 blue, 3 alpha
    float metallic = 0.0f;
    float specular = 0.5f;

    // Approximated as a second, sharper specular layer.
    bool clearcoat_enabled = false;
    float clearcoat = 1.0f;
    float clearcoat_roughness = 0.5f;

    bool normal_enabled = false;
    std::shared_ptr<Texture> normal_texture;
    float normal_scale = 1.0f;

    bool emission_enabled = false;
    Color emission{0, 0, 0, 1};
    float emission_energy = 1.0f;
    std::shared_ptr<Texture> emission_texture;  // multiplies the emission colour

    bool rim_enabled = false;
    float rim = 1.0f;
    float rim_tint = 0.5f;  // 0 light colour, 1 albedo colour

    bool transparent = false;  // alpha blending, drawn after opaque, sorted back to front
    bool unshaded = false;
    CullMode cull = CullMode::Back;
    bool no_depth_test = false;
    // Keeps its own colour whatever the fog (the map's flat quads).
    bool no_fog = false;
    BlendMode blend = BlendMode::Mix;

    // Texture coordinates: scale and offset; with triplanar the world position
    // is projected along the three axes (scale in repeats per metre).
    Vec3 uv1_scale{1.0f};
    Vec3 uv1_offset{0.0f};
    bool uv1_triplanar = false;
    bool uv1_world_triplanar = false;
    float uv1_triplanar_sharpness = 1.0f;

    bool receive_shadows = true;
};

// A parameter of a shader material. Color and Vec4 both feed a vec4.
using ShaderParam = std::variant<float, int, Vec2, Vec3, Vec4, Color, std::shared_ptr<Texture>>;

// A material drawn by a shader file (GLSL, no #version line; the backend adds
// the desktop or ES preamble). The file declares its parameters as uniforms
// and defines
//     void fragment(inout Surface s)
// and optionally
//     void vertex(inout Vertex v)
// with
//     struct Vertex  { vec3 position; vec3 normal; vec2 uv; vec4 color; };  // model space
//     struct Surface { vec3 albedo; float alpha; vec3 emission; float roughness; float metallic;
//                      float specular; vec3 normal; vec2 uv; vec4 color; vec3 world_position;
//                      vec3 view_dir; vec2 screen_uv; };  // world space, view_dir toward the eye
// Built-in uniforms: float u_time; vec3 u_camera_position; mat4 u_model; vec2 u_viewport;
// sampler2D u_screen (the 3D picture, for screen shaders). VERTEX_STAGE or FRAGMENT_STAGE is
// defined in each stage: code that only one stage can compile (dFdx...) goes under its guard.
// Colours (albedo, emission) are written in the same space as material colours; screen
// shaders write the final picture colour. Lines "#pragma <flag>" set the render state:
// unshaded, transparent, blend_add, cull_disabled, depth_test_disabled, depth_write_disabled,
// sky (draws the background; s.view_dir is the eye ray), screen (a full-screen pass over the view).
class ShaderMaterial : public Material {
public:
    ShaderMaterial() = default;
    ShaderMaterial(std::string name, std::string code);

    // Loads "scripts/<name>.glsl" from the resource folder (packs included). A
    // missing file logs one line and gives a material that draws as a plain surface.
    static std::shared_ptr<ShaderMaterial> load(const std::string& name);
    // The same from a real file path.
    static std::shared_ptr<ShaderMaterial> load_file(const std::string& path);
    static std::shared_ptr<ShaderMaterial> from_code(std::string code, std::string name = "inline");

    const std::string& name() const { return name_; }
    const std::string& code() const { return code_; }
    bool has_flag(const std::string& flag) const;

    void set_param(const std::string& name, ShaderParam value) { params_[name] = std::move(value); }
    const ShaderParam* param(const std::string& name) const;
    const std::map<std::string, ShaderParam>& params() const { return params_; }

    // True once the file was missing or the backend failed to build the code;
    // the surface is then drawn with `fallback`.
    bool failed() const { return failed_; }
    void mark_failed(const std::string& reason);
    StandardMaterial fallback;

    // Hash of the code: materials with the same code share one program.
    uint64_t code_hash() const { return code_hash_; }

private:
    void set_code(std::string code);

    std::string name_;
    std::string code_;
    std::vector<std::string> flags_;
    std::map<std::string, ShaderParam> params_;
    bool failed_ = false;
    uint64_t code_hash_ = 0;
};

}  // namespace eng
