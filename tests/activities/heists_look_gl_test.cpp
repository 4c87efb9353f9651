#include <gtest/gtest.h>

#include "activities/heists.h"
#include "activities/tutorial.h"
#include "os/random.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/basic.h"
#include "ui/containers.h"
#include "ui/label.h"

namespace {
constexpr int kW = 1280, kH = 720;
}

// The hacking panel of the jewellery heist over the street by day, kept as a picture.
TEST(HeistsLook, TheHackingPanelOverTheStreet) {
    auto& gl = testing_support::shared_offscreen_gl_ui(kW, kH);
    if (!gl.ui) GTEST_SKIP() << "no GL context: " << gl.error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vqtest::clear_street(m);
    m->stats["tuto"] = vq::tutorial::SKIPPED;  // the heist's own line in the objective box
    m->time_of_day = 0.45;
    m->xp = vq::main::RANKS[4].xp;
    vq::heists* h = m->heists.get();
    h->start(*vq::heists::find("joyeria"));
    h->cur->i = 2;
    m->player->set_global_position(h->cur->pos + eng::Vec3(0.0f, 0.1f, 0.0f));
    m->player->pitch = -0.1;
    g.frames(10);

    eng::rng().set_seed(7);  // the same zone and code every run
    h->_hack_open();
    h->hack_x = 120.0;
    h->hack_dir = 1.0;
    g.frames(20);  // the three code lines are in
    m->hud->big_t = 0.0;
    m->hud->msg_t = 0.0;
    m->hud->bars_t = 0.0;  // the heist's headline bars, gone at once
    m->hud->bar_h = 0.0f;
    m->time_of_day = 0.45;
    g.frames(1);
    ASSERT_TRUE(h->hack_open);
    ASSERT_EQ(h->hack_code.size(), 3u);

    // Centred on the screen, the bar's full width inside.
    const eng::Rect2 box = h->hack_box->global_rect();
    EXPECT_NEAR(box.position.x + box.size.x / 2.0f, kW / 2.0f, 1.0f);
    EXPECT_NEAR(box.position.y + box.size.y / 2.0f, kH / 2.0f, 1.0f);
    EXPECT_GE(box.size.x, 480.0f);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl, g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "hackeo.png"), "");
}
