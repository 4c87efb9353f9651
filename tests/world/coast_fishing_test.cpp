/*
 * Drives fishing, the bait shop, the treasure chest and the smuggling job through the coast object
 * of a game in play. Little is left to chance: tests place the player, overwrite countdowns and
 * saved stats, and land a chosen row of the fish table. A cast starts in the phase "espera" and
 * moves to "pica" when the wait runs out; a press then lands the fish and a time-out loses it.
 * Landed fish add to the cooler's count and value in the stats, which the shop reads for its sale.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/play_game.h"
#include "world/coast.h"

using eng::Vec3;
using vq::coast;

namespace {

// Pier positions are written as z offsets from this shore line; the pier head, for instance, spans
// S + 170 to S + 196. It has to agree with the coast the game builds, or the positions miss the
// pier.
constexpr float S = 574.0f;

// A game in play with the player standing on the pier head.
struct Pier {
    // Owns everything the pointers below refer to, so they must not outlive the fixture.
    vqtest::Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    coast* co = nullptr;
    vq::player* p = nullptr;
    Pier() {
        EXPECT_EQ(vqtest::start_play(g), "");
        m = g.m;
        co = m->coast.get();
        p = m->player.get();
        stand({122.0f, 0.81f, S + 180.0f});
    }
    void stand(const Vec3& at) {
        p->set_global_position(at);
        p->velocity = Vec3(0.0f);
    }
    // One fishing step with a fresh prompt; `press` is a new interact press in this frame.
    void step(double delta, bool press = false) {
        // The first `begin_frame` drops older key edges, so a press is new for this call only; the
        // release and second `begin_frame` keep it from leaking into the next step. Clearing the
        // prompt stops an old text from satisfying a check. Only `_fishing` runs, not a whole game
        // frame.
        eng::Input& in = g.tree.input();
        in.begin_frame();
        if (press) in.action_press("interact");
        m->prompt.clear();
        co->_fishing(delta);
        in.action_release("interact");
        in.begin_frame();
    }
    // Searches every line the HUD holds, not just the newest, so a message from an earlier part of
    // the same test also matches.
    bool said(const std::string& text) const {
        const auto& ls = m->hud->lines;
        return std::any_of(ls.begin(), ls.end(), [&](const auto& l) { return l.text == text; });
    }
};

}  // namespace

TEST(FishingRoll, TheSharkNeedsTheRodAndTheDrawWalksTheTableInOrder) {
    // The base table weighs 92; night adds 9 and the rod adds 7, which gives 108 with both.
    EXPECT_EQ(coast::_fish_total(false, false), 92);
    EXPECT_EQ(coast::_fish_total(false, true), 101);
    EXPECT_EQ(coast::_fish_total(true, false), 99);
    EXPECT_EQ(coast::_fish_total(true, true), 108);
    for (bool night : {false, true})
        for (int r = 0; r < coast::_fish_total(false, night); ++r) EXPECT_NE(coast::_fish_row(r, false, night), 7);
    // With the rod by day the total is 99, so 98 is the highest draw and falls on the last row,
    // the shark. At the low end row 0 has weight 4: draws 0 to 3 hit it and 4 is the first of row
    // 1.
    EXPECT_EQ(coast::_fish_row(98, true, false), 7);
    for (int r = 0; r <= 3; ++r) EXPECT_EQ(coast::_fish_row(r, true, false), 0);
    EXPECT_EQ(coast::_fish_row(4, true, false), 1);
}

TEST(FishingDeck, PromptsAndCastsFollowThePierTable) {
    Pier w;
    struct Case {
        Vec3 at;
        bool deck;
        Vec3 dir;
    };
    // On the walkway the cast goes to the nearer side of x = 125: west from 123, east from 127. On
    // the head it depends on the depth too: at x = 100 it goes sideways from S + 180 but out to
    // sea from S + 187.
    const Case cases[] = {
        {{125, 0.81f, S + 170}, false, {1, 0, 0}},  // the seam between walkway and head
        {{100, 0.81f, S + 180}, true, {-1, 0, 0}},
        {{150, 0.81f, S + 180}, true, {1, 0, 0}},
        {{122, 0.81f, S + 180}, true, {0, 0, 1}},
        {{100, 0.81f, S + 187}, true, {0, 0, 1}},
        {{160, 0.81f, S + 195}, true, {0, 0, 1}},
        {{123, 0.81f, S + 120}, true, {-1, 0, 0}},
        {{127, 0.81f, S + 150}, true, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z - S);
        EXPECT_EQ(w.co->on_fishing_deck(c.at), c.deck);
        // Off the deck there must be no prompt, and the expected direction in the table is not
        // used.
        if (!c.deck) {
            w.stand(c.at);
            w.step(0.016);
            EXPECT_EQ(w.m->prompt, "");
            continue;
        }
        EXPECT_EQ(w.co->_cast_dir(c.at), c.dir);
        const Vec3 spot = w.co->_cast_spot(c.at);
        // Open water: off the head's footprint, beside the walkway and beyond the shore wall.
        const bool under_head = spot.x > 75 && spot.x < 175 && spot.z > S + 170 && spot.z < S + 196;
        const bool under_walk = std::fabs(spot.x - 125) < 5.2f && spot.z < S + 170;
        EXPECT_FALSE(under_head);
        EXPECT_FALSE(under_walk);
        EXPECT_GT(spot.z, S + 88);
        EXPECT_FLOAT_EQ(spot.y, -0.65f);
    }
    // The walkway before the shore wall stands over the sand: no cast there.
    w.stand({125, 0.81f, S + 80});
    // Confirms the player does count as on the deck, so the missing prompt must come from where
    // the line would land.
    ASSERT_TRUE(w.co->on_fishing_deck(w.p->global_position()));
    w.step(0.016, true);
    EXPECT_EQ(w.m->prompt, "");
    EXPECT_FALSE(w.co->fish);
}

TEST(FishingCooler, TheTenthFishFillsItAndABootNeverDoes) {
    Pier w;
    // One short of the limit of ten, so the next real fish fills the cooler.
    w.m->stats["nevera_n"] = 9;
    w.m->stats["nevera_v"] = 300;
    const int64_t xp0 = w.m->xp;
    w.co->cast();
    ASSERT_TRUE(w.co->fish);
    // Row 0 is the boot: it takes no room, gives no experience and is not counted as a fish.
    w.co->_land(0);
    EXPECT_EQ(w.co->cooler_n(), 9);
    EXPECT_EQ(w.m->xp, xp0);
    EXPECT_EQ(w.m->stats["peces"], 0);
    EXPECT_TRUE(w.said("Has pescado… una bota vieja. Ni para sopa."));
    w.co->cast();
    w.co->_land(1);
    EXPECT_EQ(w.co->cooler_n(), 10);
    // Row 1 is worth 30, added to the 300 already there.
    EXPECT_EQ(w.m->stats["nevera_v"], 330);
    w.step(0.016, true);
    EXPECT_EQ(w.m->prompt, "Nevera llena: vende el pescado en Cebos El Anzuelo");
    EXPECT_FALSE(w.co->fish);
}

TEST(FishingStrike, PressesCountBeforeTheTimeOutAndOnlyWithTheChatClosed) {
    Pier w;
    w.step(0.016);
    EXPECT_EQ(w.m->prompt, "Pulsa [E] · Lanzar la caña (0/10 en la nevera)");
    // The chat line holds the keys: no cast, no scare, no strike.
    w.m->chat_open = true;
    w.step(0.016, true);
    EXPECT_FALSE(w.co->fish);
    w.m->chat_open = false;
    w.step(0.016, true);
    ASSERT_TRUE(w.co->fish);
    EXPECT_EQ(w.co->fish->phase, "espera");
    EXPECT_GE(w.co->fish->t, 2.5);
    EXPECT_LE(w.co->fish->t, 7.5);
    // With a line out, a press that reached the fishing code would scare the fish, so the cast
    // still being there shows it was ignored.
    w.m->chat_open = true;
    w.step(0.016, true);
    ASSERT_TRUE(w.co->fish);
    w.m->chat_open = false;

    // A press in the frame the wait runs out scares the fish.
    w.co->fish->t = 0.01;
    // The 0.1 step also uses up the 0.01 of wait left. The press is judged first, so this counts
    // as pulling too early and not as the start of a bite.
    w.step(0.1, true);
    EXPECT_FALSE(w.co->fish);
    EXPECT_TRUE(w.said("Te has precipitado: el pez se ha asustado"));

    // The wait running out without a press starts the bite.
    w.co->cast();
    w.co->fish->t = 0.01;
    w.step(0.1);
    ASSERT_TRUE(w.co->fish);
    EXPECT_EQ(w.co->fish->phase, "pica");
    // The bite window starts at its full 0.9 seconds; the 0.09 by which the step overran the wait
    // is not taken off.
    EXPECT_DOUBLE_EQ(w.co->fish->t, 0.9);
    EXPECT_EQ(w.m->prompt, "Esperando a que pique…");
    // A press in the frame the bite window runs out still lands it.
    w.co->fish->t = 0.01;
    w.step(0.1, true);
    EXPECT_FALSE(w.co->fish);
    // Has to come before the slow case below, because `said` would also find that later message.
    EXPECT_FALSE(w.said("Se ha escapado… demasiado lento"));

    // Too slow.
    w.co->cast();
    // Setting the phase by hand skips the wait and leaves 0.01 seconds of bite.
    w.co->fish->phase = "pica";
    w.co->fish->t = 0.01;
    w.step(0.1);
    EXPECT_FALSE(w.co->fish);
    EXPECT_TRUE(w.said("Se ha escapado… demasiado lento"));

    // Walking away reels the line in.
    w.co->cast();
    // Still on the pier head, so it is the 2.5 m walked since the cast, not leaving the deck, that
    // ends the fishing.
    w.stand({122.0f, 0.81f, S + 182.5f});
    w.step(0.016);
    EXPECT_FALSE(w.co->fish);
    EXPECT_TRUE(w.said("Has recogido la caña"));
}

TEST(FishingCatch, HeadlinesMessagesAndExperienceFollowTheFish) {
    Pier w;
    struct Case {
        int row;
        std::string text;
        int64_t xp;
    };
    // Experience is 15 plus one point per 50 € of value: the tuna gives 15 + 1200 / 50 = 39 and
    // the shark 15 + 2500 / 50 = 65.
    const Case cases[] = {
        {6, "¡ATÚN ROJO! · Vale 1200 € en la caseta de cebos", 39},
        {5, "Pescas un pulpo (400 €)", 23},
        {3, "Pescas una dorada (150 €)", 18},
        {7, "¡UN TIBURÓN! · Vale 2500 € en la caseta de cebos", 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int64_t xp0 = w.m->xp;
        w.co->cast();
        w.co->_land(c.row);
        EXPECT_TRUE(w.said(c.text));
        EXPECT_EQ(w.m->xp - xp0, c.xp);
    }
    EXPECT_EQ(w.m->stats["tiburon"], 1);
    // The shark has its own counter and is part of the total as well.
    EXPECT_EQ(w.m->stats["peces"], 4);
}

TEST(FishingShop, ADamagedSaveNeverMakesTheSaleTakeMoney) {
    Pier w;
    // A count above the limit reads as 10 and a negative value as 0, so the sale pays nothing yet
    // still empties the cooler.
    w.m->stats["nevera_n"] = 50;
    w.m->stats["nevera_v"] = -800;
    EXPECT_EQ(w.co->cooler_n(), 10);
    w.m->money = 1000;
    w.co->open_shop();
    ASSERT_TRUE(w.m->shop->open_now());
    ASSERT_EQ(w.m->shop->items.size(), 2u);
    EXPECT_EQ(w.m->shop->items[0].desc, "Llevas 10 peces que valen 0 €.");
    // The callback is copied out first, so the call does not depend on the list entry staying in
    // place while it runs.
    auto sell = w.m->shop->items[0].cb;
    sell();
    EXPECT_EQ(w.m->money, 1000);
    EXPECT_EQ(w.co->cooler_n(), 0);
    // Not enough for the rod: nothing changes and the row stays.
    auto buy = w.m->shop->items[1].cb;
    // 1000 does not cover the price of the rod.
    buy();
    EXPECT_EQ(w.m->stats["cana_pro"], 0);
    EXPECT_TRUE(w.m->shop->items[1].enabled);
}

TEST(TreasureChest, PaysThenCountsTheMinutesUpAndNeverStaysShutPastFifteen) {
    eng::ManualClock clk;
    // The clock is installed before the game starts and taken out only after the inner block has
    // destroyed the game, so nothing reads `clk` once it is gone.
    eng::set_clock(&clk);
    {
        Pier w;
        const int64_t now = static_cast<int64_t>(clk.unix_seconds);
        // A time of 0 lies in the past, so the chest is ready to open.
        w.m->stats["cofre_t"] = 0;
        const int64_t m0 = w.m->money;
        w.co->open_chest();
        EXPECT_GE(w.m->money - m0, 3000);
        EXPECT_LE(w.m->money - m0, 6000);
        // The stat stores the moment the chest refills, 900 seconds or 15 minutes ahead, not the
        // time left.
        EXPECT_EQ(w.m->stats["cofre_t"], now + 900);
        EXPECT_EQ(w.m->stats["cofres"], 1);
        w.stand(w.co->chest + Vec3(1, 0.5f, 0));
        auto prompt = [&] {
            w.m->prompt.clear();
            w.co->_chest_prompt();
            return w.m->prompt;
        };
        // Leaves 899 seconds, which rounds up to 15 minutes. In the same way 61 seconds read as 2
        // minutes and 60 as 1.
        clk.advance(1.0);
        const int64_t t = static_cast<int64_t>(clk.unix_seconds);
        EXPECT_EQ(prompt(), "El cofre está vacío. Vuelve en 15 min");
        w.m->stats["cofre_t"] = t + 61;
        EXPECT_EQ(prompt(), "El cofre está vacío. Vuelve en 2 min");
        w.m->stats["cofre_t"] = t + 60;
        EXPECT_EQ(prompt(), "El cofre está vacío. Vuelve en 1 min");
        // A refill time far in the future, as from a changed clock or save, is held to 15 minutes.
        w.m->stats["cofre_t"] = t + 100000;
        EXPECT_EQ(prompt(), "El cofre está vacío. Vuelve en 15 min");
        // The chest opens at the very second it is due, not one later.
        w.m->stats["cofre_t"] = t;
        EXPECT_EQ(prompt(), "Pulsa [E] · Abrir el cofre del tesoro");
    }
    eng::set_clock(nullptr);
}

TEST(SeaSmuggling, BalesStarsPayAndTheObjectiveLines) {
    Pier w;
    std::vector<std::string> said;
    // Keeps a text only when it differs from the last one, so `said` becomes the exact sequence of
    // objectives.
    auto note = [&] {
        const std::string t = w.co->smuggle_text();
        if (said.empty() || said.back() != t) said.push_back(t);
    };
    auto collect = [&] {
        // Works on a copy, because picking up a bale may change the coast's own list during the
        // loop.
        const auto bales = w.co->crates;
        for (const auto& b : bales) {
            ASSERT_TRUE(b);
            w.stand(b.get()->global_position() + Vec3(1, 0, 1));
            // Noted before each pickup, which records 0/3, 1/3 and 2/3; the call after the loop
            // records the delivery text.
            note();
            w.co->_update_smuggle(true);
        }
        note();
    };
    // Finishing the pickup raises the wanted level to at least 2 but never lowers it: 0 and 1
    // become 2, while 3 stays.
    for (int start : {0, 1, 3}) {
        SCOPED_TRACE(start);
        w.m->set_wanted(start);
        w.co->start_smuggle();
        ASSERT_EQ(w.co->crates.size(), 3u);
        for (const auto& b : w.co->crates) {
            const Vec3 at = b.get()->global_position();
            // Bales float more than 62 m from the island's centre, measured flat, which keeps them
            // in open water.
            EXPECT_GT(std::hypot(at.x - coast::ISLAND.x, at.z - coast::ISLAND.z), 62.0f);
            EXPECT_FLOAT_EQ(at.y, -0.9f);
        }
        // On foot nothing reacts.
        w.stand(w.co->crates[0].get()->global_position());
        w.co->_update_smuggle(false);
        EXPECT_EQ(w.co->smuggle->got, 0);
        // The drop-off pays nothing while collecting.
        const int64_t m0 = w.m->money;
        w.stand(w.co->dropoff);
        w.co->_update_smuggle(true);
        EXPECT_EQ(w.m->money, m0);
        // Cleared in each round, so the comparison after the loop sees the texts of the last round
        // alone.
        said.clear();
        collect();
        EXPECT_EQ(w.m->wanted, std::max(start, 2));
        EXPECT_EQ(w.co->smuggle_target(), w.co->dropoff);
        // Stopping 5 m short of the drop-off still counts as a delivery, and the whole load pays
        // 4500 at once.
        w.stand(w.co->dropoff + Vec3(5, 0, 0));
        w.co->_update_smuggle(true);
        EXPECT_EQ(w.m->money - m0, 4500);
        EXPECT_FALSE(w.co->smuggling());
        note();
        w.m->set_wanted(0);
    }
    const std::vector<std::string> order = {
        "CONTRABANDO · Recoge los fardos en el mar (0/3)", "CONTRABANDO · Recoge los fardos en el mar (1/3)",
        "CONTRABANDO · Recoge los fardos en el mar (2/3)", "CONTRABANDO · Lleva los fardos al embarcadero del puerto",
        ""};
    EXPECT_EQ(said, order);
    EXPECT_EQ(w.m->stats["contrabando"], 3);

    // Abandoning and accepting again: three new bales, none aboard.
    w.co->start_smuggle();
    w.stand(w.co->crates[0].get()->global_position());
    w.co->_update_smuggle(true);
    EXPECT_EQ(w.co->smuggle->got, 1);
    // Ending the job early drops the target, and the bale already aboard must not carry over to
    // the next start.
    w.co->_end_smuggle();
    EXPECT_FALSE(w.co->smuggle_target());
    w.co->start_smuggle();
    EXPECT_EQ(w.co->crates.size(), 3u);
    EXPECT_EQ(w.co->smuggle->got, 0);
}
