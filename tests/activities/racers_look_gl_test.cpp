/*
 * Stages one street scene and keeps it as a picture. The player is set 16 m short of a hoop and a
 * challenge is raised so its column exists too; frames settle the view and the display timers are
 * zeroed before the shot.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "activities/racers.h"
#include "interface/hud.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/picture_game.h"
#include "world/city.h"

using RacersLook = vqtest::StreetPicture;

// A golden hoop beyond the stunt ramp of cell (1, 2) and the invitation's column on crossing (1, 2).
TEST_F(RacersLook, AHoopBeyondARampAndTheInvitationColumn) {
    vqtest::Game g({"--hora=13"});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::hud* h = m->hud.get();
    vq::racers* r = m->racers.get();
    g.frames(1);
    ASSERT_EQ(r->hoops.size(), 6u);
    m->stats["saltos_unicos_mask"] = 0;
    for (auto& hoop : r->hoops) hoop->set_visible(true);
    r->on_invite("Amigo", "★ te reta a «Sprint del Puerto» [c:0:1:2]");
    ASSERT_TRUE(r->invite_column);

    const eng::Vec3 hoop = r->hoops[0]->global_position();
    EXPECT_TRUE(r->hoops[0]->is_visible_in_tree());
    const eng::Vec3 look{hoop.x + 8.0f, 0.0f, hoop.z - 1.0f};
    vq::player* p = m->player.get();
    const eng::Vec3 at{hoop.x - 16.0f, 0.5f, hoop.z + 5.0f};
    p->set_global_position(at);
    // Yaw is the atan2 of the x over the z difference, so 0 faces +z: here 24 over -6, about 1.82
    // rad.
    p->yaw = std::atan2(look.x - at.x, look.z - at.z);
    p->pitch = -0.05;
    g.frames(10);
    h->bars_t = 0.0;
    h->big_t = 0.0;
    h->msg_t = 0.0;
    g.frames(2);

    EXPECT_EQ(keep_shot(g, "aros.png"), "");
}
