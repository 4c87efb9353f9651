/*
 * Checks the gear step and the cash machine step, each in a game of its own. Numbers are cut from
 * the printed lines by dropping the prefix, then compared with each other or with a range.
 */
#include <gtest/gtest.h>

#include <string>

#include "root/self_check_lines.h"

using vqtest::Game;
using vqtest::line_of;

TEST(SelfCheck, TheGearStepThrowsBlowsUpSlowsTimeAndHidesInTheFirstSafeHouse) {
    Game g({"--prueba", "--solo=29"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t29 granadas quedan=2 lanzadas=1"));
    const std::string after = line_of(g, "[prueba] t29 coche tras granada vida=");
    // Has to stop the test here: on an empty line the substr below would start past the end and
    // throw.
    ASSERT_FALSE(after.empty());
    const std::string direct = line_of(g, "[prueba] t29 explosión directa vida=");
    ASSERT_FALSE(direct.empty());
    // The car is of a random type: right at the blast it loses 160 points before its own
    // damage rules, which is all of it for most types and not for the sturdiest.
    const int before = std::stoi(after.substr(std::string("[prueba] t29 coche tras granada vida=").size()));
    const int left = std::stoi(direct.substr(std::string("[prueba] t29 explosión directa vida=").size()));
    // With 0 left after the grenade there is nothing more to lose, so the comparison is skipped.
    // From 60, the blast must leave 0 to 59.
    if (before > 0) {
        EXPECT_LT(left, before) << direct;
        EXPECT_GE(left, 0) << direct;
    }
    EXPECT_NE(direct.find(" estrellas="), std::string::npos) << direct;
    EXPECT_TRUE(g.printed("[prueba] t29 tiempo bala=true usos=1"));
    EXPECT_TRUE(g.printed("[prueba] t29 escondido=true escondidas=1"));
    EXPECT_EQ(line_of(g, "[prueba] t29 logros=").empty(), false);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, TheCashMachineStepBlowsOneOpen) {
    Game g({"--prueba", "--solo=96"});
    g.run_to_end();
    const std::string l = line_of(g, "[prueba] t96 cajero reventado=");
    ASSERT_FALSE(l.empty());
    const int cash = std::stoi(l.substr(std::string("[prueba] t96 cajero reventado=").size()));
    EXPECT_GE(cash, 700);
    EXPECT_LE(cash, 1400);
    EXPECT_NE(l.find(" estrellas=2 cooldown=true"), std::string::npos) << l;
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}
