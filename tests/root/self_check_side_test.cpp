/*
 * Plays two self-check steps from one table, each in its own game, and looks for two sorts of
 * output: lines known in full and lines of which only the beginning is known. The end line must
 * close each run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "root/game_fixture.h"

using vqtest::Game;

TEST(SelfCheck, TheFavourBagGymAndFightStepsPlayEachAlone) {
    struct Case {
        const char* step;
        std::vector<std::string> lines;     // printed exactly
        std::vector<std::string> starts;    // printed with this beginning
    };
    const Case cases[] = {
        {"23",
         {"[prueba] t23 vecinos=5 bolsas=20 gimnasio=true", "[prueba] bolsa cogida=true +550 total=1",
          "[prueba] favor paquete: hecho=true pago=400", "[prueba] favor mascota: hecho=true pago=600",
          "[prueba] favor coche: hecho=true pago=900", "[prueba] gimnasio: fuerza=1 daño=33 cardio=1 carrera+0.6"},
         {}},
        {"32",
         {"[prueba] t32 ganada=1 premio=600 cinturon=1", "[prueba] t32 descalificado=true perdidas=1"},
         {"[prueba] t32 pelea=true rival vida=", "[prueba] t32 perro=true cerca=", "[prueba] t32 perro muerde="}},
    };
    for (const Case& c : cases) {
        Game g({"--prueba", std::string("--solo=") + c.step});
        g.run_to_end();
        for (const std::string& want : c.lines) EXPECT_TRUE(g.printed(want)) << c.step << ": " << want;
        for (const std::string& head : c.starts) {
            // Set by any line with this beginning, wherever it stands; the order of the lines is
            // not checked.
            bool seen = false;
            for (const auto& l : g.lines) seen |= l.rfind(head, 0) == 0;
            EXPECT_TRUE(seen) << c.step << ": " << head;
        }
        // `back()` on an empty vector is undefined, so the test stops here first.
        ASSERT_FALSE(g.lines.empty());
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK") << c.step;
    }
}
