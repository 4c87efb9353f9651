/*
 * Finds the hue's sixth of the colour circle, then deals v, p, q and t out to the channels.
 */
#pragma once
// A colour from hue, saturation and value, each 0..1 (the hue wraps).
#include <cmath>

#include "core/math.h"

namespace eng {

inline Color hsv(double h, double s, double v) {
    h = std::fmod(h, 1.0) * 6.0;
    const int i = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    // Hue 0.5 scales to 3.0, so i is 3 and f is 0; with s and v at 1 that gives (0, 1, 1).
    switch (i) {
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        case 5: r = v, g = p, b = q; break;
        default: break;
    }
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f};
}

}  // namespace eng
