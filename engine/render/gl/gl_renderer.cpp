// The GL backend's frame: targets, the window's view, sky and screen effects.
#include <epoxy/gl.h>

#include <chrono>
#include <glm/gtc/type_ptr.hpp>

#include "os/log.h"
#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {
namespace {

GLuint link(const ProgramSource& src, std::string& log) { return link_program(src.vertex, src.fragment, log); }

// First line of a compiler log, for the one console line.
std::string first_line(const std::string& s) {
    auto e = s.find('\n');
    return e == std::string::npos ? s : s.substr(0, e);
}

}  // namespace

// Makes the context current first, since deletes act on whichever context is current. If the
// generation has moved on since init(), the stored names belong to a context that is gone and
// could match objects of the new one, so nothing is deleted.
GlRenderer::~GlRenderer() {
    window_.make_current();
    if (context_ != context_generation()) return;
    // Programs that failed to build stay in the cache with id 0 and have nothing to delete.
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
    if (grid_tex_) glDeleteTextures(1, &grid_tex_);
}

bool GlRenderer::init(std::string* error) {
    // Recorded before anything can fail: when init() returns false the destructor still runs, and
    // it needs this to match before it frees what was already built.
    context_ = context_generation();
    gles_ = window_.is_gles();
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
        std::string n = name;
        software_ = n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos ||
                    n.find("SwiftShader") != std::string::npos || n.find("swrast") != std::string::npos;
    }
    std::string log;
    blit_.id = link(blit_program(gles_), log);
    if (!blit_.id) {
        if (error) *error = "GL: " + first_line(log);
        return false;
    }
    // Builds the plain surface program at once, so a driver that can't compile it fails here and
    // not in the first frame. program() leaves the reason in probe_error_, and a success stays
    // cached for later draws.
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
    // A placeholder, so that set_main_size() can compare sizes in the first frame without a null
    // check.
    main_target_ = std::make_shared<Texture>();
    // Depth from 1 at the eye to 0 far away in a float buffer: far streets and the ground under them
    // stop fighting. Needs clip control (desktop GL 4.5); GLES keeps the usual depth.
    reverse_z_ = !gles_ && (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    set_float_depth(reverse_z_);
    std::string post_error;
    // Failure here doesn't fail init(): draw() then renders the window's view straight into the
    // main target, without the float picture.
    post_ok_ = post_.init(gles_, &post_error);
    if (!post_ok_) print_line("[render] sin pasadas de pantalla: " + post_error);
    return true;
}

// Draws one frame: walk the scene, render the off-screen targets, render the window's view into
// the main target, then carry that picture through the screen effects to the window. The order
// matters, as each stage reads what the one before it left.
void GlRenderer::draw(SceneTree& tree) {
    window_.make_current();
    auto start = std::chrono::steady_clock::now();
    // A zero time point means no frame has been drawn yet; frame_ms_ then stays 0. Later frames
    // measure from start to start, so time spent outside draw() counts too.
    if (last_.time_since_epoch().count() != 0) {
        double ft = std::chrono::duration<double, std::milli>(start - last_).count();
        frame_ms_ = ft;
    }
    last_ = start;
    walk_.run(tree.root());
    prune_labels();
    FrameStats s;
    s.node_count = walk_.node_count;
    stats_ = s;
    // Programs remember the stamp their view constants were set under; a new stamp makes those
    // constants stale.
    ++stamp_;

    Environment default_env;
    const Environment& env =
        walk_.environment && walk_.environment->environment ? *walk_.environment->environment : default_env;

    // Targets come before the window's view, so materials there can show this frame's picture of
    // them.
    for (RenderTarget3D* t : walk_.targets) {
        if (t->update == TargetUpdate::Disabled) continue;
        GlTexture* st = target_storage(*t->texture());
        const Environment& tenv = t->environment ? *t->environment : env;
        // Stays null when the target has no camera or its camera wasn't met in the walk;
        // render_view() then just clears the target.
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
    // A core profile refuses to draw without a vertex array bound, even when the shader reads no
    // attributes.
    glBindVertexArray(empty_vao_);
    GlTexture* src = main;
    std::vector<ScreenEffect*> effects;
    // Failed effects are dropped before the loop, so that `last` falls on an effect that is
    // expected to draw; that one writes to the window.
    for (ScreenEffect* fx : walk_.effects)
        if (!fx->material->failed()) effects.push_back(fx);
    // The picture goes back and forth between two targets. With three effects: main to spare,
    // spare to main, main to the window.
    for (size_t i = 0; i < effects.size(); ++i) {
        bool last = i + 1 == effects.size();
        GlTexture* dst = nullptr;
        if (!last) {
            if (!spare_ || spare_->width() != vp.x || spare_->height() != vp.y) {
                spare_holder_ = std::make_unique<RenderTarget3D>(vp);
                spare_ = spare_holder_->texture();
            }
            dst = target_storage(*spare_);
            // A texture can't be read while it is being drawn into, so when the spare holds the
            // source the main target takes the result.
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
    // With no effects the loop above never ran, and the picture still has to reach the window.
    if (effects.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, vp.x, vp.y);
        blit(src->id, vp);
    }
    glBindVertexArray(0);
    // Whatever draws next (the interface) finds the usual depth convention.
    if (reverse_z_) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    last_view_size_ = vp;

    // Time the CPU took to issue the frame; the GPU may still be working on it.
    stats_.draw_time_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    stats_.frame_time_ms = frame_ms_;
    stats_.fps = frame_ms_ > 0 ? 1000.0 / frame_ms_ : 0.0;
}

std::optional<Image> GlRenderer::capture() {
    if (last_view_size_.x <= 0) return std::nullopt;
    window_.make_current();
    return read_fbo(0, last_view_size_);
}

std::optional<Image> GlRenderer::capture_target(const RenderTarget3D& target) {
    window_.make_current();
    auto* gt = dynamic_cast<GlTexture*>(target.texture()->gpu.resource.get());
    // Refuses a texture with no GL storage, one made in an earlier context, and a target that has
    // never been drawn.
    if (!gt || gt->context != context_generation() || target.frames_drawn() == 0) return std::nullopt;
    return read_fbo(gt->fbo, gt->size);
}

// Draws into whatever framebuffer and viewport the caller has set, and expects the empty vertex
// array to be bound.
void GlRenderer::blit(GLuint texture, glm::ivec2) {
    glUseProgram(blit_.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(blit_.id, "u_source"), 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.draw_calls;
    ++stats_.passes;
}

bool GlRenderer::draw_screen_effect(ShaderMaterial& m, GLuint source, glm::ivec2 vp) {
    Program* p = program(kScreen, &m);
    if (!p) return false;
    glUseProgram(p->id);
    View v{};
    v.size = vp;
    v.view = v.proj = v.view_proj = Mat4(1.0f);
    v.forward = Vec3(0, 0, -1);
    v.env = &default_env_;
    // The constants of this flat view must replace those of any 3D view, and go stale again for
    // the next effect.
    ++stamp_;
    set_view_uniforms(*p, v);
    StandardMaterial base;
    set_standard(*p, base, 0);
    // Has to follow set_standard(), which would otherwise have the last word on the emission.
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

std::optional<Image> GlRenderer::read_fbo(GLuint fbo, glm::ivec2 size) {
    Image img(size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL returns the bottom row first, while images start at the top.
    img.flip_vertical();
    return img;
}

void GlRenderer::set_main_size(glm::ivec2 vp) {
    if (main_target_->width() == vp.x && main_target_->height() == vp.y) return;
    // The window's 3D picture is a target texture of our own.
    main_holder_ = std::make_unique<RenderTarget3D>(vp);
    main_target_ = main_holder_->texture();
}

// Finds or builds the program for a set of features and optional custom code. The result is null
// when the build fails; the pointer stays good as the cache grows, since an unordered_map doesn't
// move its elements.
Program* GlRenderer::program(uint32_t features, const ShaderMaterial* sm) {
    uint64_t key = features;
    // The `| 1` keeps the hash from being zero, and an odd multiplier can't turn it into zero, so
    // custom code never shares a key with the plain program of the same features.
    if (sm) key ^= (sm->code_hash() | 1ull) * 0x9E3779B97F4A7C15ull;
    auto it = programs_.find(key);
    // A cached id of 0 is a remembered failure: the same code isn't compiled and reported again
    // every frame.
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
    // Uniforms the linker dropped get -1, which glUniform calls ignore, so callers may set them
    // without checking.
    for (int i = 0; i < uCount; ++i) p.loc[i] = glGetUniformLocation(p.id, kUniformNames[i]);
    auto& slot = programs_[key];
    slot = std::move(p);
    return &slot;
}

void GlRenderer::render_finished_view(const Environment& env, GLuint out, glm::ivec2 vp) {
    const WalkedCamera* cam = walk_.camera_for(nullptr);
    float scale = std::clamp(settings.render_scale, 0.25f, 2.0f);
    // A 1280x720 window at scale 0.5 is drawn at 640x360. The lower bound keeps a tiny window from
    // rounding to zero: 1 pixel at 0.25 rounds to 0 and becomes 1.
    glm::ivec2 size = glm::max(glm::ivec2(glm::round(Vec2(vp) * scale)), glm::ivec2(1));
    // On a software rasteriser multisampling is traded for the edge smoothing pass: samples go to
    // 0 here and fxaa is forced on below.
    const bool economy = software_ && software_economy && settings.msaa > 1;
    GLuint fbo = post_.begin(size, economy ? 0 : settings.msaa, reverse_z_);
    // Set just around this call, so render_view() refreshes the sky map for the window's view and
    // not for off-screen targets.
    hdr_view_ = true;
    Mat4 proj(1.0f);
    render_view(cam, fbo, size, env, nullptr, &proj);
    hdr_view_ = false;
    // render_view() leaves the zero-to-one depth range on; the screen passes run in the usual one.
    // `proj` is the unreversed projection too, which is why `reverse_z` is passed beside it.
    if (reverse_z_) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    PostInput in;
    in.env = &env;
    in.camera = walk_.environment ? walk_.environment->camera_attributes.get() : nullptr;
    in.has_camera = cam != nullptr;
    in.proj = proj;
    in.reverse_z = reverse_z_;
    // Milliseconds to seconds: 16 ms gives 0.016. It is 0 in the first frame.
    in.dt = frame_ms_ / 1000.0;
    in.fxaa = settings.fxaa || economy;
    in.color_correction = usable(env.color_correction) ? upload_texture(*env.color_correction, 1.0f) : 0;
    in.out_fbo = out;
    in.out_size = vp;
    PostCounts c = post_.finish(in);
    // Draw calls stay the world's own; the screen passes show in `passes`.
    stats_.passes += c.passes;
}

void GlRenderer::update_sky_map(const View& v, ShaderMaterial& sky) {
    constexpr int kW = 128, kH = 64;
    if (!sky_map_) {
        glGenTextures(1, &sky_map_);
        // The upload unit keeps this binding away from the units the surface programs sample.
        glActiveTexture(GL_TEXTURE0 + kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, sky_map_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kW, kH, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The panorama wraps around sideways, so its left and right edges filter into each other;
        // top and bottom must not.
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
    // Takes the map off its sampling unit while it is the framebuffer's attachment.
    bind_texture(kUnitSkyRadiance, white_);
    glUseProgram(p->id);
    set_view_uniforms(*p, v);
    glUniform1i(p->loc[uSkyPanorama], 1);
    draw_sky(v, sky);
    // The flag stays with the program, and the same program draws the visible sky later in the
    // view.
    glUniform1i(p->loc[uSkyPanorama], 0);
    // Constants set while sky_ready_ was false are stale now that the map can be read.
    ++stamp_;
    sky_ready_ = true;
    glActiveTexture(GL_TEXTURE0 + kUnitSkyRadiance);
    glBindTexture(GL_TEXTURE_2D, sky_map_);
    // The draw filled level 0 alone; the smaller levels are rebuilt from it.
    glGenerateMipmap(GL_TEXTURE_2D);
    ++stats_.passes;
}

// Renders one view into `fbo`. A non-null `clear` marks an off-screen target: that colour is used
// as it is, alpha included, and no sky is drawn. With null, the environment's background applies.
// Shadows, light grid and sky map are prepared first, then opaque surfaces, sky and transparent
// ones are drawn.
void GlRenderer::render_view(const WalkedCamera* cam, GLuint fbo, glm::ivec2 size, const Environment& env, const Color* clear, Mat4* proj_out) {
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
    // Two matrices on purpose: view_proj keeps the usual depth for culling, and this one is what
    // the shaders get.
    v.gpu_view_proj = v.view_proj;
    if (proj_out) *proj_out = v.proj;
    if (reverse_z_) {
        // z' = (w - z) / 2: near maps to 1, far to 0.
        Mat4 flip(1.0f);
        // glm indexes by column, then row. The near plane, z = -w, gives w and so depth 1; z = 0
        // gives 0.5; the far plane, z = w, gives 0.
        flip[2][2] = -0.5f;
        flip[3][2] = 0.5f;
        v.gpu_view_proj = flip * v.proj * v.view;
    }
    ++stamp_;

    // The first directional light in the walk becomes the sun; further ones are not looked at
    // here.
    for (auto& l : walk_.lights)
        if (dynamic_cast<DirectionalLight3D*>(l.node)) {
            v.sun = &l;
            break;
        }
    // A sun that gives no light casts no shadow worth a pass.
    if (cam && v.sun && v.sun->node->shadow && v.sun->node->energy > 0.0f && !v.ortho) render_shadows(v);
    if (cam) fill_light_grid(v);
    else grid_on_ = false;
    // The map is worth a pass just when something reads it: ambient light, reflections or aerial
    // fog.
    bool sky_lit = env.ambient_source == AmbientSource::Sky || env.reflection_source == ReflectionSource::Sky ||
                   (env.fog_enabled && env.fog_aerial_perspective > 0.0f);
    if (cam && hdr_view_ && env.background == Background::Sky && env.sky && sky_lit) update_sky_map(v, *env.sky);
    ++stats_.passes;

    // Bound after the preparation above, because update_sky_map() leaves its own framebuffer and
    // viewport set.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, size.x, size.y);
    Color bg = clear ? *clear : env.background_color;
    if (!clear) {
        Vec3 b = Vec3(bg.r, bg.g, bg.b) * env.background_energy;
        bg = Color(b.x, b.y, b.z, 1.0f);
    }
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    // glClear respects the depth mask, so with writes off the old depth would survive.
    glDepthMask(GL_TRUE);
    if (reverse_z_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // The clear value is the farthest depth: 0 when reversed, 1 otherwise.
    glClearDepthf(reverse_z_ ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!cam) return;

    // frustum_planes() expects clip depth from -w to w, so it takes view_proj and not the reversed
    // matrix.
    auto planes = frustum_planes(v.view_proj);
    gather(v, planes, false, geos_);
    std::vector<DrawItem> opaque, transparent;
    // Draw items keep pointers into geos_, which must not change until both draw calls below are
    // done.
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
    // Nearest first: what lies behind fails the depth test before its colour is worked out. A batch
    // goes where its nearest copy is.
    std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        // Overlays redraw a surface that is already there, so base passes of the same priority go
        // first, whatever their distance.
        if (a.overlay != b.overlay) return !a.overlay;
        return a.distance < b.distance;
    });
    std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        // Farthest first, for blending. Distance outranks the overlay flag here: a surface at 30
        // and its overlay are both drawn before a surface at 10.
        if (a.distance != b.distance) return a.distance > b.distance;
        return !a.overlay && b.overlay;
    });

    glEnable(GL_DEPTH_TEST);
    draw_opaque(v, opaque);
    // After the opaque surfaces, so hidden sky fails the depth test, and before the transparent
    // ones, which blend over it.
    if (!clear && env.background == Background::Sky && env.sky) draw_sky(v, *env.sky);
    draw_transparent(v, transparent);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

bool GlRenderer::is_transparent(const Material& m) {
    if (auto* sm = dynamic_cast<const StandardMaterial*>(&m)) return sm->transparent || sm->blend == BlendMode::Add;
    if (auto* sh = dynamic_cast<const ShaderMaterial*>(&m)) {
        // A shader that failed to build is sorted by its fallback material.
        if (sh->failed()) return sh->fallback.transparent;
        return sh->has_flag("transparent") || sh->has_flag("blend_add");
    }
    return false;
}

void GlRenderer::draw_sky(const View& v, ShaderMaterial& sky) {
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
    // The comparison includes equality so that sky at the cleared far depth still passes where
    // nothing was drawn.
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

}  // namespace gl

std::unique_ptr<Renderer> Renderer::create_gl(Window& window, std::string* error) {
    // init() makes GL calls straight away, so the context must be current before it.
    window.make_current();
    auto r = std::make_unique<gl::GlRenderer>(window);
    if (!r->init(error)) return nullptr;
    r->set_viewport_size(window.size());
    return r;
}

}  // namespace eng
