/*
 * Builds GLSL as plain strings and makes no GL calls, so compiling, linking and setting uniforms
 * are left to the caller. A feature mask becomes a block of #define lines, which pick the branches
 * of one vertex text and one fragment text. surface_program joins version line, defines, shared
 * declarations, stage body and, for kCustom, the caller's own functions, in an order GLSL's
 * declare-before-use rule depends on. blit_program takes only the version line from that path. No
 * state is kept between calls: equal arguments give equal text.
 */
#include "render/gl/gl_shaders.h"

#include <fmt/format.h>

#include "render/gl/gl_skinning.h"
#include "render/gl/gl_util.h"

namespace eng::gl {

namespace {

// The result has to open every source, because GLSL accepts nothing but comments and blanks before
// #version.
std::string preamble(bool gles) {
    // GLSL ES gives fragment floats and sampler2DShadow no default precision, so shaders using
    // them would not compile without these lines. Stating highp for both stages also keeps
    // uniforms declared in both, such as those in kCommon, at matching precision, which linking
    // requires.
    if (gles)
        return "#version 300 es\nprecision highp float;\nprecision highp int;\n"
               "precision highp sampler2D;\nprecision highp sampler2DShadow;\n";
    return "#version 330 core\n";
}

// Turns set bits into names for the #ifdef tests in the shader texts; a clear bit leaves its name
// undefined rather than defined as 0. For example kAlbedoTexture | kVertexColor is 1 + 64 = 65 and
// gives two lines, ALBEDO_TEXTURE and VERTEX_COLOR.
std::string defines(uint32_t f) {
    std::string d;
    auto add = [&](uint32_t bit, const char* name) {
        if (f & bit) d += fmt::format("#define {}\n", name);
    };
    // The texture multiplies colour and alpha, so a white u_albedo shows it unchanged. Both are
    // still on the display curve here; to_linear runs later, after fragment().
    add(kAlbedoTexture, "ALBEDO_TEXTURE");
    // The sample is reduced to one number by a dot product with u_roughness_channel: with (0, 1,
    // 0, 0), a green of 0.8 and u_roughness 0.5 give 0.4.
    add(kRoughnessTexture, "ROUGHNESS_TEXTURE");
    // Meshes need no tangents: cotangent_frame derives them from screen derivatives of position
    // and uv, and falls back to fixed axes where the uv does not vary.
    add(kNormalTexture, "NORMAL_TEXTURE");
    // Multiplies the emission already chosen, so a black u_emission stays black whatever the
    // texture holds.
    add(kEmissionTexture, "EMISSION_TEXTURE");
    // Redefines SAMPLE to blend three axis projections, so the mesh's uv is ignored and each map
    // costs three fetches. At sharpness 2 a normal of (0.6, 0.8, 0) weighs them 0.36, 0.64 and 0.
    add(kTriplanar, "TRIPLANAR");
    // Read only inside the TRIPLANAR branch, so it does nothing alone. It projects from v_world,
    // which keeps the pattern still while an object moves through it; v_local carries the pattern
    // along with the object.
    add(kWorldTriplanar, "WORLD_TRIPLANAR");
    // Skips ambient, sun and grid lights and shows albedo plus emission; fog and finish() still
    // apply.
    add(kUnshaded, "UNSHADED");
    // Without this the vertex colour still reaches fragment() as s.color but tints nothing by
    // itself. That includes a copy's colour whenever u_inst_albedo is not 1.
    add(kVertexColor, "VERTEX_COLOR");
    // Strips the material and lighting code from the fragment stage only. The vertex stage stays
    // whole, so skinned, instanced or custom-moved vertices land where the colour pass puts them.
    add(kDepthOnly, "DEPTH_ONLY");
    // Makes the fragment text declare fragment() and, outside depth-only builds, call it, so a
    // body must exist by link time; surface_program adds an empty one if needed.
    add(kCustom, "CUSTOM");
    // While u_sky_panorama is 1 the view direction comes from v_uv, as the inverse of sky_uv: the
    // centre (0.5, 0.5) is direction (0, 0, 1) in both. Change the two mappings together, or
    // ambient light and reflections will be looked up in the wrong part of the sky.
    add(kSky, "SKY");
    // Returns before to_linear, fog and finish(), so what fragment() leaves in s.albedo is written
    // as it is, clamped to 0..1.
    add(kScreen, "SCREEN");
    // Takes attribute locations 4 to 9. The skinning code also claims 8 and 9, so this bit and
    // kSkinned cannot share a program.
    add(kInstanced, "INSTANCED");
    add(kSkinned, "SKINNED");
    // Affects surfaces only: the sky branch returns earlier and has its own blend, driven by
    // u_fog_sky.
    add(kNoFog, "NO_FOG");
    return d;
}

// Goes into both stages ahead of everything that uses Vertex, Surface or these uniforms. The
// u_inst_ switches are read at run time, and u_inst_emission and u_inst_surface are tested in
// programs without INSTANCED too. There the per-copy values are zero, so both must be 0 for such
// draws, or the material loses its glow, roughness, metalness and specular.
constexpr const char* kCommon = R"(
struct Vertex { vec3 position; vec3 normal; vec2 uv; vec4 color; };
struct Surface {
    vec3 albedo; float alpha; vec3 emission; float roughness; float metallic; float specular;
    vec3 normal; vec2 uv; vec4 color; vec3 world_position; vec3 view_dir; vec2 screen_uv;
};
uniform float u_time;
uniform vec3 u_camera_position;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_proj;
uniform mat4 u_inv_view_proj;
uniform vec2 u_viewport;
uniform sampler2D u_screen;
uniform float u_sky_depth;
uniform int u_inst_albedo;  // 1: each copy's colour is its albedo, not its vertex colour
uniform int u_inst_emission;  // 1: each copy carries its own glow
uniform int u_inst_surface;   // 1: each copy carries its own roughness, metalness and specular
uniform vec2 u_vis_range;  // farthest distance drawn and the fade before it (0: any)
)";

// Works in a fixed order: skinning, then vertex(), then the copy's matrix, then u_model, so
// vertex() sees a posed vertex in model space and the mesh's own colour. a_inst0 to a_inst2 are
// matrix rows with the translation in w: a_inst0 = (1, 0, 0, 5) shifts a copy by 5 along x. Sky
// and screen draws read no attributes: vertices 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3),
// whose uv runs 0 to 1 across the visible part.
constexpr const char* kVertexBody = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
#ifdef INSTANCED
layout(location = 4) in vec4 a_inst0;
layout(location = 5) in vec4 a_inst1;
layout(location = 6) in vec4 a_inst2;
layout(location = 7) in vec4 a_inst_color;
layout(location = 8) in vec4 a_inst_glow;
layout(location = 9) in vec4 a_inst_surface;
#endif
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_local;
out vec4 v_inst;
out vec3 v_inst_glow;
out vec3 v_inst_surface;
#if defined(CUSTOM) && defined(HAS_VERTEX)
void vertex(inout Vertex v);
#endif
void main() {
#if defined(SKY) || defined(SCREEN)
    // One triangle covering the screen.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    v_uv = p * 0.5 + 0.5;
    v_world = vec3(p, 1.0);
    v_normal = vec3(0.0, 0.0, 1.0);
    v_color = vec4(1.0);
    v_local = vec3(p, 0.0);
    v_inst = vec4(1.0);
    v_inst_glow = vec3(0.0);
    v_inst_surface = vec3(0.0);
    gl_Position = vec4(p, u_sky_depth, 1.0);
#else
    Vertex v;
    v.position = a_position;
    v.normal = a_normal;
    v.uv = a_uv;
    v.color = a_color;
#ifdef SKINNED
    skin_vertex(v);
#endif
#if defined(CUSTOM) && defined(HAS_VERTEX)
    vertex(v);
#endif
    mat4 model = u_model;
#ifdef INSTANCED
    mat4 inst = mat4(vec4(a_inst0.x, a_inst1.x, a_inst2.x, 0.0), vec4(a_inst0.y, a_inst1.y, a_inst2.y, 0.0),
                     vec4(a_inst0.z, a_inst1.z, a_inst2.z, 0.0), vec4(a_inst0.w, a_inst1.w, a_inst2.w, 1.0));
    model = u_model * inst;
    v_inst_glow = a_inst_glow.rgb;
    v_inst_surface = a_inst_surface.xyz;
    if (u_inst_albedo == 1) v_inst = a_inst_color;
    else {
        v.color *= a_inst_color;
        v_inst = vec4(1.0);
    }
#else
    v_inst = vec4(1.0);
    v_inst_glow = vec3(0.0);
    v_inst_surface = vec3(0.0);
#endif
    vec4 world = model * vec4(v.position, 1.0);
    v_world = world.xyz;
    v_local = v.position;
#ifdef INSTANCED
    // The inverse transpose up to scale: the cofactors, three cross products instead of an
    // inverse for every vertex; the determinant's sign keeps mirrored copies facing out.
    mat3 m3 = mat3(model);
    mat3 cof = mat3(cross(m3[1], m3[2]), cross(m3[2], m3[0]), cross(m3[0], m3[1]));
    v_normal = normalize(cof * v.normal * sign(dot(m3[0], cof[0])));
#else
    v_normal = normalize(u_normal_matrix * v.normal);
#endif
    v_uv = v.uv;
    v_color = v.color;
    gl_Position = u_view_proj * world;
#endif
}
)";

// Fills a Surface from uniforms, per-copy values and textures, lets fragment() change it, then
// converts to linear, lights, fogs and calls finish(). Lighting and fog use v_world, so changing
// s.world_position moves only the distance fade. Grid lights are found by number: with a texture
// 64 wide, light 20 starts at texel 20 * 4 = 80, which is column 16 of the second row below the
// cells. Shadow splits blend over their last tenth: for a split from 10 to 30 the blend starts at
// 28, so depth 29 is half of each.
constexpr const char* kFragmentBody = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec3 v_local;
in vec4 v_inst;
in vec3 v_inst_glow;
in vec3 v_inst_surface;
out vec4 frag_color;

#ifndef DEPTH_ONLY
uniform vec4 u_albedo;
uniform sampler2D u_albedo_tex;
uniform float u_roughness;
uniform sampler2D u_roughness_tex;
uniform vec4 u_roughness_channel;
uniform float u_metallic;
uniform float u_specular;
uniform vec3 u_emission;          // colour times energy
uniform sampler2D u_emission_tex;
uniform sampler2D u_normal_tex;
uniform float u_normal_scale;
uniform vec3 u_clearcoat;         // on, amount, roughness
uniform vec3 u_rim;               // on, amount, tint
uniform vec3 u_uv_scale;
uniform vec3 u_uv_offset;
uniform float u_triplanar_sharpness;
uniform int u_receive_shadows;

uniform int u_sun_on;
uniform vec3 u_sun_dir;           // toward the sun
uniform vec3 u_sun_color;
// Omni and spot lights from a grid over the ground around the eye: each cell is two
// texels of up to 8 light numbers (nearest first, -1 ends the list); each light is
// 4 texels after the cells' rows: position and range, colour and fall-off, spot axis
// and cone cosine (below -1 for omni), cone fall-off, the layers it lights and its
// share of specular light.
uniform highp sampler2D u_light_grid;
uniform vec4 u_light_grid_area;   // x and z of the grid's corner, cells per metre
uniform ivec4 u_light_grid_size;  // cells across, cells deep, texture width, 1 when on
uniform int u_layers;             // layers of what is drawn

uniform sampler2DShadow u_shadow_map;
uniform int u_shadow_on;
uniform int u_cascade_count;
uniform mat4 u_shadow_matrix[4];
uniform vec4 u_cascade_ends;      // view depth where each split ends
uniform vec2 u_shadow_fade;       // start, end
uniform vec3 u_camera_forward;
uniform vec4 u_cascade_texel;     // world size of a shadow texel per split
uniform vec4 u_cascade_bias;      // depth bias per split, in shadow-map depth units
uniform float u_normal_bias;      // texels
uniform int u_shadow_blend;
uniform float u_shadow_soft;      // filter reach in texels

uniform vec3 u_ambient;
uniform vec3 u_ambient_sky;
uniform vec3 u_ambient_ground;
uniform float u_ambient_sky_mix;
uniform vec4 u_fog;               // colour, density
uniform float u_fog_sky;
uniform float u_exposure;
uniform int u_tonemap;
uniform vec4 u_adjust;            // on, brightness, contrast, saturation
uniform float u_background_energy;
uniform int u_hdr_out;            // 1: unclamped light out, finished later by the screen passes
uniform vec4 u_fog_extra;         // sun scatter, aerial perspective, height, density below the height
uniform sampler2D u_sky_radiance; // the sky as a panorama, with mip levels
uniform vec4 u_sky_light;         // ambient from it, reflections from it, ambient energy, map ready
uniform int u_sky_panorama;       // 1 while the sky draws its panorama
#endif

#ifdef CUSTOM
void fragment(inout Surface s);
#endif

vec3 to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 to_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

#ifndef DEPTH_ONLY
vec2 sky_uv(vec3 d) {
    return vec2(atan(d.x, d.z) / 6.2831853 + 0.5, asin(clamp(d.y, -1.0, 1.0)) / 3.14159265 + 0.5);
}
vec3 sky_light(vec3 d, float level) { return to_linear(textureLod(u_sky_radiance, sky_uv(d), level).rgb); }

// Colour of the fog seen along a direction from the eye.
vec3 fog_light(vec3 dir) {
    vec3 fc = to_linear(u_fog.rgb);
    if (u_fog_extra.y > 0.0 && u_sky_light.w > 0.5) fc = mix(fc, sky_light(dir, 3.0), clamp(u_fog_extra.y, 0.0, 1.0));
    if (u_sun_on != 0 && u_fog_extra.x > 0.0)
        fc += u_sun_color * u_fog_extra.x * pow(max(dot(dir, u_sun_dir), 0.0), 8.0);
    return fc;
}
float fog_amount(vec3 p) {
    vec3 d = p - u_camera_position;
    float dist = length(d);
    float k = u_fog.w;
    // Thicker below the fog height: the mean depth under it along the ray.
    if (u_fog_extra.w > 0.0) k += u_fog_extra.w * max(u_fog_extra.z - 0.5 * (p.y + u_camera_position.y), 0.0);
    return 1.0 - exp(-k * dist);
}

vec3 finish(vec3 c) {
    // Light above 1 kept; stored on the display curve so blending and clear colours look as on screen.
    if (u_hdr_out == 1) {
        c = max(c, vec3(0.0));
        return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
    }
    c *= u_exposure;
    if (u_tonemap == 1) {
        c = (c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14);
    }
    vec3 o = to_srgb(c);
    if (u_adjust.x > 0.5) {
        o *= u_adjust.y;
        o = (o - 0.5) * u_adjust.z + 0.5;
        float l = dot(o, vec3(0.2126, 0.7152, 0.0722));
        o = mix(vec3(l), o, u_adjust.w);
    }
    return clamp(o, 0.0, 1.0);
}

// Triplanar projection along the world (or model) axes.
vec3 tri_weights(vec3 n) {
    vec3 w = pow(abs(n), vec3(max(u_triplanar_sharpness, 0.01)));
    return w / max(w.x + w.y + w.z, 1e-5);
}
vec4 tri_sample(sampler2D t, vec3 p, vec3 w) {
    return texture(t, vec2(p.z, -p.y)) * w.x + texture(t, vec2(p.x, p.z)) * w.y + texture(t, vec2(p.x, -p.y)) * w.z;
}

mat3 cotangent_frame(vec3 n, vec3 p, vec2 uv) {
    vec3 dp1 = dFdx(p), dp2 = dFdy(p);
    vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
    vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float m = max(dot(t, t), dot(b, b));
    if (m < 1e-20) return mat3(vec3(1, 0, 0), vec3(0, 1, 0), n);
    float inv = inversesqrt(m);
    return mat3(t * inv, b * inv, n);
}

float ggx(float ndh, float r) {
    float a = r * r;
    float a2 = a * a;
    float d = ndh * ndh * (a2 - 1.0) + 1.0;
    return a2 / (3.14159265 * d * d + 1e-6);
}
float smith(float ndv, float ndl, float r) {
    float k = (r + 1.0) * (r + 1.0) / 8.0;
    return (ndv / (ndv * (1.0 - k) + k)) * (ndl / (ndl * (1.0 - k) + k));
}
vec3 schlick(vec3 f0, float vdh) { return f0 + (1.0 - f0) * pow(1.0 - vdh, 5.0); }

// `highlight` scales the light's specular part; `grow` widens the highlight for a light of
// some size seen close (energy kept), so a lamp over a glossy floor is no pin-point of white.
vec3 shade_light(vec3 n, vec3 v, vec3 l, vec3 radiance, vec3 albedo, float rough, float metal, float spec,
                 vec3 rim_col, float highlight, float grow) {
    float ndl = max(dot(n, l), 0.0);
    vec3 rim = rim_col * pow(1.0 - max(dot(n, v), 0.0), 4.0) * max(dot(n, l) + 0.5, 0.0);
    if (ndl <= 0.0) return rim * radiance;
    vec3 h = normalize(l + v);
    float ndv = max(dot(n, v), 1e-4), ndh = max(dot(n, h), 0.0), vdh = max(dot(v, h), 0.0);
    vec3 f0 = mix(vec3(0.08 * spec), albedo, metal);
    float r = max(rough, 0.04);
    vec3 f = schlick(f0, vdh);
    float a = r * r, wide = min(a + grow, 1.0);
    vec3 specular = ggx(ndh, sqrt(wide)) * (a * a) / (wide * wide) * smith(ndv, ndl, r) * f / (4.0 * ndv * ndl + 1e-4) *
                    highlight;
    vec3 diffuse = albedo * (1.0 - metal) * (1.0 - f);
    vec3 result = (diffuse + specular * 3.14159265) * ndl;
    if (u_clearcoat.x > 0.5) {
        float cr = max(u_clearcoat.z, 0.04);
        float fc = 0.04 + 0.96 * pow(1.0 - vdh, 5.0);
        result += u_clearcoat.y * 0.25 * ggx(ndh, cr) * smith(ndv, ndl, cr) * fc / (4.0 * ndv * ndl + 1e-4) *
                  3.14159265 * ndl;
    }
    return (result + rim) * radiance;
}

float shadow_lookup(int c, vec3 p, vec3 n) {
    vec3 q = p + n * u_normal_bias * u_cascade_texel[c];
    vec4 s = u_shadow_matrix[c] * vec4(q, 1.0);
    vec3 sc = s.xyz / s.w;
    if (sc.x <= 0.0 || sc.x >= 1.0 || sc.y <= 0.0 || sc.y >= 1.0 || sc.z >= 1.0) return 1.0;
    sc.z -= u_cascade_bias[c];
    vec2 ts = vec2(textureSize(u_shadow_map, 0));
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) sum += texture(u_shadow_map, vec3(sc.xy + vec2(x, y) * u_shadow_soft / ts, sc.z));
    return sum / 9.0;
}

float shadow_factor(vec3 p, vec3 n) {
    if (u_shadow_on == 0 || u_receive_shadows == 0) return 1.0;
    float depth = dot(p - u_camera_position, u_camera_forward);
    if (depth > u_shadow_fade.y) return 1.0;
    int c = 0;
    for (int i = 0; i < 3; ++i)
        if (i + 1 < u_cascade_count && depth > u_cascade_ends[i]) c = i + 1;
    float lit = shadow_lookup(c, p, n);
    // Blended splits: the last tenth of a split fades into the next one.
    if (u_shadow_blend != 0 && c + 1 < u_cascade_count) {
        float start = c == 0 ? 0.0 : u_cascade_ends[c - 1];
        float edge = mix(start, u_cascade_ends[c], 0.9);
        if (depth > edge) lit = mix(lit, shadow_lookup(c + 1, p, n), (depth - edge) / (u_cascade_ends[c] - edge));
    }
    float fade = clamp((depth - u_shadow_fade.x) / max(u_shadow_fade.y - u_shadow_fade.x, 1e-3), 0.0, 1.0);
    return mix(lit, 1.0, fade);
}
#endif

void main() {
#ifdef DEPTH_ONLY
    frag_color = vec4(1.0);
#else
    Surface s;
    s.world_position = v_world;
    s.normal = normalize(v_normal);
    if (!gl_FrontFacing) s.normal = -s.normal;
    s.view_dir = normalize(u_camera_position - v_world);
    s.uv = v_uv;
    s.color = v_color;
    s.screen_uv = gl_FragCoord.xy / u_viewport;
#if defined(SKY) || defined(SCREEN)
    vec4 far_p = u_inv_view_proj * vec4(v_world.xy, 1.0, 1.0);
    s.view_dir = normalize(far_p.xyz / far_p.w - u_camera_position);
    s.normal = -s.view_dir;
    s.world_position = u_camera_position;
    s.screen_uv = v_uv;
#endif
#ifdef SKY
    if (u_sky_panorama == 1) {
        float phi = (v_uv.x - 0.5) * 6.2831853, th = (v_uv.y - 0.5) * 3.14159265;
        s.view_dir = vec3(cos(th) * sin(phi), sin(th), cos(th) * cos(phi));
        s.normal = -s.view_dir;
    }
#endif
    s.albedo = u_albedo.rgb * v_inst.rgb;
    s.alpha = u_albedo.a * v_inst.a;
    s.roughness = u_roughness;
    s.metallic = u_metallic;
    s.specular = u_specular;
    if (u_inst_surface == 1) {
        s.roughness = v_inst_surface.x;
        s.metallic = v_inst_surface.y;
        s.specular = v_inst_surface.z;
    }
    s.emission = u_inst_emission == 1 ? v_inst_glow : u_emission;

#ifdef VERTEX_COLOR
    s.albedo *= v_color.rgb;
    s.alpha *= v_color.a;
#endif
#if defined(TRIPLANAR)
#ifdef WORLD_TRIPLANAR
    vec3 tp = v_world * u_uv_scale + u_uv_offset;
    vec3 tn = s.normal;
#else
    vec3 tp = v_local * u_uv_scale + u_uv_offset;
    vec3 tn = s.normal;
#endif
    vec3 tw = tri_weights(tn);
#define SAMPLE(t) tri_sample(t, tp, tw)
#else
    vec2 uv = v_uv * u_uv_scale.xy + u_uv_offset.xy;
#define SAMPLE(t) texture(t, uv)
#endif
#ifdef ALBEDO_TEXTURE
    vec4 at = SAMPLE(u_albedo_tex);
    s.albedo *= at.rgb;
    s.alpha *= at.a;
#endif
#ifdef ROUGHNESS_TEXTURE
    s.roughness *= dot(SAMPLE(u_roughness_tex), u_roughness_channel);
#endif
#ifdef EMISSION_TEXTURE
    s.emission *= SAMPLE(u_emission_tex).rgb;
#endif
#ifdef NORMAL_TEXTURE
#ifdef TRIPLANAR
    {
        vec3 nx = texture(u_normal_tex, vec2(tp.z, -tp.y)).xyz * 2.0 - 1.0;
        vec3 ny = texture(u_normal_tex, vec2(tp.x, tp.z)).xyz * 2.0 - 1.0;
        vec3 nz = texture(u_normal_tex, vec2(tp.x, -tp.y)).xyz * 2.0 - 1.0;
        nx.xy *= u_normal_scale; ny.xy *= u_normal_scale; nz.xy *= u_normal_scale;
        vec3 n = s.normal;
        vec3 wx = vec3(n.x, n.y - nx.y, n.z + nx.x * sign(n.x));
        vec3 wy = vec3(n.x + ny.x, n.y, n.z + ny.y * sign(n.y));
        vec3 wz = vec3(n.x + nz.x * sign(n.z), n.y - nz.y, n.z);
        s.normal = normalize(wx * tw.x + wy * tw.y + wz * tw.z);
    }
#else
    {
        vec3 nt = SAMPLE(u_normal_tex).xyz * 2.0 - 1.0;
        nt.xy *= u_normal_scale;
        s.normal = normalize(cotangent_frame(s.normal, v_world, uv) * nt);
    }
#endif
#endif

#ifdef CUSTOM
    fragment(s);
#endif
    if (u_vis_range.x > 0.0) {
        // Fades by thinning out: a stable screen dither, so no sorting is needed.
        float keep = clamp((u_vis_range.x - distance(s.world_position, u_camera_position)) / max(u_vis_range.y, 0.001), 0.0, 1.0);
        if (keep < fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))))) discard;
    }

#ifdef SCREEN
    frag_color = vec4(clamp(s.albedo, 0.0, 1.0), clamp(s.alpha, 0.0, 1.0));
    return;
#endif
    vec3 albedo = to_linear(s.albedo);
    vec3 emission = to_linear(s.emission);
#ifdef SKY
    vec3 sky = albedo * u_background_energy + emission;
    if (u_fog.w > 0.0 && u_fog_sky > 0.0) sky = mix(sky, fog_light(s.view_dir), clamp(u_fog_sky, 0.0, 1.0));
    frag_color = vec4(finish(sky), 1.0);
    return;
#endif
#ifdef UNSHADED
    vec3 color = albedo + emission;
#else
    vec3 n = normalize(s.normal);
    vec3 v = s.view_dir;
    float rough = clamp(s.roughness, 0.0, 1.0);
    float metal = clamp(s.metallic, 0.0, 1.0);
    vec3 rim_col = u_rim.x > 0.5 ? u_rim.y * mix(vec3(1.0), albedo, u_rim.z) : vec3(0.0);
    float hemi = n.y * 0.5 + 0.5;
    vec3 sky_amb = u_sky_light.x > 0.5 ? sky_light(n, 5.0) * u_sky_light.z : mix(u_ambient_ground, u_ambient_sky, hemi);
    vec3 amb = mix(u_ambient, sky_amb, u_ambient_sky_mix);
    vec3 f0 = mix(vec3(0.08 * s.specular), albedo, metal);
    vec3 color;
    if (u_sky_light.y > 0.5) {
        float ndv = max(dot(n, v), 0.0);
        vec3 fr = f0 + (max(vec3(1.0 - rough), f0) - f0) * pow(1.0 - ndv, 5.0);
        color = amb * albedo * (1.0 - metal) + sky_light(reflect(-v, n), rough * 5.0) * fr * (1.0 - 0.5 * rough);
    } else {
        color = amb * (albedo * (1.0 - metal) + f0 * (1.0 - rough) * 0.5);
    }
    if (u_sun_on != 0) {
        float sh = shadow_factor(v_world, n);
        color += sh * shade_light(n, v, u_sun_dir, u_sun_color, albedo, rough, metal, s.specular, rim_col, 1.0, 0.0);
    }
    ivec2 cell = ivec2(floor((v_world.xz - u_light_grid_area.xy) * u_light_grid_area.z));
    if (u_light_grid_size.w != 0 && cell.x >= 0 && cell.y >= 0 && cell.x < u_light_grid_size.x &&
        cell.y < u_light_grid_size.y) {
        vec4 ids[2];
        ids[0] = texelFetch(u_light_grid, ivec2(cell.x * 2, cell.y), 0);
        ids[1] = texelFetch(u_light_grid, ivec2(cell.x * 2 + 1, cell.y), 0);
        for (int k = 0; k < 8; ++k) {
            float id = ids[k / 4][k % 4];
            if (id < 0.0) break;
            int t = int(id) * 4;
            int w = u_light_grid_size.z;
            int row = u_light_grid_size.y;
            vec4 pos_range = texelFetch(u_light_grid, ivec2(t % w, row + t / w), 0);
            vec3 d = pos_range.xyz - v_world;
            float dist = length(d);
            float range = pos_range.w;
            if (dist >= range) continue;
            vec4 extra = texelFetch(u_light_grid, ivec2((t + 3) % w, row + (t + 3) / w), 0);
            if ((int(extra.y) & u_layers) == 0) continue;
            vec4 col_att = texelFetch(u_light_grid, ivec2((t + 1) % w, row + (t + 1) / w), 0);
            vec4 dir_cos = texelFetch(u_light_grid, ivec2((t + 2) % w, row + (t + 2) / w), 0);
            vec3 l = d / max(dist, 1e-4);
            float att = pow(max(1.0 - dist / range, 0.0), col_att.w) / (1.0 + dist * dist * 0.05);
            if (dir_cos.w >= -1.0) {
                float c = dot(-l, dir_cos.xyz);
                float edge = dir_cos.w;
                att *= pow(clamp((c - edge) / max(1.0 - edge, 1e-3), 0.0, 1.0), extra.x);
            }
            if (att <= 0.0) continue;
            // Lamps and room lights are taken as bulbs a few centimetres across.
            color += shade_light(n, v, l, col_att.rgb * att, albedo, rough, metal, s.specular, rim_col, extra.z,
                                 0.15 / max(dist, 0.1));
        }
    }
    color += emission;
#endif
#ifndef NO_FOG
    if (u_fog.w > 0.0 || u_fog_extra.w > 0.0) color = mix(color, fog_light(-s.view_dir), fog_amount(v_world));
#endif
    frag_color = vec4(finish(color), clamp(s.alpha, 0.0, 1.0));
#endif
}
)";

// Sky and screen shaders need no lighting code paths beyond what the body has.
}  // namespace

// Assembles both stages for one feature set. custom_code counts only when kCustom is set; an empty
// string is then fine, since the stub below stands in for fragment(). Features are not checked
// against each other, so the caller must pass a mask whose parts fit together.
ProgramSource surface_program(uint32_t features, bool gles, const std::string& custom_code) {
    bool custom = (features & kCustom) != 0;
    // A plain text search, so the file must spell "void vertex(" exactly so, with single spacing.
    // With any other spelling HAS_VERTEX stays undefined and the function is never called.
    bool has_vertex = custom && custom_code.find("void vertex(") != std::string::npos;
    bool has_fragment = custom && custom_code.find("void fragment(") != std::string::npos;
    std::string head = preamble(gles) + defines(features);
    // Kept apart from CUSTOM because a file may define only fragment(); the vertex body would
    // otherwise call a vertex() that has no definition.
    if (has_vertex) head += "#define HAS_VERTEX\n";
    // The file's "#pragma" lines are render state for us, not GLSL.
    std::string code;
    if (custom) {
        size_t pos = 0;
        // Copies line by line, one line out for each line in, so line numbers in compile errors
        // stay at a constant offset from the file's own.
        while (pos < custom_code.size()) {
            size_t end = custom_code.find('\n', pos);
            if (end == std::string::npos) end = custom_code.size();
            std::string line = custom_code.substr(pos, end - pos);
            size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line.compare(first, 7, "#pragma") == 0) line = "// " + line;
            code += line + "\n";
            // For a last line without a newline, end is the text's size, so pos passes it and the
            // loop stops: "a\nb" gives pos 2, then 4 against a size of 3.
            pos = end + 1;
        }
        // The fragment body calls fragment() for every CUSTOM surface, so a file with only
        // vertex() would fail to link without this stub.
        if (!has_fragment) code += "void fragment(inout Surface s) {}\n";
    }
    ProgramSource src;
    std::string skinning = (features & kSkinned) ? skinning_vertex_code() : "";
    // The skinning text sits between the Vertex struct it needs and the main() that calls it. The
    // custom code can come last because the body declares vertex() beforehand, and from there it
    // sees all the uniforms, inputs and outputs.
    src.vertex = head + "#define VERTEX_STAGE\n" + kCommon + skinning + kVertexBody + (has_vertex ? code : std::string());
    // The whole custom file goes into this stage, and into the vertex stage too when it has
    // vertex(). Code that only one stage accepts, such as discard or u_albedo, therefore has to be
    // fenced with VERTEX_STAGE or FRAGMENT_STAGE.
    src.fragment = head + "#define FRAGMENT_STAGE\n" + kCommon + kFragmentBody + code;
    return src;
}

// Writes the sampled colour unchanged, with no exposure or curve, so the source must already hold
// display values. kFullscreenVertex has to output v_uv, the fragment's only input.
ProgramSource blit_program(bool gles) {
    ProgramSource s;
    s.vertex = preamble(gles) + kFullscreenVertex;
    s.fragment = preamble(gles) + R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
void main() { frag_color = texture(u_source, v_uv); }
)";
    return s;
}

}  // namespace eng::gl
