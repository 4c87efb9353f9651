#pragma once
// What the tests of the self-check's steps read in the lines a run printed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "root/game_fixture.h"

namespace vqtest {

// The first line that starts with `prefix`, or empty.
inline std::string line_of(const Game& g, const std::string& prefix) {
    for (const auto& l : g.lines)
        if (l.rfind(prefix, 0) == 0) return l;
    return {};
}

// A step and the lines its run alone prints.
struct StepLines {
    const char* step;
    std::vector<std::string> lines;  // whole lines, or a line's start ending in "*"
};

// Runs each step alone to its end: it quits with 0, prints its lines and the end line last;
// `more`, when given, checks further what a step's run printed.
inline void expect_steps_alone(const std::vector<StepLines>& cases,
                               const std::function<void(const StepLines&, const Game&)>& more = {}) {
    for (const StepLines& c : cases) {
        Game g({"--prueba", std::string("--solo=") + c.step});
        g.run_to_end();
        ASSERT_TRUE(g.m->quit_code()) << c.step;
        EXPECT_EQ(*g.m->quit_code(), 0) << c.step;
        for (const std::string& want : c.lines) {
            const bool found =
                want.back() == '*' ? !line_of(g, want.substr(0, want.size() - 1)).empty() : g.printed(want);
            EXPECT_TRUE(found) << c.step << ": " << want;
        }
        if (more) more(c, g);
        EXPECT_EQ(g.lines.back(), "[prueba] FIN OK") << c.step;
    }
}

}  // namespace vqtest
