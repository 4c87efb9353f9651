/*
 * Runs the helicopter, kit and jump, tank and guard steps one at a time and matches the text each
 * leaves in the game's output. Fixed results are looked up as whole texts, while lines that carry
 * other values are fetched by prefix and searched for the part that must hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "root/self_check_lines.h"

using vqtest::Game;
using vqtest::line_of;

TEST(SelfCheck, TheHelicopterStepRentsFliesAndFallsUnderTheCanopy) {
    Game g({"--prueba", "--solo=30"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t30 helipuerto=true vida inicial=100"));
    EXPECT_TRUE(g.printed("[prueba] t30 subido=true aire=true ruedas=0"));
    EXPECT_TRUE(g.printed("[prueba] t30 paracaidas=true"));
    EXPECT_FALSE(line_of(g, "[prueba] t30 cae despacio y=").empty());
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, TheKitAndJumpStepFitsTheKitAndLandsTheJump) {
    Game g({"--prueba", "--solo=37"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] t37 aleron=true llanta=true datos={\"aleron\":1,\"llantas\":2,\"rebaje\":1,\"tintado\":1}"));
    EXPECT_TRUE(g.printed("[prueba] t37 salto y=165 paracaidas=true"));
    const std::string landed = line_of(g, "[prueba] t37 aterrizado=");
    // The space after true, like those around saltos=1 below, closes the value, so saltos=10 would
    // not match. An empty result fails too, since rfind finds nothing in it.
    EXPECT_EQ(landed.rfind("[prueba] t37 aterrizado=true ", 0), 0u) << landed;
    EXPECT_NE(landed.find(" saltos=1 "), std::string::npos) << landed;
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, TheZoneStepsTakeTheTankFireItAndWakeTheGuards) {
    {
        // The braces destroy this game before the one for step 85 is built, so the two never exist
        // together.
        Game g({"--prueba", "--solo=40"});
        g.run_to_end();
        EXPECT_TRUE(g.printed("[prueba] t40 tanque=true vida=100 torreta=true"));
        EXPECT_TRUE(g.printed("[prueba] t40 zona restringida estrellas=3"));
        EXPECT_TRUE(g.printed("[prueba] t40 subido=true estrellas=5"));
        const std::string shot = line_of(g, "[prueba] t40 cañonazo coche vida=");
        EXPECT_NE(shot.find(" disparos=1"), std::string::npos) << shot;
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
    {
        Game g({"--prueba", "--solo=85"});
        g.run_to_end();
        EXPECT_FALSE(line_of(g, "[prueba] t85 guardia y=").empty());
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
}
