// Program constants: the view, the materials and the render state.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/gl/gl_renderer.h"

namespace eng {
namespace gl {

// Leaves `unit` as the active texture unit. An id of 0 selects the white texture instead of
// unbinding.
void GlRenderer::bind_texture(int unit, GLuint id) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id ? id : white_);
}

void GlRenderer::set_view_uniforms(Program& p, const View& v) {
    // Uniforms stay with their program, so one upload per stamp is enough. stamp_ must change
    // whenever the view, its environment or the light grid does, or programs already marked keep
    // the earlier values. `p` must be in use, because glUniform writes to the current program.
    if (p.frame_stamp == stamp_) return;
    p.frame_stamp = stamp_;
    const Environment& env = *v.env;
    auto& L = p.loc;
    glUniform1f(L[uTime], static_cast<float>(shader_time));
    glUniform3fv(L[uCameraPosition], 1, glm::value_ptr(v.position));
    glUniform3fv(L[uCameraForward], 1, glm::value_ptr(v.forward));
    glUniformMatrix4fv(L[uViewProj], 1, GL_FALSE, glm::value_ptr(v.gpu_view_proj));
    Mat4 inv = glm::inverse(v.gpu_view_proj);
    // The far plane's depth: 0 when depth is reversed, 1 otherwise.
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
        // The sun shines along its -z axis, so +z points back toward it.
        Vec3 to_sun = glm::normalize(v.sun->global.z());
        Vec3 col = linear(v.sun->node->color) * v.sun->node->energy;
        glUniform1i(L[uSunOn], 1);
        glUniform3fv(L[uSunDir], 1, glm::value_ptr(to_sun));
        glUniform3fv(L[uSunColor], 1, glm::value_ptr(col));
    } else {
        // Direction and colour keep their earlier values here; uSunOn alone says there is no sun.
        glUniform1i(L[uSunOn], 0);
    }
    glUniform1i(L[uShadowOn], v.shadows ? 1 : 0);
    // v.shadows requires v.sun: this block reads the sun's node without a null check and casts it
    // to a directional light.
    if (v.shadows) {
        glUniform1i(L[uCascadeCount], v.cascades);
        // Four matrices are read whatever the cascade count, so shadow_matrix must hold four in a
        // row.
        glUniformMatrix4fv(L[uShadowMatrix], 4, GL_FALSE, glm::value_ptr(v.shadow_matrix[0]));
        glUniform4fv(L[uCascadeEnds], 1, glm::value_ptr(v.cascade_ends));
        glUniform4fv(L[uCascadeTexel], 1, glm::value_ptr(v.cascade_texel));
        glUniform4fv(L[uCascadeBias], 1, glm::value_ptr(v.cascade_bias));
        glUniform2fv(L[uShadowFade], 1, glm::value_ptr(v.shadow_fade));
        glUniform1f(L[uNormalBias], v.sun->node->shadow_normal_bias);
        // Also feeds the filter scale below, angular size over 0.5 times blur, held between 0.5
        // and 4: size 1 with blur 1 gives 2, and size 0 gives 0.5.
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
    // Disabled fog is sent as zero density, here and for the height density in uFogExtra.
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
    // The sky map is used only when it is ready, the background is Sky and a sky is set. Otherwise
    // white takes its unit and the on/off parts of uSkyLight are 0.
    bool map = sky_ready_ && env.background == Background::Sky && env.sky;
    bind_texture(kUnitSkyRadiance, map ? sky_map_ : white_);
    glUniform4f(L[uSkyLight], map && env.ambient_source == AmbientSource::Sky ? 1.0f : 0.0f,
                map && env.reflection_source == ReflectionSource::Sky ? 1.0f : 0.0f, env.ambient_energy,
                map ? 1.0f : 0.0f);
    set_light_grid_uniforms(p);
}

// Turns depth test, blending and culling on or off explicitly, so a draw does not inherit them
// from the one before.
void GlRenderer::apply_state(bool transparent, bool additive, CullMode cull, bool depth_test, bool depth_write, bool overlay) {
    if (depth_test)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    // Overlay draws accept equal depth, since a strict test would reject a surface drawn again
    // over its own depth. Reversed depth flips the comparison.
    glDepthFunc(reverse_z_ ? (overlay ? GL_GEQUAL : GL_GREATER) : (overlay ? GL_LEQUAL : GL_LESS));
    // Transparent draws leave depth unwritten, so they do not block what is drawn behind them
    // later.
    glDepthMask(depth_write && !transparent ? GL_TRUE : GL_FALSE);
    if (transparent || additive) {
        glEnable(GL_BLEND);
        // Additive draws keep the target's alpha. Ordinary blending builds it up: 0.5 over 0.5
        // gives 0.5 + 0.5 * 0.5 = 0.75.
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

void GlRenderer::set_standard(Program& p, const StandardMaterial& m, uint32_t features) {
    auto& L = p.loc;
    glUniform4f(L[uAlbedo], m.albedo_color.r, m.albedo_color.g, m.albedo_color.b, m.albedo_color.a);
    glUniform1f(L[uRoughness], m.roughness);
    Vec4 ch(0.0f);
    // Selects one channel by a unit vector: channel 2 gives (0, 0, 1, 0). The clamp keeps the
    // index inside the vector.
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
    // These bits come from standard_features, which sets one only for a usable texture, so the
    // pointers are not checked again. draw_item passes 0 for shader materials, and then nothing is
    // bound.
    if (features & kAlbedoTexture) bind_texture(kUnitAlbedo, upload_texture(*m.albedo_texture, max_aniso_));
    if (features & kRoughnessTexture) bind_texture(kUnitRoughness, upload_texture(*m.roughness_texture, max_aniso_));
    if (features & kNormalTexture) bind_texture(kUnitNormal, upload_texture(*m.normal_texture, max_aniso_));
    if (features & kEmissionTexture) bind_texture(kUnitEmission, upload_texture(*m.emission_texture, max_aniso_));
}

// Ignores emission_enabled; draw_item and copy_look decide that before calling.
Vec3 GlRenderer::emission_of(const StandardMaterial& m) {
    return Vec3(m.emission.r, m.emission.g, m.emission.b) * m.emission_energy;
}

// A render target counts even with an empty image, because its pixels come from drawing rather
// than from loaded data.
bool GlRenderer::usable(const std::shared_ptr<Texture>& t) {
    return t && (t->is_render_target() || !t->image().empty());
}

// The bits choose the program variant as well as the textures set_standard binds, so both must
// come from the same material. Unshaded materials skip roughness and normal maps, but emission
// still counts.
uint32_t GlRenderer::standard_features(const StandardMaterial& m) {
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
    // World triplanar sets both triplanar bits, whether or not uv1_triplanar is on.
    if (m.uv1_world_triplanar) f |= kWorldTriplanar;
    if (m.vertex_color_use_as_albedo) f |= kVertexColor;
    if (m.no_fog) f |= kNoFog;
    return f;
}

// `p` must be the program in use. Parameters it has no uniform for are skipped and take no texture
// unit.
void GlRenderer::set_custom_params(Program& p, const ShaderMaterial& sm) {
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
                    // Custom textures get the units from kUnitCustom up to, but not including, the
                    // light grid's. Going further would replace the grid texture that
                    // set_light_grid_uniforms bound, so later textures are left out.
                    if (unit >= kUnitLightGrid) return;
                    // A null texture still takes a unit and reads as white, through bind_texture's
                    // handling of 0.
                    bind_texture(unit, x ? upload_texture(*x, max_aniso_) : 0);
                    glUniform1i(loc, unit);
                    ++unit;
                }
            },
            value);
    }
}

}  // namespace gl
}  // namespace eng
