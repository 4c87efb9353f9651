/*
 * Draws small scenes into a 96 by 96 offscreen GL picture and judges the environment's effects by
 * the pixels read back. The tests share one renderer through gl(), while the fixture gives each a
 * tree with a black background and a camera at z = 4 looking down -z. The usual path is to place a
 * box, change a setting on env or the camera attributes, draw again and compare with the earlier
 * reading. Limits are mostly margins rather than exact colours. Without a GL context the fixture's
 * tests skip; the preset clamping test needs none.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/graphics_preset.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/screen_effect.h"
#include "render/window.h"
#include "support/offscreen_gl.h"

using namespace eng;

namespace {

// The local static is opened by the first caller and kept for the rest of the run. A failed
// attempt is kept too, so each later test skips at once with the same error.
testing_support::OffscreenGl& gl() {
    static testing_support::OffscreenGl g = testing_support::open_offscreen_gl(96, 96);
    return g;
}

// Supplies the scene that the tests change. The tree, the renderer pointer, env, camera and the
// drawing helpers come from the base class; only the WorldEnvironment node is added, because its
// camera attributes are reached through it.
class GlEnvironment : public testing_support::GlDrawTest {
protected:
    void SetUp() override {
        // Skipping leaves SetUp here, with r, env and camera not filled in; GoogleTest then does
        // not run the test body, so nothing uses them.
        if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
        r = gl().renderer.get();
        r->set_viewport_size({96, 96});
        // The renderer outlives each test, so sample counts or a render scale set by an earlier
        // one would otherwise carry over.
        r->settings = RenderSettings{};
        we = tree.root()->make_child<WorldEnvironment>();
        // A plain pointer into an object the node holds: valid while the node keeps this
        // environment.
        env = we->environment.get();
        env->background_color = Color(0, 0, 0, 1);
        camera = tree.root()->make_child<Camera3D>();
        camera->set_position({0, 0, 4});
        camera->make_current();
    }

    // Draws a fresh frame on each call, so a setting changed just before is already in the colour
    // returned.
    Color centre() { return frame().get_pixel(48, 48); }
    // Runs from 0 for black to 3 for white, with the channels unweighted.
    static float sum(const Color& c) { return c.r + c.g + c.b; }

    WorldEnvironment* we = nullptr;
};

}  // namespace

TEST_F(GlEnvironment, AFoglessMaterialKeepsItsColourFarAwayInDenseFog) {
    env->fog_enabled = true;
    env->fog_color = Color(0, 0, 1);
    // Five times the density that the next test finds enough to turn a box at this distance more
    // blue than red. The face is 4 + 195.5 = 199.5 units away, so even a small leak of fog past
    // no_fog would show.
    env->fog_density = 0.05f;
    auto m = unlit(Color(1, 0, 0));
    m->no_fog = true;
    box({0, 0, -196}, m, {400, 400, 1});
    Color c = centre();
    EXPECT_GT(c.r, 0.97f);
    EXPECT_LT(c.b, 0.03f);
}

TEST_F(GlEnvironment, FogPullsAFarBoxTowardTheFogColourAndLeavesANearOneAlone) {
    env->fog_enabled = true;
    env->fog_color = Color(0, 0, 1);
    env->fog_density = 0.01f;
    // Far box fills the middle; a near one sits off to the side.
    box({0, 0, -196}, unlit(Color(1, 0, 0)), {200, 200, 1});
    auto* near = box({-1.2f, 0, 0}, unlit(Color(1, 0, 0)), {0.6f, 0.6f, 0.6f});
    Image img = frame();
    // Column 70 is right of the middle, clear of the near box on the left.
    Color far_px = img.get_pixel(70, 48);
    EXPECT_GT(far_px.b, far_px.r) << "far: " << far_px.r << " " << far_px.b;
    // The camera works out where the near box lands, so the test does not depend on a
    // hand-computed column.
    Vec2 np = camera->unproject_position(near->position(), Vec2(96, 96));
    Color near_px = img.get_pixel(static_cast<int>(np.x), static_cast<int>(np.y));
    EXPECT_GT(near_px.r, 0.85f);
    // Looser than the red limit suggests, because the display curve lifts small amounts: a linear
    // 0.04 of blue already shows as about 0.22.
    EXPECT_LT(near_px.b, 0.35f);

    // The same pixel without fog is the control: the box there is plain red, so the blue above
    // came from the fog.
    env->fog_enabled = false;
    Color clear = frame().get_pixel(70, 48);
    EXPECT_GT(clear.r, 0.97f);
    EXPECT_LT(clear.b, 0.03f);
}

TEST_F(GlEnvironment, HeightFogThickensBelowItsHeight) {
    env->fog_enabled = true;
    env->fog_color = Color(0, 0, 1);
    // With the even fog at zero, only the part that depends on height can tint the picture.
    env->fog_density = 0.0f;
    env->fog_height = 50.0f;
    env->fog_height_density = 0.002f;
    box({0, 0, -30}, unlit(Color(1, 0, 0)), {40, 40, 1});
    Color low = centre();
    // The camera rises to 200, which is 150 above the fog height, and still looks level. The first
    // box is out of its line of sight, hence a second one at the same height and distance.
    camera->set_position({0, 200, 4});
    box({0, 200, -30}, unlit(Color(1, 0, 0)), {40, 40, 1});
    Color high = centre();
    EXPECT_GT(low.b, high.b + 0.1f);
    EXPECT_GT(high.r, 0.9f);
}

TEST_F(GlEnvironment, ExposureScalesTheReadBackPicture) {
    box({0, 0, 0}, unlit(Color(0.4f, 0.3f, 0.2f)), {2, 2, 2});
    Color base = centre();
    env->exposure = 2.0f;
    Color bright = centre();
    env->exposure = 0.5f;
    Color dim = centre();
    for (int ch = 0; ch < 3; ++ch) {
        // Indexing from the address of r steps through r, g and b, which relies on Color storing
        // them as adjacent floats in that order.
        float b = (&base.r)[ch], hi = (&bright.r)[ch], lo = (&dim.r)[ch];
        EXPECT_GT(hi, b + 0.05f) << ch;
        // Blue is the tightest channel: 0.2 is linear 0.033, and half of that shows as about 0.14,
        // a drop of 0.06.
        EXPECT_LT(lo, b - 0.05f) << ch;
    }
    // Twice the light on the display curve: linear red 0.133 becomes 0.266.
    EXPECT_NEAR(bright.r, 0.55f, 0.03f);
}

TEST_F(GlEnvironment, SaturationGreysOrStrengthensTheColour) {
    box({0, 0, 0}, unlit(Color(0.8f, 0.4f, 0.2f)), {2, 2, 2});
    env->adjustments_enabled = true;
    struct Case {
        float saturation;
        float min_spread, max_spread;
    } cases[] = {{0.0f, 0.0f, 0.02f}, {1.0f, 0.55f, 0.65f}, {1.6f, 0.8f, 1.0f}};
    for (const auto& c : cases) {
        env->saturation = c.saturation;
        Color px = centre();
        float spread = px.r - px.b;
        EXPECT_GE(spread, c.min_spread) << c.saturation;
        EXPECT_LE(spread, c.max_spread) << c.saturation;
        // Not strictly greater, because at saturation 0 the channels are equal.
        EXPECT_GE(px.r, px.g);
    }
}

TEST_F(GlEnvironment, ColourCorrectionRampRemapsEachChannel) {
    box({0, 0, 0}, unlit(Color(1, 0, 0)), {2, 2, 2});
    env->adjustments_enabled = true;
    Gradient inverse{{0.0f, Color(1, 1, 1)}, {1.0f, Color(0, 0, 0)}};
    // Each channel is looked up on its own: red 1 becomes 0, green and blue 0 become 1, so the red
    // box turns cyan. A lookup by overall brightness would give a grey instead.
    env->color_correction = make_gradient_texture(inverse, 256, 1);
    Color px = centre();
    EXPECT_LT(px.r, 0.05f);
    EXPECT_GT(px.g, 0.95f);
    EXPECT_GT(px.b, 0.95f);
    // The ramp stays assigned, so this shows that the switch alone bypasses it.
    env->adjustments_enabled = false;
    EXPECT_GT(centre().r, 0.95f);
}

TEST_F(GlEnvironment, ToneMappersKeepOverbrightLightBelowWhiteInOrder) {
    auto m = unlit(Color(0, 0, 0));
    m->emission_enabled = true;
    m->emission = Color(1.0f, 0.5f, 0.25f);
    // Over a black albedo the emission is all the light there is: 1.5, 0.75 and 0.375 linear. Red
    // is above 1, and plain clipping would show it as full white level.
    m->emission_energy = 1.5f;
    box({0, 0, 0}, m, {2, 2, 2});
    for (ToneMapper t : {ToneMapper::Filmic, ToneMapper::AgX}) {
        env->tonemapper = t;
        env->white = 12.0f;
        Color px = centre();
        EXPECT_LT(px.r, 0.995f) << static_cast<int>(t);
        // Strict order shows that the curve compresses the channels without merging them or
        // swapping the hue.
        EXPECT_GT(px.r, px.g) << static_cast<int>(t);
        EXPECT_GT(px.g, px.b) << static_cast<int>(t);
        EXPECT_GT(px.b, 0.05f) << static_cast<int>(t);
    }
}

TEST_F(GlEnvironment, GlowSpreadsBrightLightAroundIt) {
    auto m = unlit(Color(0, 0, 0));
    m->emission_enabled = true;
    m->emission = Color(1, 1, 1);
    m->emission_energy = 8.0f;
    box({0, 0, 0}, m, {0.4f, 0.4f, 0.4f});
    // Read 18 rows above the middle before glow is on, so only light added by the halo counts
    // below.
    float off = sum(frame().get_pixel(48, 30));
    env->glow_enabled = true;
    env->glow_intensity = 1.0f;
    for (GlowBlend b : {GlowBlend::Additive, GlowBlend::SoftLight}) {
        env->glow_blend = b;
        float on = sum(frame().get_pixel(48, 30));
        EXPECT_GT(on, off + 0.1f) << static_cast<int>(b);
    }
    EXPECT_LT(sum(frame().get_pixel(2, 2)), 0.05f);  // the far corner stays dark
}

TEST_F(GlEnvironment, AutomaticExposureLiftsADarkPictureWithinItsRange) {
    // A slab 20 units wide, so that this grey and not the black background sets the measured
    // brightness.
    box({0, 0, 0}, unlit(Color(0.1f, 0.1f, 0.1f)), {20, 20, 1});
    float base = centre().r;
    CameraAttributes& cam = *we->camera_attributes;
    cam.auto_exposure_enabled = true;
    cam.auto_exposure_scale = 0.4f;
    cam.auto_exposure_min_sensitivity = 100.0f;
    cam.auto_exposure_max_sensitivity = 200.0f;
    // Taken from the first frame after switching on, so the gain has to be in effect at once
    // rather than ease in over several frames.
    float lifted = centre().r;
    // The gain stops at twice: linear 0.01 becomes 0.02, never the 0.4 aimed at.
    EXPECT_GT(lifted, base + 0.03f);
    // Linear 0.02 shows as about 0.15. Without the limit the gain would be 0.4 / 0.01 = 40 and the
    // slab would show as about 0.67.
    EXPECT_NEAR(lifted, 0.155f, 0.03f);
}

TEST_F(GlEnvironment, AmbientLightComesFromTheSkyShader) {
    env->background = Background::Sky;
    env->sky = ShaderMaterial::from_code("#pragma sky\nvoid fragment(inout Surface s) { s.albedo = vec3(0.0, 0.2, 1.0); }\n",
                                         "sky");
    env->ambient_color = Color(0.5f, 0.5f, 0.5f);
    env->ambient_sky_contribution = 1.0f;
    // White, fully rough and with no lamp in the scene, so the box takes its tint from the
    // surroundings.
    auto m = std::make_shared<StandardMaterial>(Color(1, 1, 1));
    m->roughness = 1.0f;
    box({0, 0, 0}, m, {2, 2, 2});
    env->ambient_source = AmbientSource::Sky;
    frame();  // the sky's light is ready from the next draw on
    Color px = centre();
    EXPECT_GT(px.b, px.r + 0.2f);
    env->ambient_source = AmbientSource::Color;
    // Both the source and the sky's share are changed, leaving the neutral grey of ambient_color,
    // in which red and blue agree.
    env->ambient_sky_contribution = 0.0f;
    Color flat = centre();
    EXPECT_NEAR(flat.r, flat.b, 0.03f);
}

TEST_F(GlEnvironment, AmbientOcclusionDarkensAnInsideCorner) {
    // There is no lamp here, so the ambient light is what occlusion can take away.
    env->ambient_color = Color(1, 1, 1);
    auto m = std::make_shared<StandardMaterial>(Color(0.8f, 0.8f, 0.8f));
    m->roughness = 1.0f;
    // A floor meeting a back wall, seen from above the floor.
    box({0, -1, -2}, m, {10, 0.2f, 10});
    box({0, 2, -4}, m, {10, 6, 0.2f});
    camera->set_position({0, 0.5f, 1});
    // The floor's top is at -1 + 0.1 = -0.9 and the wall's front at -4 + 0.1 = -3.9, so this point
    // floats 0.05 off both, right in the corner.
    Vec3 corner(0, -0.85f, -3.85f);
    // Worked out once for both readings; the camera must not move between them, or different spots
    // would be compared.
    Vec2 p = camera->unproject_position(corner, Vec2(96, 96));
    float open = sum(frame().get_pixel(static_cast<int>(p.x), static_cast<int>(p.y)));
    env->ssao_enabled = true;
    env->ssao_radius = 1.0f;
    float shaded = sum(frame().get_pixel(static_cast<int>(p.x), static_cast<int>(p.y)));
    EXPECT_LT(shaded, open - 0.05f);
}

TEST_F(GlEnvironment, FarBlurSoftensOnlyFarDetail) {
    // Stripes one pixel apart far away.
    Image stripes(64, 64);
    // Each stripe is two texels wide, because x / 2 is a whole-number division: columns 0 and 1
    // are black, 2 and 3 white.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) stripes.set_pixel(x, y, (x / 2) % 2 ? Color(1, 1, 1) : Color(0, 0, 0));
    auto m = unlit(Color(1, 1, 1));
    m->albedo_texture = Texture::from_image(stripes, false);
    // Nearest filtering keeps the stripe edges hard, so that lost contrast can be put down to the
    // blur.
    m->albedo_texture->filter = TextureFilter::Nearest;
    box({0, 0, 0}, m, {2.5f, 2.5f, 0.1f});
    camera->set_position({0, 0, 2.2f});
    // Brightest minus darkest reading along the middle row, from 0 to 3. Only columns 30 to 65 are
    // scanned, to stay on the striped face. Each call draws a new frame with the current blur
    // settings.
    auto contrast = [&] {
        Image img = frame();
        float lo = 3, hi = 0;
        for (int x = 30; x < 66; ++x) {
            float s = sum(img.get_pixel(x, 48));
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        return hi - lo;
    };
    CameraAttributes& cam = *we->camera_attributes;
    cam.dof_blur_far_enabled = true;
    // The striped face is 2.2 - 0.05 = 2.15 units away, well short of 10.
    cam.dof_blur_far_distance = 10.0f;
    cam.dof_blur_far_transition = 5.0f;
    cam.dof_blur_amount = 0.1f;
    float near_sharp = contrast();  // nearer than the blur starts
    cam.dof_blur_far_distance = 0.5f;
    // The blur now starts at 0.5 and its transition ends by 1.0, so the face at 2.15 is fully
    // inside it.
    cam.dof_blur_far_transition = 0.5f;
    float blurred = contrast();
    EXPECT_GT(near_sharp, 2.0f);
    EXPECT_LT(blurred, near_sharp - 1.0f);
}

TEST_F(GlEnvironment, EveryPresetDrawsAndLowerPresetsDrawFewerPasses) {
    // Shadow, glow and a screen effect are all present, so that the presets have passes to add or
    // drop.
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->shadow = true;
    sun->look_at({-0.3f, -1, -0.4f});
    auto* post = tree.root()->make_child<ScreenEffect>(
        ShaderMaterial::from_code("#pragma screen\nvoid fragment(inout Surface s) { s.albedo = texture(u_screen, s.screen_uv).rgb; }\n",
                                  "post"));
    env->glow_enabled = true;
    box({0, -1, 0}, std::make_shared<StandardMaterial>(Color(0.7f, 0.7f, 0.7f)), {6, 0.2f, 6});
    box({0, 0, 0}, std::make_shared<StandardMaterial>(Color(0.9f, 0.2f, 0.2f)));
    uint32_t passes[4] = {};
    for (int q = 0; q < 4; ++q) {
        // The presets are applied one after another to the same objects, so each has to overwrite
        // what the one before it set.
        apply_graphics_preset(graphics_preset(q), env, we->camera_attributes.get(), sun, &r->settings, post);
        frame();  // sizes the targets
        Color px = centre();
        // Read after centre() has drawn, so the count belongs to the second frame with this
        // preset.
        passes[q] = r->stats().passes;
        EXPECT_GT(px.r, px.b + 0.2f) << "preset " << q;
        EXPECT_GT(passes[q], 3u) << "preset " << q;
    }
    EXPECT_LT(passes[0], passes[1]);
    EXPECT_LT(passes[1], passes[2]);
    // The top two presets may tie, since a higher one can raise quality without adding a pass.
    EXPECT_LE(passes[2], passes[3]);
}

TEST(GraphicsPresets, NumbersOutsideTheRangeClampAndPhonesDrawSmaller) {
    // Comparing addresses shows that a reference into the table comes back, not a copy, besides 7
    // clamping to 3 and -2 to 0.
    EXPECT_EQ(&graphics_preset(7), &kGraphicsPresets[3]);
    EXPECT_EQ(&graphics_preset(-2), &kGraphicsPresets[0]);
    Environment env;
    CameraAttributes cam;
    DirectionalLight3D sun;
    RenderSettings s;
    // The last argument asks for the phone variant, here on the lowest preset; the screen effect
    // may be null.
    apply_graphics_preset(graphics_preset(0), &env, &cam, &sun, &s, nullptr, true);
    EXPECT_FLOAT_EQ(s.render_scale, 0.6f);
    EXPECT_EQ(sun.shadow_cascades, 2);
    EXPECT_FLOAT_EQ(sun.shadow_max_distance, 80.0f);
    EXPECT_TRUE(s.fxaa);
    EXPECT_FALSE(env.ssao_enabled);
    // Applied over the values left by the first call, so the checks below also show that they are
    // replaced. The sun may be null as well.
    apply_graphics_preset(graphics_preset(3), &env, &cam, nullptr, &s, nullptr);
    EXPECT_FLOAT_EQ(s.render_scale, 1.0f);
    EXPECT_EQ(s.msaa, 4);
    EXPECT_TRUE(env.sdfgi_enabled && env.volumetric_fog_enabled && cam.dof_blur_far_enabled);
    EXPECT_FLOAT_EQ(env.volumetric_fog_density, 0.0016f);
    EXPECT_EQ(sun.shadow_cascades, 2);  // no sun given: left alone
}

TEST_F(GlEnvironment, TheGameSkyGradesFromGroundToTopUnderTheDayLook) {
    env->background = Background::Sky;
    env->sky = ShaderMaterial::load("sky");
    // Stops the test here, since the colours below would mean nothing without the sky shader.
    ASSERT_FALSE(env->sky->failed());
    env->sky->set_param("top_color", Color(0.08f, 0.3f, 0.82f));
    env->sky->set_param("horizon_color", Color(0.6f, 0.76f, 0.92f));
    env->sky->set_param("ground_color", Color(0.25f, 0.22f, 0.18f));
    env->sky->set_param("night", 0.0f);
    env->sky->set_param("golden", 0.0f);
    env->tonemapper = ToneMapper::AgX;
    env->exposure = 0.95f;
    env->white = 12.0f;
    env->ambient_source = AmbientSource::Sky;
    env->reflection_source = ReflectionSource::Sky;
    env->ambient_sky_contribution = 0.55f;
    env->fog_enabled = true;
    env->fog_density = 0.0008f;
    env->fog_sky_affect = 0.1f;
    env->fog_sun_scatter = 0.15f;
    env->fog_aerial_perspective = 0.2f;
    env->glow_enabled = true;
    env->adjustments_enabled = true;
    env->contrast = 1.16f;
    env->saturation = 1.2f;
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({0.2f, -1, -0.3f});
    box({0, 0, 0}, std::make_shared<StandardMaterial>(Color(0.8f, 0.8f, 0.8f)), {0.5f, 0.5f, 0.5f});
    // The first draw gets the sky's light ready; the second one is measured.
    frame();
    Image img = frame();
    // The camera looks level, so the horizon runs through the middle rows. Column 2 reads it clear
    // of the box in the centre, and rows 1 and 94 read the sky's top and the ground.
    Color top = img.get_pixel(48, 1), horizon = img.get_pixel(2, 47), ground = img.get_pixel(48, 94);
    EXPECT_GT(top.b, top.r + 0.2f);
    EXPECT_GT(sum(horizon), sum(top));
    EXPECT_LT(sum(ground), sum(horizon));
    EXPECT_GT(sum(img.get_pixel(48, 48)), 0.6f);  // the box is lit
}

TEST_F(GlEnvironment, TheGamePostLookDarkensTheCornersAndKeepsTheMiddle) {
    box({0, 0, 0}, unlit(Color(0.6f, 0.6f, 0.6f)), {20, 20, 1});
    // The slab gives corners and middle the same grey, and this frame, taken before the effect
    // exists, is the reference for both.
    Image plain = frame();
    auto post = ShaderMaterial::load("post");
    ASSERT_FALSE(post->failed());
    tree.root()->make_child<ScreenEffect>(post);
    Image img = frame();
    // Asked again after the draw, because a shader that loads can still fail when it is first
    // compiled for drawing.
    EXPECT_FALSE(post->failed());
    EXPECT_NEAR(sum(img.get_pixel(48, 48)), sum(plain.get_pixel(48, 48)), 0.05f);
    EXPECT_LT(sum(img.get_pixel(1, 1)), sum(plain.get_pixel(1, 1)) - 0.1f);
}

TEST_F(GlEnvironment, MultisamplingAndEdgeSmoothingSoftenAStairStepEdge) {
    auto* b = box({0, 0, 0}, unlit(Color(1, 1, 1)), {2, 2, 0.2f});
    // Tilted by 0.3 radians so that its edges cross the pixel grid; upright edges could fall
    // between pixels and leave nothing to smooth.
    b->set_rotation({0, 0, 0.3f});
    // Pixels between the white box and the black background.
    auto soft_pixels = [&] {
        // Counts pixels that are neither nearly black nor nearly white. Box and background are
        // pure white and black, so these can only come from smoothed edges.
        Image img = frame();
        int n = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                float s = img.get_pixel(x, y).r;
                if (s > 0.1f && s < 0.9f) ++n;
            }
        return n;
    };
    // The baseline, taken with the default settings from SetUp; each case has to beat it by more
    // than 20 pixels.
    int hard = soft_pixels();
    struct Case {
        const char* name;
        int msaa;
        bool fxaa;
        bool economy;  // a software rasteriser trades the samples for edge smoothing
    } cases[] = {{"4 samples", 4, false, false},
                 {"4 samples, traded on a software rasteriser", 4, false, true},
                 {"edge smoothing", 0, true, true}};
    for (const auto& c : cases) {
        r->settings.msaa = c.msaa;
        r->settings.fxaa = c.fxaa;
        r->software_economy = c.economy;
        EXPECT_GT(soft_pixels(), hard + 20) << c.name;
    }
    // This flag belongs to the renderer and not to settings, so SetUp does not reset it: the value
    // left here is the one later tests start with.
    r->software_economy = true;
}

TEST_F(GlEnvironment, ASmallerRenderScaleStillFillsTheWindow) {
    box({0, 0, 0}, unlit(Color(1, 0, 0)));
    // Covers shrinking and enlarging; 0.8 of 96 is 76.8, so a size that does not come out whole is
    // tried as well.
    for (float scale : {0.5f, 0.8f, 1.5f}) {
        r->settings.render_scale = scale;
        Image img = frame();
        ASSERT_EQ(img.width(), 96);
        EXPECT_GT(img.get_pixel(48, 48).r, 0.95f) << scale;
        // Red in the middle with a dark corner shows the picture stretched over the window, not
        // left at its drawn size in one part of it.
        EXPECT_LT(img.get_pixel(2, 2).r, 0.05f) << scale;
    }
}

TEST_F(GlEnvironment, FogTakesSunlightTowardTheSunAndTheSkyColourFarAway) {
    env->fog_enabled = true;
    env->fog_color = Color(0, 0, 0.5f);
    env->fog_density = 0.02f;
    env->background = Background::Sky;
    env->sky = ShaderMaterial::from_code("#pragma sky\nvoid fragment(inout Surface s) { s.albedo = vec3(1.0, 0.0, 0.0); }\n",
                                         "sky");
    // Black and unlit, so all the colour seen comes from the fog and the sun can reach the picture
    // only through it.
    box({0, 0, -196}, unlit(Color(0, 0, 0)), {400, 400, 1});
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({0, 0, 1});  // shines toward the camera: the view looks into the sun
    Color plain = centre();
    env->fog_sun_scatter = 0.5f;
    Color scattered = centre();
    EXPECT_GT(sum(scattered), sum(plain) + 0.2f);
    // Back to zero, so that the sky's share is measured without scattered sunlight in it.
    env->fog_sun_scatter = 0.0f;
    env->fog_aerial_perspective = 1.0f;
    frame();  // the sky's light is ready from the next draw on
    Color aerial = centre();
    // The sky is pure red and the fog pure blue, so red must rise and blue must fall as the sky's
    // colour takes over.
    EXPECT_GT(aerial.r, plain.r + 0.3f);
    EXPECT_LT(aerial.b, plain.b);
}
