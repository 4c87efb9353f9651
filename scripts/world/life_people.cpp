// City life's people: run-overs, sleep at night, visibility and the pedestrians' frame.
#include <cmath>
#include <vector>

#include "people/pedestrian.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace vq {

namespace {

constexpr double SHOW_RANGE = 110.0;
constexpr double SLEEP_RANGE = 40.0;
constexpr float SLEEP_Y = -60.0f;

// Gathers this frame's cars for the contact tests, skipping dead handles and nodes queued for
// deletion. Absolute speed counts, so reversing at 7 qualifies while exactly 6 does not.
std::vector<car*> fast_cars(vq::main* m) {
    std::vector<car*> out;
    for (const auto* list : {&m->cars, &m->police_cars})
        for (const auto& w : *list)
            if (auto* c = w.get(); c && !c->is_queued_for_deletion() && std::abs(c->speed) > life::FAST) out.push_back(c);
    return out;
}

}  // namespace

void life::_run_over_player() {
    auto* p = main->player.get();
    if (!p) return;
    car* last = static_cast<car*>(run_over_by.get());
    const eng::Vec3 feet = p->global_position();
    const eng::Vec3 at = feet + eng::Vec3{0.0f, 0.6f, 0.0f};
    // One hit per contact: the same vehicle hurts again only once it has left the reach.
    if (last && glm::distance(last->global_position(), at) > PLAYER_REACH) last = nullptr, run_over_by = {};
    // Placed after the reach check so that a recorded vehicle is still released while he is
    // riding.
    if (p->in_vehicle()) return;
    for (car* c : fast_cars(main)) {
        if (c->driver || glm::distance(c->global_position(), at) > PLAYER_REACH) continue;
        // The same contact is still going on, so the search ends without a new hit, and cars
        // further down the list are not tried either.
        if (c == last) return;
        run_over_by = c->handle();
        p->hurt(std::abs(c->speed) * 2.5);
        eng::Vec3 away = feet - c->global_position();
        // Origin right at his feet: thrown the way the vehicle goes.
        if (glm::length(away) < 1e-4f) {
            const double y = c->rotation().y;
            // Same convention as the yaw from lane_spot: zero faces -z. A zero vector left here
            // would make normalize divide by zero.
            away = {static_cast<float>(-std::sin(y)), 0.0f, static_cast<float>(-std::cos(y))};
        }
        p->velocity = glm::normalize(away) * 8.0f + eng::Vec3{0.0f, 5.0f, 0.0f};
        return;
    }
}

void life::_people(double dt) {
    auto* pl = main->player.get();
    if (!pl) return;
    const eng::Vec3 me = pl->global_position();
    const double h = hour();
    const bool night_hours = h > 1.0 && h < 6.0;
    const auto fast = fast_cars(main);
    car* mine = pl->vehicle.get();
    for (size_t i = 0; i < peds.size(); ++i) {
        auto* p = dynamic_cast<pedestrian*>(peds[i].get());
        if (!p || p->is_queued_for_deletion()) continue;
        // Only every second pedestrian, indices 1, 3, 5 and so on, ever sleeps, which leaves half
        // of them out at night.
        const bool even = (i + 1) % 2 == 0;
        if (even) {
            const bool asleep = p->tag("dormido", 0.0) != 0.0;
            if (night_hours && !asleep && !p->down() && glm::distance(p->global_position(), me) > SLEEP_RANGE) {
                p->set_tag("dormido", 1.0);
                // The height is saved before the move to SLEEP_Y, because waking restores it from
                // this tag; x and z stay as they were.
                p->set_tag("y0", p->position().y);
                eng::Vec3 q = p->position();
                q.y = SLEEP_Y;
                p->set_position(q);
                p->set_visible(false);
            } else if (!night_hours && asleep) {
                p->set_tag("dormido", 0.0);
                eng::Vec3 q = p->position();
                q.y = static_cast<float>(p->tag("y0", 0.0));
                p->set_position(q);
            }
            // Read again because the branches above may have just changed the tag: sleepers skip
            // the tick and the car test, while one just woken carries on below.
            if (p->tag("dormido", 0.0) != 0.0) continue;
        }
        const bool near = glm::distance(p->global_position(), me) <= SHOW_RANGE;
        p->set_visible(near);
        p->tick(dt, near);
        if (p->down()) continue;
        for (car* c : fast) {
            if (glm::distance(c->global_position(), p->global_position()) > PED_REACH) continue;
            // True only for the car the player is in and driving himself; the break then limits a
            // pedestrian to one knock a frame.
            p->knock(c == mine && c->player_driven());
            break;
        }
    }
}

}  // namespace vq
