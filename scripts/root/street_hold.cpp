/*
 * Takes vehicles and people off a stretch of street and later puts them back as they were.
 * clear_along picks them out and the two hold methods note their state in held_ before moving them
 * far away; put_back restores from those notes and empties the list. held_ also prevents a second
 * hold and spaces out the parking spots, so several stretches can be cleared before one put_back.
 */
#include "root/street_hold.h"

#include <algorithm>

#include "activities/side.h"
#include "career/mega.h"
#include "people/character.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace vq {

namespace {

// Flat distance from p to the segment a-b.
float to_segment(const eng::Vec3& p, const eng::Vec3& a, const eng::Vec3& b) {
    const glm::vec2 q(p.x, p.z), s(a.x, a.z), e(b.x, b.z);
    const glm::vec2 d = e - s;
    const float len2 = glm::dot(d, d);
    // The clamp keeps the nearest point on the segment: for (0,0)-(10,0) and the point (13,4), k
    // is 1.3, held to 1, and the distance is 5. When both ends coincide k stays 0, which avoids
    // dividing by zero.
    const float k = len2 > 1e-6f ? std::clamp(glm::dot(q - s, d) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::distance(q, s + d * k);
}

}  // namespace

// Without this test a second clearing would note the far-away spot as the place to return to.
bool street_hold::_holds(const eng::Node3D* n) const {
    return std::any_of(held_.begin(), held_.end(), [n](const Held& h) { return h.node.get() == n; });
}

eng::Vec3 street_hold::_away() {
    // Beyond the city and its sea, each on a spot of its own.
    const float i = static_cast<float>(held_.size());
    // With two already held, the next one goes to x = 2024.
    return {2000.0f + 12.0f * i, 0.6f, 2000.0f};
}

void street_hold::_hold_car(car* c) {
    Held h;
    h.node = c;
    h.pos = c->global_position();
    h.rot = c->rotation();
    h.is_car = true;
    h.speed = c->speed;
    h.velocity = c->velocity;
    // Noted before it is overwritten below, so a car that was already remote driven returns that
    // way.
    h.remote = c->remote_driven;
    const eng::Vec3 away = _away();
    held_.push_back(h);
    // Not driven while held: it stays where it was put, its route kept for later.
    c->remote_driven = true;
    c->speed = 0.0;
    c->velocity = eng::Vec3(0.0f);
    c->set_global_position(away);
}

void street_hold::_hold_body(eng::Node3D* n, int neighbour) {
    Held h;
    h.node = n;
    h.pos = n->global_position();
    h.rot = n->rotation();
    h.neighbour = neighbour;
    const eng::Vec3 away = _away();
    // A neighbour has a second position in its npcs entry, which must move along with the body.
    // The entry is remembered by index, so the list has to keep its order until put_back.
    if (neighbour >= 0 && main_.side && static_cast<size_t>(neighbour) < main_.side->npcs.size()) {
        auto& who = main_.side->npcs[static_cast<size_t>(neighbour)];
        h.spot = who.pos;
        who.pos = away;
    }
    held_.push_back(h);
    n->set_global_position(away);
}

// Spares the car passed as keep and the one the player is in.
void street_hold::clear_along(const eng::Vec3& a, const eng::Vec3& b, float reach, const car* keep) {
    const player* p = main_.player.get();
    const car* mine = p ? p->vehicle.get() : nullptr;
    auto near = [&](const eng::Node3D* n) { return to_segment(n->global_position(), a, b) <= reach; };

    // 1. Vehicles: a moving one may drive in from anywhere; a standing one only in the way.
    for (const auto& ch : main_.children()) {
        auto* c = dynamic_cast<car*>(ch.get());
        if (!c || c == keep || c == mine || c->is_queued_for_deletion() || _holds(c)) continue;
        const bool moves = c->is_civil || c->is_police || c->is_service || std::abs(c->speed) > 0.05;
        if (moves || near(c)) _hold_car(c);
    }
    // 2. People on foot in the way.
    auto bodies = [&](const std::vector<eng::NodeHandle>& list) {
        for (const auto& h : list)
            if (auto* n = dynamic_cast<eng::Node3D*>(h.get()); n && !n->is_queued_for_deletion() && !_holds(n) && near(n))
                _hold_body(n);
    };
    if (main_.life) bodies(main_.life->peds);
    if (main_.mega) {
        bodies(main_.mega->npcs);
        bodies(main_.mega->ped_dogs);
    }
    if (main_.side) {
        auto& list = main_.side->npcs;
        for (size_t k = 0; k < list.size(); ++k) {
            character* n = list[k].node.get();
            if (!n || _holds(n)) continue;
            // The entry's position and the body can lie apart, so either one within reach is
            // enough.
            if (to_segment(list[k].pos, a, b) <= reach || near(n)) _hold_body(n, static_cast<int>(k));
        }
    }
}

void street_hold::put_back() {
    for (const Held& h : held_) {
        // Done before the body is checked, so the entry gets its position back even if the body is
        // gone.
        if (h.neighbour >= 0 && main_.side && static_cast<size_t>(h.neighbour) < main_.side->npcs.size())
            main_.side->npcs[static_cast<size_t>(h.neighbour)].pos = h.spot;
        eng::Node3D* n = h.node.get();
        if (!n || n->is_queued_for_deletion()) continue;
        n->set_global_position(h.pos);
        n->set_rotation(h.rot);
        if (!h.is_car) continue;
        // The cast holds because only _hold_car sets is_car.
        auto* c = static_cast<car*>(n);
        c->speed = h.speed;
        c->velocity = h.velocity;
        c->remote_driven = h.remote;
    }
    held_.clear();
}

}  // namespace vq
