#pragma once
// Handheld vibration: the app installs whatever its device offers; without one
// a request does nothing.
#include <functional>

namespace eng {

void set_vibrator(std::function<void(int milliseconds)> fn);
void vibrate(int milliseconds);

}  // namespace eng
