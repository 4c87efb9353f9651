/*
 * Runs the game with its self-check argument and reads the outcome from the quit code and the
 * printed lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game_fixture.h"

using vqtest::Game;

TEST(SelfCheck, WaitsTwoSecondsOfGameTimeThenEndsWithTheEndLine) {
    Game g({"--prueba"});
    EXPECT_TRUE(g.m->game_started);
    g.frames(110);  // 1.83 s
    EXPECT_FALSE(g.m->quit_code());
    EXPECT_FALSE(g.printed("[prueba] FIN OK"));
    // frames stops early once the game asks to quit, so 200 is only an upper limit.
    g.frames(200);
    ASSERT_TRUE(g.m->quit_code());
    EXPECT_EQ(*g.m->quit_code(), 0);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, AStepNumberThatNamesNoStepFailsWithAnErrorLine) {
    for (const char* solo : {"--solo=999", "--solo=abc", "--solo=", "--solo=12"}) {
        Game g({"--prueba", solo});
        g.frames(400);
        ASSERT_TRUE(g.m->quit_code()) << solo;
        EXPECT_NE(*g.m->quit_code(), 0) << solo;
        EXPECT_FALSE(g.printed("[prueba] FIN OK")) << solo;
        ASSERT_FALSE(g.lines.empty());
        // rfind with position 0 looks only at the start of the line, so this tests the prefix.
        EXPECT_EQ(g.lines.back().rfind("[prueba] ", 0), 0u);
    }
}

TEST(SelfCheck, DeletesTheSelfCheckSaveAndItsCompanionsFirst) {
    namespace fs = std::filesystem;
    // Each stream is a temporary, closed before the game starts.
    for (const char* f : {"prueba.json", "prueba.json.bak", "prueba.json.tmp"}) std::ofstream(f) << "{}";
    // No frame is run: the files must be gone once the game is set up.
    Game g({"--prueba"});
    for (const char* f : {"prueba.json", "prueba.json.bak", "prueba.json.tmp"}) EXPECT_FALSE(fs::exists(f)) << f;
}
