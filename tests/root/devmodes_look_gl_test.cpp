#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "os/files.h"
#include "render/image.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"

namespace {

// The capture mode's hook, as the platform gives it: the screen drawn again and read back.
void hook_screen(vqtest::Game& g, testing_support::OffscreenGlUi& gl) {
    g.m->capture_screen = [&]() -> std::optional<eng::Image> {
        gl.renderer->settings = g.m->render_settings;
        return testing_support::draw_with_interface(gl, g.tree, 640, 360);
    };
}

}  // namespace

// The single screenshot of a street at the starting hour, and the tour's night shot
// at the spawn point. Kept as pictures for people to look at.
TEST(CaptureLook, TheScreenshotAndTheNightShotOfTheTour) {
    auto& gl = testing_support::shared_offscreen_gl_ui(640, 360);
    if (!gl.ui) GTEST_SKIP() << "no GL context: " << gl.error;
    {
        vqtest::Game g({"--captura"});
        hook_screen(g, gl);
        g.run_to_end(0.1);
        ASSERT_EQ(g.m->quit_code(), 0);
        std::string err;
        std::optional<eng::Image> img = eng::Image::load(eng::user_path("captura.png"), &err);
        ASSERT_TRUE(img.has_value()) << err;
        EXPECT_EQ(img->width(), 640);
        EXPECT_EQ(testing_support::keep_picture(*img, "captura.png"), "");
    }
    {
        vqtest::Game g({"--captura", "--tour"});
        hook_screen(g, gl);
        g.run_to_end(0.1);
        ASSERT_EQ(g.m->quit_code(), 0);
        std::string err;
        std::optional<eng::Image> img = eng::Image::load(eng::user_path("capturas/7_noche.png"), &err);
        ASSERT_TRUE(img.has_value()) << err;
        EXPECT_EQ(testing_support::keep_picture(*img, "tour_7_noche.png"), "");
    }
}
