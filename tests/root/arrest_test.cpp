/*
 * Checks how an arrest builds up, what it costs, how a bribe buys it off, and how knock-downs,
 * crashes and car placement treat the player. Most tests build a Caught, which starts a solo game
 * on a hand-moved clock, then put patrol cars at a set distance and call the police update
 * themselves in fixed steps. That keeps the timer exact, since no frame runs unless a test asks
 * for it. One test instead lets real frames drive the same rules. Results are read from the game's
 * public state, the lines on the HUD and the save file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "activities/heists.h"
#include "core/input.h"
#include "interface/hud.h"
#include "os/clock.h"
#include "os/files.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Game;
using vq::car;

namespace {

// Seconds handed to each manual police update, so a count of steps is a time: 26 steps are 2.6 s.
constexpr double STEP = 0.1;
// High over the city, where nothing stands.
const eng::Vec3 SKY{300.0f, 500.0f, 300.0f};

// The phased heists, counting the arrests they are told of.
struct CountingHeists : vq::heists {
    // Goes up by one per on_busted call. The arrest and the knock-down both reach it, so the order
    // test expects 1 and then 2.
    int told = 0;
    void on_busted() override { ++told; }
};

// A game in play on a clock the test moves; the police update is run by hand.
struct Caught {
    // Declared before the game so that it is destroyed after it; the game may read the time until
    // its end.
    eng::ManualClock clock;
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    // The clock is swapped in before start_game, so play begins on test time. The welcome lines
    // are cleared last, which leaves banner() and shown() to find what the test itself caused.
    Caught() {
        eng::set_clock(&clock);
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        m->money = 0;  // the first day's gift would offer a bribe
        m->hud->lines.clear();
    }
    // The body runs before the members are destroyed, so the global clock pointer is dropped while
    // the clock still exists.
    ~Caught() { eng::set_clock(nullptr); }
    vq::player* p() const { return m->player.get(); }
    eng::Vec3 me() const { return p()->global_position(); }
    // One patrol car of the chase, standing `d` metres from the player.
    car* cornered(int stars, float d) {
        // Needs at least one star, because front() must find a car. The update of 0.0 s brings the
        // patrol cars in without adding to busted_t, so a test's own steps start from zero.
        m->set_wanted(stars);
        m->_update_police(0.0);
        car* c = m->police_cars.front().get();
        // The whole chase goes to the same spot, so the nearest car is `d` away whichever one the
        // game measures.
        for (const auto& w : m->police_cars) w->set_global_position(me() + eng::Vec3(d, 0, 0));
        return c;
    }
    int64_t now() const { return static_cast<int64_t>(clock.unix_seconds); }
    // Matches the full text of a headline, so the amount and its formatting are checked too;
    // shown() accepts a line of another kind.
    bool banner(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.kind == "big" && l.text == text) return true;
        return false;
    }
    bool shown(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.text == text) return true;
        return false;
    }
    // Gets into a fresh vehicle of a type, placed at pos with yaw rot.
    car* ride(const std::string& type, const eng::Vec3& pos, float rot = 0.0f) {
        // The player is set down one metre beside the new vehicle before try_enter. The check on
        // the vehicle makes sure he did not get into another car, which would make the caller's
        // results meaningless.
        car* c = m->_spawn_car(pos, rot, false, vq::origin::event, type);
        m->cars.emplace_back(c);
        p()->set_global_position(pos + eng::Vec3(1.0f, 0, 0));
        p()->try_enter();
        EXPECT_EQ(p()->vehicle.get(), c);
        return c;
    }
    // Parses with exceptions off. A missing file gives null and a damaged one a discarded value;
    // value() on either throws, so a test that expects a save fails.
    nlohmann::json saved() const {
        auto text = eng::read_file_text(eng::user_path(m->SAVE_PATH));
        return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    }
};

// The bare prompt. An offered bribe is added after it, so comparing for equality also tells
// whether there was an offer.
const std::string CAUGHT = "¡La policía te está deteniendo! ¡Muévete!";

}  // namespace

// The cases bracket the two limits: without the vest the arrest comes after 2.4 s and by 2.6 s,
// with it after 4.9 s and by 5.1 s. The exact step is left out because repeated sums of 0.1 are
// not exact.
TEST(Arrest, ASlowPlayerNearAPatrolCarIsArrestedOnceTheTimerRunsOut) {
    struct Case {
        float speed;
        bool chaleco;
        int steps;  // of 0.1 s
        bool arrested;
    };
    const Case cases[] = {
        {3.0f, false, 24, false}, {3.0f, false, 26, true}, {3.0f, true, 49, false},
        {3.0f, true, 51, true},   {0.0f, false, 26, true},
    };
    for (const Case& c : cases) {
        Caught k;
        k.m->upgrades["chaleco"] = c.chaleco;
        k.cornered(1, 6.0f);
        for (int i = 0; i < c.steps; ++i) {
            // Set before each update. At 3 m/s sideways and 3 m/s down the full speed is about
            // 4.2, over the 4 m/s at which the timer falls, so counting the fall would prevent the
            // arrest.
            k.p()->velocity = eng::Vec3(c.speed, -3.0f, 0.0f);  // falling does not count
            k.m->_update_police(STEP);
        }
        const std::string row =
            std::to_string(c.speed) + " " + std::to_string(c.chaleco) + " " + std::to_string(c.steps);
        EXPECT_EQ(k.m->stat("detenciones"), c.arrested ? 1 : 0) << row;
        EXPECT_EQ(k.m->wanted, c.arrested ? 0 : 1) << row;
        if (!c.arrested) {
            // Without an arrest the timer holds just the time given to it, for example 24 steps
            // make 2.4 s.
            EXPECT_NEAR(k.m->busted_t, c.steps * STEP, 1e-9) << row;
            EXPECT_EQ(k.m->prompt, CAUGHT) << row;  // no cash, no bribe offered
        }
    }
}

// Each case breaks a condition: too fast at 6 m, slow but 7 m away, and standing still 30 m away.
TEST(Arrest, AtFourMetresASecondOrFarFromThePoliceTheTimerFallsBack) {
    struct Case {
        float speed, distance;
    };
    for (const Case& c : {Case{4.0f, 6.0f}, Case{3.0f, 7.0f}, Case{0.0f, 30.0f}}) {
        Caught k;
        k.cornered(2, c.distance);
        // Starts part way so that the fall can be measured: one step takes 0.35 to 0.25, the same
        // rate at which it rises.
        k.m->busted_t = 0.35;
        k.p()->velocity = eng::Vec3(0.0f, 0.0f, c.speed);
        k.m->_update_police(STEP);
        EXPECT_NEAR(k.m->busted_t, 0.25, 1e-9) << c.speed << " " << c.distance;
        // Six more seconds with a quarter of a second left. The timer must stop at exactly zero
        // instead of going negative, and the stars must not be lost on the way.
        for (int i = 0; i < 60; ++i) k.m->_update_police(STEP);
        EXPECT_EQ(k.m->busted_t, 0.0);
        EXPECT_EQ(k.m->wanted, 2);
        EXPECT_NE(k.m->prompt, CAUGHT);
    }
}

TEST(Arrest, DrivingSlowlyCountsTheVehiclesSpeed) {
    Caught k;
    // Riding comes before cornered(), which places the patrol cars relative to where the player is
    // by then.
    car* c = k.ride("berlina", SKY);
    k.cornered(1, 5.0f);
    // The sign must not matter: -3.5 counts as 3.5 m/s, under the limit. A car backing away at
    // speed would otherwise need a rule of its own.
    c->speed = -3.5;  // reversing slowly
    for (int i = 0; i < 26; ++i) k.m->_update_police(STEP);
    EXPECT_EQ(k.m->stat("detenciones"), 1);
    EXPECT_FALSE(k.p()->in_vehicle());
}

// The rows fit a fine of half the cash, rounded down (1001 gives 500), and a bill of a fifth of it
// (12,345 gives 2,469), or a twentieth with the insurance (1000 gives 50). The bank balance must
// come out unchanged even when there is no cash at all.
TEST(Arrest, TheFineAndTheHospitalBillComeFromCashOnly) {
    struct Case {
        bool arrest;
        int64_t cash, bank;
        bool seguro;
        int64_t taken;
        std::string banner;
    };
    const Case cases[] = {
        {true, 1001, 7000, false, 500, "DETENIDO · Multa: -500 €"},
        {true, 0, 9000, false, 0, "DETENIDO · Multa: -0 €"},
        {false, 1000, 7000, true, 50, "HERIDO · Has despertado en el hospital  ·  Factura: -50 €"},
        {false, 1000, 0, false, 200, "HERIDO · Has despertado en el hospital  ·  Factura: -200 €"},
        {false, 12'345, 0, false, 2469, "HERIDO · Has despertado en el hospital  ·  Factura: -2.469 €"},
    };
    for (const Case& c : cases) {
        Caught k;
        k.m->money = c.cash;
        k.m->bank = c.bank;
        k.m->stats["seguro"] = c.seguro;
        if (c.arrest)
            k.m->_busted();
        else
            k.m->on_player_down();
        EXPECT_EQ(k.m->money, c.cash - c.taken) << c.banner;
        EXPECT_EQ(k.m->bank, c.bank) << c.banner;
        EXPECT_TRUE(k.banner(c.banner)) << c.banner;
        // The default of -1 matches no expected amount, so a save without the key fails as well.
        // This shows that the money was taken before the file was written.
        EXPECT_EQ(k.saved().value("money", int64_t{-1}), c.cash - c.taken) << c.banner;
    }
    // The exact result is 149,999,999,999.85. The fraction is dropped, and the sum must be done in
    // 64 bits.
    EXPECT_EQ(vq::main::percent_of(999'999'999'999, 15), 149'999'999'999);
}

TEST(Arrest, ArrestAndKnockDownRunTheirStepsInOrderAndSaveOnce) {
    Caught k;
    // The tree takes ownership of the spy, so a raw pointer is kept first. The game's own pointer
    // is then turned to it, which sends the arrest's notice here.
    auto spy = std::make_unique<CountingHeists>();
    CountingHeists* heists = spy.get();
    k.m->add_child(std::move(spy));
    k.m->heists = heists;
    k.m->tracing = true;

    k.m->trace.clear();
    k.m->_busted();
    // The whole sequence is compared, so a step that is added, repeated or moved fails. The save
    // stands last and once, after the steps whose results it has to hold.
    EXPECT_EQ(k.m->trace, (std::vector<std::string>{"arrest_fine", "arrest_count", "arrest_weapons",
                                                     "arrest_roadblock", "arrest_missions", "arrest_chase",
                                                     "arrest_station", "arrest_banner", "arrest_save"}));
    EXPECT_EQ(heists->told, 1);
    // Read from the file and not from memory: the count must have gone up before the save.
    EXPECT_EQ(k.saved().value("stats", nlohmann::json::object()).value("detenciones", 0), 1);

    k.m->trace.clear();
    k.m->on_player_down();
    EXPECT_EQ(k.m->trace,
              (std::vector<std::string>{"down_net", "down_roadblock", "down_missions", "down_bill", "down_wanted",
                                        "down_hospital", "down_banner", "down_save"}));
    EXPECT_EQ(heists->told, 2);
}

TEST(Arrest, TheArrestEndsTheChaseAndLeavesThePlayerOnFootAtTheStation) {
    // In a car of the chase (freed by the arrest itself), in a car already gone, on foot.
    for (int where = 0; where < 3; ++where) {
        Caught k;
        k.cornered(3, 5.0f);
        // A copy of the handles, taken because the arrest empties the game's list. They later show
        // whether the cars themselves were freed.
        const std::vector<eng::Weak<car>> chase = k.m->police_cars;
        if (where < 2) {
            car* c = k.ride("berlina", SKY);
            c->speed = 2.0;
            if (where == 0) {
                // The player's own ride joins the chase, so ending the chase frees the car he is
                // sitting in.
                k.m->police_cars.emplace_back(c);
            } else {
                // Freeing is queued, so a frame has to pass before the player's handle to the car
                // turns empty.
                c->queue_free();
                k.g.frames(1);
                ASSERT_FALSE(k.p()->vehicle);
            }
        }
        k.p()->velocity = eng::Vec3(0.0f, -9.0f, 0.0f);
        k.m->busted_t = 2.0;
        k.m->_busted();
        EXPECT_EQ(k.m->wanted, 0) << where;
        EXPECT_TRUE(k.m->police_cars.empty()) << where;
        EXPECT_EQ(k.m->busted_t, 0.0) << where;
        EXPECT_FALSE(k.p()->in_vehicle()) << where;
        // Compared exactly because no frame has run since the arrest. Clearing the velocity
        // matters too, or the fall of 9 m/s would go on at the station.
        EXPECT_EQ(k.me(), k.m->city->station_point + eng::Vec3(0, 1, 0)) << where;
        EXPECT_EQ(k.p()->velocity, eng::Vec3(0.0f)) << where;
        // Two frames carry out the queued frees and let gravity act on the player, which is why
        // his place is now checked within 2 m.
        k.g.frames(2);
        for (const auto& w : chase) EXPECT_FALSE(w) << where;
        EXPECT_FALSE(k.p()->in_vehicle()) << where;
        EXPECT_TRUE(k.p()->col->collision_enabled()) << where;
        EXPECT_LT(glm::distance(k.me(), k.m->city->station_point), 2.0f) << where;
        EXPECT_TRUE(k.m->police_cars.empty()) << where;
    }
}

// Damage of 150 exceeds the full 100, and health comes back at 100. The bill is a fifth of the 500
// in cash, so 400 are left.
TEST(Arrest, AtZeroHealthThePlayerWakesAtTheHospital) {
    Caught k;
    k.ride("berlina", SKY);
    k.m->money = 500;
    k.m->set_wanted(4);
    k.p()->hurt(150.0);
    EXPECT_EQ(k.p()->health, 100.0);
    EXPECT_FALSE(k.p()->in_vehicle());
    EXPECT_EQ(k.me(), k.m->city->hospital_point + eng::Vec3(0, 0.5f, 0));
    EXPECT_EQ(k.m->wanted, 0);
    EXPECT_EQ(k.m->money, 400);
    // The patrol cars leave at the next police update.
    k.m->_update_police(STEP);
    EXPECT_TRUE(k.m->police_cars.empty());
}

// The price is 15 % of cash and bank together with a floor of 500: 800 would give 120, so 500 is
// asked, and 20,000 gives 3000. With 400 in all there is no offer. The labia level of 5 leaves the
// prompt at 3000 but takes 2400.
TEST(Bribe, OfferedUpToThreeStarsForFifteenPercentAtLeastFiveHundred) {
    struct Case {
        int64_t cash, bank;
        int stars;
        int64_t last_bribe;  // seconds from now of "soborno_t"
        int labia;
        bool locked;
        int64_t amount;  // 0: none offered or taken
        int64_t charged;
    };
    const Case cases[] = {
        {300, 500, 2, -1, 0, false, 500, 500},          {20'000, 0, 3, -1, 0, false, 3000, 3000},
        {20'000, 0, 4, -1, 0, false, 0, 0},             {20'000, 0, 1, 60, 0, false, 0, 0},
        {400, 0, 1, -1, 0, false, 0, 0},                {20'000, 0, 1, -1, 5, false, 3000, 2400},
        {20'000, 0, 1, -1, 0, true, 3000, 0},
    };
    for (const Case& c : cases) {
        Caught k;
        k.m->money = c.cash;
        k.m->bank = c.bank;
        // Holds the time until which no bribe is offered. A value one second back has run out,
        // while one 60 s ahead still blocks the offer.
        k.m->stats["soborno_t"] = k.now() + c.last_bribe;
        k.m->stats["sk_labia"] = c.labia;
        k.cornered(c.stars, 4.0f);
        k.m->_update_police(STEP);
        const std::string row = std::to_string(c.cash) + "+" + std::to_string(c.bank) + " " + std::to_string(c.stars);
        EXPECT_EQ(k.m->prompt, c.amount ? CAUGHT + "   ·   [E] Sobornar: " + vq::main::fmt(c.amount) + " €" : CAUGHT)
            << row;

        k.m->chat_open = c.locked;
        // Pressed for a single update. With the chat open the key must not pay, although the offer
        // stays on screen.
        k.g.tree.input().action_press("interact");
        k.m->_update_police(STEP);
        k.g.tree.input().action_release("interact");
        if (!c.charged) {
            EXPECT_EQ(k.m->wanted, c.stars) << row;
            EXPECT_EQ(k.m->money + k.m->bank, c.cash + c.bank) << row;
            EXPECT_EQ(k.m->stat("sobornos"), 0) << row;
            // Two updates of 0.1 s have run, so a refused key press neither resets nor holds the
            // timer.
            EXPECT_NEAR(k.m->busted_t, 2 * STEP, 1e-9) << row;
            continue;
        }
        EXPECT_EQ(k.m->wanted, 0) << row;
        EXPECT_EQ(k.m->busted_t, 0.0) << row;
        EXPECT_EQ(k.m->money + k.m->bank, c.cash + c.bank - c.charged) << row;
        EXPECT_EQ(k.m->stat("sobornos"), 1) << row;
        EXPECT_EQ(k.m->stat("soborno_t"), k.now() + 120) << row;
        const std::string paid = "SOBORNO ACEPTADO · «Aquí no ha pasado nada…»  -" + vq::main::fmt(c.charged);
        EXPECT_TRUE(k.banner(paid + " €")) << row;
        // The chase cars leave at the next update, and none is offered for two minutes.
        k.m->_update_police(STEP);
        EXPECT_TRUE(k.m->police_cars.empty()) << row;
    }
    EXPECT_EQ(vq::main::bribe_amount(0), 500);
    // 15 % of 3400 is 510, just above the floor.
    EXPECT_EQ(vq::main::bribe_amount(3400), 510);
}

// A motorbike throws its rider at 14 but not at 12, and a car does not even at 30. Car damage fits
// 2 points per unit above 16 (20 gives 8, 30 gives 28), and the shake fits force / 25 with a
// ceiling of 1, so 30 gives 1.0 and not 1.2.
TEST(Crash, HardImpactsHurtAndThrowRidersOffMotorbikes) {
    struct Case {
        const char* type;
        double force;
        bool casco;
        bool thrown;
        double damage;
        double shake;  // 0: none
    };
    const Case cases[] = {
        {"moto", 14, false, true, 15.6, 0},  {"moto", 14, true, true, 7.2, 0},  {"moto", 12, false, false, 0, 0.48},
        {"berlina", 20, false, false, 8, 0.8}, {"berlina", 30, false, false, 28, 1.0},
        {"berlina", 10, false, false, 0, 0.4},
    };
    for (const Case& c : cases) {
        Caught k;
        // The yaw of 0.6 turns the bike off the world axes, so a throw along a fixed axis would
        // miss the expected place.
        car* v = k.ride(c.type, SKY, 0.6f);
        k.m->stats["casco"] = c.casco;
        k.m->hud->shake_amt = 0.0;
        // Copied before the crash, so the expected landing place is worked out from where the
        // vehicle stood at impact.
        const eng::Transform3D g = v->global_transform();
        const std::string row = std::string(c.type) + " " + std::to_string(c.force) + " " + std::to_string(c.casco);
        k.m->on_player_crash(c.force);
        EXPECT_NEAR(k.p()->health, 100.0 - c.damage, 1e-9) << row;
        EXPECT_EQ(k.p()->in_vehicle(), !c.thrown) << row;
        EXPECT_EQ(k.m->stat("vuelos_moto"), c.thrown ? 1 : 0) << row;
        if (c.shake > 0) {
            EXPECT_NEAR(vq::main::crash_shake(c.force), c.shake, 1e-12) << row;
            EXPECT_NEAR(k.m->hud->shake_amt, vq::hud::SHAKE_MAX * c.shake, 1e-9) << row;
        }
        if (!c.thrown) continue;
        // The third basis column points backwards, since a vehicle's front is -z.
        const eng::Vec3 fwd = -g.basis[2];
        const eng::Vec3 want = g.origin + eng::Vec3(0, 1.2f, 0) + fwd;
        EXPECT_LT(glm::distance(k.me(), want), 1e-4f) << row;
        // Four fifths of the force go forward and 6 m/s upward: a force of 14 gives 11.2 m/s
        // ahead.
        const eng::Vec3 vel = fwd * static_cast<float>(c.force * 0.8) + eng::Vec3(0, 6, 0);
        EXPECT_LT(glm::distance(k.p()->velocity, vel), 1e-4f) << row;
        EXPECT_TRUE(k.shown(c.casco ? "¡Has salido volando de la moto! El casco te ha salvado."
                                    : "¡Has salido volando de la moto!"))
            << row;
    }
}

TEST(Crash, ABikeStoppedByAWallLeavesItsRiderOnTheNearSide) {
    Caught k;
    car* bike = k.ride("moto", SKY);
    // A wall whose near face is 0.5 m ahead of the bike (its front is -z).
    auto wall = std::make_unique<eng::StaticBody3D>(k.m->city->world(),
                                                    std::vector<eng::Shape>{eng::Shape::box({4.0f, 3.0f, 0.4f})});
    // The wall is 0.4 m thick and centred 0.7 m ahead, so it fills 0.5 to 0.9 m. The usual landing
    // place, 1 m ahead, would be behind it.
    wall->set_position(SKY + eng::Vec3(0.0f, 1.2f, -0.7f));
    k.m->add_child(std::move(wall));
    const eng::Vec3 over = bike->global_position() + eng::Vec3(0, 1.2f, 0);
    k.m->on_player_crash(20.0);
    EXPECT_FALSE(k.p()->in_vehicle());
    // The rider goes straight above the bike instead of forward. His speed is not changed by the
    // wall: 20 x 0.8 gives 16 m/s along -z.
    EXPECT_LT(glm::distance(k.me(), over), 1e-4f);
    EXPECT_LT(glm::distance(k.p()->velocity, eng::Vec3(0, 6, -16)), 1e-4f);
}

TEST(PlaceCar, MovesAParkedCarUnlessItIsDrivenOrNotThere) {
    Caught k;
    ASSERT_GE(k.m->cars.size(), 3u);
    const eng::Vec3 to = SKY + eng::Vec3(10, 0, 0);

    car* parked = k.m->cars[1].get();
    // Given some speed first, because a moved car must also come to rest.
    parked->speed = 5.0;
    k.m->place_car(1, to, 1.25f);
    EXPECT_EQ(parked->global_position(), to);
    EXPECT_FLOAT_EQ(parked->rotation().y, 1.25f);
    EXPECT_EQ(parked->speed, 0.0);

    car* mine = k.m->cars[0].get();
    k.p()->set_global_position(mine->global_position() + eng::Vec3(1, 0, 0));
    k.p()->try_enter();
    ASSERT_EQ(k.p()->vehicle.get(), mine);
    car* theirs = k.m->cars[2].get();
    theirs->remote_driven = true;
    const eng::Vec3 mine_at = mine->global_position(), theirs_at = theirs->global_position();
    // Car 0 is driven by the player and car 2 by someone remote; the other three numbers lie
    // outside the list and must be turned down before it is indexed.
    for (int id : {0, 2, -1, static_cast<int>(k.m->cars.size()), 1 << 30}) k.m->place_car(id, to, 0.5f);
    EXPECT_EQ(mine->global_position(), mine_at);
    EXPECT_EQ(theirs->global_position(), theirs_at);
    // A parked car that is gone.
    k.m->cars[1]->queue_free();
    k.g.frames(1);
    // The slot still exists but its handle is empty, so the number alone does not prove that there
    // is a car to move.
    k.m->place_car(1, to, 0.5f);
    EXPECT_FALSE(k.m->cars[1]);
}

// Here the frame loop calls the police update and a real key press pays.
TEST(Arrest, InPlayAStillPlayerIsArrestedOrPaysWithTheInteractKey) {
    for (bool pays : {false, true}) {
        Caught k;
        k.m->money = pays ? 2000 : 0;
        k.m->set_wanted(1);
        k.g.frames(1);
        ASSERT_EQ(k.m->police_cars.size(), 1u);
        car* c = k.m->police_cars.front().get();
        c->remote_driven = true;  // parked beside him
        c->set_global_position(k.me() + eng::Vec3(5, 0, 0));
        // Half a second at 60 frames a second, well short of the arrest, so the prompt is up and
        // the wanted level still stands.
        k.g.frames(30);
        EXPECT_EQ(k.m->wanted, 1) << pays;
        if (pays) {
            // 15 % of 2000 is 300, so the floor of 500 applies and 1500 remain.
            EXPECT_EQ(k.m->prompt, CAUGHT + "   ·   [E] Sobornar: 500 €");
            k.g.tap('e');
            EXPECT_EQ(k.m->wanted, 0);
            EXPECT_EQ(k.m->money, 1500);
            EXPECT_EQ(k.m->stat("detenciones"), 0);
            continue;
        }
        k.g.frames(150);  // 3 s in all
        EXPECT_EQ(k.m->wanted, 0);
        EXPECT_EQ(k.m->stat("detenciones"), 1);
        EXPECT_TRUE(k.banner("DETENIDO · Multa: -0 €"));
    }
}
