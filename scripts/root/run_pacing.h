#pragma once
// How a run of the game keeps time, read from its switches before anything is
// built. Exact 1/60 s frames (the virtual clock) only where the same frames
// every run are the point: the self-check, the world fingerprint and the
// screenshot capture. Every other run keeps to the wall clock, 60 frames a
// second with the loop asleep between frames (or paced by its window), since
// people and peers live in real time.
#include <string>
#include <vector>

namespace vq {

struct RunPacing {
    static constexpr double kHeadlessFps = 60.0;
    // Printed when the run needs a screen and there is none.
    static constexpr const char* NO_DISPLAY_LINE =
        "[ventana] no hay pantalla; para un servidor dedicado sin pantalla, arranca con --servidor";

    bool virtual_clock = false;
    // False for the runs that only a screen makes sense of: the start menu
    // (with or without the test client's "--bot") and a screenshot.
    bool runs_headless = false;

    static RunPacing of(const std::vector<std::string>& args);
    // Frames per second the loop holds itself to: the headless rate without a
    // window, none with one (the window paces at its swap).
    double loop_fps(bool window) const { return window ? 0.0 : kHeadlessFps; }
};

}  // namespace vq
