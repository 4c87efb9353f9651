/*
 * Plays four self-check steps alone, each in a fresh game, and reads the result only from the
 * printed lines. Fixed results are compared as whole lines, while those with a varying number are
 * fetched with `line_of` and checked by range or ending. `run_to_end` has to come first, since the
 * lines exist only once the step has played.
 */
#include <gtest/gtest.h>

#include <string>

#include "root/self_check_lines.h"

using vqtest::Game;
using vqtest::line_of;

TEST(SelfCheck, TheServicesStepPutsTheFireOutTendsTheInjuredAndHeals) {
    Game g({"--prueba", "--solo=43"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t43 bomberos=Camión de bomberos servicio=true"));
    EXPECT_TRUE(g.printed("[prueba] t43 fuego apagado=true"));
    EXPECT_TRUE(g.printed("[prueba] t43 ambulancia=Ambulancia atendido=true"));
    EXPECT_TRUE(g.printed("[prueba] t43 curado=100"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, TheClerkStepBringsSomeArmedClerksOutOfTwentyRobberies) {
    Game g({"--prueba", "--solo=44"});
    g.run_to_end();
    const std::string head = "[prueba] t44 dependientes armados en 20 atracos=";
    const std::string line = line_of(g, head);
    ASSERT_FALSE(line.empty());
    // `stoi` stops at the first character that is no digit, so text after the count does no harm.
    const int n = std::stoi(line.substr(head.size()));
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 20);
    EXPECT_EQ(line_of(g, "[prueba] t44 dificil daño x").empty(), false);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, ThePatrolStepSendsQuietPatrolsAndOneJoinsTheChase) {
    Game g({"--prueba", "--solo=79"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t79 patrullas=2"));
    const std::string drive = line_of(g, "[prueba] t79 patrulla circula v=");
    // `line_of` gives an empty string when nothing matches, which fails this ending too.
    EXPECT_TRUE(drive.ends_with(" km/h sirena=false luces=false")) << drive;
    EXPECT_TRUE(g.printed("[prueba] t79 activada=true persigue=true"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, TheEngineFireStepBlowsTheCarAndThrowsThePlayerOut) {
    Game g({"--prueba", "--solo=81"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t81 fuego=true cuenta=8.0"));
    EXPECT_TRUE(g.printed("[prueba] t81 explotado=true fuera=true vida=30"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}
