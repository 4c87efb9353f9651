#pragma once
// The one owner of the global time scale. Every effect that slows or stops
// time holds its own slot; ending an effect clears only that slot, so a slow
// motion that runs out never undoes a pause that began meanwhile. The scale in
// force is the smallest slot that is set, 1 when none is.
#include <array>
#include <cstddef>
#include <cstdint>

namespace eng {

enum class TimeSource : uint8_t {
    Banner,      // dramatic banner slow motion (one slot shared by every banner)
    Pause,       // pause menu
    PhotoMode,
    ChaosCombo,
    BulletTime,
};
inline constexpr size_t kTimeSourceCount = 5;

class TimeScale {
public:
    // Holds `scale` (clamped to 0 or more) until restore().
    void set(TimeSource source, double scale);
    // Holds `scale` for `real_seconds` of real time, then clears itself. When
    // the slot already runs a timed hold its end time is kept: a second banner
    // started during the first still ends with the first.
    void set_for(TimeSource source, double scale, double real_seconds);
    // Clears this source's slot only.
    void restore(TimeSource source);
    void restore_all();

    bool is_set(TimeSource source) const { return slot(source).set; }
    // The slot's scale, or 1 when it is not set.
    double scale_of(TimeSource source) const;
    // Real seconds until a timed slot clears itself (0 for untimed or unset slots).
    double remaining(TimeSource source) const;

    // The scale in force.
    double value() const;

    // Moves the real-time clock of timed slots; the loop calls it once a frame.
    void advance_real(double real_delta);

private:
    struct Slot {
        bool set = false;
        bool timed = false;
        double scale = 1.0;
        double left = 0.0;
    };
    Slot& slot(TimeSource s) { return slots_[static_cast<size_t>(s)]; }
    const Slot& slot(TimeSource s) const { return slots_[static_cast<size_t>(s)]; }

    std::array<Slot, kTimeSourceCount> slots_{};
};

}  // namespace eng
