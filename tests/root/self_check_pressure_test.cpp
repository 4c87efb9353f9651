#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "career/mega.h"
#include "root/game_fixture.h"

using vqtest::Game;

namespace {

std::string line_starting(const Game& g, const std::string& head) {
    for (const auto& l : g.lines)
        if (l.rfind(head, 0) == 0) return l;
    return "(none) " + head;
}

void ends_well(const Game& g, const char* step) {
    ASSERT_TRUE(g.m->quit_code()) << step;
    EXPECT_EQ(*g.m->quit_code(), 0) << step;
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK") << step;
}

}  // namespace

// A speech bubble, the news helicopter and a shooting star by night, each alone.
TEST(SelfCheck, TheBubbleTheNewsHelicopterAndTheShootingStarStepsEachAlone) {
    struct Case {
        const char* step;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"89", {"[prueba] t89 bocadillo=true"}},
        {"95",
         {"[prueba] t95 tele visible=true directo=true texto=● EN DIRECTO · CANAL 24H P",
          "[prueba] t95 sin estrellas oculto=true"}},
        {"59", {"[prueba] t59 estrella fugaz ok noche=true"}},
    };
    for (const Case& c : cases) {
        Game g({"--prueba", std::string("--solo=") + c.step});
        g.run_to_end();
        ends_well(g, c.step);
        for (const std::string& want : c.lines) EXPECT_TRUE(g.printed(want)) << c.step << ": " << want;
    }
}

// The call step alone: a fresh game's tutorial holds the call back, and the next one is
// drawn 360-600 s on.
TEST(SelfCheck, ThePhoneCallStepDrawsTheNextCallAndCountsTheAchievements) {
    Game g({"--prueba", "--solo=90"});
    g.run_to_end();
    ends_well(g, "90");
    const std::string head = "[prueba] t90 llamada siguiente en ";
    const std::string l = line_starting(g, head);
    ASSERT_EQ(l.rfind(head, 0), 0u) << l;
    const std::string tail = fmt::format(" s · logros totales={}", vq::main::LOGROS.size());
    ASSERT_TRUE(l.ends_with(tail)) << l;
    const int next = std::stoi(l.substr(head.size()));
    EXPECT_GE(next, 360);
    EXPECT_LT(next, 600);
    // The quiet flag is back on after the one call step.
    EXPECT_TRUE(g.m->mega->quiet);
}

// The chop list step alone: today's list, the listed car's plain value and the three rows.
TEST(SelfCheck, TheChopListStepSellsAListedCarAtTheChopShop) {
    Game g({"--prueba", "--solo=93"});
    g.run_to_end();
    ends_well(g, "93");
    const std::vector<std::string> hot = g.m->mega->chop_list();
    const std::string head = fmt::format("[prueba] t93 lista=[{}] valor normal=", fmt::join(hot, ", "));
    const std::string l = line_starting(g, head);
    ASSERT_EQ(l.rfind(head, 0), 0u) << l;
    EXPECT_TRUE(l.ends_with(" filas=3")) << l;
    EXPECT_GT(std::stoll(l.substr(head.size())), 0) << l;
}
