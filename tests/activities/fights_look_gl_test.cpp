/*
 * Stages a fight at the gym, lets it run until the opponent's bar and the ring of spectators are
 * in place, and keeps the frame as a picture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "activities/fights.h"
#include "activities/tutorial.h"
#include "interface/hud.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/picture_game.h"

using FightsLook = vqtest::StreetPicture;

// A fight by the gym's door: the opponent's bar at the top, the ring of spectators round it.
TEST_F(FightsLook, AFightByTheGymDoorWithTheBarAndTheRing) {
    vqtest::Game g({"--hora=13"});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::hud* h = m->hud.get();
    m->stats["tuto"] = vq::tutorial::SKIPPED;

    const eng::Vec3 gym = m->_poi_named("GIMNASIO");
    vq::player* p = m->player.get();
    p->set_global_position(gym + eng::Vec3(0.0f, 0.5f, 3.0f));
    p->yaw = 0.0;
    p->pitch = -0.18;
    g.frames(10);

    vq::fights* f = m->fights.get();
    f->start(2, 1500);
    ASSERT_TRUE(f->fight);
    f->fight->npc->health = 96.0;  // a few punches in
    g.frames(20);
    // Start-up messages and feed cards would cover the scene. Their timers are zeroed and each
    // card is aged to the end of its life, then two more frames let the screen catch up before the
    // shot.
    h->bars_t = 0.0;
    h->big_t = 0.0;
    h->msg_t = 0.0;
    h->bar_h = 0.0f;
    for (auto& card : h->feed) card.age = card.life;
    g.frames(2);
    ASSERT_TRUE(f->fight);
    EXPECT_TRUE(f->overlay->visible);

    EXPECT_EQ(keep_shot(g, "pelea.png"), "");
}
