#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "root/game_fixture.h"
#include "people/player.h"
#include "world/city.h"
#include "world/life.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"

namespace {

double mean_light(const eng::Image& img) {
    double sum = 0.0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4) {
            const eng::Color c = img.get_pixel(x, y);
            sum += (c.r + c.g + c.b) / 3.0;
        }
    return sum / ((img.width() / 4) * (img.height() / 4));
}

}  // namespace

// The street at noon and at midnight, kept as pictures for people to look at.
TEST(LightingLook, NoonIsBrighterThanMidnightAndBothArePictured) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::player* p = g.m->player.get();
    p->pitch = -0.15;  // the street ahead with sky above it
    g.frames(10);
    r->settings = g.m->render_settings;

    double light[2] = {0, 0};
    const double hours[2] = {0.25, 0.75};
    const char* files[2] = {"luz_mediodia.png", "luz_medianoche.png"};
    for (int i = 0; i < 2; ++i) {
        g.m->time_of_day = hours[i];
        g.frames(2);
        // The light of the sky, not the glow of the windows the city lights at night.
        g.m->city->set_night(false);
        for (int k = 0; k < 3; ++k) r->draw(g.tree);
        auto img = r->capture();
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(testing_support::keep_picture(*img, files[i]), "");
        light[i] = mean_light(*img);
    }
    EXPECT_GT(light[0], light[1] * 1.5);
    EXPECT_GT(light[0], 0.15);
}

// The street of the noon picture with rain on, kept for people to look at.
TEST(LightingLook, RainAtNoonWetsTheStreetAndThickensTheClouds) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::player* p = g.m->player.get();
    p->pitch = -0.15;
    g.frames(10);
    r->settings = g.m->render_settings;
    r->shader_time = 30.0;

    eng::Image shots[2];
    for (int i = 0; i < 2; ++i) {
        g.m->life->raining = i == 1;
        g.m->time_of_day = 0.25;
        g.frames(2);
        for (int k = 0; k < 3; ++k) r->draw(g.tree);
        auto img = r->capture();
        ASSERT_TRUE(img.has_value());
        shots[i] = *img;
    }
    EXPECT_EQ(testing_support::keep_picture(shots[1], "luz_lluvia.png"), "");
    ASSERT_NE(g.m->city->puddles.get(), nullptr);
    EXPECT_TRUE(g.m->city->puddles.get()->visible());
    double diff = 0.0;
    for (int y = 0; y < 360; y += 4)
        for (int x = 0; x < 640; x += 4) {
            const eng::Color a = shots[0].get_pixel(x, y), b = shots[1].get_pixel(x, y);
            diff += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    EXPECT_GT(diff, 20.0);  // the wet street does not look like the dry one
    g.m->life->raining = false;
    g.frames(1);
    r->shader_time = 0.0;
}

// A street at night facing the nearest lamp, with the night lights city life hangs at
// the ten lamps nearest the player: each throws a warm pool on the pavement under it,
// which goes when the lights are hidden. Kept as a picture.
TEST(LightingLook, AtNightTheStreetLampsThrowWarmPoolsOnThePavement) {
    auto gl = testing_support::open_offscreen_gl(960, 540);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({960, 540});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::city* c = g.m->city.get();
    ASSERT_NE(c, nullptr);
    vq::player* p = g.m->player.get();
    const eng::Vec3 at = p->global_position();
    std::vector<eng::Vec3> lamps = c->lamp_positions;
    ASSERT_GE(lamps.size(), 10u);
    auto flat = [&](const eng::Vec3& q) { return glm::length(eng::Vec2(q.x - at.x, q.z - at.z)); };
    std::sort(lamps.begin(), lamps.end(), [&](const eng::Vec3& a, const eng::Vec3& b) { return flat(a) < flat(b); });
    // Face the nearest lamp a few metres off.
    eng::Vec3 base = lamps[0];
    for (const eng::Vec3& l : lamps)
        if (flat(l) > 8.0f) {
            base = l;
            break;
        }
    p->yaw = std::atan2(-(base.x - at.x), -(base.z - at.z));
    p->pitch = -0.3;
    g.m->time_of_day = 0.75;
    g.frames(10);
    r->settings = g.m->render_settings;
    // City life has hung its lights at the ten nearest lamps by now.
    std::vector<eng::OmniLight3D*> lights;
    for (const auto& w : g.m->life->lamp_lights)
        if (auto* l = w.get()) lights.push_back(l);
    ASSERT_EQ(lights.size(), 10u);
    for (auto* l : lights) {
        EXPECT_TRUE(l->visible());
        const auto hit = std::find_if(lamps.begin(), lamps.begin() + 10, [&](const eng::Vec3& q) {
            return glm::distance(l->global_position(), q + eng::Vec3(0, 5.6f, 0)) < 1e-3f;
        });
        EXPECT_NE(hit, lamps.begin() + 10);
    }
    // The windows' glow is the city's night look, not the lamps'.
    c->set_night(false);

    auto shot = [&] {
        for (int k = 0; k < 3; ++k) r->draw(g.tree);
        auto img = r->capture();
        EXPECT_TRUE(img.has_value());
        return img ? *img : eng::Image();
    };
    eng::Camera3D* cam = p->camera.get();
    ASSERT_NE(cam, nullptr);
    // The pavement a little short of the lamp's foot, toward the camera: no pole in the way.
    const eng::Vec3 toward = glm::normalize(eng::Vec3(at.x - base.x, 0.0f, at.z - base.z));
    const eng::Vec3 spot = eng::Vec3(base.x, 0.1f, base.z) + toward * 2.0f;
    auto patch = [&](const eng::Image& img) {
        const eng::Vec2 px = cam->unproject_position(spot, {960, 540});
        eng::Color sum(0, 0, 0, 0);
        int n = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const eng::Color q = img.get_pixel(static_cast<int>(px.x) + dx, static_cast<int>(px.y) + dy);
                sum = eng::Color(sum.r + q.r, sum.g + q.g, sum.b + q.b, 1.0f);
                ++n;
            }
        return eng::Color(sum.r / n, sum.g / n, sum.b / n, 1.0f);
    };
    const eng::Image lit = shot();
    EXPECT_EQ(testing_support::keep_picture(lit, "calle_noche_farolas.png"), "");
    for (auto* l : lights) l->set_visible(false);
    const eng::Image dark = shot();
    const eng::Color on = patch(lit), off = patch(dark);
    EXPECT_GT(on.r + on.g + on.b, (off.r + off.g + off.b) * 1.5f + 0.1f);
    EXPECT_GT(on.r, on.b);  // warm
}
