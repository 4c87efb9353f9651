#include <gtest/gtest.h>

#include <cmath>

#include "activities/nights.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/picture_game.h"
#include "ui/label.h"

using NightsLook = vqtest::StreetPicture;

// The dance panel over the club's floor at night, asking for "A ◀", kept as a picture.
TEST_F(NightsLook, TheDancePanelOverTheClubFloorAtNight) {
    vqtest::Game g({"--hora=23"});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::hud* h = m->hud.get();

    const eng::Vec3 club = m->_poi_named("CLUB");
    vq::player* p = m->player.get();
    const eng::Vec3 at = club + eng::Vec3(5.0f, 0.5f, 4.0f);
    p->set_global_position(at);
    p->yaw = std::atan2(club.x - at.x, club.z - at.z);
    p->pitch = -0.12;
    g.frames(10);

    vq::nights* n = m->nights.get();
    eng::rng().set_seed(5);  // the same steps every run: the left arrow comes within a few hits
    n->start_dance();
    ASSERT_TRUE(n->dance);
    // Hits until the dance asks for the left arrow.
    for (int i = 0; i < 12 && n->dance && n->dance->want != 2; ++i) n->dance_press(n->dance->want);
    ASSERT_TRUE(n->dance);
    ASSERT_EQ(n->dance->want, 2);
    g.frames(20);  // past the pop and the fade
    h->bars_t = 0.0;
    h->big_t = 0.0;
    g.frames(2);
    ASSERT_TRUE(n->dance);
    EXPECT_EQ(n->arrow_lbl->text(), "A ◀");
    EXPECT_TRUE(n->info_lbl->text().starts_with("Paso "));

    EXPECT_EQ(keep_shot(g, "baile.png"), "");
}
