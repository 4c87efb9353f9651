#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "root/game_fixture.h"

using vqtest::Game;

// The street-life steps, each alone: the combo pays, events start by name, the
// prisoners and the banknotes end their events, the VIP's case gives three stars.
TEST(SelfCheck, TheStreetLifeStepsPrintWhatHappenedEachAlone) {
    struct Case {
        const char* step;
        std::vector<std::string> lines;  // whole lines, or a line's start ending in "*"
    };
    const Case cases[] = {
        {"27",
         {"[prueba] t27 mega=true puntos=0", "[prueba] t27 labia=1 descuento 1000->960 libres=3",
          "[prueba] t27 racha=3", "[prueba] t27 premio racha=*", "[prueba] t27 ladron=true heroe=*",
          "[prueba] t27 persecucion=chase", "[prueba] t27 accidente=crash", "[prueba] t27 reto0 hecho=true",
          "[prueba] t27 menu=true"}},
        {"34", {"[prueba] t34 perros paseando=*", "[prueba] t34 carrera nocturna=*", "[prueba] t34 estadisticas filas=*"}},
        {"39", {"[prueba] t39 fuga=fuga presos=3", "[prueba] t39 recompensa=*"}},
        {"61", {"[prueba] t61 billetes recogidos=*", "[prueba] t61 maletin=*"}},
    };
    for (const Case& c : cases) {
        Game g({"--prueba", std::string("--solo=") + c.step});
        g.run_to_end();
        ASSERT_TRUE(g.m->quit_code()) << c.step;
        EXPECT_EQ(*g.m->quit_code(), 0) << c.step;
        auto line_of = [&](const std::string& start) -> std::string {
            for (const auto& l : g.lines)
                if (l.rfind(start, 0) == 0) return l;
            return "";
        };
        for (const std::string& want : c.lines) {
            const bool found = want.back() == '*' ? !line_of(want.substr(0, want.size() - 1)).empty() : g.printed(want);
            EXPECT_TRUE(found) << c.step << ": " << want;
        }
        if (std::string(c.step) == "39") {
            EXPECT_NE(line_of("[prueba] t39 recompensa=").find(" evento fin=true"), std::string::npos);
        }
        if (std::string(c.step) == "61") {
            EXPECT_NE(line_of("[prueba] t61 billetes recogidos=").find(" evento fin=true"), std::string::npos);
            EXPECT_NE(line_of("[prueba] t61 maletin=").find(" estrellas=3 vips=1"), std::string::npos);
        }
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK") << c.step;
    }
}
