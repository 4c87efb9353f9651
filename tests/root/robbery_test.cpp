/*
 * Robs shops, a cash machine and a bank by holding the interact key, and checks what a stolen car
 * brings. Robbing starts a solo game; hold presses or releases the key, and run plays frames of
 * 0.1 s with the player put back at the spot before each one. Time is therefore counted in frames,
 * 70 of them making the shop's 7 s. The results are read from the game's progress, prompt, stars
 * and counters, from the spot's cooldown and from the chat lines. The StolenCar tests run no
 * frames and call on_car_stolen directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vehicles/car.h"
#include "world/city.h"
#include "core/scene_tree.h"
#include "root/game_fixture.h"
#include "interface/hud.h"
#include "world/life.h"
#include "os/random.h"
#include "people/player.h"

using vqtest::Game;

namespace {

constexpr double STEP = 0.1;

// A game in play with the player standing at a rob spot.
struct Robbing {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Robbing() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        m->stats["novedades_v"] = 100;  // no changelog of a first start over the holds
        // The errand drawn at the start may name the shop robbed here and pay its bonus too.
        m->job = {{"type", "car"}, {"bonus", 900}, {"text", "Lleva un coche robado al desguace"}};
        m->hud->lines.clear();
        m->life->alarms.clear();
    }
    vq::RobSpot& spot(size_t i) { return m->city->rob_spots[i]; }
    void stand_at(size_t i) { m->player->set_global_position(spot(i).pos + eng::Vec3(0.5f, 1.0f, 0.0f)); }
    // The key stays down until it is released, so one hold(true) lasts over several calls of run.
    void hold(bool on) {
        if (on)
            m->tree()->input().action_press("interact");
        else
            m->tree()->input().action_release("interact");
    }
    // Frames of STEP seconds; the player is put back each frame, so nothing moves him.
    void run(int frames, size_t at) {
        for (int i = 0; i < frames; ++i) {
            stand_at(at);
            g.frames(1, STEP);
        }
    }
    // The message comes once at the start of a hold, so the count tells how many holds were begun.
    int alarm_messages() const {
        int n = 0;
        for (const auto& l : m->hud->lines) n += l.text == "¡Atraco en curso! Salta la alarma…";
        return n;
    }
    // Alarm sounds still ringing at a spot.
    int alarms_ringing(size_t i) {
        int n = 0;
        // The alarm is looked for 3 m above the spot. A sound that has ended may still be among
        // the children until its deletion is carried out, so queued ones are left out.
        const eng::Vec3 want = spot(i).pos + eng::Vec3(0, 3, 0);
        for (auto& ch : m->children()) {
            auto* n3 = dynamic_cast<eng::Node3D*>(ch.get());
            if (n3 && ch->name() == "sound_at" && !ch->is_queued_for_deletion() &&
                glm::distance(n3->global_position(), want) < 1e-3f)
                ++n;
        }
        return n;
    }
};

// The first shop spot ("Tienda de Móviles", 7 s, 2 stars, rank 0).
constexpr size_t SHOP = 0;
constexpr size_t BANK = 4;

}  // namespace

TEST(ShopRobbery, HoldingTheKeyInAVehicleDoesNothingAndOnFootStartsTheHold) {
    Robbing r;
    ASSERT_FALSE(r.m->cars.empty());
    // The vehicle is assigned directly, without try_enter, and run still puts the player at the
    // spot. Sitting in a vehicle is then the only thing that holds the robbery back.
    r.m->player->vehicle = r.m->cars[0];
    r.hold(true);
    r.run(10, SHOP);
    EXPECT_EQ(r.m->rob_progress, 0.0);
    EXPECT_EQ(r.m->rob_ratio, 0.0);
    EXPECT_EQ(r.alarm_messages(), 0);
    EXPECT_TRUE(r.m->life->alarms.empty());

    r.m->player->vehicle = nullptr;
    // The key has been down since before he got out; the hold starts without a fresh press.
    r.run(3, SHOP);
    EXPECT_GT(r.m->rob_progress, 0.0);
    EXPECT_EQ(r.m->prompt, "Atracando Tienda de Móviles…");
    EXPECT_EQ(r.alarm_messages(), 1);
}

TEST(ShopRobbery, LettingGoJustBeforeTheEndLosesTheHoldAndTheNextHoldRaisesANewAlarm) {
    Robbing r;
    const int64_t money = r.m->money;
    r.hold(true);
    r.run(69, SHOP);  // 6.9 s of 7
    EXPECT_NEAR(r.m->rob_ratio, 6.9 / 7.0, 1e-6);
    r.hold(false);
    // One frame without the key drops all 6.9 s. The cooldown stays at zero, so the spot can be
    // tried again at once.
    r.run(1, SHOP);
    EXPECT_EQ(r.m->rob_progress, 0.0);
    EXPECT_EQ(r.m->rob_ratio, 0.0);
    EXPECT_EQ(r.m->prompt, "Mantén [E] para atracar Tienda de Móviles");
    EXPECT_EQ(r.m->money, money);
    EXPECT_EQ(r.spot(SHOP).cooldown, 0.0);

    r.hold(true);
    r.run(2, SHOP);
    EXPECT_EQ(r.alarm_messages(), 2);
    EXPECT_EQ(r.m->life->alarms.size(), 2u);
}

TEST(ShopRobbery, TheLockPickShortensTheHoldButTheAlarmRingsTheSpotsFullTimeAndSixSeconds) {
    Robbing r;
    // The lock pick cuts the hold to 0.65 of the spot's time: 10 s become 6.5 s.
    r.spot(SHOP).time = 10.0;
    r.m->upgrades["ganzua"] = true;
    r.hold(true);
    r.run(64, SHOP);  // 6.4 s
    EXPECT_EQ(r.spot(SHOP).cooldown, 0.0);
    r.run(2, SHOP);  // 6.6 s: done at 6.5
    // The cooldown starts at cd and has run for two frames at most, 0.2 s, which the margin of
    // 0.25 covers.
    EXPECT_GT(r.spot(SHOP).cooldown, r.spot(SHOP).cd - 0.25);
    r.hold(false);
    EXPECT_EQ(r.alarms_ringing(SHOP), 1);

    // Rung from the first frame of the hold: 16 s in all.
    r.run(155 - 66, SHOP);
    EXPECT_EQ(r.alarms_ringing(SHOP), 1);
    r.run(10, SHOP);
    EXPECT_EQ(r.alarms_ringing(SHOP), 0);
}

TEST(ShopRobbery, ASuccessPaysCountsAddsStarsUpToFiveAndShowsTheHeadline) {
    Robbing r;
    // Four stars and the shop's two would make six, so this shows the cap at five.
    r.m->set_wanted(4);
    const int64_t before = r.m->money;
    r.hold(true);
    // One frame more than the 70 of the hold, so that rounding in the summed steps cannot leave it
    // just short.
    r.run(71, SHOP);
    const auto& s = r.spot(SHOP);
    const int64_t loot = r.m->money - before;
    EXPECT_GE(loot, s.min);
    EXPECT_LE(loot, s.max);
    EXPECT_EQ(r.m->wanted, 5);
    EXPECT_EQ(r.m->stat("robos"), 1);
    EXPECT_EQ(r.m->stat("ganado"), loot);
    EXPECT_EQ(r.m->stat("cajeros"), 0);
    EXPECT_EQ(r.m->xp, 240);
    bool headline = false;
    for (const auto& l : r.m->hud->lines)
        headline |= l.kind == "big" && l.text.rfind("ATRACO COMPLETADO", 0) == 0 &&
                    l.text.find("+" + vq::main::fmt(loot) + " €") != std::string::npos;
    EXPECT_TRUE(headline);
    // On cooldown the marker and the map blip hide.
    r.run(1, SHOP);
    EXPECT_FALSE(s.marker.get()->visible());
    EXPECT_FALSE(s.blip.get()->visible());
}

TEST(ShopRobbery, TheClerkDucksDuringTheHoldAndTheFirstTwentyFiveSecondsOfTheCooldown) {
    Robbing r;
    auto* clerk = r.spot(SHOP).clerk.get();
    ASSERT_TRUE(clerk);
    // The height the clerk stands at, to which he must return.
    const double base = clerk->tag("base_y");
    r.hold(true);
    r.run(30, SHOP);
    EXPECT_LT(clerk->position().y, base - 1.0);
    // 7.5 s in all, so the cooldown is already half a second old. The next runs reach about 20.5 s
    // and 30.5 s of it, on either side of the 25 s.
    r.run(45, SHOP);  // robbed at 7 s
    r.hold(false);
    ASSERT_GT(r.spot(SHOP).cooldown, 0.0);
    r.run(200, SHOP);  // 20 s into the cooldown
    EXPECT_LT(clerk->position().y, base - 1.0);
    r.run(100, SHOP);  // 30 s
    EXPECT_NEAR(clerk->position().y, base, 0.01);
}

TEST(ShopRobbery, ACashMachineCountsAsARobberyAndAsACashMachine) {
    Robbing r;
    const size_t atm = 9;
    ASSERT_EQ(r.spot(atm).name, "Cajero automático");
    r.hold(true);
    r.run(41, atm);
    EXPECT_EQ(r.m->stat("robos"), 1);
    EXPECT_EQ(r.m->stat("cajeros"), 1);
}

TEST(ShopRobbery, OfTwoSpotsInReachTheLaterInTheListIsRobbed) {
    Robbing r;
    // The player stands 0.5 m from the shop on the same axis, so he is 0.5 m from both spots.
    // Distance cannot decide, only the order of the list.
    r.spot(1).pos = r.spot(SHOP).pos + eng::Vec3(1.0f, 0, 0);
    r.hold(true);
    r.run(2, SHOP);
    EXPECT_EQ(r.m->prompt, "Atracando " + r.spot(1).name + "…");
    EXPECT_EQ(r.m->rob_last, 1);
}

TEST(ShopRobbery, BelowTheSpotsRankThePromptNamesTheRankAndHoldingDoesNothing) {
    Robbing r;
    ASSERT_EQ(r.m->rank(), 0);
    r.hold(true);
    r.run(5, BANK);
    // The prompt gives the missing rank instead of the hold, and no alarm is raised although the
    // key is down.
    EXPECT_EQ(r.m->prompt, "Necesitas rango Atracador para atracar Banco Central");
    EXPECT_EQ(r.m->rob_progress, 0.0);
    EXPECT_EQ(r.alarm_messages(), 0);
    EXPECT_TRUE(r.m->life->alarms.empty());
}

TEST(ShopRobbery, ASpotWhoseCooldownReachesExactlyZeroIsAvailableThatFrame) {
    Robbing r;
    // The first frame leaves 0.1 s and the second exactly zero. In that second frame the marker
    // must show again and the held key must already make progress.
    r.spot(SHOP).cooldown = 2 * STEP;
    r.hold(true);
    r.run(1, SHOP);
    EXPECT_FALSE(r.spot(SHOP).marker.get()->visible());
    EXPECT_EQ(r.m->rob_progress, 0.0);
    r.run(1, SHOP);
    EXPECT_EQ(r.spot(SHOP).cooldown, 0.0);
    EXPECT_TRUE(r.spot(SHOP).marker.get()->visible());
    EXPECT_GT(r.m->rob_progress, 0.0);
}

TEST(StolenCar, TheOwnCarNeverCallsThePolice) {
    Robbing r;
    ASSERT_FALSE(r.m->cars.empty());
    vq::car* c = r.m->cars[0].get();
    r.m->my_car = c;
    // The witness call is a matter of chance, so a single theft would prove little; forty without
    // a star do.
    for (int i = 0; i < 40; ++i) r.m->on_car_stolen(c);
    EXPECT_EQ(r.m->wanted, 0);
    ASSERT_FALSE(r.m->hud->lines.empty());
    EXPECT_EQ(r.m->hud->lines[0].text, c->type_name());
}

TEST(StolenCar, AStrangersCarAtNoStarsSometimesBringsAWitnessCall) {
    Robbing r;
    vq::car* c = r.m->cars[0].get();
    // A fixed seed makes the draws repeatable.
    eng::rng().set_seed(7);
    int calls = 0;
    for (int i = 0; i < 200; ++i) {
        // A call is looked for from no stars, so the level is put back before each theft.
        r.m->set_wanted(0);
        r.m->on_car_stolen(c);
        calls += r.m->wanted == 1;
    }
    // Wide bounds, 15 to 60 per cent of the 200 thefts: the call must be neither rare nor the
    // rule.
    EXPECT_GT(calls, 30);
    EXPECT_LT(calls, 120);
    bool told = false;
    for (const auto& l : r.m->hud->lines) told |= l.text == "Un testigo ha llamado a la policía";
    EXPECT_TRUE(told);
}
