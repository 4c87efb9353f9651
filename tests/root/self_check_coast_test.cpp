/*
 * Runs the bridge and sea rescue step, then the boat and island step, and reads measured values
 * from the tail of printed lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "root/game_fixture.h"

using vqtest::Game;

namespace {

// The rest of the first line that begins with head; empty when none does.
std::string after(const Game& g, const std::string& head) {
    for (const auto& l : g.lines)
        if (l.rfind(head, 0) == 0) return l.substr(head.size());
    return {};
}

}  // namespace

TEST(SelfCheck, TheSeaFrontStepsCrossTheBridgeRescueRentASailAndLandOnTheIsland) {
    {
        Game g({"--prueba", "--solo=24"});
        g.run_to_end();
        EXPECT_TRUE(g.printed("[prueba] t24 pesca poi=true"));
        const std::string top = after(g, "[prueba] altura maxima en el puente=");
        // stod throws on an empty string, so a missing line must end the test first.
        ASSERT_FALSE(top.empty());
        // Accepts 1.85 to 2.25.
        EXPECT_NEAR(std::stod(top), 2.05, 0.2);
        const std::string sea = after(g, "[prueba] rescate del agua: y=");
        ASSERT_FALSE(sea.empty());
        EXPECT_GT(std::stod(sea), 0.0);
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
    {
        Game g({"--prueba", "--solo=25"});
        g.run_to_end();
        EXPECT_TRUE(g.printed("[prueba] t25 lancha=true ruedas=0"));
        EXPECT_TRUE(g.printed("[prueba] subido a la lancha=true"));
        // The tail must begin with true and a space; a missing line leaves it empty and fails.
        EXPECT_EQ(after(g, "[prueba] bajado en la isla=").rfind("true ", 0), 0u);
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
    }
}
