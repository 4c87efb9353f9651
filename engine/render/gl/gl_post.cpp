/*
 * Turns a rendered 3D picture into the finished one through a chain of full-screen passes. A frame
 * starts with begin, which hands out the framebuffer to draw the scene into. Then finish resolves
 * any multisampling, runs the passes the environment and camera ask for (occlusion, glow,
 * automatic exposure, far blur), combines them in one composite shader and may smooth edges last.
 * init must have linked the programs first, and finish works at the size the last begin stored.
 * Intermediate targets are made on first use and kept between frames, and the adapted exposure is
 * carried from frame to frame in a pair of 1x1 textures.
 */
#include "render/gl/gl_post.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>

#include "render/environment.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_util.h"

namespace eng::gl {

namespace {

// GLSL wants #version ahead of everything else, so this text has to come first in both shader
// stages. The ES variant also sets float and sampler precision, because ES fragment shaders have
// no default precision for float.
std::string head(bool gles) {
    return gles ? "#version 300 es\nprecision highp float;\nprecision highp sampler2D;\n" : "#version 330 core\n";
}

// The 3D picture holds light on the display curve, unclamped above 1.
constexpr const char* kDecode = R"(
vec3 decode(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
)";

// View-space position from the depth buffer.
constexpr const char* kDepth = R"(
uniform sampler2D u_depth;
uniform mat4 u_proj;
uniform mat4 u_inv_proj;
uniform int u_reverse;
bool is_far(float d) { return u_reverse == 1 ? d <= 0.0 : d >= 1.0; }
vec3 view_pos(vec2 uv, float d) {
    float z = u_reverse == 1 ? 1.0 - 2.0 * d : 2.0 * d - 1.0;
    vec4 p = u_inv_proj * vec4(uv * 2.0 - 1.0, z, 1.0);
    return p.xyz / p.w;
}
// At the centre of the depth texel the point falls in, so steep surfaces stay flat.
vec2 texel_centre(vec2 uv) {
    vec2 ts = vec2(textureSize(u_depth, 0));
    return (floor(uv * ts) + 0.5) / ts;
}
vec3 view_pos(vec2 uv) {
    uv = texel_centre(uv);
    return view_pos(uv, texture(u_depth, uv).r);
}
)";

// Spreads 12 points over the hemisphere above the surface and counts those hidden behind the
// stored depth. The normal comes from screen derivatives and is flipped to face the eye. Each step
// turns about 137.5 degrees, and a per-pixel hash turns the whole spiral, so banding becomes noise
// that the composite's four taps soften. View z is negative ahead of the eye, so a larger sz means
// a nearer surface. Surfaces much further from the point than the radius fade out. Intensity is an
// exponent: openness 0.5 at intensity 2 gives 0.25. Background pixels stay 1.
constexpr const char* kSsao = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform vec4 u_ao;  // radius, intensity, detail
float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
void main() {
    vec2 uv = texel_centre(v_uv);
    float d = texture(u_depth, uv).r;
    if (is_far(d)) { frag_color = vec4(1.0); return; }
    vec3 p = view_pos(uv, d);
    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    if (dot(n, -p) < 0.0) n = -n;
    vec3 t = normalize(abs(n.y) < 0.9 ? cross(n, vec3(0.0, 1.0, 0.0)) : cross(n, vec3(1.0, 0.0, 0.0)));
    vec3 b = cross(n, t);
    float a0 = hash(gl_FragCoord.xy) * 6.2831853;
    float radius = u_ao.x;
    float occ = 0.0;
    const int N = 12;
    for (int i = 0; i < N; ++i) {
        float f = (float(i) + 0.5) / float(N);
        float ang = a0 + float(i) * 2.3999632;
        float r = sqrt(f);
        vec3 dir = t * (cos(ang) * r) + b * (sin(ang) * r) + n * sqrt(1.0 - f);
        // Detail gathers the samples toward the point.
        vec3 s = p + n * (0.04 * radius) + dir * radius * mix(1.0, f, u_ao.z);
        vec4 c = u_proj * vec4(s, 1.0);
        vec2 suv = c.xy / c.w * 0.5 + 0.5;
        if (suv.x < 0.0 || suv.y < 0.0 || suv.x > 1.0 || suv.y > 1.0) continue;
        float sz = view_pos(suv).z;
        float range = smoothstep(0.0, 1.0, radius / max(abs(p.z - sz), 1e-4));
        // The bias grows with distance, where depth gets coarse.
        occ += (sz >= s.z + 0.03 * radius + 0.004 * abs(p.z) ? 1.0 : 0.0) * range;
    }
    float ao = clamp(1.0 - occ / float(N), 0.0, 1.0);
    frag_color = vec4(vec3(pow(ao, max(u_ao.y, 0.0))), 1.0);
}
)";

// Each tap sits one source texel from the centre, on a texel corner when the source is exactly
// four times larger, so four bilinear reads cover the whole 4x4 block. Light is scaled by exposure
// before the threshold test, and scaling by the strongest channel keeps the hue: with threshold 1
// and peak 3, two thirds of the colour passes. Bloom adds its share of everything, and the cap at
// 64 keeps one extreme pixel from flooding the blur.
constexpr const char* kBright = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
uniform vec2 u_texel;   // of the source
uniform vec3 u_glow;    // threshold, bloom, exposure
void main() {
    vec3 c = vec3(0.0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) c += decode(texture(u_source, v_uv + (vec2(x, y) - 0.5) * 2.0 * u_texel).rgb);
    c = max(c * 0.25 * u_glow.z, vec3(0.0));
    float l = max(c.r, max(c.g, c.b));
    vec3 over = c * (max(l - u_glow.x, 0.0) / max(l, 1e-4));
    frag_color = vec4(min(over + c * u_glow.y, vec3(64.0)), 1.0);
}
)";

// One direction of a separable nine-tap blur. The centre weight plus twice the other four adds up
// to about 1, so blurring spreads light without brightening or dimming the picture.
constexpr const char* kBlur = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
uniform vec2 u_dir;  // one step in source uv
void main() {
    const float w[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
    vec3 c = texture(u_source, v_uv).rgb * w[0];
    for (int i = 1; i < 5; ++i) {
        c += texture(u_source, v_uv + u_dir * float(i)).rgb * w[i];
        c += texture(u_source, v_uv - u_dir * float(i)).rgb * w[i];
    }
    frag_color = vec4(c, 1.0);
}
)";

// Writes the logarithm of luminance, so averaging the texels later gives a geometric mean that a
// few very bright pixels can't dominate: 0.1 and 10 average to 1. The floor of 1e-4 keeps black
// from giving minus infinity, which would spoil the whole average.
constexpr const char* kLum = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
void main() {
    vec3 c = decode(texture(u_source, v_uv).rgb);
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    frag_color = vec4(log(max(l, 1e-4)), 0.0, 0.0, 1.0);
}
)";

// Reads the averaged log luminance and finds the gain that brings it to the wanted scale, then
// moves the previous gain part of the way there. With scale 0.4 an average of 0.1 asks for a gain
// of 4, while an average of 0.01 asks for 40 and is held at the most gain allowed.
constexpr const char* kAdapt = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_lum;
uniform sampler2D u_previous;
uniform vec4 u_auto;  // scale, blend toward the new value, least gain, most gain
uniform float u_level;
void main() {
    float avg = exp(textureLod(u_lum, vec2(0.5), u_level).r);
    float target = clamp(u_auto.x / max(avg, 1e-4), u_auto.z, u_auto.w);
    float prev = texture(u_previous, vec2(0.5)).r;
    frag_color = vec4(mix(prev, target, u_auto.y), 0.0, 0.0, 1.0);
}
)";

// The order of steps matters. Far blur mixes first, while both pictures are still on the display
// curve; then come decoding, occlusion, exposure and additive glow, all in linear light. The tone
// mapper ends in display values: linear and filmic go through to_srgb, agx is already encoded.
// Soft-light glow, brightness, contrast around 0.5, saturation and the ramp follow on those. AgX
// with white 1 spans -12.5 to 4 stops, so a linear 1 lands at 12.5 / 16.5, about 0.76. The ramp
// lookup is shifted so that 0 and 1 hit the centres of the first and last texels.
constexpr const char* kComposite = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform sampler2D u_ao_tex;
uniform sampler2D u_glow1;
uniform sampler2D u_glow2;
uniform sampler2D u_dof;
uniform sampler2D u_exposure_tex;
uniform sampler2D u_ramp;
uniform vec2 u_ao_texel;
uniform int u_ao_on;
uniform vec4 u_glow;       // on, intensity, soft light, unused
uniform vec4 u_dof_far;    // on, from, over, unused
uniform vec4 u_tone;       // exposure, white, mapper (0 linear, 1 filmic, 2 agx), auto exposure on
uniform vec4 u_adjust;     // on, brightness, contrast, saturation
uniform int u_ramp_on;

vec3 to_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec3 filmic_curve(vec3 c) { return (c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14); }
vec3 agx_contrast(vec3 x) {
    vec3 x2 = x * x;
    vec3 x4 = x2 * x2;
    return 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 + 0.1191 * x - 0.00232;
}
// Answers display values (already encoded).
vec3 agx(vec3 c, float white) {
    const mat3 inset = mat3(0.842479062253094, 0.0423282422610123, 0.0423756549057051, 0.0784335999999992,
                            0.878468636469772, 0.0784336, 0.0792237451477643, 0.0791661274605434, 0.879142973793104);
    const mat3 outset = mat3(1.19687900512017, -0.0528968517574562, -0.0529716355144438, -0.0980208811401368,
                             1.15190312990417, -0.0980434501171241, -0.0990297440797205, -0.0989611768448433,
                             1.15107367264116);
    float max_ev = log2(white > 1.0 ? max(white, 1.5) : 16.0);
    float min_ev = max_ev - 16.5;
    c = inset * max(c, vec3(1e-10));
    c = clamp(log2(c), min_ev, max_ev);
    c = (c - min_ev) / (max_ev - min_ev);
    return clamp(outset * agx_contrast(c), 0.0, 1.0);
}
void main() {
    vec3 c = texture(u_scene, v_uv).rgb;
    if (u_dof_far.x > 0.5) {
        float z = -view_pos(v_uv).z;
        float f = clamp((z - u_dof_far.y) / max(u_dof_far.z, 1e-3), 0.0, 1.0);
        c = mix(c, texture(u_dof, v_uv).rgb, f);
    }
    c = decode(c);
    if (u_ao_on == 1) {
        float ao = 0.0;
        ao += texture(u_ao_tex, v_uv + vec2(-1.2, -1.2) * u_ao_texel).r;
        ao += texture(u_ao_tex, v_uv + vec2(1.2, -1.2) * u_ao_texel).r;
        ao += texture(u_ao_tex, v_uv + vec2(-1.2, 1.2) * u_ao_texel).r;
        ao += texture(u_ao_tex, v_uv + vec2(1.2, 1.2) * u_ao_texel).r;
        c *= ao * 0.25;
    }
    float exposure = u_tone.x;
    if (u_tone.w > 0.5) exposure *= texture(u_exposure_tex, vec2(0.5)).r;
    c *= exposure;
    vec3 glow = vec3(0.0);
    if (u_glow.x > 0.5) {
        glow = (texture(u_glow1, v_uv).rgb + texture(u_glow2, v_uv).rgb) * u_glow.y;
        if (u_glow.z < 0.5) c += glow;
    }
    vec3 o;
    if (u_tone.z > 1.5) {
        o = agx(c, u_tone.y);
    } else if (u_tone.z > 0.5) {
        o = to_srgb(u_tone.y > 1.0 ? filmic_curve(c) / filmic_curve(vec3(u_tone.y)) : filmic_curve(c));
    } else {
        o = to_srgb(c);
    }
    if (u_glow.x > 0.5 && u_glow.z > 0.5) {
        // Soft light: brightens the middle tones under the glow, never darkens.
        vec3 g = clamp(glow, 0.0, 1.0);
        o = o + g * (sqrt(max(o, vec3(0.0))) - o) + g * g * (1.0 - o) * 0.25;
    }
    if (u_adjust.x > 0.5) {
        o *= u_adjust.y;
        o = (o - 0.5) * u_adjust.z + 0.5;
        float l = dot(o, vec3(0.2126, 0.7152, 0.0722));
        o = mix(vec3(l), o, u_adjust.w);
        o = clamp(o, 0.0, 1.0);
        if (u_ramp_on == 1) {
            vec2 ts = vec2(textureSize(u_ramp, 0));
            vec3 k = (o * (ts.x - 1.0) + 0.5) / ts.x;
            o = vec3(texture(u_ramp, vec2(k.r, 0.5)).r, texture(u_ramp, vec2(k.g, 0.5)).g,
                     texture(u_ramp, vec2(k.b, 0.5)).b);
        }
    }
    frag_color = vec4(clamp(o, 0.0, 1.0), 1.0);
}
)";

// Edge smoothing on the finished picture: blends along the local edge by luma contrast.
constexpr const char* kFxaa = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
uniform vec2 u_texel;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 rgbM = texture(u_source, v_uv).rgb;
    float lNW = luma(texture(u_source, v_uv + vec2(-1.0, -1.0) * u_texel).rgb);
    float lNE = luma(texture(u_source, v_uv + vec2(1.0, -1.0) * u_texel).rgb);
    float lSW = luma(texture(u_source, v_uv + vec2(-1.0, 1.0) * u_texel).rgb);
    float lSE = luma(texture(u_source, v_uv + vec2(1.0, 1.0) * u_texel).rgb);
    float lM = luma(rgbM);
    float lo = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float hi = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (hi - lo < max(0.0312, hi * 0.125)) { frag_color = vec4(rgbM, 1.0); return; }
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
    float rcp = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcp, vec2(-8.0), vec2(8.0)) * u_texel;
    vec3 a = 0.5 * (texture(u_source, v_uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                    texture(u_source, v_uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(u_source, v_uv - dir * 0.5).rgb + texture(u_source, v_uv + dir * 0.5).rgb);
    float lb = luma(b);
    frag_color = vec4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";

// Both stages get the same head, so their GLSL versions match. Answers 0 on failure, which init
// tests for, with the reason in log.
GLuint link(bool gles, const std::string& fragment, std::string& log) {
    return link_program(head(gles) + kFullscreenVertex, head(gles) + fragment, log, 1024);
}

// Id of the context that was current when init last got past linking. It is one value for the
// whole file, not one per chain.
uint64_t g_context = 0;

}  // namespace

// GL names mean something only in the context that made them. If that context is gone or another
// is current, nothing is deleted, since the same numbers could belong to other objects there.
PostChain::~PostChain() {
    if (!vao_ || g_context != context_generation()) return;
    for (const Prog* p : {&ssao_, &bright_, &blur_, &lum_, &adapt_, &composite_, &fxaa_})
        if (p->id) glDeleteProgram(p->id);
    for (Target* t : {&ao_, &glow_a_, &glow_b_, &glow_c_, &glow_d_, &dof_a_, &dof_b_, &lum_map_, &ldr_, &exposure_[0],
                      &exposure_[1]})
        free(*t);
    // Names that are still 0, such as the multisample buffers when none were made, need no test:
    // the glDelete calls ignore 0.
    GLuint tex[] = {scene_color_, scene_depth_};
    glDeleteTextures(2, tex);
    GLuint rb[] = {ms_color_, ms_depth_};
    glDeleteRenderbuffers(2, rb);
    GLuint fb[] = {scene_fbo_, ms_fbo_};
    glDeleteFramebuffers(2, fb);
    glDeleteVertexArrays(1, &vao_);
}

// Links the seven programs, then checks that the driver can draw into half-float colour. ok_ is
// set only once both have worked; on failure the answer is false and error, if given, holds a
// short reason.
bool PostChain::init(bool gles, std::string* error) {
    std::string depth = kDepth;
    struct Item {
        Prog* p;
        std::string src;
    } items[] = {
        {&ssao_, depth + kSsao}, {&bright_, std::string(kDecode) + kBright}, {&blur_, kBlur},
        {&lum_, std::string(kDecode) + kLum}, {&adapt_, kAdapt}, {&composite_, depth + kDecode + kComposite},
        {&fxaa_, kFxaa},
    };
    // The shared snippets are joined ahead of each main part because GLSL needs functions and
    // uniforms declared before use. The composite takes both the depth and the decode helpers.
    for (auto& it : items) {
        std::string log;
        it.p->id = link(gles, it.src, log);
        if (!it.p->id) {
            // Keeps only the first line of the log. Without a line break find gives npos, and
            // substr then keeps the whole text.
            if (error) *error = log.substr(0, log.find('\n'));
            return false;
        }
    }
    // The full-screen draws read no vertex buffers, but a core profile still refuses to draw
    // without a vertex array bound, so an empty one is kept for them.
    glGenVertexArrays(1, &vao_);
    g_context = context_generation();
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples_);
    // Float colour must be drawable here, or the picture stays in plain colour.
    Target probe;
    make(probe, {4, 4}, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
    glBindFramebuffer(GL_FRAMEBUFFER, probe.fbo);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A size of zero makes this call free the probe and build nothing, so the test leaves no
    // texture or framebuffer behind. The status has to be read before this.
    make(probe, {0, 0}, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        if (error) *error = "no float colour targets";
        return false;
    }
    ok_ = true;
    return true;
}

// Resetting to an empty Target clears the names, so freeing twice does nothing and make sees that
// it has to build anew.
void PostChain::free(Target& t) {
    if (t.tex) glDeleteTextures(1, &t.tex);
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    t = Target{};
}

// Makes sure the target has this size, keeping the existing texture when it already does. Only the
// size is compared, so a given target must be asked for with the same format and mip setting each
// time. Building one changes the binding of texture unit 0 and the bound framebuffer, so callers
// bind their inputs after calling this.
void PostChain::make(Target& t, glm::ivec2 size, GLenum internal, GLenum format, GLenum type, bool mip) {
    size = glm::max(size, glm::ivec2(0));
    if (t.tex && t.size == size) return;
    free(t);
    if (size.x == 0 || size.y == 0) return;
    t.size = size;
    glGenTextures(1, &t.tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.tex);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, size.x, size.y, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Allocates the smaller levels at once. With a mipmap filter a texture lacking them is
    // incomplete and can't be sampled properly.
    if (mip) glGenerateMipmap(GL_TEXTURE_2D);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
}

// Prepares the scene buffers for a frame and answers the framebuffer to draw into: the
// multisampled one when there is one, otherwise the one backed by textures. Storage is rebuilt
// only when size, depth format or sample count changes, so calling it every frame with the same
// values is cheap.
GLuint PostChain::begin(glm::ivec2 size, int msaa, bool float_depth) {
    size = glm::max(size, glm::ivec2(1));
    // The request is capped by the driver: 8 with a limit of 4 gives 4. A request of 1 or less, or
    // a limit below 2, gives 0, meaning no multisample buffers.
    int samples = msaa > 1 ? std::min(msaa, static_cast<int>(max_samples_)) : 0;
    if (samples < 2) samples = 0;
    GLenum depth_fmt = float_depth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24;
    if (size != scene_size_ || float_depth != float_depth_ || !scene_fbo_) {
        // The names are generated once; a later resize gives the same textures new storage, so the
        // framebuffer and its names live on.
        if (!scene_fbo_) {
            glGenFramebuffers(1, &scene_fbo_);
            glGenTextures(1, &scene_color_);
            glGenTextures(1, &scene_depth_);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene_color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, size.x, size.y, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, scene_depth_);
        glTexImage2D(GL_TEXTURE_2D, 0, depth_fmt, size.x, size.y, 0, GL_DEPTH_COMPONENT,
                     float_depth ? GL_FLOAT : GL_UNSIGNED_INT, nullptr);
        // Depth is read as plain values, not through a comparison, and ES treats such a texture as
        // incomplete under linear filtering. Blending depths across an edge would also invent
        // surfaces that aren't there.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_color_, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, scene_depth_, 0);
        samples_ = -1;  // the sample buffers follow the new size
    }
    if (samples != samples_ || size != scene_size_ || float_depth != float_depth_) {
        if (ms_fbo_) {
            glDeleteFramebuffers(1, &ms_fbo_);
            GLuint rb[] = {ms_color_, ms_depth_};
            glDeleteRenderbuffers(2, rb);
            ms_fbo_ = ms_color_ = ms_depth_ = 0;
        }
        if (samples) {
            glGenFramebuffers(1, &ms_fbo_);
            glGenRenderbuffers(1, &ms_color_);
            glGenRenderbuffers(1, &ms_depth_);
            glBindRenderbuffer(GL_RENDERBUFFER, ms_color_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, size.x, size.y);
            glBindRenderbuffer(GL_RENDERBUFFER, ms_depth_);
            // The same depth format as the scene texture, because a depth blit in finish needs
            // both sides to match.
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depth_fmt, size.x, size.y);
            glBindFramebuffer(GL_FRAMEBUFFER, ms_fbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms_color_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ms_depth_);
            // If the driver refuses this combination, the buffers are dropped and the frame is
            // drawn without multisampling straight into the scene textures.
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                glDeleteFramebuffers(1, &ms_fbo_);
                GLuint rb[] = {ms_color_, ms_depth_};
                glDeleteRenderbuffers(2, rb);
                ms_fbo_ = ms_color_ = ms_depth_ = 0;
            }
        }
        // Stored after a refusal too, so the same failing setup isn't tried again each frame, only
        // after a size, format or sample change.
        samples_ = samples;
    }
    // Updated last, because both tests above compare against the values of the previous call.
    scene_size_ = size;
    float_depth_ = float_depth;
    return ms_fbo_ ? ms_fbo_ : scene_fbo_;
}

void PostChain::bind(int unit, GLuint tex) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
}

// Runs the current program over the whole target. A null target means framebuffer 0. The program,
// its uniforms, its textures and the vertex array must be set beforehand.
void PostChain::draw_into(const Target* t, glm::ivec2 size, PostCounts& c) {
    glBindFramebuffer(GL_FRAMEBUFFER, t ? t->fbo : 0);
    glViewport(0, 0, size.x, size.y);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++c.passes;
    ++c.draw_calls;
}

// The step is counted in texels of the source, not of the target: a step of 1 on a source 480 wide
// moves 1/480 in uv, and the outermost tap lies 4 steps away. The target may be smaller, which
// shrinks the picture in the same pass. Source and target must differ, as reading a texture while
// drawing into it is undefined.
void PostChain::blur(const Target& src, Target& dst, Vec2 dir, float step, PostCounts& c) {
    glUseProgram(blur_.id);
    bind(0, src.tex);
    glUniform1i(blur_.find("u_source"), 0);
    Vec2 d = dir * step / Vec2(src.size);
    glUniform2f(blur_.find("u_dir"), d.x, d.y);
    draw_into(&dst, dst.size, c);
}

// Runs after the scene is drawn into the framebuffer from begin, and answers how many passes and
// draws it took. in.env must be set; in.camera may be null, which leaves out automatic exposure
// and far blur. Depth test, blending and culling are left off afterwards.
PostCounts PostChain::finish(const PostInput& in) {
    PostCounts c;
    const Environment& env = *in.env;
    const CameraAttributes* cam = in.camera;
    glm::ivec2 sz = scene_size_;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    // Shaders here read ordinary textures, so the samples are resolved into them first. Source and
    // target rectangles are equal because multisample blits can't scale, and depth may only be
    // blitted with GL_NEAREST.
    if (ms_fbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, ms_fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene_fbo_);
        glBlitFramebuffer(0, 0, sz.x, sz.y, 0, 0, sz.x, sz.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBlitFramebuffer(0, 0, sz.x, sz.y, 0, 0, sz.x, sz.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        ++c.passes;
    }
    glBindVertexArray(vao_);
    Mat4 inv_proj = glm::inverse(in.proj);
    auto depth_uniforms = [&](const Prog& p) {
        glUniform1i(p.find("u_depth"), 1);
        glUniformMatrix4fv(p.find("u_proj"), 1, GL_FALSE, glm::value_ptr(in.proj));
        glUniformMatrix4fv(p.find("u_inv_proj"), 1, GL_FALSE, glm::value_ptr(inv_proj));
        glUniform1i(p.find("u_reverse"), in.reverse_z ? 1 : 0);
    };
    // Depth stays on unit 1 until the end; both the occlusion and composite passes read it there,
    // and the other passes keep to different units.
    bind(1, scene_depth_);

    bool ao_on = env.ssao_enabled && in.has_camera;
    if (ao_on) {
        // Half size in each direction, so a quarter of the pixels; a 1920x1080 scene gets 960x540.
        // The lower bound keeps tiny scenes from asking for an empty target.
        make(ao_, glm::max(sz / 2, glm::ivec2(1)), GL_R8, GL_RED, GL_UNSIGNED_BYTE);
        glUseProgram(ssao_.id);
        depth_uniforms(ssao_);
        glUniform4f(ssao_.find("u_ao"), std::max(env.ssao_radius, 0.01f), env.ssao_intensity,
                    std::clamp(env.ssao_detail, 0.0f, 1.0f), 0.0f);
        draw_into(&ao_, ao_.size, c);
    }

    bool glow_on = env.glow_enabled && env.glow_intensity > 0.0f;
    // The fixed part of the exposure. Glow compares light with its threshold after this factor,
    // and the composite applies the same one.
    float base_exposure = env.exposure * (cam ? cam->exposure_multiplier : 1.0f);
    if (glow_on) {
        // A 1920x1080 scene gives 480x270 for the narrow glow and 240x135 for the wide one.
        glm::ivec2 q = glm::max(sz / 4, glm::ivec2(1)), e = glm::max(sz / 8, glm::ivec2(1));
        make(glow_a_, q, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        make(glow_b_, q, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        make(glow_c_, e, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        make(glow_d_, e, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        glUseProgram(bright_.id);
        bind(0, scene_color_);
        glUniform1i(bright_.find("u_source"), 0);
        glUniform2f(bright_.find("u_texel"), 1.0f / static_cast<float>(sz.x), 1.0f / static_cast<float>(sz.y));
        glUniform3f(bright_.find("u_glow"), env.glow_hdr_threshold, std::max(env.glow_bloom, 0.0f), base_exposure);
        draw_into(&glow_a_, q, c);
        // A strength of 0 puts all nine taps on the same spot, so the light doesn't spread.
        float step = std::clamp(env.glow_strength, 0.0f, 4.0f);
        blur(glow_a_, glow_b_, {1, 0}, step, c);
        blur(glow_b_, glow_a_, {0, 1}, step, c);
        // The wide glow starts from the finished narrow one. This pass reads the quarter-size
        // picture, where two texels are as wide as one in the eighth-size picture, so doubling the
        // step keeps the spread equal in both directions.
        blur(glow_a_, glow_c_, {1, 0}, step * 2.0f, c);
        blur(glow_c_, glow_d_, {0, 1}, step, c);
    }

    bool auto_on = cam && cam->auto_exposure_enabled;
    if (auto_on) {
        make(lum_map_, {64, 64}, GL_R16F, GL_RED, GL_HALF_FLOAT, true);
        for (auto& t : exposure_) make(t, {1, 1}, GL_R16F, GL_RED, GL_HALF_FLOAT);
        glUseProgram(lum_.id);
        bind(0, scene_color_);
        glUniform1i(lum_.find("u_source"), 0);
        draw_into(&lum_map_, lum_map_.size, c);
        bind(0, lum_map_.tex);
        // Each level averages the one above it, and 64 halved six times is 1, so level 6, asked
        // for below, holds the mean of the whole map.
        glGenerateMipmap(GL_TEXTURE_2D);
        // The two 1x1 textures swap roles every frame, since the old gain must be read while the
        // new one is written.
        int prev = exposure_index_, next = 1 - exposure_index_;
        glUseProgram(adapt_.id);
        glUniform1i(adapt_.find("u_lum"), 0);
        bind(2, exposure_[prev].tex);
        glUniform1i(adapt_.find("u_previous"), 2);
        glUniform1f(adapt_.find("u_level"), 6.0f);
        // When exposure_fresh_ is set the gain jumps straight to its target. Otherwise it closes a
        // share of the gap that depends on elapsed time, not on frame count: speed 0.5 at 1/60 s
        // gives about 0.0083. Limiting dt to one second tames the step after a long stall.
        float blend = exposure_fresh_ ? 1.0f
                                      : 1.0f - std::exp(-std::max(cam->auto_exposure_speed, 0.0f) *
                                                        static_cast<float>(std::clamp(in.dt, 0.0, 1.0)));
        // Sensitivity becomes gain by dividing by 100, so 50 to 800 gives 0.5 to 8. The upper
        // bound is never below the lower one, because GLSL clamp is undefined when they cross.
        float lo = std::max(cam->auto_exposure_min_sensitivity, 1.0f) / 100.0f;
        float hi = std::max(cam->auto_exposure_max_sensitivity / 100.0f, lo);
        glUniform4f(adapt_.find("u_auto"), std::max(cam->auto_exposure_scale, 0.0f), blend, lo, hi);
        draw_into(&exposure_[next], {1, 1}, c);
        exposure_index_ = next;
        exposure_fresh_ = false;
    } else {
        // Switching automatic exposure back on later then starts from the scene of that moment,
        // not from a stale gain.
        exposure_fresh_ = true;
    }

    bool dof_on = cam && cam->dof_blur_far_enabled && in.has_camera && cam->dof_blur_amount > 0.0f;
    if (dof_on) {
        glm::ivec2 h = glm::max(sz / 2, glm::ivec2(1));
        make(dof_a_, h, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        make(dof_b_, h, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        // Only wraps the scene texture so that blur can take it. The names still belong to the
        // chain, so this one must not go to free.
        Target scene{scene_fbo_, scene_color_, sz};
        // The default amount of 0.1 gives a step of 5; from 0.16 upward it stays at 8. The first
        // pass doubles it because it reads the full-size scene, while the second reads the
        // half-size picture.
        float step = std::clamp(cam->dof_blur_amount * 50.0f, 0.5f, 8.0f);
        blur(scene, dof_a_, {1, 0}, step * 2.0f, c);
        blur(dof_a_, dof_b_, {0, 1}, step, c);
    }

    // Composite into the output, or into a plain picture for the edge smoothing.
    bool fxaa = in.fxaa;
    if (fxaa) make(ldr_, in.out_size, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glUseProgram(composite_.id);
    depth_uniforms(composite_);
    bind(0, scene_color_);
    glUniform1i(composite_.find("u_scene"), 0);
    // Textures of effects that are off may be 0 or left from an earlier frame. That does no harm,
    // as the on flags passed beside them keep the shader from using them.
    bind(2, ao_.tex);
    glUniform1i(composite_.find("u_ao_tex"), 2);
    glUniform1i(composite_.find("u_ao_on"), ao_on ? 1 : 0);
    glUniform2f(composite_.find("u_ao_texel"), 1.0f / static_cast<float>(std::max(ao_.size.x, 1)),
                1.0f / static_cast<float>(std::max(ao_.size.y, 1)));
    bind(3, glow_a_.tex);
    bind(4, glow_d_.tex);
    glUniform1i(composite_.find("u_glow1"), 3);
    glUniform1i(composite_.find("u_glow2"), 4);
    glUniform4f(composite_.find("u_glow"), glow_on ? 1.0f : 0.0f, env.glow_intensity,
                env.glow_blend == GlowBlend::SoftLight ? 1.0f : 0.0f, 0.0f);
    bind(5, dof_b_.tex);
    glUniform1i(composite_.find("u_dof"), 5);
    glUniform4f(composite_.find("u_dof_far"), dof_on ? 1.0f : 0.0f, cam ? cam->dof_blur_far_distance : 0.0f,
                cam ? cam->dof_blur_far_transition : 1.0f, 0.0f);
    // The index was already swapped above, so this is the gain computed in this frame.
    bind(6, exposure_[exposure_index_].tex);
    glUniform1i(composite_.find("u_exposure_tex"), 6);
    float mapper = env.tonemapper == ToneMapper::AgX ? 2.0f : (env.tonemapper == ToneMapper::Filmic ? 1.0f : 0.0f);
    glUniform4f(composite_.find("u_tone"), base_exposure, env.white, mapper, auto_on ? 1.0f : 0.0f);
    glUniform4f(composite_.find("u_adjust"), env.adjustments_enabled ? 1.0f : 0.0f, env.brightness, env.contrast,
                env.saturation);
    bind(7, in.color_correction);
    glUniform1i(composite_.find("u_ramp"), 7);
    // The ramp belongs to the adjustments, so it needs both the switch and a texture; 0 stands for
    // no ramp.
    glUniform1i(composite_.find("u_ramp_on"), env.adjustments_enabled && in.color_correction ? 1 : 0);
    if (fxaa) {
        draw_into(&ldr_, in.out_size, c);
        glUseProgram(fxaa_.id);
        bind(0, ldr_.tex);
        glUniform1i(fxaa_.find("u_source"), 0);
        glUniform2f(fxaa_.find("u_texel"), 1.0f / static_cast<float>(in.out_size.x),
                    1.0f / static_cast<float>(in.out_size.y));
    }
    // The last pass, run with whichever program is current: edge smoothing reading ldr_, or the
    // composite itself. It sets the framebuffer by hand because the output is a bare name from the
    // caller, not a Target.
    glBindFramebuffer(GL_FRAMEBUFFER, in.out_fbo);
    glViewport(0, 0, in.out_size.x, in.out_size.y);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++c.passes;
    ++c.draw_calls;
    // Clears all eight units used above, so none of these textures is still bound for reading when
    // the next frame draws into it.
    for (int u = 0; u < 8; ++u) bind(u, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    return c;
}

}  // namespace eng::gl
