/*
 * Checks street races and taxi fares, from drawing a course to paying the player. Play starts a
 * solo game past its opening messages; the tests then put the player in a car, place a race or
 * fare in the game state, and call _update_race or _update_taxi by hand with chosen time steps.
 * Results are read from money, records, statistics and the message lines. The course, par time and
 * fare calculations are also tested by themselves, without a game.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "activities/tutorial.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "people/character.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"

using eng::Vec3;
using vqtest::Game;

namespace {

// A game in play, past the tutorial, with no errand and empty message lists.
struct Play {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Play() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        m->stats["novedades_v"] = 100;
        m->stats["tuto"] = vq::tutorial::SKIPPED;
        m->job = nullptr;
        // These frames run before the lines are cleared, so anything they print is gone when the
        // test begins.
        g.frames(2);
        m->hud->lines.clear();
    }
    // Seats the player by setting the vehicle directly, without the entering step. The player's
    // position doesn't change, so tests move player and car separately.
    vq::car* drive(const std::string& type, const Vec3& at) {
        auto* c = m->_spawn_car(at, 0.0f, false, vq::origin::event, type);
        m->cars.emplace_back(c);
        m->player->vehicle = c;
        return c;
    }
    bool said(const std::string& kind, const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.kind == kind && l.text == text) return true;
        return false;
    }
    int count_said(const std::string& text) const {
        return static_cast<int>(std::count_if(m->hud->lines.begin(), m->hud->lines.end(),
                                              [&](const auto& l) { return l.text == text; }));
    }
    // A running race of one checkpoint far from the player, past its countdown.
    void racing(int id, double t, double par) {
        // Built by hand in place of _start_race, so a test picks its own elapsed time and par.
        vq::main::RaceRun r;
        r.id = id;
        // 200 m away, so an update can't finish the race until the test moves the player there.
        r.cps = {m->player->global_position() + Vec3(200.0f, 0.0f, 0.0f)};
        r.cps[0].y = 0.0f;
        r.t = t;
        r.par = par;
        r.go = true;
        m->race = r;
    }
};

// Crossing indices compare exactly and read more easily in a failure than positions in metres.
std::vector<std::pair<int, int>> cells(const std::vector<Vec3>& cps) {
    std::vector<std::pair<int, int>> out;
    for (const Vec3& p : cps) {
        const vq::Crossing c = vq::city::idx_of(p);
        out.emplace_back(c.x, c.y);
    }
    return out;
}

}  // namespace

// ---- the course -------------------------------------------------------------------------

TEST(RaceCourse, TheSameRaceFromTheSameCrossingWalksTheSameCheckpoints) {
    const Vec3 from = vq::city::intersection({3, 3});
    const auto a = vq::main::race_course(0, from);
    EXPECT_EQ(a, vq::main::race_course(0, from));
    // Another machine must draw this very course.
    const std::vector<std::pair<int, int>> golden{{2, 2}, {1, 1}, {2, 2}, {3, 1}, {2, 0}, {1, 1}};
    // A course may visit a crossing twice: {2, 2} and {1, 1} both come back here. Any change to
    // the order of random draws alters this list.
    EXPECT_EQ(cells(a), golden);
    for (const Vec3& p : a) EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(vq::main::race_course(2, from).size(), 15u);
}

TEST(RaceCourse, AnotherCrossingOrAnotherRaceGivesAnotherCourse) {
    const Vec3 from = vq::city::intersection({3, 3});
    const auto a = vq::main::race_course(1, from);
    EXPECT_NE(cells(a), cells(vq::main::race_course(1, vq::city::intersection({5, 2}))));
    EXPECT_NE(cells(a), cells(vq::main::race_course(0, from)));
}

TEST(RaceCourse, NoStepGoesStraightBackAndACornerLeavesByItsOtherWay) {
    eng::Random walk(12345);
    // A negative previous crossing means no step has been taken yet, so the first step has nothing
    // to turn back to.
    glm::ivec2 prev{-1, -1}, cur{0, 0};
    for (int k = 0; k < 5000; ++k) {
        const glm::ivec2 next = vq::main::race_step(cur, prev, walk);
        // Exactly one block along one axis: no diagonal, no standing still.
        EXPECT_EQ(std::abs(next.x - cur.x) + std::abs(next.y - cur.y), 1);
        if (prev.x >= 0) {
            EXPECT_NE(next, prev) << k;
        }
        prev = cur;
        cur = next;
    }
    // A corner has two ways out, and the one just used is barred, so the seed can't change the
    // answer.
    for (uint64_t seed = 0; seed < 20; ++seed) {
        eng::Random r(seed);
        EXPECT_EQ(vq::main::race_step({0, 0}, {1, 0}, r), glm::ivec2(0, 1));
        EXPECT_EQ(vq::main::race_step({0, 0}, {0, 1}, r), glm::ivec2(1, 0));
        EXPECT_EQ(vq::main::race_step({8, 8}, {7, 8}, r), glm::ivec2(8, 7));
    }
}

TEST(RaceStart, ARaceNumberOutsideTheListDoesNothing) {
    Play p;
    p.drive("deportivo", p.m->player->global_position() + Vec3(3, 0, 0));
    // Valid numbers are 0 to 2, so -1 and 3 are the nearest ones outside on each side.
    for (int n : {-1, 3, 1000}) {
        p.m->_start_race(n);
        EXPECT_FALSE(p.m->race.has_value()) << n;
    }
    p.m->_start_race(1);
    ASSERT_TRUE(p.m->race.has_value());
    EXPECT_EQ(p.m->race->cps.size(), 10u);
    // The clock runs up from -3 and reaches zero at the start signal, so a negative time means the
    // countdown is still on.
    EXPECT_EQ(p.m->race->t, -3.0);
    EXPECT_EQ(p.m->race->cd, 4);
    EXPECT_FALSE(p.m->race->go);
}

// ---- the pay ----------------------------------------------------------------------------

TEST(RaceFinish, ALateFinishPaysAThirdAndTheFirstFinishIsARecord) {
    Play p;
    const double par = vq::main::race_par(3000.0);
    EXPECT_NEAR(par, 146.857, 0.001);
    // 146.857 s is two minutes and 26.857 s, rounded to tenths.
    EXPECT_EQ(vq::main::_fmt_time(par), "2:26.9");
    const int64_t cash = p.m->money, xp = p.m->xp, won = p.m->stat("carreras");
    // Late by only 0.143 s, which is enough to lose the full prize.
    p.racing(2, 147.0, par);
    p.m->_finish_race();
    EXPECT_FALSE(p.m->race.has_value());
    // 35% of the 3,800 prize.
    EXPECT_EQ(p.m->money - cash, 1330);
    EXPECT_EQ(p.m->xp - xp, 80);
    // A late finish adds no win, though its time is still kept as a record.
    EXPECT_EQ(p.m->stat("carreras"), won);
    // Records are keyed by the race number written as text.
    EXPECT_EQ(p.m->records.at("2"), 147.0);
    EXPECT_TRUE(p.said("msg", "META  2:27.0  ¡RÉCORD!  ·  +1.330 €"));
    EXPECT_TRUE(p.said("chat", "Gran Circuito Sombra: 2:27.0 (fuera de tiempo, premio reducido)"));

    // In time: the whole prize and a win; slower than the record is no record.
    p.m->hud->lines.clear();
    p.racing(2, 150.0, 160.0);
    p.m->_finish_race();
    // cash was read before the first finish, so both payments are in the difference.
    EXPECT_EQ(p.m->money - cash, 1330 + 3800);
    EXPECT_EQ(p.m->stat("carreras"), won + 1);
    EXPECT_EQ(p.m->records.at("2"), 147.0);
    EXPECT_TRUE(p.said("msg", "META  2:30.0  ·  +3.800 €"));
}

TEST(RaceFinish, TheLastCheckpointReachedPaysAndSaves) {
    Play p;
    p.drive("deportivo", p.m->player->global_position() + Vec3(3, 0, 0));
    p.racing(0, 30.0, 60.0);
    // Only the player is moved, and the car stays behind: checkpoints are tested against the
    // player's position.
    p.m->player->set_global_position(p.m->race->cps[0] + Vec3(5.0f, 1.0f, 0.0f));
    const int64_t cash = p.m->money;
    // A zero step leaves the clock alone, so arriving is what ends the race.
    p.m->_update_race(0.0);
    EXPECT_FALSE(p.m->race.has_value());
    EXPECT_EQ(p.m->money - cash, 1200);
    EXPECT_TRUE(p.m->records.count("0"));
}

// ---- out of the car and the countdown ----------------------------------------------------

TEST(RaceRun, FiveSecondsOnFootKeepTheRaceAndMoreThanSixDropItUnpaid) {
    Play p;
    vq::car* c = p.drive("deportivo", p.m->player->global_position() + Vec3(3, 0, 0));
    p.racing(0, 1.0, 60.0);
    p.m->player->vehicle = nullptr;
    // Ten steps of 0.5 s, 5 s on foot, stay within the grace.
    for (int k = 0; k < 10; ++k) p.m->_update_race(0.5);
    ASSERT_TRUE(p.m->race.has_value());
    p.m->player->vehicle = c;
    p.m->_update_race(0.1);
    // One update back in the car clears the time on foot, so the next exit gets the whole grace
    // again.
    EXPECT_EQ(p.m->race->off_t, 0.0);
    p.m->player->vehicle = nullptr;
    const int64_t cash = p.m->money;
    // 61 steps of 0.1 s are 6.1 s, just over the limit.
    for (int k = 0; k < 61; ++k) p.m->_update_race(0.1);
    EXPECT_FALSE(p.m->race.has_value());
    EXPECT_EQ(p.m->money, cash);
    EXPECT_TRUE(p.said("msg", "Carrera abandonada"));
}

TEST(RaceRun, ACheckpointPassedOnFootWithinTheGraceCounts) {
    Play p;
    p.drive("deportivo", p.m->player->global_position() + Vec3(3, 0, 0));
    p.racing(0, 1.0, 60.0);
    // A second checkpoint keeps the race going after the first, so its index can still be read.
    p.m->race->cps.push_back(p.m->race->cps[0] + Vec3(100.0f, 0.0f, 0.0f));
    p.m->player->vehicle = nullptr;
    // Two updates of 2 s make 4 s on foot, within the grace.
    p.m->_update_race(2.0);
    p.m->player->set_global_position(p.m->race->cps[0] + Vec3(0.0f, 1.0f, 4.0f));
    p.m->_update_race(2.0);
    ASSERT_TRUE(p.m->race.has_value());
    EXPECT_EQ(p.m->race->i, 1);
}

TEST(RaceRun, TheCountdownShowsEachNumberOnceAndHoldsTheCar) {
    Play p;
    vq::car* c = p.drive("deportivo", p.m->player->global_position() + Vec3(3, 0, 0));
    p.m->_start_race(0);
    ASSERT_TRUE(p.m->race.has_value());
    // 29 steps of 0.1 s bring the clock from -3 to -0.1. The speed is set again before each one,
    // so every update has to stop the car itself.
    for (int k = 0; k < 29; ++k) {
        c->speed = 12.0;
        p.m->_update_race(0.1);
        EXPECT_EQ(c->speed, 0.0) << k;
    }
    p.m->_update_race(0.15);
    EXPECT_TRUE(p.m->race->go);
    // The step goes 0.05 s past the start, but the clock begins at exactly zero and the overshoot
    // isn't charged to the driver.
    EXPECT_EQ(p.m->race->t, 0.0);
    for (const char* n : {"3", "2", "1", "¡YA!"}) EXPECT_EQ(p.count_said(n), 1) << n;
    EXPECT_TRUE(p.m->race_gate && p.m->race_gate->visible());
    // rfind from position 0 tests only the beginning, as the target time that follows depends on
    // the course.
    EXPECT_EQ(p.m->objective_text().rfind("CARRERA · control 1/6 · 0:00.0  (objetivo ", 0), 0u) << p.m->objective_text();
    EXPECT_EQ(p.m->job_target(), p.m->race->cps[0]);
}

TEST(RaceRun, ArrestAndHospitalDropTheRace) {
    Play p;
    p.racing(0, 5.0, 60.0);
    p.m->_fail_missions();
    EXPECT_FALSE(p.m->race.has_value());
    EXPECT_TRUE(p.said("chat", "Carrera abandonada"));
    // The gate is hidden by the next update, not by dropping the race. It may also never have been
    // made, hence the null check.
    p.m->_update_race(0.1);
    EXPECT_FALSE(p.m->race_gate && p.m->race_gate->visible());
}

TEST(RaceMenu, RowsAreDisabledWithStarsOrARaceRunningAndTheMenuNeedsACar) {
    Play p;
    p.m->open_place("carreras");
    EXPECT_NE(p.m->shop->title, "CARRERAS CALLEJERAS");
    p.drive("deportivo", p.m->player->global_position() + Vec3(3, 0, 0));
    p.m->records["1"] = 75.5;
    p.m->open_place("carreras");
    ASSERT_EQ(p.m->shop->title, "CARRERAS CALLEJERAS");
    // The three races, then the drift challenge's row.
    ASSERT_EQ(p.m->shop->items.size(), 4u);
    EXPECT_EQ(p.m->shop->items[0].desc, "6 controles  ·  premio 1.200 €  ·  récord: sin marca");
    // The stored 75.5 s shows as 1:15.5, while race 0, with no record, gets the words for no mark.
    EXPECT_EQ(p.m->shop->items[1].desc, "10 controles  ·  premio 2.200 €  ·  récord: 1:15.5");
    for (size_t k = 0; k < 3; ++k) {
        const auto& it = p.m->shop->items[k];
        EXPECT_TRUE(it.enabled);
        EXPECT_EQ(it.label, "Correr");
        EXPECT_LT(it.price, 0);
    }
    EXPECT_EQ(p.m->shop->items[3].name, "Desafío de derrapes · 60 s");
    EXPECT_EQ(p.m->shop->items[3].label, "Empezar");
    EXPECT_TRUE(p.m->shop->items[3].enabled);
    p.m->set_wanted(1);
    p.m->open_place("carreras");
    // A star disables all four rows, the drift challenge included.
    for (const auto& it : p.m->shop->items) EXPECT_FALSE(it.enabled);
    p.m->set_wanted(0);
    // Copied out first, so the callback stays alive even if running it changes the shop's rows.
    auto cb = p.m->shop->items[2].cb;
    cb();
    ASSERT_TRUE(p.m->race.has_value());
    EXPECT_EQ(p.m->race->id, 2);
    p.m->open_place("carreras");
    // Only the three race rows are checked while a race runs.
    for (size_t k = 0; k < 3; ++k) EXPECT_FALSE(p.m->shop->items[k].enabled);
}

// ---- taxi fares -------------------------------------------------------------------------

TEST(TaxiFare, ThreeHundredMetresPaySixHundredAndATipInTime) {
    const auto f = vq::main::taxi_fare(Vec3(10, 0.1f, 20), Vec3(310, 0.1f, 20));
    EXPECT_EQ(f.phase, 2);
    // Two euros per metre over 300 m.
    EXPECT_EQ(f.pay, 600);
    EXPECT_NEAR(f.time, 58.3, 0.05);

    // With time left the tip is half the fare, 600 + 300 = 900. With the time run out only the 600
    // is paid.
    for (const auto& [time, paid] : std::vector<std::pair<double, int64_t>>{{10.0, 900}, {-1.0, 600}}) {
        Play p;
        vq::car* c = p.drive("taxi", p.m->player->global_position() + Vec3(3, 0, 0));
        c->speed = 0.0;
        auto fare = f;
        // The destination is put under the standing car, so the next update counts as arrival.
        fare.pos = c->global_position();
        fare.time = time;
        p.m->taxi = fare;
        const int64_t cash = p.m->money;
        p.m->_update_taxi(0.1);
        EXPECT_EQ(p.m->money - cash, paid) << time;
        EXPECT_FALSE(p.m->taxi.has_value());
        // Paying clears the fare, and the following update offers a new one, back at the pick-up
        // phase.
        p.m->_update_taxi(0.1);  // the next fare at once
        ASSERT_TRUE(p.m->taxi.has_value());
        EXPECT_EQ(p.m->taxi->phase, 1);
    }
}

TEST(TaxiFare, RollingPastPicksNoOneUpAndStoppingNearDoes) {
    Play p;
    vq::car* c = p.drive("taxi", p.m->player->global_position() + Vec3(3, 0, 0));
    p.m->_update_taxi(0.1);
    ASSERT_TRUE(p.m->taxi.has_value());
    ASSERT_EQ(p.m->taxi->phase, 1);
    ASSERT_TRUE(p.m->taxi_client);
    EXPECT_TRUE(vq::character::is_skin(p.m->taxi_client->skin));
    const Vec3 kerb = p.m->taxi->pos;
    c->set_global_position(kerb + Vec3(0.0f, 0.5f, 3.5f));
    c->speed = 3.0;
    p.m->_update_taxi(0.1);
    EXPECT_EQ(p.m->taxi->phase, 1);
    // The distance is cut to whole metres: about 3.5 m reads as 3.
    EXPECT_EQ(p.m->prompt, "TAXI · Recoge al cliente (3 m)");
    // Farther from the client than before, but stopped: it was the speed that prevented the
    // pick-up.
    c->set_global_position(kerb + Vec3(0.0f, 0.5f, 5.9f));
    c->speed = 0.0;
    p.m->_update_taxi(0.1);
    EXPECT_EQ(p.m->taxi->phase, 2);
    EXPECT_FALSE(p.m->taxi_client);
    EXPECT_TRUE(p.said("feed", "¡Rápido, que llego tarde! Te doy propina si llegas a tiempo"));
}

TEST(TaxiFare, LeavingTheTaxiEndsTheFare) {
    Play p;
    vq::car* a = p.drive("taxi", p.m->player->global_position() + Vec3(3, 0, 0));
    p.m->_update_taxi(0.1);
    // A weak handle, so the test can see the client disappear without keeping it alive.
    eng::Weak<vq::character> first = p.m->taxi_client;
    ASSERT_TRUE(first);
    // Phase 1: silently, and the client goes.
    p.m->player->vehicle = nullptr;
    p.m->_update_taxi(0.1);
    EXPECT_FALSE(p.m->taxi.has_value());
    // Removal takes effect when a frame runs, so the handle is tested after one.
    p.g.frames(1);
    EXPECT_FALSE(first);
    EXPECT_FALSE(p.said("feed", "El cliente se ha bajado del taxi sin pagar"));

    // Another taxi: a new fare with a new client.
    vq::car* b = p.drive("taxi", p.m->player->global_position() + Vec3(-3, 0, 0));
    ASSERT_NE(a, b);
    p.m->_update_taxi(0.1);
    ASSERT_TRUE(p.m->taxi.has_value());
    EXPECT_TRUE(p.m->taxi_client);
    // The lines weren't cleared in between, so the two are one call for each taxi.
    EXPECT_EQ(p.count_said("TAXI: un cliente te espera (marca amarilla)"), 2);

    // Phase 2: the client leaves unpaid, and says so.
    p.m->taxi = vq::main::taxi_fare(p.m->taxi->pos, p.m->taxi->pos + Vec3(300, 0, 0));
    // The fare was replaced by hand with one already carrying the client, so leaving now counts as
    // an unpaid ride.
    const int64_t cash = p.m->money;
    p.m->player->vehicle = nullptr;
    p.m->_update_taxi(0.1);
    EXPECT_FALSE(p.m->taxi.has_value());
    EXPECT_EQ(p.m->money, cash);
    EXPECT_TRUE(p.said("feed", "El cliente se ha bajado del taxi sin pagar"));
    // With no fare left the marker must not go on pointing at the old destination.
    EXPECT_FALSE(p.m->taxi_marker->visible());
}
