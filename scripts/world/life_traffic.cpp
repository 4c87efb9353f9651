// City life's traffic: cars placed on the road graph, kept off the stunt ramps.
#include <algorithm>
#include <cmath>

#include "os/random.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {

// A ramp's deck: 9 m along its direction, 5 m across, from its start.
constexpr float DECK_HALF_LEN = 4.5f, DECK_HALF_W = 2.5f, DECK_FROM_START = 4.4f;
constexpr float DECK_CLEAR = 2.5f;
constexpr float LANE = 3.2f;

}  // namespace

bool life::near_ramp(const city* c, const eng::Vec3& p) {
    if (!c) return false;
    for (const auto& r : c->ramps) {
        // Flattened to the ground plane, so a ramp's slope does not matter; its direction needs a
        // horizontal part for normalize to work.
        const eng::Vec3 d = glm::normalize(eng::Vec3{r.dir.x, 0.0f, r.dir.z});
        const eng::Vec3 mid = r.start + d * DECK_FROM_START;
        const eng::Vec3 rel{p.x - mid.x, 0.0f, p.z - mid.z};
        const float along = std::abs(rel.x * d.x + rel.z * d.z), across = std::abs(rel.x * -d.z + rel.z * d.x);
        // Distance beyond the deck's rectangle, zero inside it: a point 6 m along and 3.5 m across
        // is over by 1.5 and 1.0, so hypot gives about 1.8 and it counts as near.
        const float ox = std::max(0.0f, along - DECK_HALF_LEN), oz = std::max(0.0f, across - DECK_HALF_W);
        if (std::hypot(ox, oz) <= DECK_CLEAR) return true;
    }
    return false;
}

life::Lane life::lane_spot(const city* c, const glm::ivec2& a, const glm::ivec2& b, double u) {
    const eng::Vec3 pa = city::intersection(a), pb = city::intersection(b);
    const eng::Vec3 d = glm::normalize(eng::Vec3{pb.x - pa.x, 0.0f, pb.z - pa.z});
    // A quarter turn to the right of travel: heading +x gives +z. a and b must be different
    // intersections, or d has no direction.
    const eng::Vec3 right{-d.z, 0.0f, d.x};
    auto at = [&](double k) { return pa + (pb - pa) * static_cast<float>(k) + right * LANE + eng::Vec3{0.0f, 0.4f, 0.0f}; };
    eng::Vec3 p = at(u);
    // A ramp stands in this lane: start the car short of it.
    if (near_ramp(c, p)) p = at(0.25);
    // Yaw 0 faces -z, so heading +x gives -90 degrees.
    return {p, static_cast<float>(std::atan2(-d.x, -d.z))};
}

car* life::_spawn_traffic() {
    if (!main) return nullptr;
    auto& r = rng();
    // Braced initialisers are evaluated left to right, so x is drawn before y; the order of draws
    // decides what a given seed produces.
    const glm::ivec2 a{static_cast<int>(r.range(0, 8)), static_cast<int>(r.range(0, 8))};
    const auto next = city::neighbors(a);
    if (next.empty()) return nullptr;
    const glm::ivec2 b = next[r.index(static_cast<uint32_t>(next.size()))];
    const Lane l = lane_spot(main->city.get(), a, b, r.uniform(0.25, 0.75));
    car* c = main->spawn_traffic_car(l.pos, l.yaw);
    if (!c) return nullptr;
    c->route_prev = a;
    c->route_next = b;
    traffic.push_back(c->handle());
    return c;
}

// Moves the existing car to the middle of a random segment, at rest, and leaves the `traffic` list
// alone. Nothing changes when the chosen intersection has no neighbours.
void life::respawn_traffic(car* c) {
    if (!c || !main) return;
    auto& r = rng();
    const glm::ivec2 a{static_cast<int>(r.range(0, 8)), static_cast<int>(r.range(0, 8))};
    const auto next = city::neighbors(a);
    if (next.empty()) return;
    const glm::ivec2 b = next[r.index(static_cast<uint32_t>(next.size()))];
    const Lane l = lane_spot(main->city.get(), a, b, 0.5);
    c->set_global_position(l.pos);
    c->set_rotation({0.0f, l.yaw, 0.0f});
    c->route_prev = a;
    c->route_next = b;
    c->is_civil = true;
    c->speed = 0.0;
}

}  // namespace vq
