#include <gtest/gtest.h>

#include <filesystem>

#include "root/game_fixture.h"
#include "people/player.h"
#include "render/camera.h"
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
        for (int k = 0; k < 3; ++k) r->draw(g.tree);
        auto img = r->capture();
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(testing_support::keep_picture(*img, files[i]), "");
        light[i] = mean_light(*img);
    }
    EXPECT_GT(light[0], light[1] * 1.5);
    EXPECT_GT(light[0], 0.15);
}
