/*
 * Renders one still picture of the open phone over a running game and checks its layout and
 * labels. The game must run enough frames for the slide and fade to finish before the picture is
 * drawn; without a GL context the test is skipped.
 */
#include <gtest/gtest.h>

#include "interface/hud.h"
#include "interface/menu.h"
#include "interface/phone.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/ui.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

}  // namespace

// The phone open on its home page at the bottom right, over a street.
TEST(PhonePicture, HomePageAtTheBottomRight) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    m->time_of_day = 0.3;
    m->money = 12'450;
    m->player->pitch = -0.1;
    g.frames(10);
    g.tap('k');
    vq::phone* p = m->phone.get();
    ASSERT_TRUE(p->open_now);
    g.frames(40);  // past the slide and the icons' fade
    // Set again because the frames above may have moved the clock; the next frame lets the label
    // follow. 0.3 of a day is 7 h 12 min, so the expected 13:12 fits a day that starts at 06:00.
    m->time_of_day = 0.3;
    g.frames(1);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "movil.png"), "");

    const eng::Rect2 f = p->frame->global_rect();
    EXPECT_NEAR(f.position.x, kW - vq::phone::FROM_RIGHT, 1.0f);
    EXPECT_NEAR(f.position.y, kH - vq::phone::OPEN_TOP, 1.0f);
    EXPECT_GE(f.size.x, 330.0f);
    EXPECT_GE(f.size.y, 600.0f);
    EXPECT_EQ(p->cash_l->text(), "12.450 €");
    EXPECT_EQ(p->clock->text(), "13:12");
    for (const auto& icon : p->icons) EXPECT_FLOAT_EQ(icon->alpha(), 1.0f);
}
