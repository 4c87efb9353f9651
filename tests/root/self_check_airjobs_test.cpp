/*
 * Plays the helicopter and boat race steps of the self check and judges them by the lines the game
 * prints. A test builds a Game with its arguments, runs it to the end, then hands it to the shared
 * line checks. The full run applies the same checks as the single steps and also compares where
 * the step lines sit in the output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "root/game_fixture.h"
#include "root/self_check_lines.h"

using vqtest::Game;
using vqtest::line_of;

namespace {
// The whole euros after `prefix` on its line; -1 when the line is missing. An achievement
// won on the way may add its own reward to what a step gained.
int64_t paid(const Game& g, const std::string& prefix) {
    const std::string l = line_of(g, prefix);
    // The -1 is below each minimum used here, so a missing line fails the check instead of
    // throwing. Otherwise stoll stops at the first character that is not a digit: "7500 fin=true"
    // after the prefix gives 7500.
    if (l.empty()) return -1;
    return std::stoll(l.substr(prefix.size()));
}

void expect_air_lines(const Game& g) {
    EXPECT_TRUE(g.printed("[prueba] t46 menu aereo=true"));
    const std::string drop = line_of(g, "[prueba] t46 contrabando cobrado=");
    EXPECT_TRUE(drop.ends_with(" fin=true")) << drop;
    EXPECT_GE(paid(g, "[prueba] t46 contrabando cobrado="), 7500);
    EXPECT_GE(paid(g, "[prueba] t46 anillos cobrado="), 6000);
    const std::string rings = line_of(g, "[prueba] t46 anillos cobrado=");
    EXPECT_NE(rings.find(" mejor="), std::string::npos) << rings;
    // Relies on the check above, since a line with no best at all would pass here.
    EXPECT_EQ(rings.find(" mejor=0"), std::string::npos) << rings;
}

void expect_boat_lines(const Game& g) {
    EXPECT_TRUE(g.printed("[prueba] t47 boyas=11 texto=LANCHAS · 0/11 · 0:00.0"));
    EXPECT_GE(paid(g, "[prueba] t47 lanchas cobrado="), 5000);
    const std::string race = line_of(g, "[prueba] t47 lanchas cobrado=");
    EXPECT_NE(race.find(" mejor="), std::string::npos) << race;
    EXPECT_EQ(race.find(" mejor=0"), std::string::npos) << race;
}
}  // namespace

TEST(SelfCheck, TheHelicopterJobsStepDropsTheLoadsAndFliesTheRings) {
    Game g({"--prueba", "--solo=46"});
    g.run_to_end();
    expect_air_lines(g);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, TheBoatRaceStepGoesRoundTheIslandForTheTopPrize) {
    Game g({"--prueba", "--solo=47"});
    g.run_to_end();
    expect_boat_lines(g);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, TheWholeRunPlaysTheAirJobsAndTheBoatRaceInOrder) {
    Game g({"--prueba"});
    g.run_to_end();
    expect_air_lines(g);
    expect_boat_lines(g);
    auto at = [&g](const std::string& prefix) {
        for (size_t i = 0; i < g.lines.size(); ++i)
            if (g.lines[i].rfind(prefix, 0) == 0) return i;
        // A missing step gets lines.size(), which is below no index, so it fails wherever it
        // stands on the left.
        return g.lines.size();
    };
    EXPECT_LT(at("[prueba] t45 "), at("[prueba] t46 "));
    EXPECT_LT(at("[prueba] t46 "), at("[prueba] t47 "));
    EXPECT_LT(at("[prueba] t47 "), at("[prueba] t48 "));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}
