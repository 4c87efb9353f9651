// The wanted level turned into a chase: one patrol car per star, and the
// escape countdown that takes the stars away again.
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "career/mega.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/player.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color RUN_OVER_ORANGE{1.0f, 0.5f, 0.3f};
constexpr eng::Color ESCAPED_BLUE{0.5f, 0.8f, 1.0f};
}  // namespace

double main::escape_time(bool inhibidor, double stealth) {
    return std::max(2.5, (inhibidor ? 6.0 : 10.0) - stealth);
}

double main::_escape_need() const { return escape_time(has_up("inhibidor"), mega ? mega->stealth() : 0.0); }

void main::on_pedestrian_hit() {
    if (!eng::rng().chance(0.6)) return;
    set_wanted(wanted + 1);
    if (hud) hud->show_msg("¡Has atropellado a alguien! La policía te busca", RUN_OVER_ORANGE, 2.5);
}

void main::_spawn_police() {
    auto* p = player.get();
    if (!p) return;
    const eng::Vec3 me = p->global_position();
    const eng::Vec2 ground(me.x, me.z);
    std::vector<eng::Vec3> options;
    for (int i = 0; i <= city::BLOCKS; ++i)
        for (int j = 0; j <= city::BLOCKS; ++j) {
            const eng::Vec3 at = city::intersection({i, j});
            const float dist = glm::distance(eng::Vec2(at.x, at.z), ground);
            if (dist > 70.0f && dist < 170.0f) options.push_back(at);
        }
    if (options.empty()) options.push_back(city ? city->station_point : eng::Vec3(0.0f));
    const eng::Vec3 at = options[eng::rng().index(static_cast<uint32_t>(options.size()))];
    // Facing the player: the car's front (-z) points from here to him.
    const float dx = me.x - at.x, dz = me.z - at.z;
    const float yaw = dx * dx + dz * dz > 1e-6f ? std::atan2(-dx, -dz) : 0.0f;
    police_cars.emplace_back(_spawn_car(at + eng::Vec3(0.0f, 0.6f, 0.0f), std::isfinite(yaw) ? yaw : 0.0f, true,
                                        origin::police));
}

double main::_threat_distance() const {
    double best = std::numeric_limits<double>::infinity();
    auto* p = player.get();
    if (!p) return best;
    const eng::Vec3 me = p->global_position();
    for (const auto& w : police_cars)
        if (const CarScript* c = w.get())
            best = std::min(best, static_cast<double>(glm::distance(c->global_position(), me)));
    // The roadblock's cars and the helicopter's searchlight count here once they exist.
    if (mega) best = std::min(best, mega->nearest_cop(me));
    return best;
}

void main::_update_police(double delta) {
    // 1. Chase cars freed by anyone (weapons, the admin panel, the career layer)
    // are dropped, also when their freeing waits for the end of this frame.
    std::erase_if(police_cars, [](const eng::Weak<CarScript>& w) {
        const CarScript* c = w.get();
        return !c || c->is_queued_for_deletion();
    });

    // 2. One patrol car per star; the newest leaves first.
    while (static_cast<int>(police_cars.size()) < wanted) {
        const size_t before = police_cars.size();
        _spawn_police();
        if (police_cars.size() == before) break;  // no player to chase
    }
    while (static_cast<int>(police_cars.size()) > wanted) {
        CarScript* c = police_cars.back().get();
        police_cars.pop_back();
        if (c) c->queue_free();
    }

    // 3. The police helicopter.
    _police_heli(delta);

    // 4. Calm.
    if (wanted <= 0) {
        busted_t = 0.0;
        escape_ratio = 0.0;
        return;
    }

    // 5-6. The escape: every star needs its own full countdown with no threat near.
    const double threat = _threat_distance();
    if (threat > ESCAPE_RANGE) {
        const double need = _escape_need();
        escape_ratio = std::clamp(escape_t / need, 0.0, 1.0);
        escape_t += delta;
        if (escape_t > need) {
            set_wanted(wanted - 1);
            add_xp(60);
            stats["escapes"] = stat("escapes") + 1;
            if (wanted == 0 && hud) hud->show_msg("Has despistado a la policía", ESCAPED_BLUE, 3.0);
        }
    } else {
        escape_ratio = 0.0;
        escape_t = 0.0;
    }

    // 7. The arrest, with the same threat distance.
    _check_arrest(delta, threat);
}

// Filled in when the helicopter and the arrest are built.
void main::_police_heli(double) {}
void main::_check_arrest(double, double) {}

}  // namespace vq
