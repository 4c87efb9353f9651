/*
 * Renders the start menu over a plain sky with an offscreen GL context and judges the picture by a
 * few pixels and rectangles. The scene gets a background colour and a camera, the menu runs past
 * its opening animation, and one draw call yields the image that the later checks share. Layout is
 * read from the controls themselves, while colours are read from the image at positions taken from
 * those controls.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "interface/menu.h"
#include "os/files.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"
#include "interface/ui.h"
#include "ui/ui.h"
#include "ui/ui_renderer.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

}  // namespace

TEST(StartMenuPicture, PanelOnTheLeftOverADarkeningAndTheSceneShowsOnTheRight) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    char tmpl[] = "/tmp/vq_menu_gl_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    eng::set_user_data_dir(dir);

    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    // With the virtual clock, frames advance time by a fixed amount instead of waiting for real
    // time, so the loop below gives the same animation state on a slow machine.
    loop.set_virtual_clock(true);
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.32f, 0.42f, 0.55f, 1);
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->set_position({0, 1, 6});
    cam->make_current();

    auto* m = tree.root()->make_child<vq::menu>();
    for (int i = 0; i < 60; ++i) loop.iteration();  // past the entrance and the tip's fade
    // An error line is put in place before the draw, so the panel bounds checked below are those
    // of a menu that is showing a long message.
    m->status->set_text("No se pudo abrir el puerto 7777 (¿ya hay un servidor abierto?)");
    loop.iteration();

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "menu_inicio.png"), "");
    const eng::Image& img = *shot;

    // The sky shows untouched at the right edge.
    eng::Color sky = img.get_pixel(kW - 8, kH / 2);
    EXPECT_NEAR(sky.b, 0.55f, 0.05f);
    // The panel lies on the left, clear of the right side of the screen.
    eng::Rect2 pr = m->panel->global_rect();
    EXPECT_GT(pr.position.x, 0.0f);
    // The limit is 1280 * 0.6 = 768 pixels, which leaves the right 512 to the scene.
    EXPECT_LT(pr.end().x, kW * 0.6f);
    EXPECT_GE(pr.position.y, 0.0f);
    EXPECT_LE(pr.end().y, static_cast<float>(kH));

    // The first look button, picked, is in its blue; the green start button in green.
    auto mid = [&](const eng::Control* c) {
        eng::Rect2 rc = c->global_rect();
        // The sample lies 6 pixels in from the top-left corner, not at the centre, where a caption
        // could cover the button's own colour.
        return img.get_pixel(static_cast<int>(rc.position.x + 6), static_cast<int>(rc.position.y + 6));
    };
    eng::Color look = mid(m->look_buttons[0].get());
    EXPECT_GT(look.b, look.r);
    eng::Color online = mid(m->start_buttons[0].get());
    // The margin rules out greys and pale tints: with red at 0.3, green has to exceed 0.5.
    EXPECT_GT(online.g, online.r + 0.2f);

    eng::set_user_data_dir("");
    eng::remove_path(dir, true);
}
