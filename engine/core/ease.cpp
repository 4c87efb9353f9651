/*
 * Maps progress to an eased value with one closed formula per curve and keeps no state.
 */
#include "core/ease.h"

#include <cmath>
#include <numbers>

namespace eng {

double ease(Ease curve, double t) {
    if (t <= 0.0) return 0.0;
    // ElasticOut needs this exact end: its formula gives about 1.0005 at t = 1.
    if (t >= 1.0) return 1.0;
    switch (curve) {
        case Ease::Linear: return t;
        case Ease::SineInOut: return -(std::cos(std::numbers::pi * t) - 1.0) / 2.0;
        case Ease::QuadIn: return t * t;
        case Ease::QuadOut: return 1.0 - (1.0 - t) * (1.0 - t);
        case Ease::QuadInOut: return t < 0.5 ? 2.0 * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 2.0) / 2.0;
        case Ease::BackOut: {
            constexpr double c1 = 1.70158, c3 = c1 + 1.0;
            double u = t - 1.0;
            // Peaks at about 1.1 near t = 0.58.
            return 1.0 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::ElasticOut: {
            constexpr double c4 = 2.0 * std::numbers::pi / 3.0;
            return std::pow(2.0, -10.0 * t) * std::sin((t * 10.0 - 0.75) * c4) + 1.0;
        }
        case Ease::BounceOut: {
            constexpr double n1 = 7.5625, d1 = 2.75;
            // The arcs meet at 1, so the curve has no jumps: at t = 1 / d1 this one gives 7.5625 /
            // 7.5625 = 1, and the next starts at 0.25 + 0.75 = 1.
            if (t < 1.0 / d1) return n1 * t * t;
            if (t < 2.0 / d1) {
                t -= 1.5 / d1;
                return n1 * t * t + 0.75;
            }
            if (t < 2.5 / d1) {
                t -= 2.25 / d1;
                return n1 * t * t + 0.9375;
            }
            t -= 2.625 / d1;
            return n1 * t * t + 0.984375;
        }
    }
    return t;
}

}  // namespace eng
