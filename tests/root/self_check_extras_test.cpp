#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "root/game_fixture.h"

using vqtest::Game;

// Fog and eclipse, the deals and the DJ, an ammunition box and grenades by drone, each alone.
TEST(SelfCheck, TheCityExtrasStepsPrintWhatHappenedEachAlone) {
    struct Case {
        const char* step;
        std::vector<std::string> lines;  // whole lines, or a line's start ending in "*"
    };
    const Case cases[] = {
        {"65", {"[prueba] t65 niebla extra=0.022 sigilo +3", "[prueba] t65 eclipse luz x0.12"}},
        {"68", {"[prueba] t68 oferta arma=*", "[prueba] t68 dj ok"}},
        {"100", {"[prueba] t100 caja=true", "[prueba] t100 balas pistola=24"}},
        {"101", {"[prueba] t101 granadas por dron=3 drones=1"}},
    };
    for (const Case& c : cases) {
        Game g({"--prueba", std::string("--solo=") + c.step});
        g.run_to_end();
        ASSERT_TRUE(g.m->quit_code()) << c.step;
        EXPECT_EQ(*g.m->quit_code(), 0) << c.step;
        for (const std::string& want : c.lines) {
            bool found = false;
            if (want.back() == '*') {
                const std::string start = want.substr(0, want.size() - 1);
                for (const auto& l : g.lines) found |= l.rfind(start, 0) == 0;
            } else {
                found = g.printed(want);
            }
            EXPECT_TRUE(found) << c.step << ": " << want;
        }
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK") << c.step;
    }
}
