#include <gtest/gtest.h>

#include <string>

#include "root/game_fixture.h"

using vqtest::Game;

TEST(SelfCheck, TheVehicleJobStepStealsAPatrolCarCatchesASuspectAndPaysTheRouteAndTheLoad) {
    Game g({"--prueba", "--solo=38"});
    g.run_to_end();
    // Taking a chase car raises the stars to two; the job waits for them to go.
    EXPECT_TRUE(g.printed("[prueba] t38 patrulla robada=true en coches=true estrellas=2"));
    EXPECT_TRUE(g.printed("[prueba] t38 vigilante=VIGILANTE · nivel 1 · destroza"));
    // The wrecked suspect pays 400 + 250 and the next one is called.
    EXPECT_TRUE(g.printed("[prueba] t38 detenido pago=650 nivel=2"));
    EXPECT_TRUE(g.printed("[prueba] t38 autobus cobrado=1880 paradas=6"));
    EXPECT_TRUE(g.printed("[prueba] t38 camion cobrado=3500 cargas=1"));
    ASSERT_FALSE(g.lines.empty());
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}
