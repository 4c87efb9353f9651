/*
 * Hands a table of steps to `expect_steps_alone`, which plays each in its own game and checks exit
 * code, listed lines and end line. An entry ending in "*" matches by its beginning only. For two
 * steps the callback then looks further into such lines, because their endings are fixed although
 * a number in the middle is not.
 */
#include <gtest/gtest.h>

#include <string>

#include "root/self_check_lines.h"

using vqtest::line_of;

// The street-life steps, each alone: the combo pays, events start by name, the
// prisoners and the banknotes end their events, the VIP's case gives three stars.
TEST(SelfCheck, TheStreetLifeStepsPrintWhatHappenedEachAlone) {
    vqtest::expect_steps_alone(
        {
            {"27",
             {"[prueba] t27 mega=true puntos=0", "[prueba] t27 labia=1 descuento 1000->960 libres=3",
              "[prueba] t27 racha=3", "[prueba] t27 premio racha=*", "[prueba] t27 ladron=true heroe=*",
              "[prueba] t27 persecucion=chase", "[prueba] t27 accidente=crash", "[prueba] t27 reto0 hecho=true",
              "[prueba] t27 menu=true"}},
            {"34",
             {"[prueba] t34 perros paseando=*", "[prueba] t34 carrera nocturna=*", "[prueba] t34 estadisticas filas=*"}},
            {"39", {"[prueba] t39 fuga=fuga presos=3", "[prueba] t39 recompensa=*"}},
            {"61", {"[prueba] t61 billetes recogidos=*", "[prueba] t61 maletin=*"}},
        },
        [](const vqtest::StepLines& c, const vqtest::Game& g) {
            // `step` is a C string; wrapping it compares the text and not the pointers.
            if (std::string(c.step) == "39") {
                EXPECT_NE(line_of(g, "[prueba] t39 recompensa=").find(" evento fin=true"), std::string::npos);
            }
            // The amounts stay open here; what counts is how each line ends the event.
            if (std::string(c.step) == "61") {
                EXPECT_NE(line_of(g, "[prueba] t61 billetes recogidos=").find(" evento fin=true"), std::string::npos);
                EXPECT_NE(line_of(g, "[prueba] t61 maletin=").find(" estrellas=3 vips=1"), std::string::npos);
            }
        });
}
