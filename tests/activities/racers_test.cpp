/*
 * Checks races against rivals, challenges between players, the drift challenge and the unique
 * jumps, all through vq::racers. A test puts the game in the state it needs by writing stats,
 * scores or positions directly, then either runs frames or calls a single tick so nothing else in
 * the game moves. Results are read back from money, stats and the lines the display was given.
 * Most tests use the solo game of Play; the one about sending challenges hosts its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "activities/play_fixture.h"
#include "activities/racers.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "online/net.h"
#include "people/player.h"
#include "root/main.h"
#include "support/picture_game.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Play;

namespace {
const eng::Vec3 FAR_OUT{300.0f, 0.6f, 300.0f};

// The player at the wheel of a fresh car of `type` at `at`.
vq::car* drive(vq::main* m, const eng::Vec3& at, const std::string& type = "deportivo") {
    // The hoop test calls this three times in one game, so the player may still be sitting in the
    // car of the previous case.
    if (m->player->in_vehicle()) m->player->exit_vehicle();
    vq::car* c = m->_spawn_car(at, 0.0f, false, vq::origin::event, type);
    m->cars.emplace_back(c);
    m->player->set_global_position(at + eng::Vec3(1.0f, 0.0f, 0.0f));
    m->player->try_enter();
    // An EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(m->player->vehicle.get(), c);
    return c;
}

// Compares addresses and never looks inside `c`, so it can be asked about a car that has already
// been removed.
bool has_car(const vq::main* m, const vq::car* c) {
    for (const auto& w : m->cars)
        if (w.get() == c) return true;
    return false;
}

// Wants the whole text to be equal, unlike Play::headline, which accepts a matching start.
bool big_line(const vq::main* m, const std::string& text) {
    for (const auto& l : m->hud->lines)
        if (l.kind == "big" && l.text == text) return true;
    return false;
}
}  // namespace

// ---- rivals -----------------------------------------------------------------------------

TEST(RaceRivals, TwoRivalsLineUpBehindAndHoldThroughTheCountdown) {
    Play p;
    vq::racers* r = p.m->racers.get();
    // Passing traffic or a witness's patrol could stand in the first rival's way.
    vqtest::clear_street(p.m);
    drive(p.m, vq::city::intersection({3, 3}) + eng::Vec3(0.0f, 0.6f, 0.0f));
    p.m->set_wanted(0);
    p.m->_start_race(0);
    p.g.frames(2, Play::STEP);
    ASSERT_TRUE(r->active());
    ASSERT_EQ(r->rivals.size(), 2u);
    EXPECT_NE(r->rivals[0].name, r->rivals[1].name);
    EXPECT_EQ(r->rivals[0].car->type_id, "deportivo");
    EXPECT_EQ(r->rivals[1].car->type_id, "muscle");
    for (const auto& rv : r->rivals) {
        EXPECT_TRUE(has_car(p.m, rv.car.get()));
        EXPECT_EQ(rv.car->car_id, -10);
        EXPECT_NEAR(rv.car->speed, 0.0, 1e-9);
    }
    EXPECT_EQ(r->pos_text(), "  ·  1º de 3");
    // 4.5 s is 270 frames of 1/60 s.
    p.seconds(4.5);  // past the start signal
    ASSERT_TRUE(r->rivals[0].car);
    EXPECT_GT(std::abs(r->rivals[0].car->speed), 1.0);
}

// With a base of 1000 the extra is 500 for first, 150 for second and nothing for third. The place
// is one more than the number of rivals already done, so setting their `done` flags is enough to
// move the player down without driving the course.
TEST(RaceRivals, PlacesDecideTheExtraAndTheHeadline) {
    Play p;
    vq::racers* r = p.m->racers.get();
    drive(p.m, vq::city::intersection({3, 3}) + eng::Vec3(0.0f, 0.6f, 0.0f));
    p.m->_start_race(0);
    p.g.frames(1, Play::STEP);
    ASSERT_EQ(r->rivals.size(), 2u);
    EXPECT_EQ(r->on_finish(1000), 500);
    EXPECT_EQ(p.m->stat("carreras_ganadas"), 1);
    r->rivals[0].done = true;
    EXPECT_EQ(r->position(), 2);
    EXPECT_EQ(r->on_finish(1000), 150);
    EXPECT_TRUE(big_line(p.m, "2º PUESTO · Extra por podio: +150 €"));
    r->rivals[1].done = true;
    EXPECT_EQ(r->on_finish(1000), 0);
    EXPECT_TRUE(big_line(p.m, "3º PUESTO · Los rivales han sido más rápidos"));
    // Three finishes were reported but only the first was a win, so the count stays at 1.
    EXPECT_EQ(p.m->stat("carreras_ganadas"), 1);
}

TEST(RaceRivals, ARivalCarThePlayerTookOverStaysTheOtherGoes) {
    Play p;
    vq::racers* r = p.m->racers.get();
    drive(p.m, vq::city::intersection({3, 3}) + eng::Vec3(0.0f, 0.6f, 0.0f));
    p.m->_start_race(0);
    p.g.frames(1, Play::STEP);
    ASSERT_EQ(r->rivals.size(), 2u);
    // Both pointers are taken now because the list of rivals is emptied when the race ends.
    vq::car* taken = r->rivals[0].car.get();
    vq::car* other = r->rivals[1].car.get();
    p.m->player->exit_vehicle();
    p.m->player->set_global_position(taken->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    p.m->player->try_enter();
    ASSERT_EQ(p.m->player->vehicle.get(), taken);
    // Dropping the race is all the test does; racers notices in the next frames, clears its rivals
    // and removes their cars, except the one the player sits in.
    p.m->race.reset();
    p.g.frames(2, Play::STEP);
    EXPECT_FALSE(r->active());
    EXPECT_TRUE(r->rivals.empty());
    EXPECT_TRUE(has_car(p.m, taken));
    EXPECT_FALSE(has_car(p.m, other));
    EXPECT_EQ(p.m->player->vehicle.get(), taken);
}

// ---- challenges -------------------------------------------------------------------------

TEST(RaceChallenges, ChallengeTagsAreReadSafely) {
    struct Case {
        const char* text;
        bool taken;
        int x, y;
    };
    // The tag reads [c:race:x:y]. Races 0 to 2 are accepted, 3 and -1 refused; cell 8 is accepted,
    // 9 and -1 refused. A part that is not a number counts as 0, so x:3 becomes cell (0, 3), while
    // a missing part, a number too large to hold or a missing closing bracket refuses the whole
    // challenge.
    for (const Case& k : std::vector<Case>{
             {"★ te reta a «Sprint del Puerto» [c:0:3:3]", true, 3, 3},
             {"★ te reta a «Sprint del Puerto» [c:0:x:3]", true, 0, 3},
             {"★ te reta a «Sprint del Puerto» [c:2:8:0]", true, 8, 0},
             {"★ te reta a «Sprint del Puerto» [c:0:9:3]", false, 0, 0},
             {"★ te reta a «Sprint del Puerto» [c:0:-1:3]", false, 0, 0},
             {"★ te reta a «Sprint del Puerto» [c:3:3:3]", false, 0, 0},
             {"★ te reta a «Sprint del Puerto» [c:-1:3:3]", false, 0, 0},
             {"★ te reta a «Sprint del Puerto» [c:0:3]", false, 0, 0},
             {"★ te reta a «Sprint del Puerto» [c:0:99999999999999999999:3]", false, 0, 0},
             {"★ te reta a «Sprint del Puerto» [c:0:3:3", false, 0, 0},
         }) {
        // A new game for each case, so that neither an invitation nor a column left by an earlier
        // one can pass for the result of this one.
        Play p;
        vq::racers* r = p.m->racers.get();
        r->on_invite("Amigo", k.text);
        ASSERT_EQ(r->invite.has_value(), k.taken) << k.text;
        if (!k.taken) {
            // The column is not built until a first valid challenge arrives, so here the pointer
            // itself is null, not merely hidden.
            EXPECT_FALSE(r->invite_column) << k.text;
            continue;
        }
        EXPECT_EQ(r->invite->cell.x, k.x) << k.text;
        EXPECT_EQ(r->invite->cell.y, k.y) << k.text;
        // No frame has run since the invitation, so the full 45 s are still there.
        EXPECT_NEAR(r->invite->t, 45.0, 1e-9);
        const eng::Vec3 at = vq::city::intersection({k.x, k.y});
        EXPECT_FLOAT_EQ(r->invite->pos.x, at.x);
        ASSERT_TRUE(r->invite_column);
        EXPECT_TRUE(r->invite_column->visible());
    }
}

TEST(RaceChallenges, AChallengeDuringARaceIsDroppedAtOnce) {
    Play p;
    vq::racers* r = p.m->racers.get();
    drive(p.m, vq::city::intersection({3, 3}) + eng::Vec3(0.0f, 0.6f, 0.0f));
    p.m->_start_race(0);
    r->on_invite("Amigo", "★ te reta a «Sprint del Puerto» [c:0:3:3]");
    // Receiving it does store it, race or not; the next frame is what drops it.
    ASSERT_TRUE(r->invite);
    p.g.frames(1, Play::STEP);
    EXPECT_FALSE(r->invite);
    // The column object outlives the invitation and is only hidden, which is why it can be
    // dereferenced here.
    EXPECT_FALSE(r->invite_column->visible());
}

TEST(RaceChallenges, OneReceivedOnFootWaitsAndIsAcceptedFromAVehicleNearby) {
    Play p;
    vq::racers* r = p.m->racers.get();
    p.m->player->set_global_position(FAR_OUT);
    r->on_invite("Amigo", "★ te reta a «Sprint del Puerto» [c:1:3:3]");
    // One second short of the 45 s an invitation lasts, so it must still be waiting.
    p.seconds(44.0);
    ASSERT_TRUE(r->invite);
    const eng::Vec3 at = vq::city::intersection({3, 3});
    drive(p.m, at + eng::Vec3(12.0f, 0.6f, 0.0f));
    p.g.frames(1, Play::STEP);
    EXPECT_EQ(p.m->prompt, "[E] Aceptar el reto de Amigo");
    // Whatever overlay the 44 s brought up (a phone call) is out of the way.
    p.m->chat_open = false;
    p.g.tree.input().action_press("interact");
    // A tick of zero seconds reads the key once without using up the last second of the invitation
    // or running the rest of a frame.
    r->tick(0.0);
    p.g.tree.input().action_release("interact");
    ASSERT_TRUE(p.m->race);
    EXPECT_EQ(p.m->race->id, 1);
    EXPECT_TRUE(p.m->race->invitado);
    EXPECT_FALSE(r->invite);
    // The car was 12 m from the crossing; accepting moves it onto the start.
    EXPECT_NEAR(p.m->player->vehicle->global_position().x, at.x, 0.5);
    // The course depends on the race id and the starting point, so challenger and challenged get
    // the same checkpoints.
    EXPECT_EQ(p.m->race->cps, vq::main::race_course(1, at));
}

TEST(RaceChallenges, AnInvitationRunsOutAfter45Seconds) {
    Play p;
    vq::racers* r = p.m->racers.get();
    p.m->player->set_global_position(FAR_OUT);
    r->on_invite("Amigo", "★ te reta a «Sprint del Puerto» [c:0:3:3]");
    p.seconds(45.5);
    EXPECT_FALSE(r->invite);
    EXPECT_FALSE(r->invite_column->visible());
}

TEST(RaceChallenges, OnlineAMenuRaceSendsAChallengeAndAnAcceptedOneDoesNot) {
    // Hosting needs a free port, so this test builds its own Game instead of using Play.
    vqtest::Game g{{vqtest::port_switch(vqtest::free_port())}};
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    g.frames(3, 0.1);
    ASSERT_TRUE(g.m->net->can_send());
    vq::main* m = g.m;
    vq::racers* r = m->racers.get();
    const eng::Vec3 at = vq::city::intersection({3, 3});
    drive(m, at + eng::Vec3(0.0f, 0.6f, 0.0f));
    r->on_invite("Amigo", "★ te reta a «Sprint del Puerto» [c:0:3:3]");
    r->accept_invite();
    ASSERT_TRUE(m->race && m->race->invitado);
    g.frames(1, 0.02);
    EXPECT_TRUE(r->active());
    // An accepted challenge must not be sent out again, or two players would keep challenging each
    // other over one race.
    EXPECT_EQ(r->sent, "");
    m->race.reset();
    // This frame lets racers see that the race is over before the next one starts.
    g.frames(1, 0.02);
    m->_start_race(0);
    g.frames(1, 0.02);
    // The tag names race 0 and the crossing the car stands at, in the form on_invite reads.
    EXPECT_EQ(r->sent, "te reta a «Sprint del Puerto» [c:0:3:3]");
}

// ---- the drift challenge ----------------------------------------------------------------

TEST(DriftChallenge, ThePrizeFollowsTheTotalAtTheEnd) {
    struct Case {
        std::vector<double> banked;  // drifts ended during the challenge
        double running;              // the one still going at 0 s
        int64_t prize;
    };
    // The threshold includes 8,000: 7,999 pays nothing and 8,000 pays 1,000, whether reached in
    // one drift or as 5,000 + 3,000. Above it the prize grows, with 20,000 paying 3,000 and 40,000
    // paying 7,000.
    for (const Case& k : std::vector<Case>{
             {{}, 7'999.0, 0},
             {{}, 8'000.0, 1'000},
             {{5'000.0}, 3'000.0, 1'000},
             {{4'000.0, 3'999.0}, 0.0, 0},
             {{10'000.0, 10'000.0}, 0.0, 3'000},
             {{30'000.0}, 10'000.0, 7'000},
         }) {
        Play p;
        vq::racers* r = p.m->racers.get();
        drive(p.m, FAR_OUT);
        p.m->set_wanted(0);
        r->start_drift();
        for (double d : k.banked) {
            // A drift is banked when the score falls back to 0, so each one takes two ticks: one
            // that sees the score and one that sees it gone.
            r->main->drift_score = d;
            r->tick_drift(0.01);
            r->main->drift_score = 0.0;
            r->tick_drift(0.01);
        }
        const int64_t before = p.m->money;
        const int64_t earned = p.m->stat("ganado");
        p.m->drift_score = k.running;
        // Less time left than the 0.01 s of the tick, so the challenge ends with the last drift
        // still running and its points must be added too.
        r->drift->t = 0.005;
        r->tick_drift(0.01);
        EXPECT_FALSE(r->drift);
        EXPECT_EQ(p.m->money - before, k.prize);
        // The prize goes to the player's money without counting as earned.
        EXPECT_EQ(p.m->stat("ganado"), earned);
        EXPECT_GE(p.m->stat("derrape_desafio"), 0);
    }
}

TEST(DriftChallenge, LeavingTheCarOrAStarCancels) {
    Play p;
    vq::racers* r = p.m->racers.get();
    drive(p.m, FAR_OUT);
    r->start_drift();
    EXPECT_EQ(r->drift_text(), "DERRAPES · 0 pts · 60 s");
    p.m->set_wanted(1);
    r->tick_drift(0.01);
    EXPECT_FALSE(r->drift);
    EXPECT_EQ(p.told("msg").back(), "Desafío cancelado");
    ASSERT_TRUE(r->drift_item());
    EXPECT_FALSE(r->drift_item()->enabled);
    p.m->set_wanted(0);
    // The item is worked out anew on each call, so it is enabled again with no tick in between.
    EXPECT_TRUE(r->drift_item()->enabled);
}

// ---- unique jumps -----------------------------------------------------------------------

TEST(UniqueJumps, OnlyAGroundVehicleLongEnoughInTheAirTakesAHoop) {
    Play p;
    vq::racers* r = p.m->racers.get();
    ASSERT_EQ(r->hoops.size(), 6u);
    const eng::Vec3 hoop = r->hoops[0]->global_position();
    // Hoop 0 belongs to cell (1, 2) on a 70 m grid, which puts it at x 126 and z 80.2 + 70, that
    // is 150.2.
    EXPECT_FLOAT_EQ(hoop.x, 70.0f * 1 + 56.0f);
    EXPECT_FLOAT_EQ(hoop.z, 70.0f * 2 + 10.2f);
    struct Case {
        const char* type;
        double air;
        bool taken;
    };
    // The helicopter is refused however long it flies; a car is refused at 0.1 s in the air and
    // accepted at 0.15 s.
    for (const Case& k : std::vector<Case>{{"helicoptero", 5.0, false}, {"deportivo", 0.1, false},
                                           {"deportivo", 0.15, true}}) {
        p.m->stats["saltos_unicos_mask"] = 0;
        r->hoops[0]->set_visible(true);
        vq::car* c = drive(p.m, FAR_OUT, k.type);
        c->set_global_position(hoop + eng::Vec3(0.0f, 0.0f, 1.0f));
        c->air_t = k.air;
        const int64_t before = p.m->money;
        // Called directly, as a whole frame could move the car or change the air time just set.
        r->tick_hoops();
        EXPECT_EQ(p.m->stat("saltos_unicos_mask"), k.taken ? 1 : 0) << k.type << " " << k.air;
        EXPECT_EQ(p.m->money - before, k.taken ? 1'000 : 0) << k.type << " " << k.air;
        EXPECT_EQ(r->hoops[0]->visible(), !k.taken);
    }
}

TEST(UniqueJumps, TheSixthPaysElevenThousandInAll) {
    Play p;
    vq::racers* r = p.m->racers.get();
    // Hoops 0 to 4 are already taken. The last one pays its own 1,000 and 10,000 more for the set,
    // and its bit brings the mask from 31 to 63.
    p.m->stats["saltos_unicos_mask"] = 0b011111;
    vq::car* c = drive(p.m, FAR_OUT);
    c->set_global_position(r->hoops[5]->global_position());
    c->air_t = 1.0;
    const int64_t before = p.m->money;
    r->tick_hoops();
    EXPECT_EQ(p.m->money - before, 11'000);
    EXPECT_EQ(p.m->stat("saltos_unicos_mask"), 63);
    EXPECT_TRUE(big_line(p.m, "¡TODOS LOS SALTOS ÚNICOS! · +11.000 €"));
}

TEST(UniqueJumps, SavedBitsPastTheSixHoopsAreIgnored) {
    Play p;
    vq::racers* r = p.m->racers.get();
    for (auto& h : r->hoops) h->set_visible(true);
    // Bits 6 and 7 match no hoop. They are dropped when hoop 1 is stored, leaving 2, and they do
    // not count, so the headline says 1/6 and not 3/6.
    p.m->stats["saltos_unicos_mask"] = 0b1100'0000;
    vq::car* c = drive(p.m, FAR_OUT);
    c->set_global_position(r->hoops[1]->global_position());
    c->air_t = 1.0;
    r->tick_hoops();
    EXPECT_EQ(p.m->stat("saltos_unicos_mask"), 2);
    EXPECT_TRUE(big_line(p.m, "SALTO ÚNICO 1/6 · +1.000 €"));
}
