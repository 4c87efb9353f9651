// Self-check step of the interaction points that lie so close they fight over one
// prompt: every kind of point joins the list below with one line.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "root/main.h"
#include "os/log.h"
#include "world/city.h"

namespace vq {

namespace {

struct NamedPoint {
    std::string name;
    eng::Vec3 pos{0.0f};
    float radius = 0.0f;
};

bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

eng::Task main::_test74() {
    // 1. Every point a prompt can come from, with the radius it answers in.
    std::vector<NamedPoint> points;
    if (const CityScript* c = city.get()) {
        for (const auto& p : c->pois) points.push_back({p.name, p.pos, 3.2f});
        for (const auto& s : c->rob_spots) points.push_back({"atraco " + s.name, s.pos, 2.0f});
    }
    // 2. Every pair on the ground plane. The club's dance area is a ring round the
    // club's own marker, and the jewellery heist shares its shop's door on purpose.
    int overlaps = 0;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j) {
            const NamedPoint& a = points[i];
            const NamedPoint& b = points[j];
            if (starts(a.name, "golpe joyeria") || starts(b.name, "golpe joyeria")) continue;
            const float d = glm::distance(glm::vec2(a.pos.x, a.pos.z), glm::vec2(b.pos.x, b.pos.z));
            const bool dance = a.name == "baile club" || b.name == "baile club";
            const bool hit = (!starts(a.name, "baile") && !starts(b.name, "baile") &&
                              d < std::max(a.radius, b.radius) + 0.5f) ||
                             (dance && d > 3.5f && d < 9.5f);
            if (!hit) continue;
            ++overlaps;
            eng::printf_line("[prueba] t74 SOLAPE {} <-> {} a {:.1f} m", a.name, b.name, d);
        }
    // 3. The totals.
    eng::printf_line("[prueba] t74 puntos={} solapes={}", points.size(), overlaps);
    co_return;
}

}  // namespace vq
