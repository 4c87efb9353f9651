#pragma once
// Easing curves over t in [0, 1]; every curve gives 0 at 0 and 1 at 1.
#include <cstdint>

namespace eng {

enum class Ease : uint8_t {
    Linear,
    SineInOut,
    QuadIn,
    QuadOut,
    QuadInOut,
    BackOut,     // passes the end once, then settles back
    ElasticOut,  // a few swings around the end that die away
    BounceOut,   // lands on the end and bounces back off it, lower each time
};

double ease(Ease curve, double t);

}  // namespace eng
