/*
 * Tests the rented helicopter, the base jumps and the military zone with its tank in a running
 * game. Most cases place the player with stand() or board(), call the arsenal's own step directly
 * and read the prompt, the stars, the money and the stats it leaves behind. Two kinds of time are
 * at work: ticks carry game seconds for the tank and its cannon, while the landing rule reads the
 * real clock, which HandClock replaces. Raw car pointers are used after a removal only while no
 * frame has run since.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "activities/arsenal.h"
#include "activities/play_fixture.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "people/player.h"
#include "render/camera.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Play;

namespace {
// Compares addresses without following them, so it also answers for a car that has just been taken
// off the list.
bool listed(const vq::main* m, const vq::car* c) {
    return std::any_of(m->cars.begin(), m->cars.end(), [c](const auto& w) { return w.get() == c; });
}
void stand(Play& p, const eng::Vec3& at) {
    vq::player* pl = p.m->player.get();
    // The player must be out of the car before being moved, and the speed is cleared so that no
    // earlier motion carries them off the spot.
    if (pl->in_vehicle()) pl->exit_vehicle();
    pl->velocity = eng::Vec3(0.0f);
    pl->set_global_position(at + eng::Vec3(0.0f, 0.5f, 0.0f));
}
// The player in car c, entered the ordinary way.
void board(Play& p, vq::car* c) {
    // Two metres to the side puts the player within reach of the door. The check on the vehicle
    // matters because try_enter() takes no car as an argument, so it could pick another one
    // nearby.
    stand(p, c->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
    p.m->player->try_enter();
    ASSERT_EQ(p.m->player->vehicle.get(), c);
}
// A clock moved by hand for the real-time rules, put back when the test ends.
struct HandClock {
    eng::ManualClock c;
    HandClock() {
        c.ms = 100'000;
        eng::set_clock(&c);
    }
    ~HandClock() { eng::set_clock(nullptr); }
};
}  // namespace

TEST(Helipad, StandsInTheParkWithItsDoorAndRentsFromRankTwo) {
    Play p;
    vq::arsenal* a = p.m->arsenal.get();
    EXPECT_EQ(a->pad, eng::Vec3(479.0f, 0.0f, 95.0f));
    const auto& pois = p.m->city->pois;
    auto it = std::find_if(pois.begin(), pois.end(), [](const vq::Poi& q) { return q.kind == "helipuerto"; });
    ASSERT_NE(it, pois.end());
    EXPECT_EQ(it->name, "RIVAZIVOVI DERARE");
    EXPECT_EQ(it->pos, eng::Vec3(486.5f, 0.0f, 95.0f));

    p.m->money = 10'000;
    p.m->xp = 0;
    a->open_pad();
    ASSERT_EQ(p.m->shop->items.size(), 1u);
    EXPECT_FALSE(p.m->shop->items[0].enabled);
    EXPECT_TRUE(p.m->shop->items[0].desc.ends_with("  (necesitas rango Atracador)"));
    // The callback is called although the entry is disabled: the rank rule has to hold in the
    // action too, not just in how the menu looks.
    p.m->shop->items[0].cb();
    EXPECT_EQ(p.m->money, 10'000);
    // 1500 points reach the rank that was missing. The rent is then 10,000 - 7,500 = 2,500.
    p.m->xp = 1500;
    a->open_pad();
    ASSERT_TRUE(p.m->shop->items[0].enabled);
    p.m->shop->items[0].cb();
    EXPECT_EQ(p.m->money, 7'500);
    ASSERT_TRUE(a->heli);
    EXPECT_EQ(a->heli->type_id, "helicoptero");
    EXPECT_EQ(a->heli->car_id, vq::origin::heli_rent);
    EXPECT_TRUE(p.headline("HELICÓPTERO LISTO"));
}

TEST(Helipad, RentingAgainReplacesTheOldHelicopterUnlessThePlayerSitsInIt) {
    Play p;
    vq::arsenal* a = p.m->arsenal.get();
    vq::car* first = a->rent_heli();
    vq::car* second = a->rent_heli();
    // The first helicopter leaves the car list at once but is merely queued for deletion, so its
    // pointer can still be read here. Once the frames below have run it must not be touched.
    EXPECT_TRUE(first->is_queued_for_deletion());
    EXPECT_FALSE(listed(p.m, first));
    EXPECT_TRUE(listed(p.m, second));
    p.g.frames(2);
    board(p, second);
    // With the player on board, the second helicopter is kept and the third is put on the pad
    // beside it in the list, so nobody loses the aircraft they sit in.
    vq::car* third = a->rent_heli();
    EXPECT_FALSE(second->is_queued_for_deletion());
    EXPECT_TRUE(listed(p.m, second));
    EXPECT_TRUE(listed(p.m, third));
    EXPECT_LT(glm::distance(third->global_position(), a->pad + eng::Vec3(0.0f, 0.4f, 0.0f)), 0.5f);
}

TEST(BaseJump, TheDoorPromptShowsOnlyOnFootWithoutStars) {
    Play p;
    vq::arsenal* a = p.m->arsenal.get();
    const eng::Vec3 door = vq::arsenal::_tower_door(0);
    EXPECT_EQ(door, eng::Vec3(182.0f, 0.0f, 228.0f));
    stand(p, door + eng::Vec3(2.0f, 0.0f, 0.0f));
    p.m->set_wanted(0);
    p.m->prompt.clear();
    a->_jumps();
    EXPECT_EQ(p.m->prompt, "[E] SALTO BASE desde TORRE SOMBRA · 300 € (aterriza en la diana)");
    p.m->set_wanted(1);
    p.m->prompt.clear();
    a->_jumps();
    EXPECT_EQ(p.m->prompt, "");
    p.m->set_wanted(0);
    vq::car* c = p.m->_spawn_car(door + eng::Vec3(2.0f, 0.0f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
    p.m->cars.emplace_back(c);
    board(p, c);
    // Moved right onto the door while seated, so the missing prompt comes from the vehicle and not
    // from the distance.
    p.m->player->set_global_position(door);
    p.m->prompt.clear();
    a->_jumps();
    EXPECT_EQ(p.m->prompt, "");
}

TEST(BaseJump, LandingTableAndNoLandingInTheFirstSecond) {
    struct Case {
        float d;
        int64_t prize;
        int centre;
    } cases[] = {{1.9f, 3000, 1}, {6.0f, 400, 0}, {15.0f, 0, 0}};
    // Bands by distance from the centre: 1.9 m pays 3000 and counts as a hit in the middle, 6 m
    // pays 400, and 15 m pays nothing but still counts as a jump.
    for (const Case& c : cases) {
        // Declared before the game so that it is destroyed after it; in the other order the game
        // would shut down without the clock it was started with.
        HandClock clock;
        Play p;
        vq::arsenal* a = p.m->arsenal.get();
        a->base_jump(2);
        ASSERT_TRUE(a->base);
        EXPECT_EQ(a->base->target, vq::arsenal::park_centre(0));
        EXPECT_EQ(a->base->target, eng::Vec3(336.0f, 0.0f, 308.0f));
        EXPECT_TRUE(p.m->player->has_tag("para"));
        EXPECT_FLOAT_EQ(p.m->player->global_position().y, 165.0f);
        // Down on the grass at once: still within the first real second.
        p.m->player->clear_tag("para");
        stand(p, a->base->target + eng::Vec3(c.d, 0.0f, 0.0f));
        // Read after the jump has begun, so the difference below is the landing prize and no cost
        // of the jump.
        const int64_t cash = p.m->money;
        // Twenty frames pass in the game while the hand clock stands still, so the landing must
        // not be judged yet. Moving it by 1.2 s passes the one-second limit.
        p.g.frames(20);
        ASSERT_TRUE(a->base) << c.d;
        clock.c.advance(1.2);
        p.g.frames(2);
        EXPECT_FALSE(a->base) << c.d;
        EXPECT_EQ(p.m->money - cash, c.prize) << c.d;
        EXPECT_EQ(p.m->stat("saltos_base"), 1) << c.d;
        EXPECT_EQ(p.m->stat("base_centro"), c.centre) << c.d;
        EXPECT_TRUE(p.headline("ATERRIZAJE")) << c.d;
    }
}

TEST(MilitaryZone, EnteringGivesThreeStarsOnceAndLeavesFour) {
    Play p;
    vq::arsenal* a = p.m->arsenal.get();
    EXPECT_TRUE(a->zone_built);
    EXPECT_TRUE(vq::arsenal::in_zone({530.0f, 2.2f, 700.0f}));
    EXPECT_FALSE(vq::arsenal::in_zone({515.0f, 2.2f, 700.0f}));
    stand(p, {530.0f, 2.1f, 700.0f});
    // Four stars are above what the alarm gives, so entering leaves them alone. From 0 the first
    // tick raises them to 3, and the second adds no further message.
    p.m->set_wanted(4);
    a->tick(0.01);
    EXPECT_EQ(p.m->wanted, 4);
    p.m->set_wanted(0);
    p.m->hud->lines.clear();
    a->tick(0.01);
    a->tick(0.01);
    EXPECT_EQ(p.m->wanted, 3);
    EXPECT_EQ(p.told("feed"), std::vector<std::string>{"¡Has entrado en una zona militar!"});
}

TEST(MilitaryZone, AnyTankPaysItsTheftOnceAndTheCannonKeepsItsPace) {
    Play p;
    vq::arsenal* a = p.m->arsenal.get();
    vq::car* t = p.m->_spawn_car(p.m->city->spawn_point + eng::Vec3(0.0f, 0.0f, 10.0f), 0.0f, false,
                                 vq::origin::event, "tanque");
    p.m->cars.emplace_back(t);
    p.g.frames(2);
    board(p, t);
    // Two ticks with the player seated: the theft is counted in one of them, and the tag on the
    // tank keeps the other from counting it again.
    a->tick(0.01);
    a->tick(0.01);
    EXPECT_EQ(p.m->stat("tanques"), 1);
    EXPECT_EQ(p.m->wanted, 5);
    EXPECT_TRUE(t->has_tag("robado"));
    // The 300 s wait was set once, and one tick of 0.01 s has already come off it.
    EXPECT_EQ(a->tank_t, 300.0 - 0.01);

    // Into the open sky, high above the towers: the blast goes off 170 m from the camera.
    t->set_global_position(t->global_position() + eng::Vec3(0.0f, 400.0f, 0.0f));
    p.m->player->pitch = vq::player::PITCH_MAX;
    p.g.frames(1);
    const eng::Vec3 cam = p.m->player->camera->global_position();
    a->fire_cannon(t);
    ASSERT_TRUE(a->last_blast);
    EXPECT_NEAR(glm::distance(*a->last_blast, cam), 170.0f, 0.05f);

    // Held trigger for 3 s: a shot at 0 and one at 1.6 s, none more.
    a->cannon_cd = 0.0;
    const int64_t shots = p.m->stat("canonazos");
    auto& in = p.g.tree.input();
    // 300 ticks of 0.01 s make 3 s. With a 1.6 s pause the shots fall at 0 and 1.6 s, and the next
    // would come at 3.2 s.
    for (int i = 0; i < 300; ++i) {
        in.action_press("shoot");
        a->tick(0.01);
        in.action_release("shoot");
        // A frame with no game time lets the input move on, so each pass is a new press, without
        // adding to the 3 s counted by the ticks.
        p.g.frames(1, 0.0);
    }
    EXPECT_EQ(p.m->stat("canonazos") - shots, 2);
    EXPECT_EQ(p.m->stat("tanques"), 1);
}

TEST(MilitaryZone, TheFirstLostTankComesBackAtOnceALaterOneAfter300s) {
    Play p;
    vq::arsenal* a = p.m->arsenal.get();
    ASSERT_TRUE(a->tank);
    vq::car* first = a->tank.get();
    EXPECT_FLOAT_EQ(first->global_position().x, 540.0f);
    EXPECT_FLOAT_EQ(first->global_position().z, 718.0f);
    EXPECT_EQ(a->guards.size(), 2u);
    // No health means lost. The replacement stands there after a single short step, as no wait is
    // running yet.
    first->health = 0.0;
    a->_zone(0.01);
    vq::car* second = a->tank.get();
    ASSERT_NE(second, first);
    EXPECT_TRUE(first->is_queued_for_deletion());
    second->health = 0.0;
    // The loss of the second tank has to wait: 100 + 199 = 299 s is still too early, and the last
    // second completes the 300.
    a->_zone(100.0);
    EXPECT_EQ(a->tank.get(), second);
    a->_zone(199.0);
    EXPECT_EQ(a->tank.get(), second);
    a->_zone(1.0);
    EXPECT_NE(a->tank.get(), second);
}
