#include <gtest/gtest.h>

#include "root/self_check_lines.h"

// Fog and eclipse, the deals and the DJ, an ammunition box and grenades by drone, each alone.
TEST(SelfCheck, TheCityExtrasStepsPrintWhatHappenedEachAlone) {
    vqtest::expect_steps_alone({
        {"65", {"[prueba] t65 niebla extra=0.022 sigilo +3", "[prueba] t65 eclipse luz x0.12"}},
        {"68", {"[prueba] t68 oferta arma=*", "[prueba] t68 dj ok"}},
        {"100", {"[prueba] t100 caja=true", "[prueba] t100 balas pistola=24"}},
        {"101", {"[prueba] t101 granadas por dron=3 drones=1"}},
    });
}
