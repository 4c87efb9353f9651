#include <gtest/gtest.h>

#include <cmath>

#include "core/input_event.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/basic.h"
#include "ui/label.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

bool dark(eng::Color c) { return c.r < 0.03f && c.g < 0.03f && c.b < 0.03f; }

// Share of dark pixels in a row band.
double dark_share(const eng::Image& img, int y0, int y1) {
    int n = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); x += 4, ++all) n += dark(img.get_pixel(x, y)) ? 1 : 0;
    return all ? static_cast<double>(n) / all : 0.0;
}

}  // namespace

// Photo mode in the vivid filter: the bars and the photo line over the city, no
// readouts; the saved photo has neither.
TEST(HudPicture, PhotoModeInTheVividFilterShowsItsBarsAndLineAndSavesWithoutThem) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::hud* h = m->hud.get();
    m->time_of_day = 0.3;  // 13:12
    m->player->pitch = -0.1;
    g.frames(30);
    m->capture_screen = [&]() -> std::optional<eng::Image> {
        gl().renderer->set_viewport_size({kW, kH});
        gl().renderer->draw(g.tree);
        gl().ui->draw(g.tree);
        return gl().ui->capture();
    };

    g.tap('p');
    for (int i = 0; i < 3; ++i) g.tap('c');
    ASSERT_TRUE(h->photo);
    ASSERT_EQ(h->photo_filter, 3);
    g.frames(90);  // the bars reach their height on the wall clock
    ASSERT_FALSE(h->root->visible());
    ASSERT_TRUE(h->photo_lbl->visible());

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "modo_foto.png"), "");
    // Black bars of 90 px at the top and the bottom, the scene between them.
    EXPECT_GT(dark_share(*shot, 2, 80), 0.97);
    EXPECT_GT(dark_share(*shot, kH - 20, kH - 2), 0.97);
    EXPECT_LT(dark_share(*shot, 200, 500), 0.5);
    // The photo line's white letters in the bottom bar.
    int bright = 0;
    eng::Rect2 line = h->photo_lbl->global_rect();
    for (int y = static_cast<int>(line.position.y); y < static_cast<int>(line.end().y); ++y)
        for (int x = 0; x < kW; ++x) bright += shot->get_pixel(x, y).r > 0.8f ? 1 : 0;
    EXPECT_GT(bright, 150);

    g.tap(eng::kKeyReturn);
    ASSERT_EQ(h->photos_saved.size(), 1u) << h->photo_lbl->text();
    auto photo = eng::Image::load(h->photos_saved[0]);
    ASSERT_TRUE(photo.has_value());
    EXPECT_EQ(photo->width(), kW);
    // Neither the bars nor the line are in it.
    EXPECT_LT(dark_share(*photo, 2, 80), 0.5);
    EXPECT_LT(dark_share(*photo, kH - 20, kH - 2), 0.5);
}
