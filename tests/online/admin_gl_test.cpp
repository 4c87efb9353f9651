/*
 * Draws the admin panel's players tab in a hosted game and keeps the picture, after checking the
 * text of its lines. The names and marks are written straight into the network object, so no peer
 * has to connect.
 */
#include <gtest/gtest.h>

#include "interface/hud.h"
#include "interface/menu.h"
#include "online/admin.h"
#include "online/net.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "ui/containers.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

}  // namespace

TEST(AdminPanelPicture, ThePlayersPageWithAnAdminAndAMutedPlayer) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    // The tweens, the start menu and the two message timers go first, or they could still show
    // over the panel in the picture.
    g.tree.tweens().clear();
    if (auto* start = g.m->menu.get()) start->queue_free();
    vq::hud* h = g.m->hud.get();
    h->big_t = 0.0;
    h->msg_t = 0.0;
    vq::net& n = *g.m->net.get();
    n.names[2] = "Beto";
    n.names[3] = "Cris";
    n.admins.insert(2);
    n.muted.insert(3);
    vq::admin* a = g.m->admin.get();
    a->open();
    a->tabs->set_current_tab(2);
    g.frames(3);
    EXPECT_EQ(a->player_lines(), (std::vector<std::string>{"Beto  [ADMIN]", "Cris  (silenciado)"}));

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "panel_admin.png"), "");
}
