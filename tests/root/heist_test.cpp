/*
 * Follows the big heist from the plan row in the hideout menu to the payout or the failure, by
 * stepping a real game. The run lives in m->heist: it moves from phase 1 (a fast car) through 2
 * (the vault) to 3 (home with the loot), and is reset when it is paid, abandoned or failed, while
 * heist_cd holds the wait that follows. The fixture keeps the player at a point, holds the
 * interact action and reads money, stars, prompts and messages back. Tests of the later phases
 * write the phase number directly instead of playing up to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "activities/side.h"
#include "activities/tutorial.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

using eng::Vec3;
using vqtest::Game;

namespace {

// Ten frames make a second, so the frame counts below read as tenths of a second.
constexpr double STEP = 0.1;
// Enough for the rank the plan row asks for; the 1500 in the row test is too little.
constexpr int64_t RANK3_XP = 4000;

// A side activity that always has somewhere to send the player.
struct PointingSide : vq::side {
    // A fixed goal, so that a hidden beacon cannot be put down to there being nowhere to go.
    std::optional<Vec3> target() const override { return Vec3(50, 0, 60); }
};

// A game in play, past the tutorial, with a plain errand.
struct Heist {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Heist() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        m->stats["novedades_v"] = 100;  // no changelog over the holds
        m->stats["tuto"] = vq::tutorial::SKIPPED;
        m->job = nullptr;
        g.frames(2);
        // Cleared after the first frames of play, so that shown, chatted and the alarm counts see
        // only what the test itself causes.
        m->hud->lines.clear();
        m->hud->chat_lines.clear();
        m->life->alarms.clear();
    }
    // Needs a city with rob spots, as the pointer is not checked. The test that empties the list
    // calls _bank_spot itself.
    vq::RobSpot& bank() { return *m->_bank_spot(); }
    Vec3 hideout() const { return m->_poi_pos("guarida"); }
    void open_hideout() { m->open_place("guarida"); }
    const vq::PlaceItem* row(const std::string& name) const {
        // The match is on the whole name. The result points into the shop's own list, so it must
        // not be kept once the rows are rebuilt.
        for (const auto& it : m->shop->items)
            if (it.name == name) return &it;
        return nullptr;
    }
    int row_index(const std::string& prefix) const {
        // rfind with position 0 tests for a prefix, so the long row names need not be spelled out.
        // A missing row gives -1.
        for (size_t i = 0; i < m->shop->items.size(); ++i)
            if (m->shop->items[i].name.rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
    void press(const std::string& name) {
        const vq::PlaceItem* it = row(name);
        // A fatal failure here leaves only this helper; the test that called it carries on.
        ASSERT_NE(it, nullptr) << name;
        auto cb = it->cb;  // the press may rebuild the rows it lives in
        cb();
    }
    vq::car* drive(const std::string& type, int motor = 0) {
        auto* c = m->_spawn_car(m->player->global_position() + Vec3(3, 0, 0), 0.0f, false, vq::origin::event, type);
        c->tune["motor"] = motor;
        m->cars.emplace_back(c);
        m->player->vehicle = c;
        return c;
    }
    void on_foot() { m->player->vehicle = nullptr; }
    // The run's phase and drilled seconds; 0 when none runs.
    int phase() const { return m->heist ? m->heist->phase : 0; }
    double drilled() const { return m->heist ? m->heist->t : 0.0; }
    // Presses the action rather than a key, and it stays down across frames until hold(false).
    void hold(bool on) {
        if (on)
            m->tree()->input().action_press("interact");
        else
            m->tree()->input().action_release("interact");
    }
    // Frames of STEP seconds with the player kept at a point.
    void run_at(int frames, const Vec3& at) {
        for (int i = 0; i < frames; ++i) {
            // Set again before each frame, so that neither falling nor a push can carry him off.
            // The offset counts in every distance: the player starts each frame about 1.12 m from
            // the point, as 0.5 m across and 1 m up.
            m->player->set_global_position(at + Vec3(0.5f, 1.0f, 0.0f));
            m->player->velocity = Vec3(0.0f);
            g.frames(1, STEP);
        }
    }
    void run_at_bank(int frames) { run_at(frames, bank().pos); }
    // A run in the vault phase with the player on foot.
    void in_vault() {
        m->_start_heist();
        // Skips the car phase, so no fast car is needed and its banner is not shown.
        m->heist->phase = 2;
        on_foot();
    }
    int shown(const std::string& text) const {
        int n = 0;
        for (const auto& l : m->hud->lines) n += l.text == text ? 1 : 0;
        return n;
    }
    // Finds the text anywhere in a chat line, whereas shown wants the whole hud line to match.
    bool chatted(const std::string& text) const {
        for (const auto& l : m->hud->chat_lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

// ---- the hideout rows ----

TEST(BigHeistPlanning, TheRowWantsRankThreeAndNoWaitAndSaysTheWholeSecondsLeft) {
    Heist h;
    // Well above the price of 2000, so that only rank and wait can disable the row.
    h.m->money = 10000;
    struct Case {
        int64_t xp;
        double cd;
        bool enabled;
        const char* tail;
    };
    // Seconds are cut to whole ones: 12.7 reads 12, and 0.4 reads 0 while the row is still
    // disabled. With the rank missing, or with no wait left, the text ends at the rank.
    const Case cases[] = {
        {1500, 0.0, false, "rango Profesional."},
        {RANK3_XP, 12.7, false, " Disponible en 12 s."},
        {RANK3_XP, 0.4, false, " Disponible en 0 s."},
        {RANK3_XP, 0.0, true, "rango Profesional."},
    };
    for (const Case& c : cases) {
        h.m->xp = c.xp;
        h.m->heist_cd = c.cd;
        h.open_hideout();
        const vq::PlaceItem* it = h.row("Planear el GRAN GOLPE al banco");
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->enabled, c.enabled) << c.xp << " " << c.cd;
        EXPECT_TRUE(it->desc.ends_with(c.tail)) << it->desc;
        EXPECT_EQ(it->price, 2000);
        EXPECT_EQ(it->label, "Planear");
    }
    // After the business row's place and before the sleep row.
    const int plan = h.row_index("Planear el GRAN GOLPE");
    EXPECT_EQ(plan + 1, h.row_index("Descansar hasta el día siguiente"));
    EXPECT_GT(plan, h.row_index("Cambiar de encargo"));
}

TEST(BigHeistPlanning, PayingStartsTheRunAndTheMenuClosesPaidOrNot) {
    Heist h;
    h.m->xp = RANK3_XP;
    h.m->money = 1500;
    // With the bank empty too, the player has 1500 in all against a price of 2000.
    h.m->bank = 0;
    h.open_hideout();
    h.press("Planear el GRAN GOLPE al banco");
    EXPECT_FALSE(h.m->heist);
    EXPECT_FALSE(h.m->shop->open_now());
    EXPECT_EQ(h.m->money, 1500);

    // Enough this time: 2500 less the 2000 leaves the 500 checked below.
    h.m->money = 2500;
    h.open_hideout();
    h.press("Planear el GRAN GOLPE al banco");
    ASSERT_TRUE(h.m->heist);
    EXPECT_EQ(h.phase(), 1);
    EXPECT_EQ(h.drilled(), 0.0);
    EXPECT_FALSE(h.m->heist && h.m->heist->alarm);
    EXPECT_EQ(h.m->money, 500);
    EXPECT_FALSE(h.m->shop->open_now());
    EXPECT_EQ(h.shown("GRAN GOLPE: consigue un coche rápido"), 1);
    EXPECT_TRUE(h.chatted("Plan: coche rápido → cámara del banco (20 s) → vuelta a la guarida. Si te pillan, se acabó."));
}

TEST(BigHeistPlanning, AbandoningReplacesThePlanRowWaitsTwoMinutesAndRefundsNothing) {
    Heist h;
    h.m->xp = RANK3_XP;
    h.m->money = 5000;
    h.open_hideout();
    h.press("Planear el GRAN GOLPE al banco");
    h.open_hideout();
    EXPECT_EQ(h.row("Planear el GRAN GOLPE al banco"), nullptr);
    const vq::PlaceItem* quit = h.row("Abandonar el gran golpe");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->desc, "Se cancela el plan (el equipo no se devuelve).");
    EXPECT_EQ(quit->price, -1);
    EXPECT_TRUE(quit->enabled);
    EXPECT_EQ(h.row_index("Abandonar") + 1, h.row_index("Descansar"));
    h.press("Abandonar el gran golpe");
    EXPECT_FALSE(h.m->heist);
    // No frame has run since the press, so the wait is still the full 120 s and can be compared
    // exactly.
    EXPECT_EQ(h.m->heist_cd, 120.0);
    // 5000 less the 2000 paid for the plan; quitting gives nothing back.
    EXPECT_EQ(h.m->money, 3000);
    EXPECT_TRUE(h.m->shop->open_now());  // the hideout shows again
    EXPECT_NE(h.row("Planear el GRAN GOLPE al banco"), nullptr);
}

TEST(BigHeistPlanning, TheWaitCountsDownWithOrWithoutARun) {
    Heist h;
    h.m->heist_cd = 3.0;
    h.g.frames(10, STEP);
    EXPECT_NEAR(h.m->heist_cd, 2.0, 1e-9);
    h.m->_start_heist();
    // 3 s against the 2 s left: the wait stops at 0 instead of going negative, and the run does
    // not hold it up.
    h.g.frames(30, STEP);
    EXPECT_EQ(h.m->heist_cd, 0.0);
}

// ---- phase 1: the fast car ----

TEST(BigHeistCar, AMuscleOrSportsCarOrAnyCarWithMotorTwoMovesOnAndAPlainTaxiDoesNot) {
    struct Case {
        const char* type;
        int motor;
        int phase;
    };
    // A muscle or deportivo passes by its type even at motor 0. Other types need the motor: the
    // taxi stays in phase 1 at level 1 and moves on at level 2.
    const Case cases[] = {
        {"taxi", 0, 1}, {"taxi", 1, 1}, {"taxi", 2, 2}, {"berlina", 3, 2}, {"muscle", 0, 2}, {"deportivo", 0, 2},
    };
    for (const Case& c : cases) {
        // A new game for each case, so that the banner count starts at zero.
        Heist h;
        h.m->_start_heist();
        h.g.frames(1, STEP);
        EXPECT_EQ(h.phase(), 1);  // on foot nothing happens
        h.drive(c.type, c.motor);
        h.g.frames(1, STEP);
        EXPECT_EQ(h.phase(), c.phase) << c.type << " motor " << c.motor;
        EXPECT_EQ(h.shown("Buen coche. Ahora, al banco"), c.phase == 2 ? 1 : 0);
    }
}

// ---- phase 2: the vault ----

TEST(BigHeistVault, TenSecondsHeldThenTenMoreOpenTheVaultAndTheAlarmComesOnce) {
    Heist h;
    h.in_vault();
    h.hold(true);
    h.run_at_bank(1);
    EXPECT_EQ(h.m->wanted, 5);
    EXPECT_TRUE(h.m->heist && h.m->heist->alarm);
    EXPECT_EQ(h.m->life->alarms.size(), 1u);
    EXPECT_EQ(h.shown("¡Alarma general! Aguanta…"), 1);
    int ringing = 0;
    // The alarm sound is a node 3 m above the bank spot. Name and place together tell it from
    // other sounds under the root.
    const Vec3 bell = h.bank().pos + Vec3(0, 3, 0);
    for (auto& ch : h.m->children()) {
        auto* n3 = dynamic_cast<eng::Node3D*>(ch.get());
        ringing += n3 && ch->name() == "sound_at" && glm::distance(n3->global_position(), bell) < 1e-3f;
    }
    EXPECT_EQ(ringing, 1);
    // The patrols would arrest a player who stands still this long; a second alarm would
    // bring the stars back.
    h.m->set_wanted(0);
    // With the first frame that makes 100 × 0.1 = 10 s of the 20, hence the ratio of 0.5.
    h.run_at_bank(99);  // 10 s in all
    EXPECT_NEAR(h.drilled(), 10.0, 1e-6);
    EXPECT_NEAR(h.m->rob_ratio, 0.5, 1e-6);
    EXPECT_EQ(h.m->prompt, "Reventando la cámara acorazada…");

    h.hold(false);
    // Three seconds with the key up: the drilled time is kept, neither growing nor shrinking,
    // while rob_ratio goes back to 0.
    h.run_at_bank(30);
    EXPECT_NEAR(h.drilled(), 10.0, 1e-6);
    EXPECT_EQ(h.m->rob_ratio, 0.0);
    EXPECT_EQ(h.m->prompt, "Mantén [E] para reventar la cámara acorazada");

    h.hold(true);
    // Brings the total to 19.9 s, one frame short of opening.
    h.run_at_bank(99);
    EXPECT_EQ(h.phase(), 2);
    h.run_at_bank(1);
    EXPECT_EQ(h.phase(), 3);
    EXPECT_EQ(h.m->rob_ratio, 0.0);
    EXPECT_EQ(h.shown("¡Tienes el botín! Corre a tu guarida"), 1);
    EXPECT_EQ(h.shown("¡Alarma general! Aguanta…"), 1);
    EXPECT_EQ(h.m->life->alarms.size(), 1u);
    // Still 0 since the reset above, so taking up the drill again did not raise the stars a second
    // time.
    EXPECT_EQ(h.m->wanted, 0);
    h.hold(false);
}

TEST(BigHeistVault, TheLockPickOpensItAfterTwentyOverOnePointThreeFiveSeconds) {
    Heist h;
    // With it each 0.1 s frame counts as 0.135 s: 148 frames give 19.98 and the 149th reaches
    // 20.115.
    h.m->upgrades["ganzua"] = true;
    h.in_vault();
    h.hold(true);
    h.run_at_bank(1);
    ASSERT_EQ(h.m->wanted, 5);
    h.m->set_wanted(0);  // the patrols would arrest a player who stands still this long
    h.run_at_bank(147);  // 14.8 s: 19.98 of 20
    ASSERT_TRUE(h.m->heist);
    EXPECT_EQ(h.phase(), 2);
    h.run_at_bank(1);  // 14.9 s, past 20 / 1.35
    EXPECT_EQ(h.phase(), 3);
    h.hold(false);
}

TEST(BigHeistVault, InACarOrOutOfReachNothingDrillsAndTheBankStaysShut) {
    Heist h;
    h.in_vault();
    // Starts at 0, so the 4.9 s or more found after a second of frames must come from the run,
    // which blocks the spot even while the player is out of reach.
    h.bank().cooldown = 0.0;
    h.hold(true);
    h.run_at(10, h.bank().pos + Vec3(3.4f, 0, 0));  // 3.9 m from the spot, with the fixture's offset
    EXPECT_EQ(h.drilled(), 0.0);
    EXPECT_FALSE(h.m->heist && h.m->heist->alarm);
    EXPECT_GE(h.bank().cooldown, 4.9);
    h.drive("muscle");
    // Now he is at the spot, so the car alone is what keeps the drill and the alarm from starting.
    h.run_at_bank(10);
    EXPECT_EQ(h.drilled(), 0.0);
    EXPECT_EQ(h.m->wanted, 0);
    h.hold(false);
}

TEST(BigHeistVault, TheRobberyPromptNeverShowsAtTheBankEvenAfterItsOwnWaitRanOut) {
    Heist h;
    // No wait is left on the spot, so an ordinary robbery could start here if the run did not
    // prevent it.
    h.bank().cooldown = 0.0;
    h.m->_start_heist();
    h.drive("muscle");
    h.g.frames(1, STEP);
    ASSERT_EQ(h.phase(), 2);
    h.on_foot();
    h.hold(true);
    // Four seconds in all, the key held for 21 frames and then let go, so both vault prompts come
    // up. The words searched for are in each of them.
    for (int i = 0; i < 40; ++i) {
        h.run_at_bank(1);
        EXPECT_NE(h.m->prompt.find("cámara acorazada"), std::string::npos) << h.m->prompt;
        EXPECT_EQ(h.m->rob_progress, 0.0);
        if (i == 0) h.m->set_wanted(0);  // no patrol comes to arrest him meanwhile
        if (i == 20) h.hold(false);
    }
    EXPECT_EQ(h.shown("¡Atraco en curso! Salta la alarma…"), 0);
    EXPECT_GT(h.bank().cooldown, 0.0);
    h.hold(false);
}

TEST(BigHeistVault, ACityWithoutRobSpotsHasNoBankAndTheVaultPhaseWaits) {
    Heist h;
    // Without spots there is no bank to point at: the vault step must get by with a null spot, and
    // both targets stay empty.
    h.m->city->rob_spots.clear();
    EXPECT_EQ(h.m->_bank_spot(), nullptr);
    h.in_vault();
    h.hold(true);
    h.run_at(20, Vec3(0.0f));
    EXPECT_EQ(h.phase(), 2);
    EXPECT_EQ(h.drilled(), 0.0);
    EXPECT_EQ(h.m->heist_target(), std::nullopt);
    EXPECT_EQ(h.m->job_target(), std::nullopt);
    h.hold(false);
}

TEST(BigHeistVault, TheBankIsTheSpotWithTheMostStarsTheFirstOnATie) {
    Heist h;
    const vq::RobSpot* b = h.m->_bank_spot();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "Banco Central");
    auto& spots = h.m->city->rob_spots;
    // Now level with the bank, and it wins by standing earlier in the list. The test therefore
    // depends on the city listing this spot before the bank.
    spots[1].stars = b->stars;
    EXPECT_EQ(h.m->_bank_spot(), &spots[1]);
}

// ---- phase 3: home with the loot, or not ----

TEST(BigHeistLoot, ArrestOrHospitalDropsTheLootAndTheHideoutPaysNothing) {
    for (const bool arrest : {true, false}) {
        Heist h;
        h.m->money = 0;
        h.m->_start_heist();
        h.m->heist->phase = 3;
        if (arrest)
            h.m->_busted();
        else
            h.m->on_player_down();
        EXPECT_FALSE(h.m->heist) << arrest;
        EXPECT_EQ(h.m->heist_cd, 300.0);
        EXPECT_TRUE(h.chatted("El gran golpe ha fracasado"));
        // Standing at the hideout would pay a run in phase 3, but the run is gone, so money and
        // golpes stay at 0.
        h.run_at(3, h.hideout());
        EXPECT_EQ(h.m->money, 0);
        EXPECT_EQ(h.m->stat("golpes"), 0);
    }
    // Without a run, the arrest says nothing of it.
    Heist calm;
    // Called directly with no run in progress: it must neither write the failure line nor start a
    // wait.
    calm.m->_fail_missions();
    EXPECT_FALSE(calm.chatted("El gran golpe ha fracasado"));
    EXPECT_EQ(calm.m->heist_cd, 0.0);
}

TEST(BigHeistLoot, TheHideoutPaysWithinSevenMetresAndTheBigBagMakesItHalfAgainMore) {
    for (const bool bag : {false, true})
        for (uint64_t seed : {1u, 2u, 3u, 77u, 4242u}) {
            Heist h;
            h.m->upgrades["bolsa"] = bag;
            h.m->money = 100;
            h.m->xp = RANK3_XP;
            h.m->set_wanted(3);
            // Taken before the run, because the payout is checked as an increase on whatever was
            // earned so far.
            const int64_t earned = h.m->stat("ganado");
            h.m->_start_heist();
            h.m->heist->phase = 3;
            // About 8.06 m with the height counted in, so still outside the 7 m. The next call
            // stands about 6.58 m away and gets paid.
            h.run_at(2, h.hideout() + Vec3(7.5f, 0, 0));  // 8 m with the fixture's offset
            ASSERT_TRUE(h.m->heist);
            // Set right before the frame that pays, so that the amount is drawn from a different
            // seed in each round.
            eng::rng().set_seed(seed);
            h.run_at(1, h.hideout() + Vec3(6.0f, 0, 0));
            EXPECT_FALSE(h.m->heist);
            const int64_t gain = h.m->money - 100;
            // The bag multiplies both ends by 1.5: 25000 becomes 37500 and 40000 becomes 60000.
            EXPECT_GE(gain, bag ? 37500 : 25000) << seed;
            EXPECT_LE(gain, bag ? 60000 : 40000) << seed;
            EXPECT_EQ(h.m->stat("golpes"), 1);
            EXPECT_EQ(h.m->stat("ganado"), earned + gain);
            // Exact even though a frame has run: the frame that pays sets the wait and takes
            // nothing off it.
            EXPECT_EQ(h.m->heist_cd, 600.0);
            EXPECT_EQ(h.m->xp, RANK3_XP + 1500);
            EXPECT_EQ(h.m->wanted, 3);  // the police need not be shaken off
            EXPECT_EQ(h.shown("¡GOLPE DEL SIGLO! +" + vq::main::fmt(gain) + " €"), 1);
            EXPECT_TRUE(h.chatted("Gran golpe completado: +" + vq::main::fmt(gain) +
                                  " €. Guarda el dinero antes de que te pillen."));
        }
}

// ---- objective chain ----

TEST(BigHeistChain, ThePhaseLineLeadsAndInPhaseOneTheBeaconHidesWhateverElseHasAGoal) {
    Heist h;
    auto* s = h.m->make_child<PointingSide>();
    s->main = h.m;
    h.m->side = s;
    // First without a run: the side goal lights the beacon, which shows that the heist is what
    // hides it later.
    h.g.frames(1);
    ASSERT_TRUE(h.m->beacon);
    EXPECT_TRUE(h.m->beacon->visible());

    h.m->_start_heist();
    h.g.frames(1);
    EXPECT_EQ(h.m->objective_text(), "GRAN GOLPE · Consigue un coche rápido (muscle, deportivo o con motor 2+)");
    // Phase 1 has no place to go to, and the chain stops there instead of falling through to the
    // side activity's goal.
    EXPECT_EQ(h.m->job_target(), std::nullopt);
    EXPECT_FALSE(h.m->beacon->visible());

    // Text and target follow the phase as soon as they are asked for, so no frame is needed here.
    // The beacon moves only when a frame runs.
    h.m->heist->phase = 2;
    EXPECT_EQ(h.m->objective_text(), "GRAN GOLPE · Revienta la cámara acorazada del banco (mantén E)");
    EXPECT_EQ(h.m->job_target(), h.bank().pos);
    h.m->heist->phase = 3;
    EXPECT_EQ(h.m->objective_text(), "GRAN GOLPE · ¡Lleva el botín a tu guarida!");
    EXPECT_EQ(h.m->job_target(), h.hideout());
    h.g.frames(1);
    EXPECT_EQ(h.m->beacon->global_position(), h.hideout());

    // With the run gone, the chain reaches the side activity's goal again.
    h.m->heist.reset();
    EXPECT_EQ(h.m->job_target(), Vec3(50, 0, 60));
}
