#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <stdlib.h>

#include "root/game_fixture.h"
#include "os/files.h"

using vqtest::Game;

TEST(SelfCheck, WaitsTwoSecondsOfGameTimeThenEndsWithTheEndLine) {
    Game g({"--prueba"});
    EXPECT_TRUE(g.m->game_started);
    g.frames(110);  // 1.83 s: nothing checked yet
    EXPECT_FALSE(g.m->quit_code());
    for (const auto& l : g.lines) EXPECT_NE(l.rfind("[prueba] ", 0), 0u) << l;
    g.frames(20);
    bool tour_started = false;
    for (const auto& l : g.lines) tour_started |= l.rfind("[prueba] ", 0) == 0;
    EXPECT_FALSE(tour_started);  // its first item waits 3 s before printing
    g.run_to_end();
    ASSERT_TRUE(g.m->quit_code());
    EXPECT_EQ(*g.m->quit_code(), 0);
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}

TEST(SelfCheck, TheCoreTourPrintsWhatItFindsAndMarksAbsentObjects) {
    Game g({"--prueba"});
    g.run_to_end();
    EXPECT_TRUE(g.printed("[prueba] policias=3"));
    EXPECT_TRUE(g.printed("[prueba] helicoptero=false alumbra=false objetivo encargo=null"));
    EXPECT_TRUE(g.printed("[prueba] cajeros=10"));
    EXPECT_EQ(g.m->wanted, 0);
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
        EXPECT_EQ(g.lines.back().rfind("[prueba] ", 0), 0u);
    }
}

TEST(SelfCheck, DeletesTheSelfCheckSaveAndItsCompanionsInItsOwnFolderFirst) {
    namespace fs = std::filesystem;
    const char* files[] = {"prueba.json", "prueba.json.bak", "prueba.json.tmp"};
    // The player's own files, and a previous check's, in their folders.
    char tmpl[] = "/tmp/vq_user_XXXXXX";
    std::string user = mkdtemp(tmpl);
    fs::create_directories(user + "/prueba");
    for (const char* f : files) {
        std::ofstream(user + "/" + f) << "{}";
        std::ofstream(user + "/prueba/" + f) << "{}";
    }
    std::ofstream(user + "/rozud_urorev.json") << "{}";
    {
        eng::set_user_data_dir(user);
        vqtest::Game g({"--prueba"}, false, /*keep_user_dir=*/true);
        EXPECT_EQ(eng::user_data_dir(), user + "/prueba");
        for (const char* f : files) EXPECT_FALSE(fs::exists(user + "/prueba/" + f)) << f;
    }
    for (const char* f : files) EXPECT_TRUE(fs::exists(user + "/" + f)) << f;
    EXPECT_TRUE(fs::exists(user + "/rozud_urorev.json"));
    fs::remove_all(user);
}

TEST(SelfCheck, RunsWithoutTouchingTheNormalFolderWhenAJoinWins) {
    vqtest::Game g({"--prueba", "--unir=127.0.0.1:" + std::to_string(vqtest::free_port())});
    EXPECT_EQ(eng::user_data_dir(), g.user_dir);
}

TEST(SelfCheck, StepNineteenStopsTimeInPhotoModeAndGivesItBack) {
    Game g({"--prueba", "--solo=19"});
    g.run_to_end();
    ASSERT_TRUE(g.m->quit_code());
    EXPECT_EQ(*g.m->quit_code(), 0);
    EXPECT_TRUE(g.printed("[prueba] modo foto: parado=true vuelve=true color=true"));
    EXPECT_EQ(g.lines.back(), "[prueba] FIN OK");
}
