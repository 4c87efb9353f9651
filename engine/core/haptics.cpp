/*
 * Keeps one callback in a function-local static, built on first use, and passes on only durations
 * above zero.
 */
#include "core/haptics.h"

#include <utility>

namespace eng {

namespace {
std::function<void(int)>& vibrator() {
    static std::function<void(int)> fn;
    return fn;
}
}  // namespace

void set_vibrator(std::function<void(int)> fn) { vibrator() = std::move(fn); }

void vibrate(int milliseconds) {
    if (milliseconds > 0 && vibrator()) vibrator()(milliseconds);
}

}  // namespace eng
