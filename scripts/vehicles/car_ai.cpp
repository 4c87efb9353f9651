#include "vehicles/car.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <functional>
#include <cstdlib>

#include "audio/audio_player.h"
#include "career/mega.h"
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

// How far ahead traffic steers while it edges past a car at the kerb.
constexpr float PASS_LOOK = 12.0f;

// Half the extent of a vehicle's box along a flat unit direction.
float half_extent(const car& c, const eng::Vec3& u) {
    const eng::Vec3 f = heading_of(c);
    const eng::Vec3 side(-f.z, 0.0f, f.x);
    return 0.5f * (std::abs(glm::dot(u, side)) * c.size_v.x + std::abs(glm::dot(u, f)) * c.size_v.z);
}

// The light for travel along x (axis 1) or z (axis 0): 2 green, 1 amber, 0 red.
// Without a city there are no lights, so every crossing shows green.
int light_for(const vq::main* m, int axis) {
    const city* c = m ? m->city.get() : nullptr;
    return c ? c->light_state(axis) : 2;
}

}  // namespace

car::Controls car::_ai(double dt) {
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

car::Controls car::_civil_ai(double dt) {
    const eng::Vec3 pos = global_position();
    const eng::Vec3 fwd = heading_of(*this);
    const eng::Vec3 a = city::intersection(route_prev);
    const eng::Vec3 bc = city::intersection(route_next);
    eng::Vec3 d(bc.x - a.x, 0.0f, bc.z - a.z);
    d = glm::length(d) > 1e-5f ? glm::normalize(d) : eng::Vec3(0, 0, -1);
    const eng::Vec3 right(-d.z, 0.0f, d.x);
    // Right-hand lane, a little before the crossing's centre.
    eng::Vec3 aim = bc + 3.2f * right - 3.0f * d;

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

    // What stands ahead in the road, one scan: a vehicle on this lane's line
    // queues us; one standing at the kerb that only reaches into the lane is
    // passed by edging toward the centre line until it is behind.
    bool queued = false;
    float shift = 0.0f;
    if (main) {
        const eng::Vec3 lane = a + 3.2f * right;
        const float my_half_w = half_extent(*this, right), my_half_l = half_extent(*this, d);
        for (const auto* list : {&main->cars, &main->police_cars}) {
            for (const auto& w : *list) {
                const car* o = w.get();
                if (!o || o == this) continue;
                const eng::Vec3 op = o->global_position();
                const float lat = glm::dot(eng::Vec3(op.x - lane.x, 0.0f, op.z - lane.z), right);
                if (std::abs(lat) <= 1.5f) {
                    if (!queued && glm::distance(op, pos) < 9.0f && bearing_of(fwd, pos, op).dot > 0.85) queued = true;
                    continue;
                }
                if (lat < 0.0f || std::abs(o->speed) >= 0.5) continue;
                const float their_half_l = half_extent(*o, d);
                const float gap = glm::dot(eng::Vec3(op.x - pos.x, 0.0f, op.z - pos.z), d) - my_half_l - their_half_l;
                if (gap > 12.0f || gap < -2.0f * (my_half_l + their_half_l)) continue;  // far ahead, or passed
                const float overlap = my_half_w + half_extent(*o, right) - lat;
                if (overlap > 0.0f) shift = std::max(shift, std::min(overlap + 0.3f, 1.5f));
            }
        }
    }
    if (shift > 0.0f) {
        // The crossing's aim lies too far ahead to pull over in time: steer at
        // the shifted lane line a little ahead instead.
        const eng::Vec3 lane = a + 3.2f * right;
        const float here = glm::dot(eng::Vec3(pos.x - lane.x, 0.0f, pos.z - lane.z), d);
        const float ahead = std::clamp(glm::dot(eng::Vec3(aim.x - pos.x, 0.0f, aim.z - pos.z), d), 0.0f, PASS_LOOK);
        aim = lane + (here + ahead) * d - std::min(shift, 3.2f) * right;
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
        // A street chase's police car is made way for too, stars or not.
        if (const car* pc = main && main->mega && !yielding ? main->mega->ev_cop() : nullptr;
            pc && pc != this && std::abs(pc->speed) > 8.0) {
            const eng::Vec3 off = pc->global_position() - pos;
            yielding = glm::dot(off, off) < 500.0f;
        }
    }
    if (yielding) {
        limit = std::min(limit, 3.0);
        steer = std::clamp(steer - 0.25, -1.0, 1.0);
    }

    // Queueing behind whatever stands in the lane ahead.
    if (!blocked && queued) blocked = true;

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

// ---- roof lights and sirens -------------------------------------------------------

void car::_light_bar(double dt) {
    auto show = [](auto& w, bool on) {
        if (auto* n = w.get()) n->set_visible(on);
    };
    // An emergency vehicle: its two roof lights take turns every 0.2 s.
    if (is_service && light_r) {
        siren_t += dt;
        const bool first = static_cast<int64_t>(std::floor(5.0 * siren_t)) % 2 == 0;
        show(light_r, first);
        show(light_b, !first);
        return;
    }
    if (!is_police) return;
    // Patrol mode: a quiet car in the traffic.
    if (is_civil) {
        show(light_r, false);
        show(light_b, false);
        for (auto& o : siren_omni) show(o, false);
        if (auto* s = siren_snd.get(); s && s->is_playing()) s->stop();
        return;
    }
    if (auto* s = siren_snd.get(); s && !s->is_playing()) s->play();
    if (siren_omni.empty()) {
        struct Lamp {
            eng::Color color;
            float x;
        };
        for (const Lamp& l : {Lamp{{1.0f, 0.1f, 0.1f}, -0.4f}, Lamp{{0.15f, 0.35f, 1.0f}, 0.4f}}) {
            auto* o = make_child<eng::OmniLight3D>("SirenLight");
            o->set_position({l.x, 2.2f, 0.3f});
            o->color = l.color;
            o->energy = 3.5f;
            o->range = 13.0f;
            o->shadow = false;
            siren_omni.emplace_back(o);
        }
    }
    siren_t += dt;
    const bool red = static_cast<int64_t>(std::floor(6.0 * siren_t)) % 2 == 0;
    show(light_r, red);
    show(light_b, !red);
    if (!siren_omni.empty()) show(siren_omni[0], red);
    if (siren_omni.size() > 1) show(siren_omni[1], !red);
}

void car::make_service() {
    is_service = true;
    const VehicleType* t = type();
    if (!t) return;
    const float H = t->size.h, L = t->size.l;
    const float y = 0.5f + H + 0.12f, z = -L / 2 + 0.8f;
    const bool ambulance = type_id == "ambulancia";
    const eng::Color red{1.0f, 0.1f, 0.1f};
    light_r = _box({0.6f, 0.18f, 0.3f}, {-0.45f, y, z}, red, 5.0f);
    light_b = _box({0.6f, 0.18f, 0.3f}, {0.45f, y, z}, ambulance ? eng::Color{0.2f, 0.4f, 1.0f} : red, 5.0f);
    if (main && main->sfx) siren_snd = main->sfx->make_3d(main->sfx->has("siren2") ? "siren2" : "siren", this, -10.0);
}

}  // namespace vq
