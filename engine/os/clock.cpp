/*
 * Callers read time through clock(), which hands out the installed clock or, with none set, a
 * system one built on first use.
 */
#include "os/clock.h"

#include <chrono>
#include <ctime>

namespace eng {
namespace {

class SystemClock : public Clock {
public:
    // The steady clock has an arbitrary origin, so construction marks zero, and changes to the
    // wall time don't move the count.
    SystemClock() : start_(std::chrono::steady_clock::now()) {}
    uint64_t ms_since_start() const override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start_)
                                         .count());
    }
    double unix_time() const override {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    LocalDateTime local_datetime() const override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
    }

private:
    std::chrono::steady_clock::time_point start_;
};

const SystemClock& system_clock() {
    static SystemClock c;
    return c;
}
const Clock* g_clock = nullptr;

}  // namespace

const Clock& clock() { return g_clock ? *g_clock : system_clock(); }
// Only the pointer is kept, so the clock must outlive its installation.
void set_clock(const Clock* c) { g_clock = c; }

}  // namespace eng
