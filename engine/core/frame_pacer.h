#pragma once
// Holds frames to a rate by sleeping, for a loop or a window whose swap does
// not wait for the display. Each frame's turn comes one period after the last
// one's, so sleeps that overshoot are made up and the rate holds on average;
// a late frame starts the count again rather than rushing to catch up.
//
//   eng::FramePacer pacer;
//   pacer.set_rate(60.0);
//   pacer.present([&] { swap(); });  // times the swap, then sleeps what is left
//   pacer.wait_turn();               // a frame with nothing drawn
#include <functional>

namespace eng {

class FramePacer {
public:
    using Clock = std::function<double()>;
    using Sleep = std::function<void(double seconds)>;

    // Monotonic seconds and a sleep; empty gives the steady clock and a real
    // sleep. Tests pass a fake clock whose sleep moves it on.
    void set_clock(Clock now, Sleep sleep);
    double now() const;
    void sleep(double seconds) const;

    // Frames per second at most; 0 or less is no limit.
    void set_rate(double fps);
    double rate() const { return rate_; }

    // Runs `swap`, then sleeps until the next frame's turn. When the swap
    // itself waits for the display, which then sets the pace, an early finish
    // of up to a quarter period is taken as the display's jitter and not slept.
    void present(const std::function<void()>& swap);
    // Sleeps until the next frame's turn at the rate, or at `fallback_fps`
    // when there is no rate. Returns the seconds slept.
    double wait_turn(double fallback_fps = 0.0);
    // True while recent swaps take half a period or more: the display paces.
    // (A frame early by less than kSlack is never slept either.)
    bool display_waits() const;
    // Forgets the last frame's time (after a pause the first frame never waits).
    void reset() { have_last_ = false; }

    static constexpr double kSlack = 0.0005;

private:
    double hold(double fps, double slack);

    Clock now_;
    Sleep sleep_;
    double rate_ = 0.0;
    bool have_last_ = false;
    double last_ = 0.0;
    double swap_average_ = 0.0;
};

}  // namespace eng
