/*
 * Checks the casino games of vq::extras by the cash, stats, result text and shop rows they leave
 * behind. Blackjack hands are fixed by queueing cards in x.stacked before bj_start, and the player
 * then hits, stands, doubles or leaves the table. The calls ending in _with take the outcome as
 * arguments, while plain slots and unstacked hands draw from the global generator, which is seeded
 * first. Stats such as "ganado" are compared with a reading taken earlier in the test where the
 * change matters. The order is setup, then play, then checks, because several games settle within
 * a single call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "activities/extras.h"
#include "activities/play_fixture.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "root/main.h"

using vqtest::Play;
using Card = vq::extras::Card;

namespace {
constexpr int SEVEN = 4;  // index of "7" among the slot symbols

// All cards share one suit, since these hands are only used for their value.
std::vector<Card> hand(std::initializer_list<const char*> ranks) {
    std::vector<Card> out;
    for (const char* r : ranks) out.push_back({r, "♠"});
    return out;
}
// The next cards dealt: the player's two, the dealer's two, then any drawn.
void stack(vq::extras& x, std::initializer_list<const char*> ranks) {
    // Cards leave the queue as they are dealt, so what remains in stacked afterwards shows how
    // many were drawn.
    for (const char* r : ranks) x.stacked.push_back({r, "♥"});
}
bool row_on(const vq::main& m, const std::string& name) {
    for (const auto& it : m.shop->items)
        if (it.name == name) return it.enabled;
    // A missing row is reported as a failure of its own, so a mistyped name cannot pass an
    // EXPECT_FALSE check.
    ADD_FAILURE() << "no row " << name;
    return false;
}
}  // namespace

// An ace drops from 11 to 1 only as far as needed. A, 5, A, K would be 37 with both at 11 and is
// 17 with both at 1, while K, Q, 5 has no ace to lower and stays at 25.
TEST(Blackjack, HandValuesCountAcesAsElevenUntilTheHandWouldBust) {
    struct Case {
        std::initializer_list<const char*> ranks;
        int value;
    };
    const Case cases[] = {{{"A", "K"}, 21},      {{"A", "A", "9"}, 21}, {{"A", "6"}, 17},
                          {{"A", "6", "K"}, 17}, {{"A", "A"}, 12},      {{"K", "Q", "5"}, 25},
                          {{"10", "J"}, 20},     {{"A", "5", "A", "K"}, 17}};
    for (const auto& c : cases) EXPECT_EQ(vq::extras::bj_value(hand(c.ranks)), c.value);
}

TEST(Blackjack, NaturalAgainstDealerNaturalIsAPushAt21) {
    Play p;
    p.m->money = 1000;
    stack(*p.x, {"A", "K", "A", "Q"});
    p.x->bj_start(500);
    // Two naturals settle inside bj_start, so no hand is left open and the 500 stake is back at
    // once.
    EXPECT_FALSE(p.x->bj);
    EXPECT_EQ(p.m->money, 1000);
    EXPECT_EQ(p.m->stat("blackjack_ganadas"), 0);
    // Only the first line is compared; the second one lists the cards.
    EXPECT_EQ(p.x->last.substr(0, p.x->last.find('\n')), "Blackjack: Empate a 21 → +500 €");
}

TEST(Blackjack, NaturalAtTheDealPaysTwoAndAHalfWithoutTheTable) {
    Play p;
    p.m->money = 1000;
    const int64_t won = p.m->stat("ganado");
    stack(*p.x, {"A", "J", "9", "7"});
    p.x->bj_start(500);
    EXPECT_FALSE(p.x->bj);
    // 1000 less the 500 stake leaves 500, and the natural returns 2.5 times the stake, 1250.
    EXPECT_EQ(p.m->money, 500 + 1250);
    // "ganado" grows by the profit, 1250 - 500 = 750, not by the whole payout.
    EXPECT_EQ(p.m->stat("ganado") - won, 750);
    EXPECT_EQ(p.m->stat("blackjack_ganadas"), 1);
    EXPECT_EQ(p.m->shop->title, "CASINO GRAN FORTUNA");
    EXPECT_NE(p.x->last.find("¡BLACKJACK! → +1.250 €"), std::string::npos);
}

TEST(Blackjack, DealerStandsOnSoftSeventeen) {
    Play p;
    p.m->money = 1000;
    // The dealer's A and 6 make a soft 17. The K is there to be taken if the dealer were to draw
    // on it.
    stack(*p.x, {"10", "8", "A", "6", "K"});
    p.x->bj_start(500);
    ASSERT_TRUE(p.x->bj);
    EXPECT_EQ(p.m->shop->title, "BLACKJACK");
    // While the hand is open the dealer's second card is masked, and no dealer total is given.
    EXPECT_EQ(p.m->shop->info, "Banca: A♥  ??\nTú: 10♥  8♥  (18)\nApuesta: 500 €");
    p.x->bj_stand();
    EXPECT_EQ(p.m->money, 1500);
    EXPECT_EQ(p.x->last, "Blackjack: Ganas 18 a 17 → +1.000 €\nBanca: A♥  6♥ (17) · Tú: 10♥  8♥ (18)");
    EXPECT_EQ(p.x->stacked.size(), 1u);  // the dealer took no third card
}

TEST(Blackjack, BustingDrawsNothingForTheDealer) {
    Play p;
    p.m->money = 1000;
    // The player reaches 10 + 6 + K = 26. The dealer's 5 would call for more cards, so the 9 still
    // queued proves that a bust ends the hand before the dealer plays.
    stack(*p.x, {"10", "6", "2", "3", "K", "9"});
    p.x->bj_start(500);
    p.x->bj_hit();
    EXPECT_FALSE(p.x->bj);
    EXPECT_EQ(p.m->money, 500);
    EXPECT_EQ(p.x->last, "Blackjack: Te has pasado (26) → pierdes\nBanca: 2♥  3♥ (5) · Tú: 10♥  6♥  K♥ (26)");
    EXPECT_EQ(p.x->stacked.size(), 1u);
}

TEST(Blackjack, DoublingFiveHundredAndWinningPaysTwoThousand) {
    Play p;
    p.m->money = 1000;
    const int64_t won = p.m->stat("ganado");
    // The player's 11 takes one more 10 for 21 against 17. Doubling also ends the player's turn,
    // so no bj_stand is needed.
    stack(*p.x, {"6", "5", "10", "7", "10"});
    p.x->bj_start(500);
    // Fatal on a wrong size, because the next line reads index 2.
    ASSERT_EQ(p.m->shop->items.size(), 3u);
    EXPECT_EQ(p.m->shop->items[2].name, "Doblar");
    p.x->bj_double();
    EXPECT_FALSE(p.x->bj);
    // Both stakes of 500 leave the cash at 0, and the win pays twice the 1000 staked.
    EXPECT_EQ(p.m->money, 2000);
    EXPECT_EQ(p.m->stat("ganado") - won, 1000);
    EXPECT_EQ(p.m->stat("blackjack_ganadas"), 1);
}

TEST(Blackjack, DealerBustPaysAnyStandingHand) {
    Play p;
    p.m->money = 500;
    // The player stands on 12. The dealer holds 16, has to draw, and goes to 26 with the K.
    stack(*p.x, {"10", "2", "10", "6", "K"});
    p.x->bj_start(500);
    EXPECT_EQ(p.m->shop->items.size(), 2u);  // no cash left to double
    p.x->bj_stand();
    EXPECT_EQ(p.m->money, 1000);
    EXPECT_NE(p.x->last.find("Ganas 12 a 26"), std::string::npos);
}

TEST(Blackjack, ClosingTheTableMidHandSettlesItOnceAndFreesTheRows) {
    Play p;
    // Cash and rank are both enough for the VIP table, so only the open hand can disable its row.
    p.m->money = 10000;
    p.m->xp = 1'000'000;
    stack(*p.x, {"10", "9", "10", "7"});
    p.x->bj_start(500);
    ASSERT_TRUE(p.x->bj);
    // Going back to the casino menu replaces the table but leaves the hand open.
    p.x->open_casino();
    EXPECT_FALSE(row_on(*p.m, "Blackjack · 500 €"));
    EXPECT_FALSE(row_on(*p.m, "Mesa VIP · Blackjack 5.000 €"));
    p.x->bj_start(500);  // a second deal while one is open takes nothing
    EXPECT_EQ(p.m->money, 9500);
    p.m->shop->close();
    // Emptied so that the feed check below sees only what the settlement writes.
    p.m->hud->lines.clear();
    // The hand is settled by the running frames, as if the player had stood: 19 against 17.
    // Several frames are run so that a second payment would show up in the cash.
    p.g.frames(3);
    EXPECT_FALSE(p.x->bj);
    EXPECT_EQ(p.m->money, 10500);
    EXPECT_EQ(p.m->stat("blackjack_ganadas"), 1);
    EXPECT_FALSE(p.m->shop->open_now());
    EXPECT_EQ(p.told("feed"), std::vector<std::string>{"Blackjack: Ganas 19 a 17 → +1.000 €"});
    p.x->open_casino();
    EXPECT_TRUE(row_on(*p.m, "Blackjack · 500 €"));
    EXPECT_TRUE(row_on(*p.m, "Mesa VIP · Blackjack 5.000 €"));
}

TEST(Blackjack, SeededHandsPlayOutWithTheRightMoney) {
    Play p;
    eng::rng().set_seed(4242);
    p.m->money = 100000;
    for (int i = 0; i < 40; ++i) {
        const int64_t before = p.m->money;
        p.x->bj_start(500);
        // A natural is already settled by the deal, so standing applies only to a hand still open.
        if (p.x->bj) p.x->bj_stand();
        ASSERT_FALSE(p.x->bj);
        // Adding the stake back gives the gross payout: 0 for a loss, 500 for a push, 1000 for a
        // win and 1250 for a natural.
        const int64_t pay = p.m->money - before + 500;
        EXPECT_TRUE(pay == 0 || pay == 500 || pay == 1000 || pay == 1250) << pay;
    }
}

TEST(Casino, RowsFollowCashInHandRankAndTheOpenHand) {
    Play p;
    // One euro short of the 1.000 € games. The full bank account must not help, as the rows look
    // at cash in hand only.
    p.m->money = 999;
    p.m->bank = 1'000'000;
    p.m->xp = 0;
    p.x->open_casino();
    const auto& it = p.m->shop->items;
    ASSERT_EQ(it.size(), 10u);
    EXPECT_EQ(p.m->shop->title, "CASINO GRAN FORTUNA");
    EXPECT_TRUE(row_on(*p.m, "Tragaperras · 100 €"));
    EXPECT_FALSE(row_on(*p.m, "Tragaperras VIP · 1.000 €"));
    EXPECT_FALSE(row_on(*p.m, "Dados contra la banca · 1.000 €"));
    EXPECT_TRUE(row_on(*p.m, "Blackjack · 500 €"));
    // rfind with position 0 is a prefix test; the rest of the row's name is left open.
    EXPECT_EQ(it[8].name.rfind("Comprar el local: ", 0), 0u);
    EXPECT_EQ(it[9].name, "Rasca y gana · 50 €");
    p.m->money = 5000;
    p.x->open_casino();
    EXPECT_FALSE(row_on(*p.m, "Mesa VIP · Blackjack 5.000 €"));  // rank below Profesional
    p.m->xp = 1'000'000;
    p.x->open_casino();
    EXPECT_TRUE(row_on(*p.m, "Mesa VIP · Blackjack 5.000 €"));
    EXPECT_EQ(p.m->shop->info,
              "Efectivo: 5.000 €  ·  BOTE de la tragaperras VIP: 20.000 € (tres sietes)\n"
              "Elige tu jugada. La banca siempre paga… a veces.");
}

TEST(Casino, EverySpinFeedsTheJackpot) {
    Play p;
    // The seed fixes the reels. Three sevens on the 1000 machine would reset the jackpot and spoil
    // the sums below.
    eng::rng().set_seed(99);
    p.m->money = 100000;
    p.m->stats.erase("bote");
    p.x->slots(100);
    // A tenth of the stake goes in: 10 from a spin of 100 on top of the 20000 base, and 100 from a
    // spin of 1000.
    EXPECT_EQ(p.m->stat("bote"), 20010);
    p.x->slots(100);
    EXPECT_EQ(p.m->stat("bote"), 20020);
    p.x->slots(1000);
    EXPECT_EQ(p.m->stat("bote"), 20120);
}

TEST(Casino, SevensOnTheSmallMachinePayFiveThousandAndLeaveTheJackpot) {
    Play p;
    p.m->money = 0;
    p.m->stats["bote"] = 30000;
    const int64_t won = p.m->stat("ganado"), prizes = p.m->stat("premios");
    // slots_with takes no stake from the cash, so the money afterwards is the prize alone.
    p.x->slots_with(100, SEVEN, SEVEN, SEVEN);
    EXPECT_EQ(p.m->money, 5000);
    EXPECT_EQ(p.m->stat("bote"), 30010);
    EXPECT_EQ(p.m->stat("premios") - prizes, 1);
    // The stake is still deducted from the winnings stat: 5000 - 100.
    EXPECT_EQ(p.m->stat("ganado") - won, 4900);
    EXPECT_EQ(p.x->last, "[ 7  7  7 ] → ¡GANAS 5.000 €!");
    EXPECT_TRUE(p.headline("¡PREMIO GORDO!"));
}

TEST(Casino, SevensOnTheVipMachineWinTheJackpotWithThisSpinsShare) {
    Play p;
    p.m->money = 0;
    p.m->stats["bote"] = 30000;
    p.x->slots_with(1000, SEVEN, SEVEN, SEVEN);
    // 50 times the stake plus the jackpot, which first receives this spin's 100: 50000 + 30000 +
    // 100. It then restarts at its base of 20000.
    EXPECT_EQ(p.m->money, 50000 + 30100);
    EXPECT_EQ(p.m->stat("bote"), 20000);
    EXPECT_EQ(p.x->last, "[ 7  7  7 ] → ¡GANAS 80.100 €!");
    bool sub = false;
    for (const auto& l : p.m->hud->lines) sub |= l.kind == "big" && l.text.find("+80.100 €") != std::string::npos;
    EXPECT_TRUE(sub);
}

TEST(Casino, SlotOutcomesPayOnTheStake) {
    Play p;
    struct Case {
        int a, b, c;
        int64_t win;
        std::string last;
    };
    // Three alike pay 10 times the stake, a pair pays double even on the two outer reels, and no
    // match pays nothing.
    const Case cases[] = {{0, 0, 0, 1000, "[ ♣  ♣  ♣ ] → ¡GANAS 1.000 €!"},
                          {1, 2, 1, 200, "[ ♦  ♥  ♦ ] → ¡GANAS 200 €!"},
                          {0, 1, 2, 0, "[ ♣  ♦  ♥ ] → la banca gana"}};
    for (const auto& c : cases) {
        p.m->money = 0;
        p.x->slots_with(100, c.a, c.b, c.c);
        EXPECT_EQ(p.m->money, c.win);
        EXPECT_EQ(p.x->last, c.last);
    }
}

TEST(Casino, ZeroLosesBothColoursAndTheNumber) {
    Play p;
    for (const char* bet : {"rojo", "negro", "7"}) {
        p.m->money = 0;
        p.x->roulette_with(bet, 500, 0);
        EXPECT_EQ(p.m->money, 0);
        EXPECT_EQ(p.x->last, "La bola cae en el 0 verde → la banca gana");
    }
    // The loop left the cash at 0, so this is the whole payout: 36 times 200.
    p.x->roulette_with("7", 200, 7);
    EXPECT_EQ(p.m->money, 7200);
    p.m->money = 0;
    p.x->roulette_with("negro", 500, 2);
    EXPECT_EQ(p.m->money, 1000);
    EXPECT_EQ(p.x->last, "La bola cae en el 2 negro → ¡GANAS 1.000 €!");
    p.m->money = 0;
    // A tie with the bank hands back the stake and no more.
    p.x->dice_with(1000, 7, 7);
    EXPECT_EQ(p.m->money, 1000);
    EXPECT_EQ(p.x->last, "Tú sacas 7, la banca 7 → recuperas tu apuesta");
}

TEST(Casino, ADiscountedSpinStillPaysOnTheFullStake) {
    Play p;
    eng::rng().set_seed(7);
    p.m->stats["sk_labia"] = 3;  // 12 % off
    p.m->money = 100000;
    p.m->bank = 0;
    std::set<int64_t> wins;
    for (int i = 0; i < 40; ++i) {
        const int64_t before = p.m->money, won = p.m->stat("ganado");
        p.x->slots(100);
        // The spin costs 88 after the discount, so adding 88 gives the gross prize, which must
        // still be a multiple of the full 100.
        const int64_t win = p.m->money - before + 88;
        EXPECT_TRUE(win == 0 || win == 200 || win == 1000 || win == 5000) << win;
        // Profit is counted against the full stake too: a prize of 200 adds 100, not 112, and a
        // loss adds nothing.
        EXPECT_EQ(p.m->stat("ganado") - won, win > 100 ? win - 100 : 0);
        wins.insert(win);
    }
    // Makes sure the run held at least one pair, so the checks above were not met by losses alone.
    EXPECT_TRUE(wins.count(200));
}

TEST(Casino, WinningsEarnNoPrestigeBonus) {
    Play p;
    p.m->stats["prestigio"] = 2;
    p.m->money = 1000;
    p.m->bank = 0;
    // Lets the game run with its starting cash before the reading, so that only the prize lies
    // between the two.
    p.g.frames(5);
    const int64_t before = p.m->money;
    p.x->slots_with(100, SEVEN, SEVEN, SEVEN);
    // Gives the frame update a chance to add a bonus; the cash must grow by exactly the prize.
    p.g.frames(3);
    EXPECT_EQ(p.m->money, before + 5000);
}

TEST(Casino, JackpotBelowItsBaseInASaveReadsAsTheBase) {
    Play p;
    p.m->stats["bote"] = 5;
    EXPECT_EQ(p.x->jackpot(), 20000);
    p.m->money = 0;
    p.x->slots_with(100, 0, 1, 2);
    // The spin's 10 is added to the base of 20000, not to the saved 5.
    EXPECT_EQ(p.m->stat("bote"), 20010);
}

TEST(Casino, ScratchCardPrizes) {
    Play p;
    const int64_t won = p.m->stat("ganado");
    p.m->money = 50;
    p.x->scratch_with(0, 0, 1);
    // Unlike slots_with, scratch_with charges for the card: 50 - 50 + 20.
    EXPECT_EQ(p.m->money, 20);
    EXPECT_EQ(p.x->last, "Rasca y gana: 🍒 🍒 💎 → +20 €");
    p.m->money = 50;
    const int64_t prizes = p.m->stat("premios");
    p.x->scratch_with(3, 3, 3);
    EXPECT_EQ(p.m->money, 3000);
    EXPECT_EQ(p.m->stat("premios") - prizes, 1);
    EXPECT_TRUE(p.headline("¡RASCA Y GANA!"));
    p.m->money = 50;
    p.x->scratch_with(0, 1, 2);
    EXPECT_EQ(p.m->money, 0);
    EXPECT_EQ(p.x->last, "Rasca y gana: 🍒 💎 ⭐ → nada");
    p.x->scratch_with(0, 0, 0);  // no cash left: nothing happens
    EXPECT_EQ(p.m->money, 0);
    // Even the 3000 prize leaves "ganado" unchanged, so scratch cards stay out of that stat.
    EXPECT_EQ(p.m->stat("ganado"), won);
}
