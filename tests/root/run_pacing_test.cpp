#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "root/run_pacing.h"

using vq::RunPacing;

TEST(RunPacing, OnlyFrameExactRunsUseTheVirtualClock) {
    struct Case {
        std::vector<std::string> args;
        bool virtual_clock, headless;
    };
    const Case cases[] = {
        {{}, false, false},                                   // the start menu needs a screen
        {{"--bot"}, false, false},                            // so does the test client's menu
        {{"--prueba"}, true, true},                           // the self-check
        {{"--prueba", "--solo=3"}, true, true},
        {{"--huella"}, true, true},                           // the world fingerprint
        {{"--captura"}, true, false},                         // a screenshot needs a screen
        {{"--captura", "--prueba"}, true, true},
        {{"--servidor"}, false, true},                        // peers live in real time
        {{"--servidor", "--prueba"}, false, true},
        {{"--unir=127.0.0.1"}, false, true},                  // a client joining without a display
        {{"--bot", "--unir=127.0.0.1:30120"}, false, true},   // the test client
        {{"--unir=auto"}, false, true},
        {{"--prueba", "--unir=127.0.0.1"}, false, true},      // the join wins over the self-check
        {{"--captura", "--unir=127.0.0.1"}, false, true},
        {{"--unir="}, false, false},                          // an empty join joins nothing
        {{"--unir=127.0.0.1", "--unir="}, false, false},      // the last one counts
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& a : c.args) name += a + " ";
        RunPacing p = RunPacing::of(c.args);
        EXPECT_EQ(p.virtual_clock, c.virtual_clock) << name;
        EXPECT_EQ(p.runs_headless, c.headless) << name;
    }
}

TEST(RunPacing, WithoutAWindowTheLoopHoldsToSixtyAndAWindowPacesItself) {
    RunPacing p = RunPacing::of({"--unir=127.0.0.1"});
    EXPECT_DOUBLE_EQ(p.loop_fps(false), 60.0);
    EXPECT_DOUBLE_EQ(p.loop_fps(true), 0.0);
}

namespace {
// Runs the game binary without a display; its output and exit code.
std::string run_headless(const std::string& args, int* code) {
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen timeout 60 " VQ_VORSA_BIN " " +
                      args + " 2>&1 </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}
}  // namespace

TEST(RunPacing, WithoutADisplayAndAModeThatRunsWithoutOneTheGameSaysSoAndFails) {
    for (const char* args : {"", "--bot", "--nombre=Ana"}) {
        int code = 0;
        std::string out = run_headless(args, &code);
        EXPECT_EQ(out, std::string(RunPacing::NO_DISPLAY_LINE) + "\n") << args;
        EXPECT_NE(code, 0) << args;
        EXPECT_NE(code, 124) << args;  // it ended by itself, at once
    }
}
