// Self-check step of the city's interaction points (step 74): no two of them so
// near that one key press could mean either.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "core/scene_tree.h"
#include "os/log.h"
#include "root/main.h"
#include "world/city.h"

namespace vq {

namespace {
struct NamedPoint {
    std::string name;
    eng::Vec3 pos{0.0f};
    double radius = 0.0;
};

constexpr std::string_view DANCE = "baile club";
constexpr double DANCE_NEAR = 3.5, DANCE_FAR = 9.5;

// The dance ring only clashes with what stands on its floor, outside the club's own
// door menu; the jewellery heist is meant to share its shop's door.
bool overlaps(const NamedPoint& a, const NamedPoint& b, double d) {
    if (a.name.starts_with("golpe joyeria") || b.name.starts_with("golpe joyeria")) return false;
    if (a.name == DANCE || b.name == DANCE) return d > DANCE_NEAR && d < DANCE_FAR;
    if (a.name.starts_with("baile") || b.name.starts_with("baile")) return false;
    return d < std::max(a.radius, b.radius) + 0.5;
}
}  // namespace

eng::Task main::_test74() {
    std::vector<NamedPoint> points;
    if (city) {
        for (const Poi& p : city->pois) points.push_back({p.name, p.pos, 3.2});
        for (const RobSpot& s : city->rob_spots) points.push_back({"atraco " + s.name, s.pos, 2.0});
        if (arsenal)
            for (const auto& h : arsenal->safes) points.push_back({"piso franco", h.pos, 3.0});
        points.push_back({std::string(DANCE), _poi_named("CLUB"), 9.0});
    }
    int clashes = 0;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j) {
            const NamedPoint& a = points[i];
            const NamedPoint& b = points[j];
            const double d = std::hypot(a.pos.x - b.pos.x, a.pos.z - b.pos.z);
            if (!overlaps(a, b, d)) continue;
            ++clashes;
            eng::printf_line("[prueba] t74 SOLAPE {} <-> {} a {:.1f} m", a.name, b.name, d);
        }
    eng::printf_line("[prueba] t74 puntos={} solapes={}", points.size(), clashes);
    co_return;
}

}  // namespace vq
