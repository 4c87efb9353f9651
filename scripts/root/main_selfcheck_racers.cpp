/*
 * Plays through the race rivals, the jump hoops, the drift challenge and a race invitation, and
 * prints what came of each. The four steps share one helper that spawns a sports car and puts the
 * player in it, and they act on the game's live state: the current race, the money, the stars and
 * the stats. Rewards are read as the money now less the money noted just before the action. To
 * avoid long waits, the steps move cars onto their targets and set timers and scores by hand, then
 * let a frame or a direct call do the rest. They stop without printing if the player or the racers
 * are missing.
 */
#include "root/main.h"

#include <cmath>

#include <fmt/format.h>

#include "activities/racers.h"
#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
// The last n code points of a text.
std::string tail_chars(const std::string& s, size_t n) {
    // Walks back byte by byte and lowers n only at a byte that starts a character, so the cut
    // never splits one. For "a★" and n = 1 it passes the two trailing bytes of the star, counts
    // its first byte and returns "★". A text shorter than n comes back whole.
    size_t at = s.size();
    while (at > 0 && n > 0) {
        --at;
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) --n;
    }
    return s.substr(at);
}

// Distance over the ground; a difference in height does not count.
double flat_m(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}
}  // namespace

// Steps of the race rivals, the unique jumps, the drift challenge and a race invitation.
eng::Task main::_sc_drive_deportivo(eng::Vec3 at) {
    PlayerScript* p = player.get();
    if (!p) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    CarScript* c = _spawn_car(at + eng::Vec3(0.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "deportivo");
    cars.emplace_back(c);
    co_await tree()->next_frame();
    // Set down 1 m from the car's centre, within reach for the entry that follows.
    p->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    _enter_only(c);
    co_await tree()->next_frame();
}

eng::Task main::_test52() {
    PlayerScript* p = player.get();
    if (!p || !racers || !city) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    // Drops a race left by an earlier step, so the one examined below is the one started here.
    race.reset();
    p->set_global_position(city->spawn_point);
    co_await tree()->next_frame();
    co_await _sc_drive_deportivo(city->spawn_point + eng::Vec3(3.0f, 0.0f, 0.0f));
    const int64_t before = money;
    _start_race(0);
    // Gives the rivals time to get moving before their speed and lead are read.
    co_await tree()->wait(3.0);
    RacersScript* r = racers.get();
    eng::printf_line("[prueba] t52 rivales={} puesto={} texto={}", r->rivals.size(), r->position(),
                     tail_chars(objective_text(), 14));
    const CarScript* first = r->rivals.empty() ? nullptr : r->rivals.front().car.get();
    CarScript* v = p->vehicle.get();
    // Speed times 3.6 turns m/s into km/h: 10 prints as 36. The distance is 0.0 if either car is
    // missing.
    eng::printf_line("[prueba] t52 rival se mueve v={} km/h · avanza {:.1f} m del jugador",
                     first ? static_cast<int64_t>(std::abs(first->speed) * 3.6) : 0,
                     first && v ? flat_m(first->global_position(), v->global_position()) : 0.0);
    // Taken now because the race, and its checkpoints with it, can be gone once the finish is
    // crossed.
    const size_t count = race ? race->cps.size() : 0;
    // Puts the car on whichever checkpoint is current and leaves the race to advance its own index
    // during the wait. The limit of count + 2 turns allows two spare ones and keeps the step from
    // hanging if a checkpoint does not register. The race is tested on each turn because it may
    // end in the middle.
    for (size_t turn = 0; race && turn < count + 2; ++turn) {
        v = p->vehicle.get();
        const size_t i = static_cast<size_t>(race->i);
        if (v && i < race->cps.size()) {
            v->set_global_position(race->cps[i] + eng::Vec3(0.0f, 0.6f, 0.0f));
            v->velocity = eng::Vec3(0.0f);
        }
        co_await tree()->wait(0.1);
    }
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t52 meta cobrado={} ganadas={} rivales limpiados={}", money - before,
                     stat("carreras_ganadas"), r->rivals.empty() && !r->active());
    if (p->in_vehicle()) p->exit_vehicle();
    // A star is needed before the row is asked for, so that the change of look has something to
    // act on; the count after the callback shows its effect.
    set_wanted(1);
    open_place("ropa");
    std::optional<PlaceItem> row = mega ? mega->quick_change_item() : std::nullopt;
    eng::printf_line("[prueba] t52 cambio de look disponible={}", row && row->enabled);
    if (row && row->cb) row->cb();
    eng::printf_line("[prueba] t52 estrellas tras el cambio={}", wanted);
    if (shop) shop->close();
    set_wanted(0);
}

eng::Task main::_test53() {
    PlayerScript* p = player.get();
    RacersScript* r = racers.get();
    if (!p || !r || !city) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    // Clears the record of jumps done and shows the hoops again, so jumps made earlier do not
    // affect the result.
    stats["saltos_unicos_mask"] = 0;
    for (auto& h : r->hoops)
        if (eng::Node3D* n = h.get()) n->set_visible(true);
    co_await _sc_drive_deportivo(city->spawn_point + eng::Vec3(3.0f, 0.0f, 0.0f));
    const int64_t before = money;
    CarScript* v = p->vehicle.get();
    eng::Node3D* first = r->hoops.empty() ? nullptr : r->hoops.front().get();
    if (v && first) {
        // Stands in for a real jump: the car is placed in the hoop with half a second of air time.
        // The hoops are ticked at once, as a frame in between could move the car or change its air
        // time.
        v->set_global_position(first->global_position());
        v->air_t = 0.5;
        r->tick_hoops();
    }
    eng::printf_line("[prueba] t53 aros={} salto cobrado={} mascara={} aro oculto={}", r->hoops.size(),
                     money - before, stat("saltos_unicos_mask"), first && !first->visible());
    if (p->in_vehicle()) p->exit_vehicle();
}

eng::Task main::_test60() {
    PlayerScript* p = player.get();
    RacersScript* r = racers.get();
    if (!p || !r || !city) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    co_await _sc_drive_deportivo(city->spawn_point + eng::Vec3(3.0f, 0.0f, 0.0f));
    const int64_t before = money;
    r->start_drift();
    // Each pass shows a score of 9000 for one frame and 0 for the next, so the challenge sees
    // three separate drifts and not one long one.
    for (int k = 0; k < 3; ++k) {
        drift_score = 9'000.0;
        drift_idle = 0.0;
        co_await tree()->next_frame();
        drift_score = 0.0;
        co_await tree()->next_frame();
    }
    // Zeroes the challenge's clock so that the next frame settles it without waiting out its
    // length.
    if (r->drift) r->drift->t = 0.0;
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t60 derrapes mejor={} premio={}", stat("derrape_desafio"), money - before);
    if (p->in_vehicle()) p->exit_vehicle();
}

eng::Task main::_test64() {
    PlayerScript* p = player.get();
    RacersScript* r = racers.get();
    if (!p || !r) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    race.reset();
    co_await tree()->next_frame();
    // The tag at the end of the text matches the values used below: race 0 and the crossing {3,
    // 3}. Change them together.
    r->on_invite("Amigo", "★ te reta a «Sprint del Puerto» [c:0:3:3]");
    eng::printf_line("[prueba] t64 invitacion={} cruce={}", r->invite.has_value(),
                     r->invite ? fmt::format("({}, {})", r->invite->cell.x, r->invite->cell.y) : std::string("-"));
    const eng::Vec3 centre = CityScript::intersection({3, 3});
    co_await _sc_drive_deportivo(centre + eng::Vec3(5.0f, 0.0f, 0.0f));
    set_wanted(0);
    r->accept_invite();
    // A copy, because the reset below discards the race that owns the list. It stays empty if the
    // invitation did not start a race.
    const std::vector<eng::Vec3> taken = race ? race->cps : std::vector<eng::Vec3>{};
    eng::printf_line("[prueba] t64 carrera aceptada={} controles={}", race.has_value(), taken.size());
    race.reset();
    co_await tree()->next_frame();
    if (p->in_vehicle()) p->exit_vehicle();
    // The race call takes no place, so the player is put on the crossing first.
    p->set_global_position(centre);
    _start_race(0);
    // The points are compared exactly, with no tolerance. The first race was accepted from a car
    // some metres off the crossing, so equal lists mean that the course did not depend on where
    // the player stood.
    eng::printf_line("[prueba] t64 mismo recorrido={}", race && race->cps == taken);
    race.reset();
    co_await tree()->next_frame();
    if (p->in_vehicle()) p->exit_vehicle();
}

}  // namespace vq
