/*
 * Checks how a window paces the main loop, using simulated time instead of real waiting. The
 * fixture opens a small hidden window and gives its pacer and the loop hooks the same clock and
 * sleep function, so every sleep moves wall forward. Tests then run the loop and compare frames,
 * sleeps and draws under different caps. Pushed SDL events make the window minimised, hidden or
 * restored, and the loop picks them up through poll_events.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "core/main_loop.h"
#include "render/window.h"

using namespace eng;

namespace {

// A hidden window whose swap never waits (the off-screen driver), on a fake
// clock shared with the loop: only sleeps move it on.
struct PacedWindow : ::testing::Test {
    void SetUp() override {
        WindowOptions o;
        o.width = 64;
        o.height = 64;
        o.hidden = true;
        o.vsync = false;
        o.max_fps = 60;
        std::string err;
        window = Window::open(o, &err);
        // Skipping in SetUp also skips the test body, so no test runs with a null window where
        // none can be opened.
        if (!window) GTEST_SKIP() << "no window: " << err;
        // Pacer and loop must share one clock. If the pacer slept on another one, wall would stand
        // still and the frame counts would mean nothing.
        window->pacer().set_clock([this] { return wall; }, [this](double s) { sleep(s); });
        hooks.wall_seconds = [this] { return wall; };
        hooks.sleep = [this](double s) { sleep(s); };
        hooks.poll_events = [this](std::vector<InputEvent>& out) { window->poll_events(out); };
        // The inner callback runs only when the window really draws, so drawn can fall behind the
        // number of loop iterations.
        hooks.draw_frame = [this] { window->frame([this] { ++drawn; }); };
    }
    void sleep(double s) {
        ++sleeps;
        wall += s;
    }
    // Loop frames over one second of the fake clock, timed by the wall.
    int frames_in_one_second() {
        MainLoop loop(tree, hooks);
        loop.set_max_fps(0.0);  // the window paces
        int frames = 0;
        double start = wall;
        // The frame limit ends the loop if nothing sleeps, because wall would then never advance.
        while (wall - start < 1.0 && frames < 100000) {
            loop.iteration();
            ++frames;
        }
        return frames;
    }
    // SDL copies the event into its queue, so the local may go. The window learns of it when the
    // loop next polls.
    static void push_window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }

    std::unique_ptr<Window> window;
    SceneTree tree;
    LoopHooks hooks;
    double wall = 0.0;
    int sleeps = 0;
    int drawn = 0;
};

}  // namespace

TEST_F(PacedWindow, AtASixtyCapRunsSixtyFramesInOneSecond) {
    EXPECT_DOUBLE_EQ(window->frame_cap(), 60.0);
    int frames = frames_in_one_second();
    EXPECT_NEAR(frames, 60, 5);
    EXPECT_EQ(drawn, frames);
}

TEST_F(PacedWindow, NoCapIsNotThrottled) {
    // A negative value means no cap and reads back as 0, while passing 0 asks for the default cap.
    window->set_max_fps(-1);
    EXPECT_DOUBLE_EQ(window->frame_cap(), 0.0);
    MainLoop loop(tree, hooks);
    // Runs a fixed number of iterations, since without sleeps the fake clock never reaches one
    // second.
    for (int i = 0; i < 200; ++i) loop.iteration();
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(drawn, 200);
}

TEST_F(PacedWindow, TheDefaultCapIsTheDisplaysRefreshRateOrSixty) {
    window->set_max_fps(0);
    double refresh = window->refresh_rate();
    EXPECT_DOUBLE_EQ(window->frame_cap(), refresh > 0.0 ? refresh : 60.0);
    window->set_max_fps(144);
    EXPECT_DOUBLE_EQ(window->frame_cap(), 144.0);
}

TEST_F(PacedWindow, MinimisedItDrawsNothingAndSleepsAtTheCapUntilShownAgain) {
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    int frames = frames_in_one_second();
    EXPECT_FALSE(window->shown());
    EXPECT_EQ(drawn, 0);
    EXPECT_NEAR(frames, 60, 5);                // the game goes on at its clock
    EXPECT_NEAR(tree.real_time(), 1.0, 0.05);

    push_window_event(SDL_WINDOWEVENT_RESTORED);
    frames = frames_in_one_second();
    EXPECT_TRUE(window->shown());
    EXPECT_GE(drawn, frames - 1);  // the frame that saw the event draws already
    EXPECT_NEAR(frames, 60, 5);
}

TEST_F(PacedWindow, HiddenWithNoCapItStillSleepsAtSixty) {
    // A window that is not shown falls back to 60 even without a cap. Otherwise the loop would
    // spin with nothing to draw.
    window->set_max_fps(-1);
    push_window_event(SDL_WINDOWEVENT_HIDDEN);
    EXPECT_NEAR(frames_in_one_second(), 60, 5);
    EXPECT_EQ(drawn, 0);
}
