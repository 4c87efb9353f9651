/*
 * Plays the bus route, the truck load and the vigilante mode with the player already seated in a
 * car of the chosen type. A test starts a job by name, puts the player or the suspect where the
 * job looks for them and lets one tick decide. A filled j->job means that work is going on and an
 * empty one that it has ended; money, stats and HUD lines show how.
 */
#include <gtest/gtest.h>

#include <string>

#include "activities/jobs2.h"
#include "activities/play_fixture.h"
#include "interface/hud.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"

using vqtest::Play;

namespace {
// Built as a local object and not as a gtest fixture, so that each test picks its vehicle type and
// can open a second, fresh game.
struct Jobs : Play {
    vq::jobs2* j = nullptr;
    vq::car* c = nullptr;
    explicit Jobs(const std::string& type) {
        j = m->jobs2.get();
        c = m->_spawn_car(m->player->global_position() + eng::Vec3(0, 0.6f, 0), 0.0f, false, vq::origin::event, type);
        m->player->vehicle = c;
        c->speed = 0.0;
    }
    // Ticks the jobs object alone, without a frame of the whole game.
    void step() { j->tick(STEP); }
    // The bus stands on its next stop and stops.
    void at_stop() {
        m->player->set_global_position(j->job->stop + eng::Vec3(0, 0.5f, 0));
        c->speed = 0.0;
        step();
    }
};
}  // namespace

TEST(VehicleJobs, TheBusRoutePaysEighteenEightyAndLeavingKeepsWhatWasEarned) {
    {
        Jobs s("autobus");
        const int64_t before = s.m->money;
        s.j->start("bus");
        ASSERT_TRUE(s.j->job);
        EXPECT_EQ(s.j->text(), "AUTOBÚS · parada 1/6 · 200 s");
        for (int k = 0; k < 6; ++k) s.at_stop();
        EXPECT_FALSE(s.j->job);
        EXPECT_EQ(s.m->money - before, 1880);
        EXPECT_TRUE(s.headline("RUTA COMPLETADA"));
    }
    Jobs s("autobus");
    const int64_t before = s.m->money;
    s.j->start("bus");
    s.at_stop();
    s.at_stop();
    // Emptying the reference is what getting out looks like to the job. The 360 from two stops was
    // paid on the way and stays.
    s.m->player->vehicle = {};
    s.step();
    EXPECT_FALSE(s.j->job);
    EXPECT_EQ(s.m->money - before, 360);
    EXPECT_EQ(s.told("msg").back(), "Trabajo terminado: Te has bajado del vehículo");
}

TEST(VehicleJobs, TheTruckPayFallsWithTheLoadsHealthToAFloorOfSevenHundred) {
    // Pay follows health from 3500 for a whole load: half gives 1750 and a fifth 700. At 5 of 100
    // the share would be 175, so the floor of 700 applies.
    EXPECT_EQ(vq::jobs2::load_pay(20.0, 100.0), 700);
    EXPECT_EQ(vq::jobs2::load_pay(5.0, 100.0), 700);
    EXPECT_EQ(vq::jobs2::load_pay(50.0, 100.0), 1750);
    Jobs s("camion");
    const int64_t before = s.m->money;
    s.j->start("camion");
    ASSERT_TRUE(s.j->job);
    EXPECT_GE(s.j->job->drop.x, 300.0f);
    EXPECT_LE(s.j->job->drop.x, 500.0f);
    EXPECT_FLOAT_EQ(s.j->job->drop.z, 694.0f);
    s.m->player->set_global_position(s.j->job->drop + eng::Vec3(3, 0, 0));
    s.step();
    EXPECT_FALSE(s.j->job);
    EXPECT_EQ(s.m->money - before, 3500);
    EXPECT_EQ(s.m->stat("cargas"), 1);
}

TEST(VehicleJobs, ASuspectStoppingNearInItsFirstFiveSecondsIsNotCaught) {
    Jobs s("policia");
    s.j->start("vigilante");
    ASSERT_TRUE(s.j->job);
    vq::car* p = s.j->job->perp.get();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->has_tag("perp"));
    EXPECT_EQ(s.j->job->lvl, 1);
    EXPECT_EQ(s.told("feed").back().rfind("[RADIO] Sospechoso en un ", 0), 0u);
    const int64_t before = s.m->money;
    auto hold = [&] {
        p->set_global_position(s.m->player->global_position() + eng::Vec3(4, 0, 0));
        p->speed = 0.0;
    };
    hold();
    s.step();
    EXPECT_EQ(s.j->job->lvl, 1);
    // The clock runs down, and 84.9 is just past the first five seconds. The same stop that was
    // ignored above now counts as a catch.
    s.j->job->t = 84.9;
    hold();
    s.step();
    EXPECT_EQ(s.j->job->lvl, 2);
    EXPECT_EQ(s.m->money - before, 650);
    EXPECT_EQ(s.m->stat("vigilante_max"), 1);
}

TEST(VehicleJobs, TheFifthSuspectDrivesAtOneAndAHalfAndPaysSixteenFifty) {
    EXPECT_DOUBLE_EQ(vq::jobs2::perp_speed_mult(5), 1.5);
    EXPECT_EQ(vq::jobs2::perp_pay(5), 1650);
    Jobs s("policia");
    s.j->start("vigilante");
    s.j->job->lvl = 4;
    vq::car* old = s.j->job->perp.get();
    s.j->job->perp = {};
    s.step();  // gone: the next suspect is called with no pay
    ASSERT_EQ(s.j->job->lvl, 5);
    vq::car* p = s.j->job->perp.get();
    ASSERT_TRUE(p && p != old);
    const vq::VehicleType* t = p->type();
    ASSERT_TRUE(t);
    // Read after the new suspect has been called, so the difference holds only the pay for the
    // fifth one.
    const int64_t before = s.m->money;
    // A wrecked suspect counts as stopped too, with no need to be near it.
    p->health = 0.0;
    s.step();
    EXPECT_EQ(s.m->money - before, 1650);
    EXPECT_EQ(s.m->stat("vigilante_max"), 5);
}

TEST(VehicleJobs, APatrolCarOffersTheModeOnlyWithoutStarsAndStarsNeverEndIt) {
    Jobs s("policia");
    s.m->set_wanted(2);
    s.m->prompt.clear();
    s.step();
    EXPECT_EQ(s.m->prompt, "");
    s.m->set_wanted(0);
    s.m->prompt = "[F] Bajar";
    s.step();
    EXPECT_EQ(s.m->prompt, "[E] Modo VIGILANTE");
    // A prompt that already uses E is kept, while the F prompt above gives way to the job's offer.
    s.m->prompt = "[E] Robar la tienda";
    s.step();
    EXPECT_EQ(s.m->prompt, "[E] Robar la tienda");
    s.j->start("vigilante");
    s.m->set_wanted(3);
    s.step();
    EXPECT_TRUE(s.j->job);
    s.j->end("");
    // The bus job is the contrast: a single star ends it, where three left the vigilante running.
    Jobs b("autobus");
    b.j->start("bus");
    b.m->set_wanted(1);
    b.step();
    EXPECT_FALSE(b.j->job);
}
