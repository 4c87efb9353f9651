/*
 * Clears a stretch of street with a street_hold and then undoes it, comparing every position
 * before, during and after. The scene has one object for each case: moving traffic, a car, a
 * walker and a neighbour in the way, a car well aside, and a car that is to be spared. clear_along
 * takes things away and put_back returns them, so the state to compare with is recorded just
 * before the first call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/side.h"
#include "people/character.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "root/street_hold.h"
#include "vehicles/car.h"
#include "world/life.h"

using vq::car;
using vqtest::Game;

TEST(StreetHold, ParksMovingTrafficAndWhatStandsInTheWayThenPutsAllBackAsItWas) {
    Game g{std::vector<std::string>{}};
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    vq::main* m = g.m;
    ASSERT_FALSE(m->life->traffic.empty());
    ASSERT_FALSE(m->life->peds.empty());
    ASSERT_TRUE(m->side && !m->side->npcs.empty() && m->side->npcs[0].node.get());
    // The stretch runs 60 m along x from a to b, so a z offset from a is the distance to its line.
    // With a width of 8, the car at 3 is in the way and the one at 40 is not.
    const eng::Vec3 a = m->player->global_position() + eng::Vec3(0.0f, 0.0f, -30.0f);
    const eng::Vec3 b = a + eng::Vec3(60.0f, 0.0f, 0.0f);

    car* moving = static_cast<car*>(m->life->traffic.front().get());
    moving->speed = 9.0;
    car* in_way = m->_spawn_car(a + eng::Vec3(20.0f, 0.6f, 3.0f), 0.0f, false, vq::origin::event, "berlina");
    car* aside = m->_spawn_car(a + eng::Vec3(20.0f, 0.6f, 40.0f), 0.0f, false, vq::origin::event, "berlina");
    // This car stands right on the line and stays only because it is handed to clear_along as the
    // one to spare.
    car* own = m->_spawn_car(a + eng::Vec3(30.0f, 0.6f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
    auto* walker = dynamic_cast<eng::Node3D*>(m->life->peds.front().get());
    walker->set_global_position(a + eng::Vec3(10.0f, 0.0f, -2.0f));
    vq::side::Neighbour& who = m->side->npcs[0];
    const eng::Vec3 spot = a + eng::Vec3(40.0f, 0.1f, 1.0f);
    // A neighbour's place is kept twice, in pos and in its node, so both are set here and both are
    // checked at the end.
    who.pos = spot;
    who.node->set_global_position(spot);
    g.frames(1);
    const eng::Vec3 moving_at = moving->global_position();
    const double moving_speed = moving->speed;
    // If the car had stopped during that frame, the test would no longer cover moving traffic.
    ASSERT_GT(moving_speed, 0.05);
    const eng::Vec3 in_way_at = in_way->global_position(), aside_at = aside->global_position();
    const eng::Vec3 own_at = own->global_position(), walker_at = walker->global_position();

    vq::street_hold hold(*m);
    hold.clear_along(a, b, 8.0f, own);
    // Held things are taken over a kilometre away, not just stopped where they are.
    EXPECT_GT(glm::distance(moving->global_position(), moving_at), 1000.0f);
    EXPECT_TRUE(moving->remote_driven);
    EXPECT_EQ(moving->speed, 0.0);
    EXPECT_GT(glm::distance(in_way->global_position(), in_way_at), 1000.0f);
    EXPECT_GT(glm::distance(walker->global_position(), walker_at), 1000.0f);
    EXPECT_GT(glm::distance(who.pos, spot), 1000.0f);
    EXPECT_EQ(aside->global_position(), aside_at);
    EXPECT_EQ(own->global_position(), own_at);
    g.frames(30);
    EXPECT_GT(glm::distance(moving->global_position(), moving_at), 1000.0f);  // still, while held

    hold.put_back();
    EXPECT_EQ(hold.held(), 0u);
    // Positions and speed are compared exactly, because what was recorded has to come back
    // unchanged.
    EXPECT_EQ(moving->global_position(), moving_at);
    EXPECT_FALSE(moving->remote_driven);
    EXPECT_EQ(moving->speed, moving_speed);
    EXPECT_EQ(in_way->global_position(), in_way_at);
    EXPECT_EQ(walker->global_position(), walker_at);
    EXPECT_EQ(who.pos, spot);
    EXPECT_EQ(who.node->global_position(), spot);
}
