// The GL backend: a forward renderer with one sun (cascaded shadow map), a few
// nearest omni/spot lights per draw, sky and fog, off-screen targets.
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
namespace {

// Uniforms every surface program has, looked up once at link time.
enum U : int {
    uTime, uCameraPosition, uModel, uNormalMatrix, uViewProj, uInvViewProj, uViewport, uScreen,
    uAlbedo, uAlbedoTex, uRoughness, uRoughnessTex, uRoughnessChannel, uMetallic, uSpecular, uEmission,
    uEmissionTex, uNormalTex, uNormalScale, uClearcoat, uRim, uUvScale, uUvOffset, uTriplanarSharpness,
    uReceiveShadows, uSunOn, uSunDir, uSunColor, uLightCount, uLightPosRange, uLightColorAtten, uLightDirCos,
    uLightSpotAtten, uShadowMap, uShadowOn, uCascadeCount, uShadowMatrix, uCascadeEnds, uShadowFade,
    uCameraForward, uCascadeTexel, uCascadeBias, uNormalBias, uAmbient, uAmbientSky, uAmbientGround,
    uAmbientSkyMix, uFog, uFogSky, uExposure, uTonemap, uAdjust, uBackgroundEnergy, uSkyDepth, uShadowBlend, uShadowSoft,
    uHdrOut, uFogExtra, uSkyRadiance, uSkyLight, uSkyPanorama, uCount
};
constexpr const char* kUniformNames[uCount] = {
    "u_time", "u_camera_position", "u_model", "u_normal_matrix", "u_view_proj", "u_inv_view_proj", "u_viewport",
    "u_screen", "u_albedo", "u_albedo_tex", "u_roughness", "u_roughness_tex", "u_roughness_channel", "u_metallic",
    "u_specular", "u_emission", "u_emission_tex", "u_normal_tex", "u_normal_scale", "u_clearcoat", "u_rim",
    "u_uv_scale", "u_uv_offset", "u_triplanar_sharpness", "u_receive_shadows", "u_sun_on", "u_sun_dir",
    "u_sun_color", "u_light_count", "u_light_pos_range", "u_light_color_atten", "u_light_dir_cos",
    "u_light_spot_atten", "u_shadow_map", "u_shadow_on", "u_cascade_count", "u_shadow_matrix", "u_cascade_ends",
    "u_shadow_fade", "u_camera_forward", "u_cascade_texel", "u_cascade_bias", "u_normal_bias", "u_ambient",
    "u_ambient_sky", "u_ambient_ground", "u_ambient_sky_mix", "u_fog", "u_fog_sky", "u_exposure", "u_tonemap",
    "u_adjust", "u_background_energy", "u_sky_depth", "u_shadow_blend", "u_shadow_soft",
    "u_hdr_out", "u_fog_extra", "u_sky_radiance", "u_sky_light", "u_sky_panorama",
};

// Texture units.
constexpr int kUnitAlbedo = 0, kUnitRoughness = 1, kUnitNormal = 2, kUnitEmission = 3, kUnitShadow = 4,
              kUnitScreen = 5, kUnitCustom = 6, kUnitSkyRadiance = 14;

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

GLuint link(const ProgramSource& src, std::string& log) { return link_program(src.vertex, src.fragment, log); }

// First line of a compiler log, for the one console line.
std::string first_line(const std::string& s) {
    auto e = s.find('\n');
    return e == std::string::npos ? s : s.substr(0, e);
}

struct Plane {
    Vec3 n;
    float d;
};

std::array<Plane, 6> frustum_planes(const Mat4& m) {
    std::array<Plane, 6> p;
    glm::mat4 t = glm::transpose(m);
    Vec4 rows[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (int i = 0; i < 6; ++i) {
        float len = glm::length(Vec3(rows[i]));
        p[i] = {Vec3(rows[i]) / len, rows[i].w / len};
    }
    return p;
}

bool box_in_frustum(const std::array<Plane, 6>& planes, const AABB& b) {
    Vec3 c = b.center(), h = b.size * 0.5f;
    for (const auto& p : planes) {
        float r = glm::dot(h, glm::abs(p.n));
        if (glm::dot(p.n, c) + p.d < -r) return false;
    }
    return true;
}

Vec3 linear(const Color& c) {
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

class GlRenderer final : public Renderer {
public:
    GlRenderer(Window& w) : window_(w) {}
    ~GlRenderer() override {
        window_.make_current();
        if (context_ != context_generation()) return;
        for (auto& [k, p] : programs_)
            if (p.id) glDeleteProgram(p.id);
        if (blit_.id) glDeleteProgram(blit_.id);
        GLuint tex[] = {white_, shadow_tex_};
        glDeleteTextures(2, tex);
        if (shadow_fbo_) glDeleteFramebuffers(1, &shadow_fbo_);
        if (empty_vao_) glDeleteVertexArrays(1, &empty_vao_);
        if (stream_buffer_) glDeleteBuffers(1, &stream_buffer_);
        if (sky_map_) glDeleteTextures(1, &sky_map_);
        if (sky_fbo_) glDeleteFramebuffers(1, &sky_fbo_);
    }

    bool init(std::string* error) {
        context_ = context_generation();
        gles_ = window_.is_gles();
        std::string log;
        blit_.id = link(blit_program(gles_), log);
        if (!blit_.id) {
            if (error) *error = "GL: " + first_line(log);
            return false;
        }
        Program* probe = program(0, nullptr);
        if (!probe) {
            if (error) *error = "GL: " + probe_error_;
            return false;
        }
        glGenVertexArrays(1, &empty_vao_);
        white_ = make_white_texture();
        if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
            epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_aniso_);
        main_target_ = std::make_shared<Texture>();
        // Depth from 1 at the eye to 0 far away in a float buffer: far streets and the ground under them
        // stop fighting. Needs clip control (desktop GL 4.5); GLES keeps the usual depth.
        reverse_z_ = !gles_ && (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
        set_float_depth(reverse_z_);
        std::string post_error;
        post_ok_ = post_.init(gles_, &post_error);
        if (!post_ok_) print_line("[render] sin pasadas de pantalla: " + post_error);
        return true;
    }

    bool is_null() const override { return false; }

    void draw(SceneTree& tree) override {
        window_.make_current();
        auto start = std::chrono::steady_clock::now();
        if (last_.time_since_epoch().count() != 0) {
            double ft = std::chrono::duration<double, std::milli>(start - last_).count();
            frame_ms_ = ft;
        }
        last_ = start;
        walk_.run(tree.root());
        prune_labels();
        local_lights_ = std::any_of(walk_.lights.begin(), walk_.lights.end(),
                                    [](const WalkedLight& l) { return !dynamic_cast<DirectionalLight3D*>(l.node); });
        FrameStats s;
        s.node_count = walk_.node_count;
        stats_ = s;
        ++stamp_;

        Environment default_env;
        const Environment& env =
            walk_.environment && walk_.environment->environment ? *walk_.environment->environment : default_env;

        for (RenderTarget3D* t : walk_.targets) {
            if (t->update == TargetUpdate::Disabled) continue;
            GlTexture* st = target_storage(*t->texture());
            const Environment& tenv = t->environment ? *t->environment : env;
            const WalkedCamera* cam = nullptr;
            if (Camera3D* c = t->camera())
                for (auto& wc : walk_.cameras)
                    if (wc.node == c) cam = &wc;
            Color clear = t->transparent_background ? Color(0, 0, 0, 0) : t->clear_color;
            render_view(cam, st->fbo, t->size(), tenv, &clear);
            t->note_drawn();
        }

        glm::ivec2 vp = viewport_size_;
        if (vp.x <= 0 || vp.y <= 0) vp = window_.size();
        set_main_size(vp);
        GlTexture* main = target_storage(*main_target_);
        if (post_ok_)
            render_finished_view(env, main->fbo, vp);
        else
            render_view(walk_.camera_for(nullptr), main->fbo, vp, env, nullptr);

        // The 3D picture onto the window, through the screen effects in order.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glBindVertexArray(empty_vao_);
        GlTexture* src = main;
        std::vector<ScreenEffect*> effects;
        for (ScreenEffect* fx : walk_.effects)
            if (!fx->material->failed()) effects.push_back(fx);
        for (size_t i = 0; i < effects.size(); ++i) {
            bool last = i + 1 == effects.size();
            GlTexture* dst = nullptr;
            if (!last) {
                if (!spare_ || spare_->width() != vp.x || spare_->height() != vp.y) {
                    spare_holder_ = std::make_unique<RenderTarget3D>(vp);
                    spare_ = spare_holder_->texture();
                }
                dst = target_storage(*spare_);
                if (dst == src) dst = main;
            }
            glBindFramebuffer(GL_FRAMEBUFFER, dst ? dst->fbo : 0);
            glViewport(0, 0, vp.x, vp.y);
            if (!draw_screen_effect(*effects[i]->material, src->id, vp)) {
                // It failed to build: copy the picture through unchanged.
                blit(src->id, vp);
            }
            if (dst) src = dst;
        }
        if (effects.empty()) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, vp.x, vp.y);
            blit(src->id, vp);
        }
        glBindVertexArray(0);
        // Whatever draws next (the interface) finds the usual depth convention.
        if (reverse_z_) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        last_view_size_ = vp;

        stats_.draw_time_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        stats_.frame_time_ms = frame_ms_;
        stats_.fps = frame_ms_ > 0 ? 1000.0 / frame_ms_ : 0.0;
    }

    std::optional<Image> capture() override {
        if (last_view_size_.x <= 0) return std::nullopt;
        window_.make_current();
        return read_fbo(0, last_view_size_);
    }

    std::optional<Image> capture_target(const RenderTarget3D& target) override {
        window_.make_current();
        auto* gt = dynamic_cast<GlTexture*>(target.texture()->gpu.resource.get());
        if (!gt || gt->context != context_generation() || target.frames_drawn() == 0) return std::nullopt;
        return read_fbo(gt->fbo, gt->size);
    }

private:
    void blit(GLuint texture, glm::ivec2) {
        glUseProgram(blit_.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(glGetUniformLocation(blit_.id, "u_source"), 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.draw_calls;
        ++stats_.passes;
    }

    bool draw_screen_effect(ShaderMaterial& m, GLuint source, glm::ivec2 vp) {
        Program* p = program(kScreen, &m);
        if (!p) return false;
        glUseProgram(p->id);
        View v{};
        v.size = vp;
        v.view = v.proj = v.view_proj = Mat4(1.0f);
        v.forward = Vec3(0, 0, -1);
        v.env = &default_env_;
        ++stamp_;
        set_view_uniforms(*p, v);
        StandardMaterial base;
        set_standard(*p, base, 0);
        glUniform3f(p->loc[uEmission], 0, 0, 0);
        bind_texture(kUnitScreen, source);
        set_custom_params(*p, m);
        glBindVertexArray(empty_vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.draw_calls;
        ++stats_.triangles;
        ++stats_.passes;
        return true;
    }

    std::optional<Image> read_fbo(GLuint fbo, glm::ivec2 size) {
        Image img(size.x, size.y);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        img.flip_vertical();
        return img;
    }

    void set_main_size(glm::ivec2 vp) {
        if (main_target_->width() == vp.x && main_target_->height() == vp.y) return;
        // The window's 3D picture is a target texture of our own.
        main_holder_ = std::make_unique<RenderTarget3D>(vp);
        main_target_ = main_holder_->texture();
    }

    Program* program(uint32_t features, const ShaderMaterial* sm) {
        uint64_t key = features;
        if (sm) key ^= (sm->code_hash() | 1ull) * 0x9E3779B97F4A7C15ull;
        auto it = programs_.find(key);
        if (it != programs_.end()) return it->second.id ? &it->second : nullptr;
        std::string log;
        Program p;
        p.id = link(surface_program(features | (sm ? static_cast<uint32_t>(kCustom) : 0u), gles_,
                                    sm ? sm->code() : std::string()),
                    log);
        if (!p.id) {
            probe_error_ = first_line(log);
            programs_[key] = p;
            if (sm) const_cast<ShaderMaterial*>(sm)->mark_failed("no compila: " + first_line(log));
            else print_error("[render] programa de superficie: " + first_line(log));
            return nullptr;
        }
        for (int i = 0; i < uCount; ++i) p.loc[i] = glGetUniformLocation(p.id, kUniformNames[i]);
        auto& slot = programs_[key];
        slot = std::move(p);
        return &slot;
    }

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
    void render_finished_view(const Environment& env, GLuint out, glm::ivec2 vp) {
        const WalkedCamera* cam = walk_.camera_for(nullptr);
        float scale = std::clamp(settings.render_scale, 0.25f, 2.0f);
        glm::ivec2 size = glm::max(glm::ivec2(glm::round(Vec2(vp) * scale)), glm::ivec2(1));
        GLuint fbo = post_.begin(size, settings.msaa, reverse_z_);
        hdr_view_ = true;
        Mat4 proj(1.0f);
        render_view(cam, fbo, size, env, nullptr, &proj);
        hdr_view_ = false;
        if (reverse_z_) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        PostInput in;
        in.env = &env;
        in.camera = walk_.environment ? walk_.environment->camera_attributes.get() : nullptr;
        in.has_camera = cam != nullptr;
        in.proj = proj;
        in.reverse_z = reverse_z_;
        in.dt = frame_ms_ / 1000.0;
        in.fxaa = settings.fxaa;
        in.color_correction = usable(env.color_correction) ? upload_texture(*env.color_correction, 1.0f) : 0;
        in.out_fbo = out;
        in.out_size = vp;
        PostCounts c = post_.finish(in);
        // Draw calls stay the world's own; the screen passes show in `passes`.
        stats_.passes += c.passes;
    }

    // The sky as a small panorama with mip levels: ambient light, reflections and far fog read it.
    void update_sky_map(const View& v, ShaderMaterial& sky) {
        constexpr int kW = 128, kH = 64;
        if (!sky_map_) {
            glGenTextures(1, &sky_map_);
            glActiveTexture(GL_TEXTURE0 + kUploadUnit);
            glBindTexture(GL_TEXTURE_2D, sky_map_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kW, kH, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glGenerateMipmap(GL_TEXTURE_2D);
            glGenFramebuffers(1, &sky_fbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, sky_fbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sky_map_, 0);
        }
        if (sky.failed()) return;
        Program* p = program(kSky, &sky);
        if (!p) return;
        glBindFramebuffer(GL_FRAMEBUFFER, sky_fbo_);
        glViewport(0, 0, kW, kH);
        ++stamp_;
        sky_ready_ = false;  // never read the map while drawing it
        bind_texture(kUnitSkyRadiance, white_);
        glUseProgram(p->id);
        set_view_uniforms(*p, v);
        glUniform1i(p->loc[uSkyPanorama], 1);
        draw_sky(v, sky);
        glUniform1i(p->loc[uSkyPanorama], 0);
        ++stamp_;
        sky_ready_ = true;
        glActiveTexture(GL_TEXTURE0 + kUnitSkyRadiance);
        glBindTexture(GL_TEXTURE_2D, sky_map_);
        glGenerateMipmap(GL_TEXTURE_2D);
        ++stats_.passes;
    }

    void render_view(const WalkedCamera* cam, GLuint fbo, glm::ivec2 size, const Environment& env, const Color* clear,
                     Mat4* proj_out = nullptr) {
        View v;
        v.size = size;
        v.env = &env;
        float aspect = static_cast<float>(size.x) / static_cast<float>(std::max(1, size.y));
        if (cam) {
            v.proj = cam->node->projection_matrix(aspect);
            v.view = glm::inverse(cam->global.mat4());
            v.position = cam->global.origin;
            v.forward = glm::normalize(-cam->global.z());
            v.cull_mask = cam->node->cull_mask;
            v.ortho = cam->node->projection == Projection::Orthogonal;
            v.near = cam->node->near;
            v.far = cam->node->far;
        } else {
            v.proj = Mat4(1.0f);
            v.view = Mat4(1.0f);
            v.position = Vec3(0.0f);
            v.forward = Vec3(0, 0, -1);
            v.cull_mask = 0;
            v.ortho = true;
            v.near = 0.05f;
            v.far = 100.0f;
        }
        v.view_proj = v.proj * v.view;
        v.gpu_view_proj = v.view_proj;
        if (proj_out) *proj_out = v.proj;
        if (reverse_z_) {
            // z' = (w - z) / 2: near maps to 1, far to 0.
            Mat4 flip(1.0f);
            flip[2][2] = -0.5f;
            flip[3][2] = 0.5f;
            v.gpu_view_proj = flip * v.proj * v.view;
        }
        ++stamp_;

        for (auto& l : walk_.lights)
            if (dynamic_cast<DirectionalLight3D*>(l.node)) {
                v.sun = &l;
                break;
            }
        if (cam && v.sun && v.sun->node->shadow && !v.ortho) render_shadows(v);
        bool sky_lit = env.ambient_source == AmbientSource::Sky || env.reflection_source == ReflectionSource::Sky ||
                       (env.fog_enabled && env.fog_aerial_perspective > 0.0f);
        if (cam && hdr_view_ && env.background == Background::Sky && env.sky && sky_lit) update_sky_map(v, *env.sky);
        ++stats_.passes;

        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, size.x, size.y);
        Color bg = clear ? *clear : env.background_color;
        if (!clear) {
            Vec3 b = Vec3(bg.r, bg.g, bg.b) * env.background_energy;
            bg = Color(b.x, b.y, b.z, 1.0f);
        }
        glClearColor(bg.r, bg.g, bg.b, bg.a);
        glDepthMask(GL_TRUE);
        if (reverse_z_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glClearDepthf(reverse_z_ ? 0.0f : 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!cam) return;

        auto planes = frustum_planes(v.view_proj);
        gather(v, planes, false, geos_);
        std::vector<DrawItem> opaque, transparent;
        for (const Geo& g : geos_) {
            ++stats_.objects_drawn;
            float dist = glm::length(g.world.center() - v.position);
            for (size_t si = 0; si < g.mesh->surfaces.size(); ++si) {
                Material* mat = g.materials[si];
                auto push = [&](Material* pm, bool overlay) {
                    bool tr = is_transparent(*pm);
                    (tr ? transparent : opaque).push_back({&g, si, pm, pm->render_priority, dist, tr, overlay});
                };
                push(mat, false);
                for (Material* p = mat->next_pass.get(); p; p = p->next_pass.get()) push(p, true);
                if (Material* ov = g.wi->node->material_overlay.get()) {
                    push(ov, true);
                    for (Material* p = ov->next_pass.get(); p; p = p->next_pass.get()) push(p, true);
                }
            }
        }
        std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.priority != b.priority) return a.priority < b.priority;
            if (a.overlay != b.overlay) return !a.overlay;
            return a.material < b.material;
        });
        std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.priority != b.priority) return a.priority < b.priority;
            if (a.distance != b.distance) return a.distance > b.distance;
            return !a.overlay && b.overlay;
        });

        glEnable(GL_DEPTH_TEST);
        draw_opaque(v, opaque);
        if (!clear && env.background == Background::Sky && env.sky) draw_sky(v, *env.sky);
        for (auto& d : transparent) draw_item(v, d);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    static bool is_transparent(const Material& m) {
        if (auto* sm = dynamic_cast<const StandardMaterial*>(&m)) return sm->transparent || sm->blend == BlendMode::Add;
        if (auto* sh = dynamic_cast<const ShaderMaterial*>(&m)) {
            if (sh->failed()) return sh->fallback.transparent;
            return sh->has_flag("transparent") || sh->has_flag("blend_add");
        }
        return false;
    }

    // ---- shadows ----

    void render_shadows(View& v) {
        auto* sun = static_cast<DirectionalLight3D*>(v.sun->node);
        int res = std::clamp(sun->shadow_resolution, 256, 8192);
        int n = sun->shadow_cascades >= 4 ? 4 : (sun->shadow_cascades >= 2 ? 2 : 1);
        ensure_shadow_map(res);
        int tile = n == 1 ? res : res / 2;
        float near = std::max(v.near, 0.05f);
        float far = std::min(sun->shadow_max_distance, v.far);
        if (far <= near) return;
        float splits[5];
        splits[0] = near;
        for (int i = 1; i <= n; ++i) {
            float f = static_cast<float>(i) / static_cast<float>(n);
            float logd = near * std::pow(far / near, f), lin = near + (far - near) * f;
            splits[i] = 0.75f * logd + 0.25f * lin;
        }
        splits[n] = far;

        Vec3 to_sun = glm::normalize(v.sun->global.z());  // a light shines along its -z
        Vec3 up = std::fabs(to_sun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        Mat4 rot = glm::lookAt(Vec3(0.0f), -to_sun, up);
        Mat4 inv_view = glm::inverse(v.view);
        float tan_y = 1.0f / v.proj[1][1], tan_x = 1.0f / v.proj[0][0];

        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
        glDepthMask(GL_TRUE);
        if (reverse_z_) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glClearDepthf(1.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        const float caster_reach = 300.0f;

        for (int c = 0; c < n; ++c) {
            float a = splits[c], b = splits[c + 1];
            // Bounding sphere of the split: centred on the view axis, so it stays the same size as the camera turns.
            Vec3 centre_vs(0.0f, 0.0f, -(a + b) * 0.5f);
            float r = 0.0f;
            for (float d : {a, b})
                for (float sx : {-1.0f, 1.0f})
                    for (float sy : {-1.0f, 1.0f})
                        r = std::max(r, glm::length(Vec3(sx * tan_x * d, sy * tan_y * d, -d) - centre_vs));
            r = std::ceil(r);
            Vec3 centre = Vec3(inv_view * Vec4(centre_vs, 1.0f));
            Vec3 cl = Vec3(rot * Vec4(centre, 1.0f));
            float texel = 2.0f * r / static_cast<float>(tile);
            cl.x = std::floor(cl.x / texel) * texel;
            cl.y = std::floor(cl.y / texel) * texel;
            float znear = -cl.z - r - caster_reach, zfar = -cl.z + r;
            Mat4 proj = glm::ortho(cl.x - r, cl.x + r, cl.y - r, cl.y + r, znear, zfar);
            Mat4 light_vp = proj * rot;
            int tx = c % 2, ty = c / 2;
            float scale = n == 1 ? 1.0f : 0.5f;
            Mat4 bias(1.0f);
            bias = glm::translate(bias, Vec3(tx * scale, ty * scale, 0.0f));
            bias = glm::scale(bias, Vec3(scale, scale, 1.0f));
            bias = glm::translate(bias, Vec3(0.5f, 0.5f, 0.5f));
            bias = glm::scale(bias, Vec3(0.5f));
            v.shadow_matrix[c] = bias * light_vp;
            v.cascade_ends[c] = b;
            v.cascade_texel[c] = texel;
            v.cascade_bias[c] = sun->shadow_bias / (zfar - znear);

            glViewport(tx * tile, ty * tile, tile, tile);
            ++stats_.passes;
            auto planes = frustum_planes(light_vp);
            gather(v, planes, true, shadow_geos_);
            // Depth only: every copy of a surface is one call, whatever its material.
            std::unordered_map<GlMesh::Surface*, std::vector<const Geo*>> by_surface;
            std::vector<GlMesh::Surface*> order;
            Program* single = program(kDepthOnly, nullptr);
            Program* multi = program(kDepthOnly | kInstanced, nullptr);
            if (!single || !multi) continue;
            for (const Geo& g : shadow_geos_) {
                if ((g.wi->node->layers & sun->cull_mask) == 0) continue;
                for (size_t si = 0; si < g.mesh->surfaces.size(); ++si) {
                    if (is_transparent(*g.materials[si])) continue;
                    if (g.skinned) {
                        Program* sp = program(kDepthOnly | kSkinned, nullptr);
                        if (!sp) continue;
                        glUseProgram(sp->id);
                        glUniformMatrix4fv(sp->loc[uViewProj], 1, GL_FALSE, glm::value_ptr(light_vp));
                        glUniformMatrix4fv(sp->loc[uModel], 1, GL_FALSE, glm::value_ptr(g.model));
                        set_bone_uniforms(sp->find("u_bones[0]"), *g.skinned);
                        draw_geo(g, si);
                        continue;
                    }
                    if (g.multi) {
                        glUseProgram(multi->id);
                        glUniformMatrix4fv(multi->loc[uViewProj], 1, GL_FALSE, glm::value_ptr(light_vp));
                        glUniformMatrix4fv(multi->loc[uModel], 1, GL_FALSE, glm::value_ptr(g.model));
                        draw_geo(g, si);
                        continue;
                    }
                    auto [it, fresh] = by_surface.try_emplace(&g.mesh->surfaces[si]);
                    if (fresh) order.push_back(it->first);
                    it->second.push_back(&g);
                }
            }
            stream_.clear();
            for (auto* surf : order)
                for (const Geo* g : by_surface[surf]) push_instance(g->model);
            if (stream_.empty()) continue;
            upload_stream();
            glUseProgram(multi->id);
            glUniformMatrix4fv(multi->loc[uViewProj], 1, GL_FALSE, glm::value_ptr(light_vp));
            glUniformMatrix4fv(multi->loc[uModel], 1, GL_FALSE, glm::value_ptr(Mat4(1.0f)));
            size_t first = 0;
            for (auto* surf : order) {
                auto n = static_cast<GLsizei>(by_surface[surf].size());
                draw_batch(*surf, {first, n, {}});
                first += static_cast<size_t>(n);
            }
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        v.shadows = true;
        v.cascades = n;
        v.shadow_fade = Vec2(far * std::clamp(sun->shadow_fade_start, 0.0f, 1.0f), far);
    }

    void ensure_shadow_map(int res) {
        if (shadow_tex_ && shadow_res_ == res) return;
        if (!shadow_tex_) glGenTextures(1, &shadow_tex_);
        if (!shadow_fbo_) glGenFramebuffers(1, &shadow_fbo_);
        shadow_res_ = res;
        glBindTexture(GL_TEXTURE_2D, shadow_tex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, res, res, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex_, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }

    // ---- drawing ----

    void draw_geo(const Geo& g, size_t si) {
        const GlMesh::Surface& s = g.mesh->surfaces[si];
        if (s.count == 0) return;
        if (g.multi) {
            glBindVertexArray(g.multi->vaos[si]);
            if (s.indexed)
                glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, nullptr, g.instances);
            else
                glDrawArraysInstanced(GL_TRIANGLES, 0, s.count, g.instances);
        } else {
            glBindVertexArray(s.vao);
            if (s.indexed)
                glDrawElements(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, nullptr);
            else
                glDrawArrays(GL_TRIANGLES, 0, s.count);
        }
        ++stats_.draw_calls;
        stats_.triangles += static_cast<uint64_t>(s.count / 3) * static_cast<uint64_t>(g.instances);
    }

    static Material* pick(std::shared_ptr<Material> m, Material* fallback) { return m ? m.get() : fallback; }

    // ---- labels ----

    struct LabelState {
        uint32_t generation = 0;
        std::string key;
        std::shared_ptr<Mesh> mesh;  // surface 0 the outline, 1 the glyphs
        std::shared_ptr<StandardMaterial> outline, fill;
        uint64_t seen = 0;
    };

    std::shared_ptr<Font> label_font(const Label3D& lb) {
        std::string key = std::to_string(lb.font_weight);
        for (auto& f : lb.font_families) key += "|" + f;
        auto& f = fonts_[key];
        if (!f) f = Font::system(lb.font_families, lb.font_weight);
        return f;
    }

    LabelState* label_state(Label3D& lb) {
        if (lb.text.empty()) return nullptr;
        std::shared_ptr<Font> font = label_font(lb);
        if (!font) return nullptr;
        if (!label_atlas_) {
            label_atlas_ = std::make_unique<GlyphAtlas>(2048, 2048);
            label_atlas_->texture()->mipmaps = true;
        }
        NodeHandle h = lb.handle();
        LabelState& st = labels_[h.id];
        if (st.generation != h.generation || !st.fill) {
            st = LabelState{};
            st.generation = h.generation;
            for (auto* m : {&st.outline, &st.fill}) {
                *m = std::make_shared<StandardMaterial>();
                (*m)->unshaded = true;
                (*m)->transparent = true;
                (*m)->albedo_texture = label_atlas_->texture();
            }
        }
        st.seen = label_frame_;
        int outline = std::max(0, lb.outline_size);
        std::string key = fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", lb.text, lb.font_size, outline,
                                      lb.pixel_size, static_cast<int>(lb.horizontal_alignment), lb.width,
                                      static_cast<const void*>(font.get()), label_atlas_->resets());
        if (key != st.key) {
            TextLayout t = layout_text(*font, *label_atlas_, lb.text, lb.font_size, outline, lb.horizontal_alignment,
                                       lb.width);
            float px = lb.pixel_size;
            auto quads = [&](const std::vector<PlacedGlyph>& glyphs) {
                SurfaceArrays a;
                for (const auto& g : glyphs) {
                    float x0 = (g.position.x - t.size.x * 0.5f) * px, y1 = (t.size.y * 0.5f - g.position.y) * px;
                    float x1 = x0 + g.size.x * px, y0 = y1 - g.size.y * px;
                    uint32_t b = static_cast<uint32_t>(a.positions.size());
                    a.positions.insert(a.positions.end(), {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
                    a.normals.insert(a.normals.end(), 4, Vec3(0, 0, 1));
                    a.uvs.insert(a.uvs.end(), {{g.uv0.x, g.uv1.y}, {g.uv1.x, g.uv1.y}, {g.uv1.x, g.uv0.y}, {g.uv0.x, g.uv0.y}});
                    a.indices.insert(a.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
                }
                return a;
            };
            auto mesh = std::make_shared<Mesh>();
            mesh->add_surface(quads(t.outline));
            mesh->add_surface(quads(t.glyphs));
            st.mesh = mesh;
            // Layout may have started the atlas over: the key then changes again next frame.
            st.key = fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", lb.text, lb.font_size, outline,
                                 lb.pixel_size, static_cast<int>(lb.horizontal_alignment), lb.width,
                                 static_cast<const void*>(font.get()), label_atlas_->resets());
        }
        st.fill->albedo_color = lb.modulate;
        st.outline->albedo_color = lb.outline_modulate;
        for (auto* m : {st.outline.get(), st.fill.get()}) {
            m->cull = lb.double_sided ? CullMode::Disabled : CullMode::Back;
            m->no_depth_test = lb.no_depth_test;
            m->render_priority = lb.render_priority;
        }
        return &st;
    }

    static Transform3D label_model(const Label3D& lb, const Transform3D& global, const View& v) {
        Transform3D t = global;
        if (lb.billboard != Billboard::Disabled) t = turned_label(lb, global, v);
        if (lb.fixed_size && lb.pixel_size > 0 && v.size.y > 0) {
            // Metres one screen pixel covers at the label's depth.
            float per_pixel;
            if (v.ortho) {
                per_pixel = 2.0f / (v.proj[1][1] * static_cast<float>(v.size.y));
            } else {
                float depth = std::max(glm::dot(global.origin - v.position, v.forward), v.near);
                per_pixel = 2.0f * depth / (v.proj[1][1] * static_cast<float>(v.size.y));
            }
            t.basis *= per_pixel / lb.pixel_size;
        }
        return t;
    }

    static Transform3D turned_label(const Label3D& lb, const Transform3D& global, const View& v) {
        Vec3 sc(glm::length(global.basis[0]), glm::length(global.basis[1]), glm::length(global.basis[2]));
        Mat3 b;
        if (lb.billboard == Billboard::Enabled) {
            b = Mat3(glm::inverse(v.view));
        } else {
            Vec3 d = v.position - global.origin;
            float yaw = std::atan2(d.x, d.z);
            b = Mat3(glm::rotate(Mat4(1.0f), yaw, Vec3(0, 1, 0)));
        }
        b[0] *= sc.x;
        b[1] *= sc.y;
        b[2] *= sc.z;
        return {b, global.origin};
    }

    void prune_labels() {
        ++label_frame_;
        if (label_frame_ % 300 != 0) return;
        for (auto it = labels_.begin(); it != labels_.end();)
            it = it->second.seen + 300 < label_frame_ ? labels_.erase(it) : std::next(it);
    }

    // Everything the view (or a shadow split) sees, with its materials resolved.
    void gather(const View& v, const std::array<Plane, 6>& planes, bool casters, std::vector<Geo>& out) {
        out.clear();
        for (const auto& wi : walk_.instances) {
            GeometryInstance3D* node = wi.node;
            if ((node->layers & v.cull_mask) == 0) continue;
            if (casters && !node->cast_shadow) continue;
            Geo g{&wi, nullptr, nullptr, 1, wi.global.mat4(), {}, {}};
            const Mesh* mesh = nullptr;
            const MultiMesh* mm = nullptr;
            AABB local;
            if (auto* mi = dynamic_cast<MeshInstance3D*>(node)) {
                if (!mi->mesh) continue;
                mesh = mi->mesh.get();
                local = mesh->aabb();
                g.skinned = skinned_instance(mi);
            } else if (auto* mmi = dynamic_cast<MultiMeshInstance3D*>(node)) {
                if (!mmi->multimesh || !mmi->multimesh->mesh) continue;
                mm = mmi->multimesh.get();
                mesh = mm->mesh.get();
                local = mm->aabb();
            } else if (auto* pt = dynamic_cast<Particles3D*>(node)) {
                mm = pt->batch().get();
                if (!mm->mesh) continue;
                mesh = mm->mesh.get();
                if (!pt->local_coords) g.model = Mat4(1.0f);
                local = mm->aabb();
            } else if (auto* dc = dynamic_cast<Decal*>(node)) {
                if (casters) continue;
                StandardMaterial& m = *dc->material;
                m.albedo_color = dc->modulate;
                m.albedo_texture = dc->texture;
                m.emission_enabled = dc->emission_energy > 0;
                m.emission = dc->modulate;
                m.emission_energy = dc->emission_energy;
                m.emission_texture = dc->emission_energy > 0 ? dc->texture : nullptr;
                if (!decal_quad_) decal_quad_ = Mesh::plane({1.0f, 1.0f});
                mesh = decal_quad_.get();
                g.model = g.model * glm::scale(Mat4(1.0f), Vec3(std::max(dc->size.x, 1e-4f), 1.0f, std::max(dc->size.y, 1e-4f)));
                g.world = mesh->aabb().transformed(Transform3D(Mat3(g.model), Vec3(g.model[3])));
                if (!box_in_frustum(planes, g.world)) continue;
                g.mesh = upload_mesh(*mesh);
                g.materials = {&m};
                out.push_back(std::move(g));
                continue;
            } else if (auto* lb = dynamic_cast<Label3D*>(node)) {
                if (casters) continue;
                LabelState* ls = label_state(*lb);
                if (!ls) continue;
                mesh = ls->mesh.get();
                local = mesh->aabb();
                g.model = label_model(*lb, wi.global, v).mat4();
                g.world = local.transformed(Transform3D(Mat3(g.model), Vec3(g.model[3])));
                if (!box_in_frustum(planes, g.world)) continue;
                g.mesh = upload_mesh(*mesh);
                g.materials = {ls->outline.get(), ls->fill.get()};
                g.materials.resize(g.mesh->surfaces.size(), ls->fill.get());
                out.push_back(std::move(g));
                continue;
            } else {
                continue;
            }
            if (mm && mm->drawn_count() == 0) continue;
            float margin = mesh->cull_margin + node->extra_cull_margin;
            local.position -= Vec3(margin);
            local.size += Vec3(margin * 2.0f);
            bool world_space_batch = dynamic_cast<Particles3D*>(node) && !static_cast<Particles3D*>(node)->local_coords;
            g.world = world_space_batch ? local : local.transformed(wi.global);
            if (!box_in_frustum(planes, g.world)) continue;
            // Stretched unit shapes draw as the one shared unit mesh, so copies of any size batch together.
            const Mesh* drawn = mesh;
            std::shared_ptr<Mesh> unit = mm || g.skinned ? nullptr : mesh->unit_mesh();
            if (unit && unit->surface_count() == mesh->surface_count()) {
                drawn = unit.get();
                g.model = g.model * glm::scale(Mat4(1.0f), mesh->unit_shape().scale);
            }
            g.mesh = upload_mesh(*drawn);
            if (mm) {
                g.multi = upload_multimesh(*mm, *g.mesh);
                g.instances = static_cast<GLsizei>(mm->drawn_count());
            }
            auto* mi = dynamic_cast<MeshInstance3D*>(node);
            g.materials.resize(g.mesh->surfaces.size());
            for (size_t si = 0; si < g.materials.size(); ++si) {
                if (node->material_override)
                    g.materials[si] = node->material_override.get();
                else if (mi)
                    g.materials[si] = pick(mi->active_material(si), &default_material_);
                else
                    g.materials[si] = pick(mesh->surface_material(si), &default_material_);
            }
            out.push_back(std::move(g));
        }
    }

    void bind_texture(int unit, GLuint id) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, id ? id : white_);
    }

    // Constants of the view, set once per program per view.
    void set_view_uniforms(Program& p, const View& v) {
        if (p.frame_stamp == stamp_) return;
        p.frame_stamp = stamp_;
        const Environment& env = *v.env;
        auto& L = p.loc;
        glUniform1f(L[uTime], static_cast<float>(shader_time));
        glUniform3fv(L[uCameraPosition], 1, glm::value_ptr(v.position));
        glUniform3fv(L[uCameraForward], 1, glm::value_ptr(v.forward));
        glUniformMatrix4fv(L[uViewProj], 1, GL_FALSE, glm::value_ptr(v.gpu_view_proj));
        Mat4 inv = glm::inverse(v.gpu_view_proj);
        glUniform1f(L[uSkyDepth], reverse_z_ ? 0.0f : 1.0f);
        glUniformMatrix4fv(L[uInvViewProj], 1, GL_FALSE, glm::value_ptr(inv));
        glUniform2f(L[uViewport], static_cast<float>(v.size.x), static_cast<float>(v.size.y));
        glUniform1i(L[uAlbedoTex], kUnitAlbedo);
        glUniform1i(L[uRoughnessTex], kUnitRoughness);
        glUniform1i(L[uNormalTex], kUnitNormal);
        glUniform1i(L[uEmissionTex], kUnitEmission);
        glUniform1i(L[uShadowMap], kUnitShadow);
        glUniform1i(L[uScreen], kUnitScreen);
        if (v.sun) {
            Vec3 to_sun = glm::normalize(v.sun->global.z());
            Vec3 col = linear(v.sun->node->color) * v.sun->node->energy;
            glUniform1i(L[uSunOn], 1);
            glUniform3fv(L[uSunDir], 1, glm::value_ptr(to_sun));
            glUniform3fv(L[uSunColor], 1, glm::value_ptr(col));
        } else {
            glUniform1i(L[uSunOn], 0);
        }
        glUniform1i(L[uShadowOn], v.shadows ? 1 : 0);
        if (v.shadows) {
            glUniform1i(L[uCascadeCount], v.cascades);
            glUniformMatrix4fv(L[uShadowMatrix], 4, GL_FALSE, glm::value_ptr(v.shadow_matrix[0]));
            glUniform4fv(L[uCascadeEnds], 1, glm::value_ptr(v.cascade_ends));
            glUniform4fv(L[uCascadeTexel], 1, glm::value_ptr(v.cascade_texel));
            glUniform4fv(L[uCascadeBias], 1, glm::value_ptr(v.cascade_bias));
            glUniform2fv(L[uShadowFade], 1, glm::value_ptr(v.shadow_fade));
            glUniform1f(L[uNormalBias], v.sun->node->shadow_normal_bias);
            auto* sun = static_cast<const DirectionalLight3D*>(v.sun->node);
            glUniform1i(L[uShadowBlend], sun->shadow_blend_splits ? 1 : 0);
            // A wider sun softens the edge: the filter reaches further.
            glUniform1f(L[uShadowSoft], std::clamp(sun->angular_size / 0.5f * std::max(sun->shadow_blur, 0.0f), 0.5f, 4.0f));
        }
        Vec3 amb = linear(env.ambient_color) * env.ambient_energy;
        Vec3 sky = linear(env.ambient_sky_color) * env.ambient_energy;
        Vec3 ground = linear(env.ambient_ground_color) * env.ambient_energy;
        glUniform3fv(L[uAmbient], 1, glm::value_ptr(amb));
        glUniform3fv(L[uAmbientSky], 1, glm::value_ptr(sky));
        glUniform3fv(L[uAmbientGround], 1, glm::value_ptr(ground));
        glUniform1f(L[uAmbientSkyMix], env.ambient_sky_contribution);
        glUniform4f(L[uFog], env.fog_color.r, env.fog_color.g, env.fog_color.b, env.fog_enabled ? env.fog_density : 0.0f);
        glUniform1f(L[uFogSky], env.fog_sky_affect);
        glUniform1f(L[uExposure], env.exposure);
        glUniform1i(L[uTonemap], env.tonemapper == ToneMapper::Filmic ? 1 : 0);
        glUniform4f(L[uAdjust], env.adjustments_enabled ? 1.0f : 0.0f, env.brightness, env.contrast, env.saturation);
        glUniform1f(L[uBackgroundEnergy], env.background_energy);
        glUniform1i(L[uHdrOut], hdr_view_ ? 1 : 0);
        glUniform4f(L[uFogExtra], env.fog_sun_scatter, env.fog_aerial_perspective, env.fog_height,
                    env.fog_enabled ? env.fog_height_density : 0.0f);
        glUniform1i(L[uSkyPanorama], 0);
        glUniform1i(L[uSkyRadiance], kUnitSkyRadiance);
        bool map = sky_ready_ && env.background == Background::Sky && env.sky;
        bind_texture(kUnitSkyRadiance, map ? sky_map_ : white_);
        glUniform4f(L[uSkyLight], map && env.ambient_source == AmbientSource::Sky ? 1.0f : 0.0f,
                    map && env.reflection_source == ReflectionSource::Sky ? 1.0f : 0.0f, env.ambient_energy,
                    map ? 1.0f : 0.0f);
    }

    void set_lights(Program& p, const WalkedInstance& wi, const AABB& world) {
        struct Near {
            const WalkedLight* l;
            float d;
        };
        Near found[kMaxLightsPerDraw];
        int count = 0;
        Vec3 c = world.center();
        float half = glm::length(world.size) * 0.5f;
        for (const auto& l : walk_.lights) {
            float range;
            if (auto* o = dynamic_cast<OmniLight3D*>(l.node))
                range = o->range;
            else if (auto* s = dynamic_cast<SpotLight3D*>(l.node))
                range = s->range;
            else
                continue;
            if ((l.node->cull_mask & wi.node->layers) == 0) continue;
            float d = glm::length(l.global.origin - c);
            if (d - half > range) continue;
            // Keep the nearest few.
            if (count < kMaxLightsPerDraw) {
                found[count++] = {&l, d};
            } else {
                int worst = 0;
                for (int i = 1; i < count; ++i)
                    if (found[i].d > found[worst].d) worst = i;
                if (d < found[worst].d) found[worst] = {&l, d};
            }
        }
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && found[j].d < found[j - 1].d; --j) std::swap(found[j], found[j - 1]);
        Vec4 pos[kMaxLightsPerDraw], col[kMaxLightsPerDraw], dir[kMaxLightsPerDraw];
        float spot[kMaxLightsPerDraw];
        for (int i = 0; i < count; ++i) {
            const WalkedLight& l = *found[i].l;
            Vec3 lc = linear(l.node->color) * l.node->energy;
            if (auto* o = dynamic_cast<OmniLight3D*>(l.node)) {
                pos[i] = Vec4(l.global.origin, o->range);
                col[i] = Vec4(lc, o->attenuation);
                dir[i] = Vec4(0, 0, -1, -2.0f);
                spot[i] = 1.0f;
            } else {
                auto* s = static_cast<SpotLight3D*>(l.node);
                pos[i] = Vec4(l.global.origin, s->range);
                col[i] = Vec4(lc, s->attenuation);
                dir[i] = Vec4(glm::normalize(-l.global.z()), std::cos(glm::radians(std::clamp(s->spot_angle, 0.1f, 89.9f))));
                spot[i] = std::max(s->spot_attenuation, 0.01f);
            }
        }
        glUniform1i(p.loc[uLightCount], count);
        if (count) {
            glUniform4fv(p.loc[uLightPosRange], count, glm::value_ptr(pos[0]));
            glUniform4fv(p.loc[uLightColorAtten], count, glm::value_ptr(col[0]));
            glUniform4fv(p.loc[uLightDirCos], count, glm::value_ptr(dir[0]));
            glUniform1fv(p.loc[uLightSpotAtten], count, spot);
        }
    }

    void apply_state(bool transparent, bool additive, CullMode cull, bool depth_test, bool depth_write, bool overlay) {
        if (depth_test)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(reverse_z_ ? (overlay ? GL_GEQUAL : GL_GREATER) : (overlay ? GL_LEQUAL : GL_LESS));
        glDepthMask(depth_write && !transparent ? GL_TRUE : GL_FALSE);
        if (transparent || additive) {
            glEnable(GL_BLEND);
            if (additive)
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        if (cull == CullMode::Disabled) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(cull == CullMode::Front ? GL_FRONT : GL_BACK);
        }
    }

    void set_standard(Program& p, const StandardMaterial& m, uint32_t features) {
        auto& L = p.loc;
        glUniform4f(L[uAlbedo], m.albedo_color.r, m.albedo_color.g, m.albedo_color.b, m.albedo_color.a);
        glUniform1f(L[uRoughness], m.roughness);
        Vec4 ch(0.0f);
        ch[std::clamp(m.roughness_texture_channel, 0, 3)] = 1.0f;
        glUniform4fv(L[uRoughnessChannel], 1, glm::value_ptr(ch));
        glUniform1f(L[uMetallic], m.metallic);
        glUniform1f(L[uSpecular], m.specular);
        Vec3 em = m.emission_enabled ? Vec3(m.emission.r, m.emission.g, m.emission.b) : Vec3(0.0f);
        // Emission is a colour in the albedo's space times its energy.
        glUniform3f(L[uEmission], em.x, em.y, em.z);
        glUniform1f(L[uNormalScale], m.normal_scale);
        glUniform3f(L[uClearcoat], m.clearcoat_enabled ? 1.0f : 0.0f, m.clearcoat, m.clearcoat_roughness);
        glUniform3f(L[uRim], m.rim_enabled ? 1.0f : 0.0f, m.rim, m.rim_tint);
        glUniform3fv(L[uUvScale], 1, glm::value_ptr(m.uv1_scale));
        glUniform3fv(L[uUvOffset], 1, glm::value_ptr(m.uv1_offset));
        glUniform1f(L[uTriplanarSharpness], m.uv1_triplanar_sharpness);
        glUniform1i(L[uReceiveShadows], m.receive_shadows ? 1 : 0);
        if (features & kAlbedoTexture) bind_texture(kUnitAlbedo, upload_texture(*m.albedo_texture, max_aniso_));
        if (features & kRoughnessTexture) bind_texture(kUnitRoughness, upload_texture(*m.roughness_texture, max_aniso_));
        if (features & kNormalTexture) bind_texture(kUnitNormal, upload_texture(*m.normal_texture, max_aniso_));
        if (features & kEmissionTexture) bind_texture(kUnitEmission, upload_texture(*m.emission_texture, max_aniso_));
    }

    // Emission energy goes in through the colour (the shader takes colour × energy).
    static Vec3 emission_of(const StandardMaterial& m) {
        return Vec3(m.emission.r, m.emission.g, m.emission.b) * m.emission_energy;
    }

    static bool usable(const std::shared_ptr<Texture>& t) {
        return t && (t->is_render_target() || !t->image().empty());
    }

    static uint32_t standard_features(const StandardMaterial& m) {
        uint32_t f = 0;
        if (usable(m.albedo_texture)) f |= kAlbedoTexture;
        if (m.unshaded) {
            f |= kUnshaded;
        } else {
            if (usable(m.roughness_texture)) f |= kRoughnessTexture;
            if (m.normal_enabled && usable(m.normal_texture)) f |= kNormalTexture;
        }
        if (m.emission_enabled && usable(m.emission_texture)) f |= kEmissionTexture;
        if (m.uv1_triplanar || m.uv1_world_triplanar) f |= kTriplanar;
        if (m.uv1_world_triplanar) f |= kWorldTriplanar;
        if (m.vertex_color_use_as_albedo) f |= kVertexColor;
        return f;
    }

    void set_custom_params(Program& p, const ShaderMaterial& sm) {
        int unit = kUnitCustom;
        for (const auto& [name, value] : sm.params()) {
            GLint loc = p.find(name);
            if (loc < 0) continue;
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, float>) glUniform1f(loc, x);
                    else if constexpr (std::is_same_v<T, int>) glUniform1i(loc, x);
                    else if constexpr (std::is_same_v<T, Vec2>) glUniform2f(loc, x.x, x.y);
                    else if constexpr (std::is_same_v<T, Vec3>) glUniform3f(loc, x.x, x.y, x.z);
                    else if constexpr (std::is_same_v<T, Vec4>) glUniform4f(loc, x.x, x.y, x.z, x.w);
                    else if constexpr (std::is_same_v<T, Color>) glUniform4f(loc, x.r, x.g, x.b, x.a);
                    else if constexpr (std::is_same_v<T, std::shared_ptr<Texture>>) {
                        if (unit >= kUnitSkyRadiance) return;
                        bind_texture(unit, x ? upload_texture(*x, max_aniso_) : 0);
                        glUniform1i(loc, unit);
                        ++unit;
                    }
                },
                value);
        }
    }

    // ---- automatic batching ----

    static int64_t chunk_of(const AABB& b) {
        // Batches stay within 128 m cells, so culling and nearest lights still work per area.
        auto cx = static_cast<int64_t>(std::floor(b.center().x / 128.0f));
        auto cz = static_cast<int64_t>(std::floor(b.center().z / 128.0f));
        return (cx * 73856093) ^ (cz * 19349663);
    }

    void push_instance(const Mat4& m) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) stream_.push_back(m[c][r]);
        stream_.insert(stream_.end(), {1.0f, 1.0f, 1.0f, 1.0f});
    }

    void upload_stream() {
        if (!stream_buffer_) glGenBuffers(1, &stream_buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, stream_buffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_.size() * sizeof(float)), stream_.data(),
                     GL_STREAM_DRAW);
    }

    // Binds a surface's arrays with instance data read from the stream at `first`.
    void bind_batch(GlMesh::Surface& s, size_t first) {
        if (!s.batch_vao) {
            glGenVertexArrays(1, &s.batch_vao);
            glBindVertexArray(s.batch_vao);
            glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
            bind_vertex_layout();
            if (s.ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
            for (GLuint k = 0; k < 4; ++k) {
                glEnableVertexAttribArray(4 + k);
                glVertexAttribDivisor(4 + k, 1);
            }
        }
        glBindVertexArray(s.batch_vao);
        glBindBuffer(GL_ARRAY_BUFFER, stream_buffer_);
        for (GLuint k = 0; k < 4; ++k)
            glVertexAttribPointer(4 + k, 4, GL_FLOAT, GL_FALSE, MultiMesh::kFloats * sizeof(float),
                                  reinterpret_cast<const void*>((first * MultiMesh::kFloats + k * 4) * sizeof(float)));
    }

    void draw_batch(GlMesh::Surface& s, const Batch& b) {
        if (s.count == 0) return;
        bind_batch(s, b.first);
        if (s.indexed)
            glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, nullptr, b.count);
        else
            glDrawArraysInstanced(GL_TRIANGLES, 0, s.count, b.count);
        ++stats_.draw_calls;
        stats_.triangles += static_cast<uint64_t>(s.count / 3) * static_cast<uint64_t>(b.count);
    }

    // Opaque draws in order, copies of the same surface and material in one area merged into one call.
    void draw_opaque(const View& v, const std::vector<DrawItem>& items) {
        struct Group {
            std::vector<const DrawItem*> members;
            Batch batch{0, 0, {}};
        };
        struct Key {
            const GlMesh::Surface* surface;
            const Material* material;
            bool overlay;
            int64_t chunk;
            bool operator==(const Key&) const = default;
        };
        struct KeyHash {
            size_t operator()(const Key& k) const {
                return std::hash<const void*>()(k.surface) ^ (std::hash<const void*>()(k.material) << 1) ^
                       (static_cast<size_t>(k.chunk) * 31) ^ (k.overlay ? 0x9e3779b9u : 0u);
            }
        };
        std::vector<Group> groups;
        std::unordered_map<Key, size_t, KeyHash> index;
        for (const DrawItem& d : items) {
            if (d.geo->multi || d.geo->skinned || !batching) {
                groups.push_back({{&d}, {}});
                continue;
            }
            // Areas matter only for the nearest omni and spot lights; without any, one batch per look.
            Key k{&d.geo->mesh->surfaces[d.surface], d.material, d.overlay, local_lights_ ? chunk_of(d.geo->world) : 0};
            auto [it, fresh] = index.try_emplace(k, groups.size());
            if (fresh) groups.push_back({});
            groups[it->second].members.push_back(&d);
        }
        stream_.clear();
        for (auto& g : groups) {
            if (g.members.size() < 2) continue;
            g.batch.first = stream_.size() / MultiMesh::kFloats;
            g.batch.count = static_cast<GLsizei>(g.members.size());
            g.batch.world = g.members.front()->geo->world;
            for (const DrawItem* d : g.members) {
                push_instance(d->geo->model);
                g.batch.world = g.batch.world.merged(d->geo->world);
            }
        }
        if (!stream_.empty()) upload_stream();
        for (auto& g : groups) {
            if (g.members.size() < 2)
                draw_item(v, *g.members.front(), nullptr);
            else
                draw_item(v, *g.members.front(), &g.batch);
        }
    }

    void draw_item(const View& v, const DrawItem& d, const Batch* batch = nullptr) {
        Material* mat = d.material;
        auto* sm = dynamic_cast<ShaderMaterial*>(mat);
        const StandardMaterial* std_mat = dynamic_cast<StandardMaterial*>(mat);
        Program* p = nullptr;
        const Geo& g = *d.geo;
        const uint32_t instanced = (g.multi || batch ? static_cast<uint32_t>(kInstanced) : 0u) |
                                   (g.skinned ? static_cast<uint32_t>(kSkinned) : 0u);
        uint32_t features = instanced;
        if (sm && !sm->failed()) {
            if (sm->has_flag("unshaded")) features |= kUnshaded;
            p = program(features, sm);
        }
        if (sm && (sm->failed() || !p)) {
            std_mat = &sm->fallback;
            sm = nullptr;
        }
        if (!sm) {
            if (!std_mat) std_mat = &default_material_;
            features = standard_features(*std_mat) | instanced;
            p = program(features, nullptr);
        }
        if (!p) return;
        glUseProgram(p->id);
        if (g.skinned) set_bone_uniforms(p->find("u_bones[0]"), *g.skinned);
        set_view_uniforms(*p, v);
        if (v.shadows) bind_shadow_map();

        if (sm) {
            // A shader file starts from a plain white surface; its parameters come after.
            StandardMaterial base;
            set_standard(*p, base, 0);
            glUniform3f(p->loc[uEmission], 0, 0, 0);
            set_custom_params(*p, *sm);
            bool add = sm->has_flag("blend_add");
            apply_state(d.transparent, add, sm->has_flag("cull_disabled") ? CullMode::Disabled : CullMode::Back,
                        !sm->has_flag("depth_test_disabled"), !sm->has_flag("depth_write_disabled"), d.overlay);
        } else {
            set_standard(*p, *std_mat, features);
            Vec3 em = std_mat->emission_enabled ? emission_of(*std_mat) : Vec3(0.0f);
            glUniform3f(p->loc[uEmission], em.x, em.y, em.z);
            apply_state(d.transparent, std_mat->blend == BlendMode::Add, std_mat->cull, !std_mat->no_depth_test,
                        !std_mat->no_depth_test, d.overlay);
        }
        // Decals sit on the surface under them: pull them toward the eye in depth.
        bool decal = dynamic_cast<Decal*>(g.wi->node) != nullptr;
        if (decal) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            float toward = reverse_z_ ? 1.0f : -1.0f;
            glPolygonOffset(toward, 4.0f * toward);
        }
        Mat4 model = batch ? Mat4(1.0f) : g.model;
        Mat3 normal = glm::transpose(glm::inverse(Mat3(model)));
        glUniformMatrix4fv(p->loc[uModel], 1, GL_FALSE, glm::value_ptr(model));
        glUniformMatrix3fv(p->loc[uNormalMatrix], 1, GL_FALSE, glm::value_ptr(normal));
        if (!(features & kUnshaded)) set_lights(*p, *g.wi, batch ? batch->world : g.world);
        if (batch)
            draw_batch(g.mesh->surfaces[d.surface], *batch);
        else
            draw_geo(g, d.surface);
        if (decal) glDisable(GL_POLYGON_OFFSET_FILL);
    }

    void bind_shadow_map() {
        glActiveTexture(GL_TEXTURE0 + kUnitShadow);
        glBindTexture(GL_TEXTURE_2D, shadow_tex_);
    }

    void draw_sky(const View& v, ShaderMaterial& sky) {
        if (sky.failed()) return;
        Program* p = program(kSky, &sky);
        if (!p) return;
        glUseProgram(p->id);
        set_view_uniforms(*p, v);
        StandardMaterial base;
        set_standard(*p, base, 0);
        glUniform3f(p->loc[uEmission], 0, 0, 0);
        set_custom_params(*p, sky);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(reverse_z_ ? GL_GEQUAL : GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(empty_vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        ++stats_.draw_calls;
        ++stats_.triangles;
        glDepthMask(GL_TRUE);
    }

    Window& window_;
    uint64_t context_ = 0;
    bool gles_ = false;
    bool reverse_z_ = false;
    bool local_lights_ = false;  // omni or spot lights in the tree this frame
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

}  // namespace
}  // namespace gl

std::unique_ptr<Renderer> Renderer::create_gl(Window& window, std::string* error) {
    window.make_current();
    auto r = std::make_unique<gl::GlRenderer>(window);
    if (!r->init(error)) return nullptr;
    r->set_viewport_size(window.size());
    return r;
}

}  // namespace eng
