#include <gtest/gtest.h>

#include <cmath>

#include "core/frame_pacer.h"

using namespace eng;

namespace {

// A fake wall clock: sleeping moves it on, and so does the frame's own work.
struct FakeClock {
    double t = 0.0;
    int sleeps = 0;
    double slept = 0.0;
    void attach(FramePacer& p) {
        p.set_clock([this] { return t; },
                    [this](double s) {
                        ++sleeps;
                        slept += s;
                        t += s;
                    });
    }
};

// Frames shown in one second of the fake clock, each costing `work` seconds
// before a swap that costs what `swap` says.
template <class Swap>
int frames_in_one_second(FramePacer& p, FakeClock& c, double work, Swap swap) {
    int frames = 0;
    double start = c.t;
    while (c.t - start < 1.0) {
        c.t += work;
        p.present([&] { swap(c); });
        ++frames;
    }
    return frames;
}

}  // namespace

TEST(FramePacer, HoldsASwapThatDoesNotWaitToItsRate) {
    struct Case {
        double rate, work, swap;
    };
    // The last two: software GL finishing the frame inside a swap that never
    // waits for the display, fast enough to run ahead of the cap.
    for (Case k : {Case{60, 0.0, 0.0}, Case{60, 0.004, 0.0}, Case{144, 0.001, 0.0}, Case{30, 0.02, 0.0},
                   Case{60, 0.002, 0.010}, Case{60, 0.001, 0.013}}) {
        FramePacer p;
        FakeClock c;
        c.attach(p);
        p.set_rate(k.rate);
        int frames = frames_in_one_second(p, c, k.work, [&](FakeClock& f) { f.t += k.swap; });
        EXPECT_NEAR(frames, k.rate, 1.0) << k.rate << " fps, work " << k.work << ", swap " << k.swap;
    }
}

TEST(FramePacer, ASwapThatWaitsForTheDisplayIsNotThrottledAgain) {
    FramePacer p;
    FakeClock c;
    c.attach(p);
    p.set_rate(60.0);
    // The swap returns at the display's next refresh, 1/60 s apart.
    auto vsync = [](FakeClock& k) { k.t = (std::floor(k.t * 60.0 + 1e-6) + 1.0) / 60.0; };
    frames_in_one_second(p, c, 0.002, vsync);  // the swap's average settles
    EXPECT_TRUE(p.display_waits());
    int sleeps_before = c.sleeps;
    int frames = frames_in_one_second(p, c, 0.002, vsync);
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_EQ(c.sleeps, sleeps_before);
}

TEST(FramePacer, NoRateNeverSleeps) {
    FramePacer p;
    FakeClock c;
    c.attach(p);
    p.set_rate(0.0);
    for (int i = 0; i < 1000; ++i) {
        c.t += 0.0001;
        p.present([] {});
    }
    EXPECT_EQ(c.sleeps, 0);
}

TEST(FramePacer, ALateFrameStartsTheCountAgainInsteadOfRushing) {
    FramePacer p;
    FakeClock c;
    c.attach(p);
    p.set_rate(60.0);
    p.present([] {});
    c.t += 0.25;  // a long hitch
    p.present([] {});
    EXPECT_EQ(c.sleeps, 0);
    double before = c.t;
    p.present([] {});
    EXPECT_NEAR(c.t - before, 1.0 / 60.0, 1e-9);  // one full period, no catching up
}

TEST(FramePacer, AFrameThatDrawsNothingWaitsAtTheFallbackRateWithoutOne) {
    FramePacer p;
    FakeClock c;
    c.attach(p);
    int frames = 0;
    while (c.t < 1.0) {
        p.wait_turn(60.0);
        ++frames;
    }
    EXPECT_NEAR(frames, 60, 1);
}
