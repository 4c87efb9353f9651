/*
 * Draws the scoreboard held open over a running game, with the player and two others in the city
 * column and a separate list of five in the ranking column. The scores are written straight into
 * the net object, so no connection is involved.
 */
#include <gtest/gtest.h>

#include "core/input_event.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "interface/scoreboard.h"
#include "online/net.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/containers.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

}  // namespace

TEST(ScoreboardPicture, HeldOpenWithThreePlayersInTheCityAndARankingOfFive) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::hud* h = m->hud.get();
    m->time_of_day = 0.3;
    m->stats["ganado"] = 48250;
    m->set_wanted(2);
    m->net->scores[2] = {"Beto", "Capo", 1250000, 4};
    m->net->scores[3] = {"Cris", "Ratero", 3100, 0};
    m->net->top = {{"Beto", 1250000}, {"Dani", 640300}, {"Ana", 48250}, {"Eva", 21000}, {"Fer", 900}};
    g.frames(20);
    // Removes the help box so that it doesn't show in the picture.
    h->help_t = 0.0;
    if (auto* hb = h->help_box.get()) hb->hide();
    // The key is pressed and not released, because the board stays open only while TAB is down.
    g.key(eng::kKeyTab, true);
    g.frames(2);
    auto* board = m->find_child_of_type<vq::scoreboard>(false);
    ASSERT_TRUE(board && board->is_open());
    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "marcador.png"), "");
}
