#pragma once
// The system clock behind an interface, so tests can replace it.
#include <cstdint>

namespace eng {

struct LocalDateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int weekday = 4;  // 0 = Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t ms_since_start() const = 0;
    virtual double unix_time() const = 0;  // seconds
    virtual LocalDateTime local_datetime() const = 0;
};

// The clock in force (the system clock unless a test installed another).
const Clock& clock();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void set_clock(const Clock* c);

// A clock that tests move by hand.
class ManualClock : public Clock {
public:
    uint64_t ms = 0;
    double unix_seconds = 1'700'000'000.0;
    LocalDateTime local{};
    uint64_t ms_since_start() const override { return ms; }
    double unix_time() const override { return unix_seconds; }
    LocalDateTime local_datetime() const override { return local; }
    void advance(double seconds) {
        ms += static_cast<uint64_t>(seconds * 1000.0);
        unix_seconds += seconds;
    }
};

}  // namespace eng
