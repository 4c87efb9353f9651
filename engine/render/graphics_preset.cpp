/*
 * Picks one row of the preset table and copies it field by field onto objects the caller owns.
 * Fields the preset doesn't cover keep their values. Nothing is remembered between calls, so a new
 * quality level takes effect only when it is applied again.
 */
#include "render/graphics_preset.h"

#include <algorithm>

#include "render/environment.h"
#include "render/light.h"
#include "render/screen_effect.h"

namespace eng {

const GraphicsPreset& graphics_preset(int q) { return kGraphicsPresets[std::clamp(q, 0, 3)]; }

void apply_graphics_preset(const GraphicsPreset& p, Environment* env, CameraAttributes* camera, DirectionalLight3D* sun,
                           RenderSettings* settings, ScreenEffect* post_layer, bool mobile) {
    if (env) {
        env->ssao_enabled = p.ssao;
        env->ssr_enabled = p.ssr_and_ssil;
        env->ssil_enabled = p.ssr_and_ssil;
        env->volumetric_fog_enabled = p.volumetric_fog;
        // Presets 0 and 1 carry a density of 0; skipping it keeps the environment's own value.
        if (p.volumetric_fog) env->volumetric_fog_density = p.volumetric_fog_density;
        env->sdfgi_enabled = p.sdfgi;
        env->sdfgi_use_occlusion = p.sdfgi;
        env->glow_enabled = p.glow;
    }
    if (camera) camera->dof_blur_far_enabled = p.dof_far;
    if (post_layer) post_layer->visible = p.post_layer;
    if (sun) {
        sun->shadow_max_distance = p.shadow_distance;
        sun->shadow_cascades = p.shadow_splits;
    }
    if (settings) {
        settings->msaa = p.msaa;
        settings->fxaa = p.fxaa;
        settings->taa = p.taa;
        settings->mesh_lod_threshold = p.mesh_lod_threshold;
        // Preset 0 on a phone gives 0.8 * 0.75 = 0.6.
        settings->render_scale = p.render_scale * (mobile ? 0.75f : 1.0f);
        settings->shadow_atlas_size = p.shadow_atlas_size;
        settings->shadow_atlas_16_bits = true;
    }
}

}  // namespace eng
