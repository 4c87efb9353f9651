#include "vehicles/car.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <functional>
#include <cstdlib>

#include "audio/audio_player.h"
#include "world/city.h"
#include "combat/fx.h"
#include "world/look.h"
#include "interface/hud.h"
#include "root/main.h"
#include "people/player.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/log.h"
#include "core/scene_tree.h"
#include "physics/physics_body.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/model_loader.h"
#include "render/particles.h"
#include "render/texture.h"
#include "sound/sfx.h"

#include "vehicles/car_detail.h"

namespace vq {

using namespace car_detail;

// ---- AI drivers ---------------------------------------------------------------------
// Both only answer controls; the step applies them.

namespace {

// How a flat direction toward a point lies against the vehicle's front:
// cross > 0 when it is to the left, dot = cosine of the angle between them.
struct Bearing {
    double cross = 0.0;
    double dot = 0.0;
};

Bearing bearing_of(const eng::Vec3& fwd, const eng::Vec3& from, const eng::Vec3& to) {
    eng::Vec3 d(to.x - from.x, 0.0f, to.z - from.z);
    const float len = glm::length(d);
    if (len < 1e-5f) return {};
    d /= len;
    return {static_cast<double>(fwd.z * d.x - fwd.x * d.z), static_cast<double>(glm::dot(fwd, d))};
}

float flat_distance(const eng::Vec3& a, const eng::Vec3& b) {
    return glm::distance(eng::Vec2(a.x, a.z), eng::Vec2(b.x, b.z));
}

// Steering toward a bearing, full lock when the point lies behind.
double steer_to(const Bearing& b, double gain) {
    if (b.dot < 0.0) return b.cross >= 0.0 ? 1.0 : -1.0;
    return std::clamp(gain * b.cross, -1.0, 1.0);
}

// The light for travel along x (axis 1) or z (axis 0): 2 green, 1 amber, 0 red.
// The city runs no lights yet, so every crossing shows green.
int light_for(const vq::main*, int) { return 2; }

}  // namespace

car::Controls car::_pursuit_ai(double dt) {
    auto* target = dynamic_cast<eng::Node3D*>(ai_target.get());
    if (!target) return {};
    const eng::Vec3 pos = global_position();
    const eng::Vec3 t = target->global_position();
    const bool direct = glm::distance(pos, t) < 28.0f;

    eng::Vec3 aim = t;
    if (direct) {
        has_wp = false;
    } else {
        if (!has_wp || flat_distance(pos, waypoint) < 6.0f) {
            waypoint = city::next_waypoint(pos, t);
            has_wp = true;
        }
        aim = waypoint;
    }

    const Bearing b = bearing_of(heading_of(*this), pos, aim);
    const double steer = steer_to(b, 2.5);
    double throttle = 1.0;
    if (b.dot < 0.6) throttle = 0.45;
    if (direct && flat_distance(pos, aim) < 6.0f) throttle = 0.15;

    // Wedged: back out with the wheels turned the other way, then route afresh.
    if (std::abs(speed) < 1.5) {
        stuck_t += dt;
    } else {
        stuck_t = 0.0;
    }
    if (stuck_t > 1.2) {
        stuck_t = 0.0;
        reverse_t = 1.0;
        has_wp = false;
    }
    if (reverse_t > 0.0) {
        reverse_t -= dt;
        return {-1.0, -steer};
    }
    return {throttle, steer};
}

car::Controls car::_traffic_ai(double dt) {
    const eng::Vec3 pos = global_position();
    const eng::Vec3 fwd = heading_of(*this);
    const eng::Vec3 a = city::intersection(route_prev);
    const eng::Vec3 bc = city::intersection(route_next);
    eng::Vec3 d(bc.x - a.x, 0.0f, bc.z - a.z);
    d = glm::length(d) > 1e-5f ? glm::normalize(d) : eng::Vec3(0, 0, -1);
    const eng::Vec3 right(-d.z, 0.0f, d.x);
    // Right-hand lane, a little before the crossing's centre.
    const eng::Vec3 aim = bc + 3.2f * right - 3.0f * d;

    if (flat_distance(pos, aim) < 5.0f) {
        // No U-turn unless the crossing has no other way out.
        std::vector<Crossing> options;
        const std::vector<Crossing> around = city::neighbors(route_next);
        for (const Crossing& n : around)
            if (n != route_prev) options.push_back(n);
        if (options.empty()) options = around;
        route_prev = route_next;
        if (!options.empty()) route_next = options[eng::rng().index(static_cast<uint32_t>(options.size()))];
        return {0.4, 0.0};
    }

    const Bearing b = bearing_of(fwd, pos, aim);
    double steer = steer_to(b, 2.2);
    double limit = (b.dot > 0.85 ? 11.0 : 5.0) * ai_mult;

    // The player standing in the way: wait, and honk now and then.
    bool blocked = false;
    eng::Node3D* me = _player_body();
    if (me) {
        const eng::Vec3 pp = me->global_position();
        const eng::Vec3 off = pp - pos;
        const Bearing pb = bearing_of(fwd, pos, pp);
        if (glm::dot(fwd, off) > 0.0f && glm::length(off) < 9.0f && std::abs(pb.cross) < 0.35) {
            blocked = true;
            honk_t += dt;
            if (honk_t > 1.8 && main && main->sfx) {
                honk_t = -3.0;
                main->sfx->play_at("horn", pos, 0.0, -8.0);
            }
        } else if (honk_t < 0.0) {
            honk_t = 0.0;
        }
    }

    // Making way for a police car on a chase, checked twice a second.
    yield_t -= dt;
    if (yield_t <= 1e-9) {
        yield_t = 0.5;
        yielding = false;
        if (main && main->wanted > 0) {
            for (const auto& w : main->police_cars) {
                const car* pc = w.get();
                if (!pc || pc == this || std::abs(pc->speed) <= 8.0) continue;
                const eng::Vec3 off = pc->global_position() - pos;
                if (glm::dot(off, off) < 500.0f) {
                    yielding = true;
                    break;
                }
            }
        }
    }
    if (yielding) {
        limit = std::min(limit, 3.0);
        steer = std::clamp(steer - 0.25, -1.0, 1.0);
    }

    // Queueing behind whatever stands ahead.
    if (!blocked && main) {
        for (const auto* list : {&main->cars, &main->police_cars}) {
            for (const auto& w : *list) {
                const car* o = w.get();
                if (!o || o == this) continue;
                const eng::Vec3 op = o->global_position();
                if (glm::distance(op, pos) >= 9.0f) continue;
                if (bearing_of(fwd, pos, op).dot > 0.85) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) break;
        }
    }

    // Lights at the inner crossings only.
    const bool inner = route_next.x >= 1 && route_next.x <= city::BLOCKS - 1 && route_next.y >= 1 &&
                       route_next.y <= city::BLOCKS - 1;
    if (!blocked && !yielding && inner) {
        const float dist = glm::dot(bc - pos, d);
        if (dist > 8.0f && dist < 17.0f) {
            const int light = light_for(main, std::abs(d.x) > std::abs(d.z) ? 1 : 0);
            if (light == 0 || (light == 1 && dist > 12.0f)) blocked = true;
        }
    }

    // Waiting and braking answer before the stuck test: a queue is not a jam.
    if (blocked) return {speed > 0.5 ? -1.0 : 0.0, steer};
    if (speed > limit) return {-1.0, steer};

    if (std::abs(speed) < 1.0) {
        stuck_t += dt;
    } else {
        stuck_t = 0.0;
    }
    if (stuck_t > 4.0) {
        stuck_t = 0.0;
        reverse_t = 1.2;
    }
    if (reverse_t > 0.0) {
        reverse_t -= dt;
        return {-0.6, -steer};
    }
    return {0.7, steer};
}

}  // namespace vq
