#pragma once
// Internal: the GL backend, a forward renderer with one sun (cascaded shadow
// map), omni and spot lights found per fragment in a light grid, sky and fog,
// off-screen targets. Its definitions are split by concern over the
// gl_renderer*.cpp files.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

#include <fmt/format.h>

#include "os/log.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_util.h"
#include "render/gl/gl_post.h"
#include "render/gl/gl_resources.h"
#include "render/gl/gl_shaders.h"
#include "render/decal.h"
#include "render/gl/gl_skinning.h"
#include "render/label3d.h"
#include "render/multimesh.h"
#include "render/particles.h"
#include "render/screen_effect.h"
#include "text/font.h"
#include "render/renderer.h"
#include "render/scene_walk.h"
#include "render/window.h"

namespace eng {
namespace gl {

// Uniforms every surface program has, looked up once at link time.
enum U : int {
    uTime, uCameraPosition, uModel, uNormalMatrix, uViewProj, uInvViewProj, uViewport, uScreen,
    uAlbedo, uAlbedoTex, uRoughness, uRoughnessTex, uRoughnessChannel, uMetallic, uSpecular, uEmission,
    uEmissionTex, uNormalTex, uNormalScale, uClearcoat, uRim, uUvScale, uUvOffset, uTriplanarSharpness,
    uReceiveShadows, uSunOn, uSunDir, uSunColor, uLightGrid, uLightGridArea, uLightGridSize, uLayers,
    uShadowMap, uShadowOn, uCascadeCount, uShadowMatrix, uCascadeEnds, uShadowFade,
    uCameraForward, uCascadeTexel, uCascadeBias, uNormalBias, uAmbient, uAmbientSky, uAmbientGround,
    uAmbientSkyMix, uFog, uFogSky, uExposure, uTonemap, uAdjust, uBackgroundEnergy, uSkyDepth, uShadowBlend, uShadowSoft,
    uHdrOut, uFogExtra, uSkyRadiance, uSkyLight, uSkyPanorama, uInstAlbedo, uVisRange, uInstEmission, uInstSurface, uCount
};
inline constexpr const char* kUniformNames[uCount] = {
    "u_time", "u_camera_position", "u_model", "u_normal_matrix", "u_view_proj", "u_inv_view_proj", "u_viewport",
    "u_screen", "u_albedo", "u_albedo_tex", "u_roughness", "u_roughness_tex", "u_roughness_channel", "u_metallic",
    "u_specular", "u_emission", "u_emission_tex", "u_normal_tex", "u_normal_scale", "u_clearcoat", "u_rim",
    "u_uv_scale", "u_uv_offset", "u_triplanar_sharpness", "u_receive_shadows", "u_sun_on", "u_sun_dir",
    "u_sun_color", "u_light_grid", "u_light_grid_area", "u_light_grid_size", "u_layers",
    "u_shadow_map", "u_shadow_on", "u_cascade_count", "u_shadow_matrix", "u_cascade_ends",
    "u_shadow_fade", "u_camera_forward", "u_cascade_texel", "u_cascade_bias", "u_normal_bias", "u_ambient",
    "u_ambient_sky", "u_ambient_ground", "u_ambient_sky_mix", "u_fog", "u_fog_sky", "u_exposure", "u_tonemap",
    "u_adjust", "u_background_energy", "u_sky_depth", "u_shadow_blend", "u_shadow_soft",
    "u_hdr_out", "u_fog_extra", "u_sky_radiance", "u_sky_light", "u_sky_panorama", "u_inst_albedo",
    "u_vis_range", "u_inst_emission", "u_inst_surface",
};

// The light grid: square cells over the ground around the eye, each holding the
// nearest few omni and spot lights that reach it.
constexpr float kLightGridCell = 8.0f;  // metres
constexpr int kLightGridCells = 96;     // across and deep
constexpr int kMaxGridLights = 2048;    // lights a view can hold

// Texture units.
constexpr int kUnitAlbedo = 0, kUnitRoughness = 1, kUnitNormal = 2, kUnitEmission = 3, kUnitShadow = 4,
              kUnitScreen = 5, kUnitCustom = 6, kUnitLightGrid = 13, kUnitSkyRadiance = 14;

struct Program {
    GLuint id = 0;
    std::array<GLint, uCount> loc{};
    std::unordered_map<std::string, GLint> custom;
    uint64_t frame_stamp = 0;  // the view whose constants it holds
    GLint find(const std::string& name) {
        auto it = custom.find(name);
        if (it != custom.end()) return it->second;
        GLint l = glGetUniformLocation(id, name.c_str());
        custom[name] = l;
        return l;
    }
};

struct Plane {
    Vec3 n;
    float d;
};

inline std::array<Plane, 6> frustum_planes(const Mat4& m) {
    std::array<Plane, 6> p;
    glm::mat4 t = glm::transpose(m);
    Vec4 rows[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (int i = 0; i < 6; ++i) {
        float len = glm::length(Vec3(rows[i]));
        p[i] = {Vec3(rows[i]) / len, rows[i].w / len};
    }
    return p;
}

inline bool box_in_frustum(const std::array<Plane, 6>& planes, const AABB& b) {
    Vec3 c = b.center(), h = b.size * 0.5f;
    for (const auto& p : planes) {
        float r = glm::dot(h, glm::abs(p.n));
        if (glm::dot(p.n, c) + p.d < -r) return false;
    }
    return true;
}

inline Vec3 linear(const Color& c) {
    auto f = [](float v) {
        v = std::max(v, 0.0f);
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return {f(c.r), f(c.g), f(c.b)};
}

// Something drawable this view: a mesh, maybe many times over.
struct Geo {
    const WalkedInstance* wi;
    GlMesh* mesh;
    GlMultiMesh* multi;  // null: one copy
    GLsizei instances;
    Mat4 model;
    AABB world;
    std::vector<Material*> materials;  // per surface
    const SkinnedMeshInstance3D* skinned = nullptr;  // drawn alone, moved by its bones
};

// Copies of one surface with one material drawn as one instanced call.
struct Batch {
    size_t first;  // in the frame's instance stream
    GLsizei count;
    AABB world;
    bool colour_per_copy = false;  // each copy's colour is its albedo
    bool glow_per_copy = false;    // each copy's glow is its own
    bool surface_per_copy = false;  // each copy's roughness, metalness and specular are its own
    GlMesh::Surface* surface = nullptr;  // drawn instead of the first copy's own (null: its own)
};

struct DrawItem {
    const Geo* geo;
    size_t surface;
    Material* material;
    int priority;
    float distance;
    bool transparent;
    bool overlay;
};

// Two plain materials that draw alike but for their colour: copies of both can share one
// call, each copy carrying its own colour.
// `glow`: their glows may differ too (each copy then carries its own); `alpha`: their
// opacities may differ (blended copies carry theirs in their colour); `surface`: their
// roughness, metalness and specular may differ (each copy carries its own).
bool same_but_colour(const StandardMaterial& a, const StandardMaterial& b, bool glow = false, bool alpha = false,
                     bool surface = false);

// A multimesh of few copies joins other copies of its surface and look; a big one draws
// alone rather than pour its copies through the stream every frame.
constexpr size_t kJoinedMultiCopies = 256;
const MultiMesh* small_multimesh(const Geo& g);
// The transform of a multimesh's copy.
Mat4 copy_transform(const MultiMesh& mm, size_t i);

// Instance data of the frame's merged copies: three rows of the transform, the colour, the glow,
// then roughness, metalness and specular.
constexpr size_t kCopyFloats = 24;

class GlRenderer final : public Renderer {
public:
    GlRenderer(Window& w) : window_(w) {}
    ~GlRenderer() override;

    bool init(std::string* error);

    bool is_null() const override { return false; }

    void draw(SceneTree& tree) override;

    std::optional<Image> capture() override;

    std::optional<Image> capture_target(const RenderTarget3D& target) override;

private:
    void blit(GLuint texture, glm::ivec2);

    bool draw_screen_effect(ShaderMaterial& m, GLuint source, glm::ivec2 vp);

    std::optional<Image> read_fbo(GLuint fbo, glm::ivec2 size);

    void set_main_size(glm::ivec2 vp);

    Program* program(uint32_t features, const ShaderMaterial* sm);

    // ---- views ----

    struct View {
        Mat4 view, proj, view_proj;
        Mat4 gpu_view_proj;  // what the shaders get (reversed depth when on)
        Vec3 position, forward;
        glm::ivec2 size;
        uint32_t cull_mask;
        bool ortho;
        float near, far;
        const Environment* env;
        // Sun
        const WalkedLight* sun = nullptr;
        bool shadows = false;
        int cascades = 1;
        std::array<Mat4, 4> shadow_matrix{};
        Vec4 cascade_ends{0}, cascade_texel{0}, cascade_bias{0};
        Vec2 shadow_fade{0};
    };

    // The window's view in linear light, then the screen passes into `out`.
    void render_finished_view(const Environment& env, GLuint out, glm::ivec2 vp);

    // The sky as a small panorama with mip levels: ambient light, reflections and far fog read it.
    void update_sky_map(const View& v, ShaderMaterial& sky);

    void render_view(const WalkedCamera* cam, GLuint fbo, glm::ivec2 size, const Environment& env, const Color* clear,
                     Mat4* proj_out = nullptr);

    static bool is_transparent(const Material& m);

    // ---- shadows ----

    void render_shadows(View& v);

    void ensure_shadow_map(int res);

    // ---- drawing ----

    void draw_geo(const Geo& g, size_t si);

    static Material* pick(std::shared_ptr<Material> m, Material* fallback) { return m ? m.get() : fallback; }

    // ---- labels ----

    struct LabelState {
        uint32_t generation = 0;
        std::string key;
        std::shared_ptr<Mesh> mesh;  // surface 0 the outline, 1 the glyphs
        std::shared_ptr<StandardMaterial> outline, fill;
        uint64_t seen = 0;
    };

    std::shared_ptr<Font> label_font(const Label3D& lb);

    LabelState* label_state(Label3D& lb);

    static Transform3D label_model(const Label3D& lb, const Transform3D& global, const View& v);

    static Transform3D turned_label(const Label3D& lb, const Transform3D& global, const View& v);

    void prune_labels();

    // Everything the view (or a shadow split) sees, with its materials resolved.
    void gather(const View& v, const std::array<Plane, 6>& planes, bool casters, std::vector<Geo>& out);

    void bind_texture(int unit, GLuint id);

    // Constants of the view, set once per program per view.
    void set_view_uniforms(Program& p, const View& v);

    // ---- lights ----

    struct GridLight {
        const WalkedLight* light;
        float range;
    };
    void fill_light_grid(const View& v);
    void set_light_grid_uniforms(Program& p);

    void apply_state(bool transparent, bool additive, CullMode cull, bool depth_test, bool depth_write, bool overlay);

    void set_standard(Program& p, const StandardMaterial& m, uint32_t features);

    // Emission energy goes in through the colour (the shader takes colour × energy).
    static Vec3 emission_of(const StandardMaterial& m);

    static bool usable(const std::shared_ptr<Texture>& t);

    static uint32_t standard_features(const StandardMaterial& m);

    void set_custom_params(Program& p, const ShaderMaterial& sm);

    // ---- automatic batching ----

    void push_instance(const Mat4& m, const Color& colour = Color(1, 1, 1, 1), const Vec3& glow = Vec3(0.0f),
                       const Vec3& surface = Vec3(0.0f));
    // What a copy of a plain material carries into a merged call besides its transform.
    static void copy_look(const StandardMaterial& m, const Batch& b, Color* colour, Vec3* glow, Vec3* surface);

    void upload_stream();

    // Binds a surface's arrays with instance data read from the stream at `first`.
    void bind_batch(GlMesh::Surface& s, size_t first);

    void draw_batch(GlMesh::Surface& s, const Batch& b);

    // Opaque draws nearest first, copies of one surface and look merged into one call.
    void draw_opaque(const View& v, const std::vector<DrawItem>& items);

    void draw_item(const View& v, const DrawItem& d, const Batch* batch = nullptr);

    // Transparent draws back to front, merged where the result stays the same.
    void draw_transparent(const View& v, const std::vector<DrawItem>& items);

    // Meshes and materials of labels drawn together this frame, kept for the next.
    struct LabelRun {
        std::shared_ptr<Mesh> mesh;
        StandardMaterial material;
    };
    std::vector<LabelRun> label_runs_;

    void bind_shadow_map();

    void draw_sky(const View& v, ShaderMaterial& sky);

    Window& window_;
    uint64_t context_ = 0;
    bool gles_ = false;
    bool reverse_z_ = false;
    std::vector<GridLight> grid_lights_;
    std::vector<float> grid_data_, grid_uploaded_, grid_dist_;
    std::vector<int> grid_counts_;
    Vec2 grid_origin_{0.0f};
    bool grid_on_ = false;
    GLuint grid_tex_ = 0;
    SceneWalk walk_;
    std::vector<Geo> geos_, shadow_geos_;
    std::vector<float> stream_;
    GLuint stream_buffer_ = 0;
    std::unordered_map<uint32_t, LabelState> labels_;
    std::unordered_map<std::string, std::shared_ptr<Font>> fonts_;
    std::unique_ptr<GlyphAtlas> label_atlas_;
    std::shared_ptr<Mesh> decal_quad_;
    uint64_t label_frame_ = 0;
    std::unordered_map<uint64_t, Program> programs_;
    std::string probe_error_;
    Program blit_;
    GLuint empty_vao_ = 0, white_ = 0;
    GLuint shadow_tex_ = 0, shadow_fbo_ = 0;
    int shadow_res_ = 0;
    float max_aniso_ = 1.0f;
    uint64_t stamp_ = 0;
    StandardMaterial default_material_;
    std::unique_ptr<RenderTarget3D> main_holder_, spare_holder_;
    std::shared_ptr<Texture> spare_;
    Environment default_env_;
    PostChain post_;
    bool post_ok_ = false;
    bool hdr_view_ = false;  // the view being drawn goes through the screen passes
    GLuint sky_map_ = 0, sky_fbo_ = 0;
    bool sky_ready_ = false;
    std::shared_ptr<Texture> main_target_;
    glm::ivec2 last_view_size_{0};
    std::chrono::steady_clock::time_point last_{};
    double frame_ms_ = 0.0;
};

}  // namespace gl
}  // namespace eng
