/*
 * Sets the game clock to chosen hours and checks the sun, sky, fog, cloud and colour values the
 * root derives from it, then how graphics presets are loaded and applied. Roots are mostly built
 * by hand outside a tree, and _update_daylight is called directly: a positive delta moves the
 * clock, while a delta of zero applies the look again at the same hour. The looks also depend on
 * what hangs beside the root, such as city life with its rain flag, the career layer and the city.
 * The user folder and the feature flags are set through free functions, so a small helper puts
 * them back after each test that uses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "root/game_fixture.h"
#include "world/city.h"
#include "world/life.h"
#include "world/look.h"
#include "root/main.h"
#include "career/mega.h"
#include "os/files.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/screen_effect.h"

namespace {

// A root with its lighting built and city life beside it, outside any tree.
struct Lit {
    vq::main m;
    vq::life* life = nullptr;
    // The hour has to be in place before _setup_world, because the setup already applies the look
    // for it: several tests read the sun and sky straight after construction with no daylight
    // update.
    explicit Lit(double tod) {
        life = m.make_child<vq::life>();
        m.life = life;
        m.time_of_day = tod;
        m._setup_world();
    }
    eng::Environment& env() { return *m.env->environment; }
    eng::DirectionalLight3D& sun() { return *m.sun.get(); }
    // A missing sky or parameter gives -1, which lies outside the 0 to 1 values the tests expect,
    // so a renamed parameter fails the check and does not pass as a zero.
    float sky_float(const char* name) {
        const eng::ShaderParam* p = env().sky ? env().sky->param(name) : nullptr;
        return p ? std::get<float>(*p) : -1.0f;
    }
};

// A per-user folder of its own for one test.
struct UserDir {
    std::string path;
    // mkdtemp fills in the X characters in place, so the template must be a writable array; the
    // result is copied into path before that array goes out of scope.
    UserDir() {
        char tmpl[] = "/tmp/vq_light_XXXXXX";
        path = mkdtemp(tmpl);
        eng::set_user_data_dir(path);
    }
    // The features are reset here too, so a test that turns on "mobile" needs a UserDir alive
    // around it even when it writes no settings file.
    ~UserDir() {
        eng::set_user_data_dir("");
        eng::remove_path(path, true);
        eng::reset_features();
    }
    // ASSERT_EQ returns from the function it stands in, so this must return void, and a failed
    // write ends write() but not the test that called it.
    void write(const std::string& text) { ASSERT_EQ(eng::write_file_safely(path + "/ajustes_juego.json", text), ""); }
};

}  // namespace

// Phase 0 is six in the morning, so the phase is (hour - 6) / 24 wrapped into one day. Five
// o'clock gives -1/24, which wraps to 23/24, and hours 0 and 24 both land on 0.75.
TEST(DayNight, HoursMapOntoTheDayPhase) {
    struct Case {
        double hour, tod;
    } cases[] = {{6, 0.0}, {12, 0.25}, {18, 0.5}, {0, 0.75}, {24, 0.75}, {5, 23.0 / 24.0}};
    for (const auto& c : cases) EXPECT_NEAR(vq::main::hour_to_time_of_day(c.hour), c.tod, 1e-9) << c.hour;
}

TEST(DayNight, ADayLastsSixHundredSecondsAndWrapsAround) {
    Lit l(0.9);
    // 60 s of a 600 s day is 0.1, so 0.9 reaches exactly one whole day and must come back as 0,
    // not stay at 1.
    l.m._update_daylight(60.0);
    EXPECT_NEAR(l.m.time_of_day, 0.0, 1e-9);
    l.m._update_daylight(25.0);  // one game hour
    EXPECT_NEAR(l.m.time_of_day, 1.0 / 24.0, 1e-9);
    l.m._update_daylight(0.0);  // a paused frame stands still
    EXPECT_NEAR(l.m.time_of_day, 1.0 / 24.0, 1e-9);
}

// At phase 0.25 the sine of the day is 1, so the daylight share is clamped to 1 and the golden
// share to 0. The fog is then 0.0009 - 0.0001 = 0.0008, with no mist left.
TEST(DayNight, NoonHasTheFullDayLook) {
    Lit l(0.25);
    EXPECT_FALSE(l.m.is_night);
    EXPECT_NEAR(l.sun().energy, 1.7f, 1e-5f);
    EXPECT_NEAR(l.sun().rotation().x, -78.0f * 3.14159265f / 180.0f, 1e-4f);
    EXPECT_NEAR(l.sky_float("night"), 0.0f, 1e-6f);
    EXPECT_NEAR(l.sky_float("golden"), 0.0f, 1e-6f);
    EXPECT_NEAR(l.env().ambient_sky_contribution, 0.55f, 1e-5f);
    EXPECT_NEAR(l.env().ambient_energy, 0.6f, 1e-5f);
    EXPECT_NEAR(l.env().background_energy, 0.72f, 1e-5f);
    EXPECT_NEAR(l.env().fog_density, 0.0008f, 1e-7f);
    EXPECT_NEAR(l.env().saturation, 1.2f, 1e-5f);
    EXPECT_NEAR(l.env().glow_intensity, 0.6f, 1e-5f);
}

TEST(DayNight, SixInTheMorningIsMoonlitGoldenAndNightWithTheMist) {
    Lit l(0.0);
    EXPECT_TRUE(l.m.is_night);
    EXPECT_NEAR(l.sun().energy, 0.3f, 1e-6f);
    EXPECT_NEAR(l.sun().rotation().y, 2.2f, 1e-6f);
    EXPECT_NEAR(l.sky_float("golden"), 1.0f, 1e-6f);
    // The night share is what daylight leaves over, 1 - 0.25. The fog below adds up to 0.0009 -
    // 0.000025 + 0.0006 + 0.003 = 0.004475.
    EXPECT_NEAR(l.sky_float("night"), 0.75f, 1e-6f);
    // d = 0.25, g = 1, mist at 06:00 = 2/3.
    const double fog = 0.0009 - 0.0001 * 0.25 + 0.0006 + 0.0045 * (2.0 / 3.0);
    EXPECT_NEAR(l.env().fog_density, fog, 1e-7);
}

TEST(DayNight, TheMorningMistPeaksAtHalfPastSixAndIsGoneByEight) {
    Lit at_630(vq::main::hour_to_time_of_day(6.5));
    Lit at_8(vq::main::hour_to_time_of_day(8.0));
    // Repeats the fog formula without the mist, so the difference at each hour is the mist alone.
    // At 08:00 e is 0.5, which makes d 1 and g 0, and the fog is 0.0008.
    auto base = [](double tod) {
        const double e = std::sin(6.283185307179586 * tod);
        const double d = std::clamp(2.5 * e + 0.25, 0.0, 1.0);
        // The golden share fades evenly on both sides of the horizon but is cut off at e = -0.15,
        // where it would still be 0.475.
        const double g = e <= -0.15 ? 0.0 : std::clamp(1.0 - 3.5 * std::abs(e), 0.0, 1.0);
        return 0.0009 - 0.0001 * d + 0.0006 * g;
    };
    EXPECT_NEAR(at_630.env().fog_density, base(at_630.m.time_of_day) + 0.0045, 1e-7);
    EXPECT_NEAR(at_8.env().fog_density, base(at_8.m.time_of_day), 1e-7);
}

TEST(DayNight, TheNightLookSwitchesOnceAtEachCrossing) {
    Lit l(0.45);
    ASSERT_FALSE(l.m.is_night);
    // Setting up the root may already have recorded a switch, so the list is emptied to count just
    // the crossings that follow.
    l.life->night_switches.clear();
    for (int i = 0; i < 40; ++i) l.m._update_daylight(1.5);  // 0.45 -> 0.55
    EXPECT_TRUE(l.m.is_night);
    EXPECT_EQ(l.life->night_switches, std::vector<bool>{true});
    for (int i = 0; i < 100; ++i) l.m._update_daylight(1.5);  // deeper into the night
    EXPECT_EQ(l.life->night_switches, std::vector<bool>{true});
    l.m.time_of_day = 0.99;
    // 30 s is 0.05 of a day, so 0.99 wraps round to 0.04, a little before 07:00. The jump to 0.99
    // above stays inside the night and adds no switch of its own.
    for (int i = 0; i < 10; ++i) l.m._update_daylight(3.0);  // past 06:11
    EXPECT_FALSE(l.m.is_night);
    EXPECT_EQ(l.life->night_switches, (std::vector<bool>{true, false}));
}

TEST(DayNight, EveryFrameRewritesTheValuesOthersChanged) {
    Lit l(0.25);
    l.env().fog_density = 0.5f;
    l.env().saturation = 0.1f;
    l.env().brightness = 3.0f;
    l.sun().energy = 9.0f;
    // The clock does not move, so any difference left from the fresh root would mean a value was
    // built on the changed one and not assigned anew.
    for (int i = 0; i < 5; ++i) l.m._update_daylight(0.0);
    Lit fresh(0.25);
    EXPECT_FLOAT_EQ(l.env().fog_density, fresh.env().fog_density);
    EXPECT_FLOAT_EQ(l.env().saturation, fresh.env().saturation);
    EXPECT_FLOAT_EQ(l.env().brightness, fresh.env().brightness);
    EXPECT_FLOAT_EQ(l.sun().energy, fresh.sun().energy);
}

// While pulse_saturation holds a value it replaces the 1.2 of the day look; once it is reset, the
// next update brings the day value back by itself.
TEST(DayNight, ARunningColourPulseKeepsItsSaturation) {
    Lit l(0.25);
    l.m.pulse_saturation = 0.05;
    l.m._update_daylight(0.0);
    EXPECT_FLOAT_EQ(l.env().saturation, 0.05f);
    l.m.pulse_saturation.reset();
    l.m._update_daylight(0.0);
    EXPECT_NEAR(l.env().saturation, 1.2f, 1e-5f);
}

TEST(DayNight, TheCareerLayersEclipseAndFogDimTheDay) {
    Lit plain(0.25);
    Lit dim(0.25);
    // The career layer arrives after the setup has applied the look, so its numbers show up at the
    // next update. A full eclipse takes the sun to 0 but leaves a quarter of the background, 0.72
    // * 0.25 = 0.18, while the extra fog is added on top.
    auto* mg = dim.m.make_child<vq::mega>();
    dim.m.mega = mg;
    mg->eclipse_mult = 0.0;
    mg->fog_extra = 0.004;
    dim.m._update_daylight(0.0);
    EXPECT_FLOAT_EQ(dim.sun().energy, 0.0f);
    EXPECT_NEAR(dim.env().background_energy, plain.env().background_energy * 0.25f, 1e-6f);
    EXPECT_NEAR(dim.env().fog_density, plain.env().fog_density + 0.004f, 1e-7f);
}

TEST(GraphicsQuality, EachPresetSwitchesItsEffects) {
    struct Case {
        int q, stored;
        bool ssao, post;
        float shadow;
        int msaa;
        float scale;
    } cases[] = {{0, 0, false, false, 80, 0, 0.8f},
                 {1, 1, true, true, 160, 2, 1.0f},
                 {2, 2, true, true, 220, 2, 1.0f},
                 {3, 3, true, true, 320, 4, 1.0f},
                 {7, 3, true, true, 320, 4, 1.0f},
                 {-2, 0, false, false, 80, 0, 0.8f}};
    // One root goes through every row, so each preset must also undo the one before: the last row,
    // -2 clamped to 0, has to switch off the effects that preset 3 turned on. Glow stays on
    // throughout.
    Lit l(0.25);
    for (const auto& c : cases) {
        l.m.apply_quality(c.q);
        EXPECT_EQ(l.m.quality, c.stored) << c.q;
        EXPECT_EQ(l.env().ssao_enabled, c.ssao) << c.q;
        EXPECT_EQ(l.m.post_layer->visible, c.post) << c.q;
        EXPECT_FLOAT_EQ(l.sun().shadow_max_distance, c.shadow) << c.q;
        EXPECT_EQ(l.m.render_settings.msaa, c.msaa) << c.q;
        EXPECT_FLOAT_EQ(l.m.render_settings.render_scale, c.scale) << c.q;
        EXPECT_TRUE(l.env().glow_enabled) << c.q;
    }
}

// Preset 0 would set the scale to 0.8, but with no environment nothing is applied and the scale
// keeps its 1.0. This is why the start-up chooses the quality after building the lighting.
TEST(GraphicsQuality, APresetBeforeTheEnvironmentExistsIsOnlyStored) {
    vq::main m;
    m.apply_quality(0);
    EXPECT_EQ(m.quality, 0);
    EXPECT_FALSE(m.env);
    EXPECT_FLOAT_EQ(m.render_settings.render_scale, 1.0f);
}

TEST(GraphicsQuality, APhoneDrawsAtThreeQuartersOfThePresetScale) {
    UserDir dir;
    eng::set_feature("mobile", true);
    Lit l(0.25);
    l.m.apply_quality(2);
    EXPECT_FLOAT_EQ(l.m.render_settings.render_scale, 0.75f);
}

// A stored number is clamped to 0..3. A valid object without "calidad" gives 2 even on a phone,
// whereas a missing file or text that is not JSON gives a phone 0 and other devices 2.
TEST(GraphicsQuality, TheSavedPresetComesFromTheSettingsFile) {
    struct Case {
        const char* text;  // nullptr: no file
        bool mobile;
        int want;
    } cases[] = {{"{\"calidad\": 1}", false, 1}, {"{\"calidad\": 7}", false, 3}, {"{\"calidad\": -4}", true, 0},
                 {"{\"volumen\": 3}", true, 2},  {"{\"volumen\": 3}", false, 2}, {nullptr, true, 0},
                 {nullptr, false, 2},            {"no es json", true, 0},        {"[1, 2]", false, 2}};
    for (const auto& c : cases) {
        UserDir dir;
        if (c.text) dir.write(c.text);
        eng::set_feature("mobile", c.mobile);
        vq::main m;
        EXPECT_EQ(m._saved_quality(), c.want) << (c.text ? c.text : "(none)") << " mobile=" << c.mobile;
    }
}

TEST(GraphicsQuality, ADamagedSettingsFileGivesTheDefaultPresetAndStaysAsItWas) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each text opens with a readable "calidad": 1, so getting the default shows that the whole
    // file was turned down: nested 100000 deep, holding a 10 MiB string, or cut off before its
    // closing brace.
    const std::string files[] = {"{\"calidad\": 1, \"sens\": " + deep + "}",
                                 "{\"calidad\": 1, \"x\": \"" + std::string(10u << 20, 'x') + "\"}",
                                 "{\"calidad\": 1" + std::string(1000, ' ')};
    for (const std::string& text : files) {
        for (bool mobile : {false, true}) {
            UserDir dir;
            dir.write(text);
            eng::set_feature("mobile", mobile);
            vq::main m;
            EXPECT_EQ(m._saved_quality(), mobile ? 0 : 2) << text.substr(0, 40);
            EXPECT_EQ(eng::read_file_text(dir.path + "/ajustes_juego.json"), text);
        }
    }
}

TEST(GraphicsQuality, TheGameStartsWithTheSavedPresetAndOneLitWorld) {
    UserDir dir;
    // The file must be there before the Game is made, since the preset is read during start-up.
    dir.write("{\"calidad\": 1}");
    vqtest::Game g{std::vector<std::string>{}, false, true};
    EXPECT_EQ(g.m->quality, 1);
    ASSERT_TRUE(g.m->env);
    EXPECT_EQ(g.m->env->parent(), g.m);
    EXPECT_TRUE(g.m->sun->shadow);
    EXPECT_EQ(g.m->env->environment->tonemapper, eng::ToneMapper::AgX);
    EXPECT_TRUE(g.m->env->environment->color_correction);
    ASSERT_TRUE(g.m->post_layer);
    EXPECT_TRUE(g.m->post_layer->visible);
}

namespace {

// The lit root with a city that has its sea and cloud layer, made after the
// lighting as the start-up does.
struct LitCity : Lit {
    vq::city* c = nullptr;
    // The base has run _setup_world with no city yet. The sea and clouds are made before the root
    // gets the city, since the weather and tint updates write to their materials.
    explicit LitCity(double tod) : Lit(tod) {
        c = m.make_child<vq::city>();
        c->_sea(c->size / 2);
        c->_clouds();
        m.city = c;
    }
    // Rain also changes the asphalt material, which is reached through vq::look and not through
    // this city, so the dry look is put back. This body runs before the root is destroyed, while c
    // still exists.
    ~LitCity() { c->set_weather(false); }
    eng::Color tint() const { return std::get<eng::Color>(*c->cloud_mat->param("tint")); }
    float cover() const { return std::get<float>(*c->cloud_mat->param("cover")); }
    float choppy() const { return std::get<float>(*c->near_sea_mat->param("choppy")); }
};

void expect_colour(const eng::Color& got, const eng::Color& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-4f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-4f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-4f) << what;
    EXPECT_NEAR(got.a, want.a, 1e-4f) << what;
}

}  // namespace

TEST(DayNightWeather, TheSetupBeforeTheCityExistsSkipsItAndTheFirstFrameSetsBothLooks) {
    LitCity l(0.25);  // _setup_world ran before the city was made
    EXPECT_EQ(l.c->puddles.get(), nullptr);
    // Index 0 is the float alternative that cover() reads. The layer starts with 0.45 of its own,
    // and the first dry frame moves it to 0.5.
    EXPECT_EQ(l.c->cloud_mat->param("cover")->index(), 0u);
    EXPECT_FLOAT_EQ(l.cover(), 0.45f);
    l.m._update_daylight(0.0);
    ASSERT_NE(l.c->puddles.get(), nullptr);
    EXPECT_FALSE(l.c->puddles.get()->visible());
    expect_colour(l.tint(), {1, 1, 1, 0.9f}, "noon");
    EXPECT_FLOAT_EQ(l.cover(), 0.5f);
}

// The flag is a plain field with no call to announce a change, so the root must read it on every
// update. The last row goes back to dry to show that rain is fully undone; note that cover goes
// down in rain, from 0.5 to 0.25.
TEST(DayNightWeather, RainChangedBetweenFramesReachesTheCityOnTheNextFrame) {
    LitCity l(0.25);
    struct Case {
        bool raining;
        float cover, asphalt, choppy;
    } cases[] = {{false, 0.5f, 0.82f, 1.0f}, {true, 0.25f, 0.2f, 1.8f}, {false, 0.5f, 0.82f, 1.0f}};
    for (const auto& k : cases) {
        l.life->raining = k.raining;
        l.m._update_daylight(0.0);
        EXPECT_EQ(l.c->puddles.get()->visible(), k.raining);
        EXPECT_FLOAT_EQ(l.cover(), k.cover) << k.raining;
        EXPECT_FLOAT_EQ(vq::look::asphalt()->roughness, k.asphalt) << k.raining;
        EXPECT_FLOAT_EQ(l.choppy(), k.choppy) << k.raining;
    }
}

// The 06:00 row fits a golden tint of (1, 0.7, 0.55, 0.9) taken three quarters of the way to the
// midnight one: red is 1 * 0.25 + 0.2 * 0.75 = 0.4 and green 0.7 * 0.25 + 0.22 * 0.75 = 0.34.
// Mixing in the opposite order would give other numbers.
TEST(DayNightWeather, DawnTintsTheCloudsGoldenThenNightAndMidnightIsTheNightTint) {
    struct Case {
        double tod;
        eng::Color tint;
        const char* what;
    } cases[] = {{0.0, {0.4f, 0.34f, 0.3625f, 0.825f}, "06:00, g 1 and d 0.25"},
                 {0.75, {0.2f, 0.22f, 0.3f, 0.8f}, "midnight"}};
    for (const auto& k : cases) {
        LitCity l(k.tod);
        l.m._update_daylight(0.0);
        expect_colour(l.tint(), k.tint, k.what);
    }
}

TEST(DayNightWeather, WithTimeStandingStillTheLooksAreStillSetEveryFrame) {
    LitCity l(0.25);
    l.life->raining = true;
    l.m._update_daylight(0.0);
    for (int frame = 0; frame < 3; ++frame) {
        // Someone else's change between frames is written over with the same values.
        l.c->set_cloud_tint(eng::Color(0, 0, 0, 0), 0.9f);
        l.c->puddles.get()->set_visible(false);
        l.m._update_daylight(0.0);
        expect_colour(l.tint(), {1, 1, 1, 0.9f}, "noon");
        EXPECT_FLOAT_EQ(l.cover(), 0.25f);
        EXPECT_TRUE(l.c->puddles.get()->visible());
    }
}
