#pragma once
// The round speedometer of the display: a 270° dial with a red zone, the
// speed arc, ticks every 20 km/h, a nitro ring, the needle, the figures and a
// gear digit from fixed speed bands. The display feeds it every frame.
#include <array>
#include <string>
#include <vector>

#include "ui/control.h"

namespace vq {

class gauge : public eng::Control {
public:
    gauge() : eng::Control("Gauge") { mouse_filter = eng::MouseFilter::Ignore; }

    // The engine sound's gear thresholds in km/h, with 0 in front and 60 m/s behind.
    static constexpr std::array<double, 7> GEARS{0, 25, 50, 79, 112, 151, 216};
    // The dial runs clockwise on screen from the lower left over the top to the lower right.
    static constexpr double DIAL_FROM = 135.0, DIAL_TO = 405.0;  // degrees

    double speed_kmh = 0.0;  // never negative
    double max_kmh = 220.0;  // full scale
    double nitro = 0.0;      // tank fill, 0..1
    bool boosting = false;
    double shown = 0.0;  // what the needle and figures show
    double glow = 0.0;   // boost glow, 0..1

    // Eases the needle and glow by one frame of `step` seconds and redraws.
    void step(double step);

    // Fraction of the dial the needle stands at, held to 0..1 (odd values give 0).
    double fraction() const;
    // "N" below 2 km/h, else the gear of the band the speed is in (1 to 6).
    static std::string gear_text(double kmh);
    // Tick speeds from 0 to the whole part of the full scale, every 20 km/h.
    static std::vector<int> ticks(double max_kmh);

    void _draw(eng::DrawList& dl) override;
};

}  // namespace vq
