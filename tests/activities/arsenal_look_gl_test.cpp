#include <gtest/gtest.h>

#include <cmath>

#include "activities/arsenal.h"
#include "activities/tutorial.h"
#include "career/mega.h"
#include "interface/hud.h"
#include "people/player.h"
#include "render/label3d.h"
#include "root/game_fixture.h"
#include "support/picture_game.h"
#include "ui/basic.h"

using ArsenalLook = vqtest::StreetPicture;

// An owned safe house door at night, seen through the bullet-time tint, kept as a picture.
TEST_F(ArsenalLook, AnOwnedSafeHouseDoorAtNightThroughTheBulletTimeTint) {
    vqtest::Game g({"--hora=23"});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::hud* h = m->hud.get();

    vq::arsenal* a = m->arsenal.get();
    ASSERT_NE(a, nullptr);
    m->stats["pisos_mask"] = 1;
    const eng::Vec3 door = a->safes[0].pos;
    vq::player* p = m->player.get();
    const eng::Vec3 at = door + eng::Vec3(1.5f, 0.5f, -4.0f);
    p->set_global_position(at);
    // The camera looks along -z turned by yaw: past the player's right shoulder to the door.
    const eng::Vec3 look = door + eng::Vec3(-2.0f, 0.0f, 0.0f);
    p->yaw = std::atan2(-(look.x - at.x), -(look.z - at.z));
    p->pitch = 0.1;
    m->stats["sk_punteria"] = 1;
    m->stats["tuto"] = vq::tutorial::SKIPPED;
    g.frames(10);
    a->bullet_time();
    g.frames(3);
    h->bars_t = 0.0;
    h->help_t = 0.0;
    h->big_t = 0.0;
    h->msg_t = 0.0;
    g.frames(2);
    ASSERT_GT(a->bt_t, 0.0);
    EXPECT_EQ(a->safes[0].label->text, "TU PISO FRANCO");
    EXPECT_FLOAT_EQ(a->tint->color().a, vq::arsenal::TINT_ALPHA);

    EXPECT_EQ(keep_shot(g, "piso_franco.png"), "");
}
