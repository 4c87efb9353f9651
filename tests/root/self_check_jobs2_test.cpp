#include <gtest/gtest.h>

#include <string>

#include "root/game_fixture.h"

using vqtest::Game;

namespace {

// The number right after head on the first line that begins with it, and what follows it.
struct After {
    double number = -1.0;
    std::string rest;
};
After after(const Game& g, const std::string& head) {
    for (const auto& l : g.lines)
        if (l.rfind(head, 0) == 0) {
            size_t used = 0;
            After a;
            a.number = std::stod(l.substr(head.size()), &used);
            a.rest = l.substr(head.size() + used);
            return a;
        }
    return {};
}

}  // namespace

TEST(SelfCheck, TheVehicleJobStepStealsAPatrolCarCatchesASuspectAndPaysTheRouteAndTheLoad) {
    Game g({"--prueba", "--solo=38"});
    g.run_to_end();
    // Taking a chase car raises the stars to two; the job waits for them to go.
    EXPECT_TRUE(g.printed("[prueba] t38 patrulla robada=true en coches=true estrellas=2"));
    EXPECT_TRUE(g.printed("[prueba] t38 vigilante=VIGILANTE · nivel 1 · destroza"));
    // Each job pays at least its own; other rewards of the run (a rank reached) can come on top.
    // The wrecked suspect pays 400 + 250 and the next one is called.
    const After caught = after(g, "[prueba] t38 detenido pago=");
    EXPECT_GE(caught.number, 650.0);
    EXPECT_EQ(caught.rest, " nivel=2");
    const After route = after(g, "[prueba] t38 autobus cobrado=");
    EXPECT_GE(route.number, 1880.0);
    EXPECT_EQ(route.rest, " paradas=6");
    // Undamaged, the load pays in full.
    const After load = after(g, "[prueba] t38 camion cobrado=");
    EXPECT_GE(load.number, 3500.0);
    EXPECT_EQ(load.rest, " cargas=1");
    ASSERT_FALSE(g.lines.empty());
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}
