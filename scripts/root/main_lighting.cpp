/*
 * Builds the sky, sun, camera attributes and post effect once, then derives the lighting from a
 * single clock, `time_of_day`, which runs from 0 up to but not including 1. _setup_world stores
 * the objects in members, and _update_daylight and apply_quality work on them later, skipping what
 * is absent. Two factors steer nearly every blend: `d` for daylight and `g` for the golden light
 * around sunrise and sunset. Night and rain are passed on from here to the city, the sounds and
 * city life.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "root/activity.h"
#include "online/admin.h"
#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "interface/bigmap.h"
#include "vehicles/car.h"
#include "people/character.h"
#include "world/city.h"
#include "world/citysound.h"
#include "world/coast.h"
#include "activities/collect.h"
#include "activities/crew.h"
#include "activities/events.h"
#include "activities/extras.h"
#include "activities/fights.h"
#include "activities/heists.h"
#include "interface/hud.h"
#include "activities/jobs2.h"
#include "world/life.h"
#include "career/mega.h"
#include "interface/menu.h"
#include "online/net.h"
#include "world/look.h"
#include "activities/nights.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "render/environment.h"
#include "render/graphics_preset.h"
#include "render/mesh.h"
#include "render/material.h"
#include "render/particles.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/json.h"
#include "os/log.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "interface/pause.h"
#include "ui/control.h"
#include "interface/phone.h"
#include "people/player.h"
#include "activities/racers.h"
#include "world/scenery.h"
#include "interface/scoreboard.h"
#include "sound/sfx.h"
#include "interface/shop.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "career/territory.h"
#include "interface/touch.h"
#include "activities/tutorial.h"
#include "online/voice.h"
#include "combat/weapons.h"

namespace vq {

// =====================================================================================
// Lighting, day-night cycle and graphics presets
// =====================================================================================

namespace {

// Real seconds for one full day, so an hour of game time lasts 25 s.
constexpr double DAY_SECONDS = 600.0;
constexpr double TAU = 6.283185307179586;

// Linear blend of all four channels, alpha included. `f` is not clamped here; callers pass factors
// already within 0 to 1.
eng::Color mixc(const eng::Color& a, const eng::Color& b, double f) {
    const float t = static_cast<float>(f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
float mixf(double a, double b, double f) { return static_cast<float>(a + (b - a) * f); }

}  // namespace

// Sets what stays constant over the day. Values that follow the clock, such as fog colour, ambient
// light and glow strength, are left to _update_daylight.
void main::_setup_world() {
    auto* we = make_child<eng::WorldEnvironment>();
    we->set_name("WorldEnvironment");
    env = we;
    eng::Environment& e = *we->environment;
    e.background = eng::Background::Sky;
    e.sky = eng::ShaderMaterial::load("sky");
    e.sky_radiance_size = 256;
    e.ambient_source = eng::AmbientSource::Sky;
    e.reflection_source = eng::ReflectionSource::Sky;
    e.tonemapper = eng::ToneMapper::AgX;
    e.exposure = 0.95f;
    e.white = 12.0f;
    e.adjustments_enabled = true;
    e.color_correction = look::grade();
    e.fog_enabled = true;
    e.fog_sky_affect = 0.1f;
    e.fog_sun_scatter = 0.15f;
    e.fog_aerial_perspective = 0.2f;
    e.ssao_intensity = 1.9f;
    e.ssao_radius = 1.6f;
    e.ssao_detail = 0.6f;
    e.ssao_light_affect = 0.25f;
    e.ssao_ao_channel_affect = 0.4f;
    e.ssil_radius = 6.0f;
    e.ssil_intensity = 0.9f;
    e.ssr_fade_in = 0.12f;
    e.ssr_fade_out = 2.2f;
    e.ssr_depth_tolerance = 0.3f;
    e.ssr_max_steps = 48;
    e.glow_enabled = true;
    e.glow_blend = eng::GlowBlend::SoftLight;
    e.volumetric_fog_albedo = eng::Color(0.85f, 0.9f, 1.0f);
    e.volumetric_fog_anisotropy = 0.6f;
    e.volumetric_fog_length = 140.0f;

    auto* s = make_child<eng::DirectionalLight3D>("Sun");
    sun = s;
    s->shadow = true;
    s->shadow_blur = 1.0f;
    s->angular_size = 0.5f;
    s->shadow_bias = 0.03f;
    s->shadow_normal_bias = 1.2f;
    s->shadow_blend_splits = true;
    s->shadow_fade_start = 0.85f;
    s->volumetric_fog_energy = 1.6f;

    cam_attr = we->camera_attributes;
    eng::CameraAttributes& c = *cam_attr;
    c.auto_exposure_enabled = true;
    c.auto_exposure_scale = 0.32f;
    c.auto_exposure_speed = 0.8f;
    c.auto_exposure_min_sensitivity = 100.0f;
    c.auto_exposure_max_sensitivity = 180.0f;
    c.dof_blur_far_distance = 260.0f;
    c.dof_blur_far_transition = 180.0f;
    c.dof_blur_amount = 0.04f;

    // Beneath the interface, and no control, so it never takes the mouse.
    auto* layer = make_child<eng::CanvasLayer>(-10, "PostLayer");
    auto* fx = layer->make_child<eng::ScreenEffect>(eng::ShaderMaterial::load("post"));
    post_layer = fx;

    // A step of zero lights the scene for the current time without moving the clock. It must come
    // after `env` and `sun` are set, since it reaches them through those members.
    _update_daylight(0.0);
}

// Worked points: at 0.0 it is 6:00, with e = 0, d = 0.25 and g = 1; at 0.25 it is noon, with e =
// 1, d = 1 and g = 0; at 0.75 it is midnight, with e = -1 and both factors 0.
void main::_update_daylight(double delta) {
    time_of_day = std::fmod(time_of_day + delta / DAY_SECONDS, 1.0);
    // fmod keeps the sign of its input, so a negative step could leave a negative time.
    if (time_of_day < 0.0) time_of_day += 1.0;
    const double e = std::sin(TAU * time_of_day);
    // Full daylight from e = 0.3 upwards and none from e = -0.1 down, so some light remains just
    // after sunset.
    const double d = std::clamp(2.5 * e + 0.25, 0.0, 1.0);
    // Peaks at the horizon and fades to zero at about e = 0.29. Below the horizon it is cut at
    // -0.15.
    const double g = e <= -0.15 ? 0.0 : std::clamp(1.0 - 3.5 * std::abs(e), 0.0, 1.0);
    // The clock's zero is sunrise, hence the shift of six hours.
    const double hour = std::fmod(time_of_day * 24.0 + 6.0, 24.0);

    eng::Environment* en = env && env->environment ? env->environment.get() : nullptr;
    eng::DirectionalLight3D* s = sun.get();

    // Night values: a weak bluish light from a fixed direction, kept as they are while e is not
    // above 0.
    eng::Color sun_col(0.55f, 0.65f, 1.0f);
    double sun_energy = 0.3;
    eng::Vec3 sun_rot(static_cast<float>(-55.0 * TAU / 360.0), 2.2f, 0.0f);
    if (e > 0.0) {
        // The sun's pitch goes from 8 degrees at the horizon to 78 at noon, so the light never
        // lies flat along the ground by day.
        sun_rot = {static_cast<float>(-(8.0 + 70.0 * e) * TAU / 360.0), static_cast<float>(TAU * time_of_day + 0.6),
                   0.0f};
        sun_col = mixc({1.0f, 0.94f, 0.84f}, {1.0f, 0.58f, 0.3f}, g);
        // Example for e = 0.1: g is 0.65, the base is 1.31 and the ramp 0.6, giving about 0.79.
        // The ramp is full from e = 1/6 and never falls below 0.2.
        sun_energy = (1.7 + (1.1 - 1.7) * g) * std::clamp(6.0 * e, 0.2, 1.0);
    }
    if (d < 0.3) sun_col = mixc(sun_col, {0.5f, 0.62f, 1.0f}, 0.3);

    const eng::Color top =
        mixc(mixc({0.01f, 0.02f, 0.07f}, {0.08f, 0.3f, 0.82f}, d), {0.22f, 0.28f, 0.55f}, 0.7 * g);
    const eng::Color horizon =
        mixc(mixc({0.16f, 0.11f, 0.12f}, {0.6f, 0.76f, 0.92f}, d), {1.0f, 0.55f, 0.32f}, g);
    const eng::Color ground = mixc({0.05f, 0.05f, 0.06f}, {0.25f, 0.22f, 0.18f}, d);

    // The career layer's eclipse dims the sun and the sky.
    const double eclipse = mega ? mega->eclipse_mult : 1.0;
    sun_energy *= eclipse;
    if (s) {
        s->set_rotation(sun_rot);
        s->color = sun_col;
        s->energy = static_cast<float>(sun_energy);
    }
    if (en) {
        en->ambient_sky_contribution = mixf(0.2, 0.55, d);
        en->ambient_color = mixc(mixc({0.2f, 0.24f, 0.4f}, {0.66f, 0.72f, 0.84f}, d), {0.85f, 0.6f, 0.5f}, 0.4 * g);
        en->ambient_energy = mixf(0.95, 0.6, d);
        if (en->sky) {
            en->sky->set_param("top_color", top);
            en->sky->set_param("horizon_color", horizon);
            en->sky->set_param("ground_color", ground);
            en->sky->set_param("night", static_cast<float>(1.0 - d));
            en->sky->set_param("golden", static_cast<float>(g));
        }
        // With an eclipse factor of 0 the sky keeps a quarter of its brightness, whereas the sun's
        // energy drops to zero.
        en->background_energy = mixf(0.55, 0.72, d) * mixf(0.25, 1.0, eclipse);
        // Starts from the horizon colour so that the fog matches the sky behind it; the pale blue
        // share grows with daylight and vanishes at full golden light.
        eng::Color fog = mixc(horizon, {0.68f, 0.78f, 0.9f}, 0.6 * d * (1.0 - g));
        fog = mixc(fog, {0.25f, 0.32f, 0.55f}, 0.35 * (1.0 - d));
        en->fog_color = fog;
        // Morning mist peaks at 6:30 and is gone before 5:00 and after 8:00. At 7:15 it is 0.5 and
        // adds 0.00225 to the density.
        const double mist = std::clamp(1.0 - std::abs(hour - 6.5) / 1.5, 0.0, 1.0);
        const double extra_fog = mega ? mega->fog_extra : 0.0;
        en->fog_density =
            static_cast<float>(0.0009 + (0.0008 - 0.0009) * d + 0.0006 * g + 0.0045 * mist + extra_fog);
        en->glow_intensity = mixf(1.1, 0.6, d);
        en->saturation = static_cast<float>(1.18 + (1.2 - 1.18) * d + 0.1 * g);
        en->contrast = static_cast<float>(1.14 + (1.16 - 1.14) * d + 0.04 * g);
        en->brightness = mixf(1.0, 0.97, d);
        en->glow_bloom = static_cast<float>(0.06 + (0.03 - 0.06) * d + 0.03 * g);
        en->glow_hdr_threshold = mixf(1.0, 1.1, d);
        en->glow_strength = mixf(1.15, 1.0, d);
        // The colour pulse owns the saturation while it runs.
        if (pulse_saturation) {
            en->adjustments_enabled = true;
            // Must follow the daylight value set above, which would otherwise overwrite it. Once
            // the pulse is empty, the next call brings the daylight saturation back by itself.
            en->saturation = static_cast<float>(*pulse_saturation);
        }
    }

    // 8. The city's wet look and cloud tint, every frame: city life and the admin's
    // weather command change the rain between frames.
    const bool wet = life && life->raining;
    if (auto* c = city.get()) {
        c->set_weather(wet);
        const eng::Color tint = mixc(mixc({1.0f, 1.0f, 1.0f, 0.9f}, {1.0f, 0.7f, 0.55f, 0.9f}, g),
                                     {0.2f, 0.22f, 0.3f, 0.8f}, 1.0 - d);
        c->set_cloud_tint(tint, wet ? 0.25f : 0.5f);
    }
    // The threshold lies a little above the horizon, so night begins about 5 s before sunset and
    // ends as long after sunrise.
    const bool night = e < 0.05;
    if (sfx && game_started) {
        sfx->ambience(night);
        sfx->rain(wet);
    }
    // City life is told only when the state flips, unlike the sounds above, which get it on each
    // call once the game has started.
    if (night != is_night) {
        is_night = night;
        if (life) life->set_night(night);
    }
}

// The clamped level is stored even when there is no environment yet; in that case no preset is
// applied.
void main::apply_quality(int q) {
    quality = std::clamp(q, 0, 3);
    if (!env || !env->environment) return;
    eng::apply_graphics_preset(eng::graphics_preset(quality), env->environment.get(), cam_attr.get(), sun.get(),
                               &render_settings, post_layer.get(), eng::has_feature("mobile"));
}

int main::_saved_quality() const {
    // Through the bounded reader; a damaged file gives the default and one line.
    if (auto obj = eng::json_read_file(eng::user_path("ajustes_juego.json"), /*quiet_if_missing=*/true))
        return static_cast<int>(std::clamp<int64_t>(eng::json_int(*obj, "calidad", 2), 0, 3));
    return eng::has_feature("mobile") ? 0 : 2;
}

}  // namespace vq
