/*
 * Runs two self-check steps alone, each in a game of its own, and judges them by the lines the run
 * printed. Lines with fixed text are matched whole; the others are found by their beginning and
 * then searched for the parts that must hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "root/game_fixture.h"

using vqtest::Game;

TEST(SelfCheck, TheNightStepBurglesAHouseAndDancesAPerfectDance) {
    Game g({"--prueba", "--solo=42"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t42 noche=true casas=6"));
    std::string robbed;
    for (const auto& l : g.lines)
        if (l.rfind("[prueba] t42 robada=", 0) == 0) robbed = l;
    EXPECT_EQ(robbed.rfind("[prueba] t42 robada=true botin=", 0), 0u) << robbed;
    EXPECT_NE(robbed.find(" casas=1"), std::string::npos) << robbed;
    EXPECT_TRUE(g.printed("[prueba] t42 baile max=16 fin=true chat_open=false"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, ThePointsStepFindsNoTwoInteractionPointsOnTopOfEachOther) {
    Game g({"--prueba", "--solo=74"});
    g.run_to_end();
    std::string total;
    for (const auto& l : g.lines) {
        EXPECT_EQ(l.rfind("[prueba] t74 SOLAPE ", 0), std::string::npos) << l;
        if (l.rfind("[prueba] t74 puntos=", 0) == 0) total = l;
    }
    // Without a totals line `total` stays empty, so this fails as well.
    EXPECT_NE(total.find(" solapes=0"), std::string::npos) << total;
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}
