/*
 * Plays the boat race, the ring race and the parcel drops in a running game, with the player
 * seated in a spawned boat or helicopter. The Air fixture puts that vehicle on a gate and ticks
 * the job with a zero step, so progress depends on position alone and the race clock keeps the
 * value a test wrote into it. Results are read from shared game state: money, stats, the prompt,
 * the shop menu and the interface's messages. The gate index and the clock belong to the running
 * job, so they are read before the job ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "activities/play_fixture.h"
#include "core/input.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/coast.h"

using vqtest::Play;

namespace {
struct Air : Play {
    vq::airjobs* a = nullptr;
    vq::car* c = nullptr;
    // Seats the player by setting the vehicle link directly, with no walk to a door. The type must
    // suit the job under test: "lancha" for the boat race, "helicoptero" for the rings and the
    // drops.
    explicit Air(const std::string& type) {
        a = m->airjobs.get();
        c = m->_spawn_car(m->player->global_position() + eng::Vec3(0, 0.6f, 0), 0.0f, false, vq::origin::event, type);
        m->player->vehicle = c;
        c->speed = 0.0;
    }
    eng::Input& in() { return g.tree.input(); }
    // One frame of the job with no time passing, the vehicle held at `at`.
    void at(const eng::Vec3& p) {
        c->set_global_position(p);
        a->tick(0.0);
    }
    // Runs a whole race, the clock set to `t` before the last gate.
    void race(const std::string& kind, double t) {
        a->start(kind);
        // A failed ASSERT in a helper leaves the helper alone, not the test that called it, so the
        // caller's own checks still run afterwards.
        ASSERT_TRUE(a->job);
        const auto points = kind == "boat" ? vq::airjobs::buoy_points() : vq::airjobs::ring_points();
        // Testing the job again on each pass keeps the loop from writing to the clock of a job
        // that ended early.
        for (size_t k = 0; k < points.size() && a->job; ++k) {
            // Written before the last gate is reached, because reaching it settles the prize. The
            // tick there adds no time, so a race given 60.0 is paid for exactly 60.0 s.
            if (k + 1 == points.size()) a->job->t = t;
            at(points[k]);
        }
        // Passing the last gate must end the job by itself; no call to end() is made here.
        EXPECT_FALSE(a->job);
    }
    // A new press of the interact key, in a frame of its own.
    void press() {
        // The release and the new input frame come first, because a key that is still down would
        // not count as newly pressed. The key stays down afterwards, so a test that goes on must
        // release it or call press() again.
        in().action_release("interact");
        in().begin_frame();
        in().action_press("interact");
    }
    eng::Node* crate() const {
        // A crate queued for deletion can still be among the children until the tree removes it,
        // so it is passed over and counts as gone.
        for (auto& ch : m->children())
            if (ch->name() == "AirCrate" && !ch->is_queued_for_deletion()) return ch.get();
        return nullptr;
    }
};
}  // namespace

TEST(AirJobs, PrizesFallWithTheTimeToTheirFloors) {
    struct Case {
        double t;
        int64_t boat, rings;
    };
    // The boat pays 5000 up to 40 s and then loses 50 a second: 45 s gives 5000 - 5 x 50 = 4750,
    // and 128 s gives 600, its floor. The rings pay 6000 up to 45 s and lose 60 a second: 60 s
    // gives 6000 - 15 x 60 = 5100, and 128 s gives 1020, still above their floor of 800.
    for (const Case& k : {Case{10.0, 5000, 6000}, Case{40.0, 5000, 6000}, Case{45.0, 4750, 6000},
                          Case{60.0, 4000, 5100}, Case{128.0, 600, 1020}, Case{500.0, 600, 800}}) {
        EXPECT_EQ(vq::airjobs::boat_prize(k.t), k.boat) << k.t;
        EXPECT_EQ(vq::airjobs::ring_prize(k.t), k.rings) << k.t;
    }
}

TEST(AirJobs, TheCoursesHangOnTheirCrossingsAndCircleTheIsland) {
    const auto rings = vq::airjobs::ring_points();
    ASSERT_EQ(rings.size(), 10u);
    // A ring takes x and z from a street crossing and has a height of its own: 30 m for the first,
    // 25 m for the last.
    const eng::Vec3 first = vq::city::intersection({6, 1});
    EXPECT_FLOAT_EQ(rings[0].x, first.x);
    EXPECT_FLOAT_EQ(rings[0].z, first.z);
    EXPECT_FLOAT_EQ(rings[0].y, 30.0f);
    EXPECT_FLOAT_EQ(rings[9].y, 25.0f);
    const auto buoys = vq::airjobs::buoy_points();
    // Eleven gates on ten different spots: the last repeats the first, so the lap closes where it
    // began.
    ASSERT_EQ(buoys.size(), 11u);
    EXPECT_NEAR(buoys[0].x, vq::coast::ISLAND.x, 1e-3);
    EXPECT_NEAR(buoys[0].z, vq::coast::ISLAND.z - 88.0f, 1e-3);
    EXPECT_FLOAT_EQ(buoys[0].y, -0.2f);
    EXPECT_EQ(buoys[10], buoys[0]);
    // The distance is measured on the ground plane, as the buoys' height has no part in the 88 m
    // radius.
    for (const auto& b : buoys)
        EXPECT_NEAR(std::hypot(b.x - vq::coast::ISLAND.x, b.z - vq::coast::ISLAND.z), 88.0, 1e-3);
}

// The best time is kept in tenths of a second, cut and not rounded: 39.97 s becomes 399. The race
// counter goes up with each finished race, including one that sets no record.
TEST(AirJobs, TheBoatRaceCountsElevenBuoysAndPaysByTime) {
    Air s("lancha");
    // Looked up with count(), since the claim is that the key is absent before the first race,
    // which a value of 0 would not show.
    EXPECT_EQ(s.m->stats.count("lanchas_mejor"), 0u);
    EXPECT_EQ(s.m->stats.count("carreras_lancha"), 0u);
    s.a->start("boat");
    EXPECT_EQ(s.a->text(), "LANCHAS · 0/11 · 0:00.0");
    EXPECT_TRUE(s.headline("CARRERA DE LANCHAS"));
    ASSERT_TRUE(s.a->target());
    EXPECT_EQ(*s.a->target(), vq::airjobs::buoy_points()[0]);
    // Ends the race begun above without finishing it, so that race() starts from an idle state and
    // the counter below still comes to 1.
    s.a->end("");
    const int64_t before = s.m->money;
    s.race("boat", 39.97);
    EXPECT_EQ(s.m->money - before, 5000);
    EXPECT_EQ(s.m->stat("lanchas_mejor"), 399);
    EXPECT_EQ(s.m->stat("carreras_lancha"), 1);
    EXPECT_TRUE(s.a->rings.empty());
    s.race("boat", 60.0);
    // Measured from the same starting sum: 5000 for the first race and 4000 for 60 s.
    EXPECT_EQ(s.m->money - before, 9000);
    EXPECT_EQ(s.m->stat("lanchas_mejor"), 399);  // a slower time is not written
    s.race("boat", 30.05);
    EXPECT_EQ(s.m->stat("lanchas_mejor"), 300);  // truncated to tenths
    EXPECT_EQ(s.m->stat("carreras_lancha"), 3);
}

TEST(AirJobs, TheRingRaceShowsTheCurrentRingAndTheNextAndKeepsTheBestTime) {
    Air s("helicoptero");
    EXPECT_EQ(s.m->stat("anillos_mejor"), 0);
    s.a->start("rings");
    EXPECT_EQ(s.a->text(), "ANILLOS · 0/10 · 0:00.0");
    // All ten rings exist from the start; visibility alone tells the player which two matter.
    ASSERT_EQ(s.a->rings.size(), 10u);
    EXPECT_TRUE(s.a->rings[0]->visible());
    EXPECT_TRUE(s.a->rings[1]->visible());
    EXPECT_FALSE(s.a->rings[2]->visible());
    const auto points = vq::airjobs::ring_points();
    // Straight above the ring's centre, so the height alone decides: 8.5 m misses and 7.5 m
    // passes.
    s.at(points[0] + eng::Vec3(0, 8.5f, 0));  // out of reach in 3D
    EXPECT_EQ(s.a->job->i, 0);
    s.at(points[0] + eng::Vec3(0, 7.5f, 0));
    EXPECT_EQ(s.a->job->i, 1);
    EXPECT_FALSE(s.a->rings[0]->visible());
    EXPECT_TRUE(s.a->rings[2]->visible());
    EXPECT_EQ(*s.a->target(), points[1]);
    s.a->end("");
    const int64_t before = s.m->money;
    // 50 s is 5 s over the limit, so 6000 - 5 x 60 = 5700. The 400 s race adds the floor of 800,
    // which makes 6500, and leaves the record at 500 tenths, shown in the menu as 0:50.0.
    s.race("rings", 50.0);
    EXPECT_EQ(s.m->money - before, 5700);
    EXPECT_EQ(s.m->stat("anillos_mejor"), 500);
    s.race("rings", 400.0);
    EXPECT_EQ(s.m->money - before, 6500);
    EXPECT_EQ(s.m->stat("anillos_mejor"), 500);
    s.a->open_menu();
    ASSERT_TRUE(s.m->shop->open_now());
    EXPECT_EQ(s.m->shop->title, "TRABAJOS AÉREOS");
    ASSERT_EQ(s.m->shop->items.size(), 2u);
    EXPECT_TRUE(s.m->shop->items[1].desc.ends_with("Mejor tiempo: 0:50.0"));
    s.m->shop->close();
}

TEST(AirJobs, TheMenuSaysNoBestTimeAndStartsTheJobs) {
    Air s("helicoptero");
    s.a->open_menu();
    ASSERT_EQ(s.m->shop->items.size(), 2u);
    EXPECT_EQ(s.m->shop->items[0].name, "Contrabando aéreo");
    EXPECT_EQ(s.m->shop->items[0].label, "Aceptar");
    EXPECT_TRUE(s.m->shop->items[1].desc.ends_with("Mejor tiempo: sin marca"));
    // Choosing a menu entry closes the shop and starts the job in one call.
    s.m->shop->items[1].cb();
    EXPECT_FALSE(s.m->shop->open_now());
    ASSERT_TRUE(s.a->job);
    EXPECT_EQ(s.a->job->kind, "rings");
}

// With the three zones on one spot, a press that served more than one zone would show at once in
// the index. The vehicle hangs 4 m to the side to show that a drop need not be dead centre.
TEST(AirJobs, TwoZonesOnOneCrossingTakeTwoPressesAndOnlyLowPressesCount) {
    Air s("helicoptero");
    const int64_t before = s.m->money;
    s.a->start("drop");
    ASSERT_EQ(s.a->zones.size(), 3u);
    EXPECT_EQ(s.a->text(), "CONTRABANDO AÉREO · zonas 0/3 · [E] para soltar");
    const eng::Vec3 p = vq::city::intersection({3, 3});
    for (auto& z : s.a->zones) z->set_global_position(p);
    s.press();
    // 61 m is refused and 60 m is accepted, so the limit itself still counts as low enough. The
    // refused press leaves the index at 0.
    s.at(p + eng::Vec3(4, 61, 0));
    EXPECT_EQ(s.m->prompt, "Baja por debajo de 60 m para soltar el paquete");
    EXPECT_EQ(s.a->job->i, 0);
    s.press();
    s.at(p + eng::Vec3(4, 60, 0));
    EXPECT_EQ(s.m->prompt, "[E] Soltar el paquete");
    EXPECT_EQ(s.a->job->i, 1);
    EXPECT_TRUE(s.a->zones[0]->has_tag("hecho"));
    EXPECT_FALSE(s.a->zones[1]->has_tag("hecho"));
    s.in().begin_frame();  // the key still held is no new press
    s.at(p + eng::Vec3(4, 30, 0));
    EXPECT_EQ(s.a->job->i, 1);
    s.press();
    s.at(p + eng::Vec3(4, 30, 0));
    EXPECT_EQ(s.a->job->i, 2);
    // Two parcels are down and nothing is paid yet; the whole 7500 comes with the third.
    EXPECT_EQ(s.m->money, before);
    s.press();
    s.at(p + eng::Vec3(4, 30, 0));
    s.in().action_release("interact");
    EXPECT_FALSE(s.a->job);
    EXPECT_TRUE(s.a->zones.empty());
    EXPECT_EQ(s.m->money - before, 7500);
    EXPECT_EQ(s.m->stat("contrabando_aereo"), 1);
    EXPECT_TRUE(s.headline("CONTRABANDO ENTREGADO"));
}

TEST(AirJobs, ACrateIsFreedTwelveSecondsAfterItsDrop) {
    Air s("helicoptero");
    s.a->start("drop");
    vq::car* heli = s.c;
    heli->set_global_position(s.a->zones[0]->global_position() + eng::Vec3(0, 30, 0));
    // Dropped by a direct call, with neither key nor prompt, so the crate's age starts at a known
    // moment.
    s.a->drop(s.a->zones[0].get(), heli->global_position());
    ASSERT_TRUE(s.crate());
    EXPECT_EQ(s.a->job->i, 1);
    // The crate outlives its job: ending the job and leaving the helicopter must not remove it
    // before its time.
    s.a->end("");
    s.m->player->vehicle = {};
    s.seconds(11.0);
    EXPECT_TRUE(s.crate());
    // A slow-motion spell of the street (held in real time) may stretch the game's clock.
    EXPECT_GE(s.until([&] { return !s.crate(); }, 30.0), 0.0);
}

TEST(AirJobs, ASuspiciousFlightRaisesStarsToTwoButNeverLowersThem) {
    Air s("helicoptero");
    // A fixed seed makes the sixty draws the same on each run, so the test cannot pass or fail by
    // luck.
    eng::rng().set_seed(88);
    bool raised = false;
    for (int k = 0; k < 60; ++k) {
        s.m->set_wanted(0);
        s.a->start("drop");
        // The stars are reset before each start, so the two outcomes are no suspicion (0) and
        // suspicion (2). The second loop starts from 3, where suspicion must not pull the level
        // down to 2.
        EXPECT_TRUE(s.m->wanted == 0 || s.m->wanted == 2) << s.m->wanted;
        raised |= s.m->wanted == 2;
        s.a->end("");
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(s.told("feed").empty());
    EXPECT_EQ(s.told("feed").back(), "¡La policía sospecha del vuelo!");
    for (int k = 0; k < 20; ++k) {
        s.m->set_wanted(3);
        s.a->start("drop");
        EXPECT_EQ(s.m->wanted, 3);
        s.a->end("");
    }
}

TEST(AirJobs, LeavingTheAircraftOrTheBoatEndsTheJob) {
    for (const char* kind : {"drop", "rings"}) {
        Air s("helicoptero");
        s.a->start(kind);
        s.a->tick(0.1);
        ASSERT_TRUE(s.a->job);
        // Cutting the link stands for getting out; the next tick notices the empty seat, ends the
        // job and clears its rings or zones.
        s.m->player->vehicle = {};
        s.a->tick(0.1);
        EXPECT_FALSE(s.a->job) << kind;
        EXPECT_TRUE(s.a->rings.empty() && s.a->zones.empty());
        EXPECT_EQ(s.told("msg").back(), "Has dejado el helicóptero");
    }
    Air s("lancha");
    s.a->start("boat");
    s.a->tick(0.5);
    EXPECT_EQ(s.a->text(), "LANCHAS · 0/11 · 0:00.5");
    s.m->player->vehicle = {};
    s.a->tick(0.1);
    EXPECT_FALSE(s.a->job);
    EXPECT_EQ(s.told("msg").back(), "Has dejado la lancha");
}

TEST(AirJobs, TheBoatOffersItsRaceOnlyIdleWithoutStarsAndThePadOffersTheMenu) {
    {
        Air s("lancha");
        // The race offer may replace the hint about getting out, but not another [E] prompt such
        // as fishing, since both would answer to the same key.
        s.m->prompt = "[F] bajar del coche";
        s.a->tick(0.0);
        EXPECT_EQ(s.m->prompt, "[E] Carrera de lanchas alrededor de la isla");
        s.m->prompt = "[E] Pescar";
        s.a->tick(0.0);
        EXPECT_EQ(s.m->prompt, "[E] Pescar");
        s.m->set_wanted(1);
        s.m->prompt.clear();
        s.a->tick(0.0);
        EXPECT_EQ(s.m->prompt, "");
        s.m->set_wanted(0);
        s.press();
        s.a->tick(0.0);
        s.in().action_release("interact");
        ASSERT_TRUE(s.a->job);
        EXPECT_EQ(s.a->job->kind, "boat");
    }
    Air s("helicoptero");
    const eng::Vec3 pad = s.m->arsenal->pad;
    // At 15 m above the pad the old prompt stays. At 13 m the pad's offer replaces it, even though
    // it is an [E] prompt too.
    s.m->prompt = "[E] Algo";
    s.at(pad + eng::Vec3(0, 15, 0));
    EXPECT_EQ(s.m->prompt, "[E] Algo");
    s.at(pad + eng::Vec3(0, 13, 0));
    EXPECT_EQ(s.m->prompt, "[E] Trabajos aéreos");
    s.press();
    s.at(pad + eng::Vec3(0, 13, 0));
    s.in().action_release("interact");
    EXPECT_TRUE(s.m->shop->open_now());
    EXPECT_EQ(s.m->shop->title, "TRABAJOS AÉREOS");
    s.m->shop->close();
}
