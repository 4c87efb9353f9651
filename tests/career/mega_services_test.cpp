/*
 * Checks how vq::mega answers trouble in the street: fire engines and ambulances on call, a
 * burning engine's countdown, and patrols that turn into chase cars. An open call sits in
 * w.k->services under "fuego" or "heridos". A patrol sits in w.k->patrols until it joins the chase
 * and moves to the root's police_cars. The tests either zero a timer and call _emergency,
 * _engine_fire or _patrols directly, or run whole frames. Cars are held in place with
 * remote_driven where the distance to the player or the wreck decides the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "career/career_fixture.h"
#include "career/mega.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "render/particles.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

using vq::car;
using vqtest::Career;

namespace {

// Read afresh on each call, so offsets follow the player after a car or a test has moved him.
eng::Vec3 me(const Career& w) { return w.g.m->player->global_position(); }

car* add_car(Career& w, const eng::Vec3& at, const std::string& type = "berlina") {
    car* c = w.g.m->_spawn_car(at, 0.0f, false, vq::origin::event, type);
    // The list is filled by hand here, as spawning alone is not relied on to do it.
    w.g.m->cars.emplace_back(c);
    return c;
}

// The player at the wheel of a new car beside him.
car* drive(Career& w, const std::string& type = "berlina") {
    car* c = add_car(w, me(w) + eng::Vec3(2.0f, 0.0f, 0.0f), type);
    w.g.m->player->try_enter();
    // try_enter takes no argument, so this confirms it picked the new car and not another one
    // nearby.
    EXPECT_EQ(w.g.m->player->vehicle.get(), c);
    // A witness may call the police on a taken car; these tests start from a clean record.
    w.g.m->set_wanted(0);
    // A pass of zero seconds brings the chase in line with the zero stars without moving its time
    // on.
    w.g.m->_update_police(0.0);
    return c;
}

int lines(const Career& w, const std::string& kind, const std::string& text) {
    int n = 0;
    // Adds 1 only where both the kind and the text match, so the same words in another kind of
    // line do not count.
    for (const auto& l : w.g.m->hud->lines) n += l.kind == kind && l.text == text;
    return n;
}

// Compares addresses, so two cars of the same type are told apart.
bool listed(const std::vector<eng::Weak<car>>& list, const car* c) {
    for (const auto& x : list)
        if (x.get() == c) return true;
    return false;
}

// Runs the dispatch check now.
void check_now(Career& w) {
    // With the timer at zero, a step of 0.01 s is enough to make the check due while hardly aging
    // any open call.
    w.k->emer_t = 0.0;
    w.k->_emergency(0.01);
}

}  // namespace

// ---- emergency services --------------------------------------------------------------

TEST(EmergencyServices, AWreckNearbyGetsOneFireEngineAndNeverASecond) {
    struct Case {
        const char* name;
        float dist;
        const char* tag;  // already on the wreck, or none
        bool sent;
    };
    // The reach ends somewhere between 150 m and 175 m, and either tag rules a wreck out even at
    // 20 m.
    const Case cases[] = {
        {"a fresh wreck 20 m away", 20.0f, nullptr, true},
        {"a fresh wreck 150 m away", 150.0f, nullptr, true},
        {"too far", 175.0f, nullptr, false},
        {"already served", 20.0f, "bomberos", false},
        {"already put out", 20.0f, "apagado", false},
    };
    for (const Case& c : cases) {
        Career w;
        car* wreck = add_car(w, me(w) + eng::Vec3(c.dist, 0.6f, 0.0f));
        w.g.frames(1);
        // Tagged before the damage, so there is no moment at which the car is an unserved wreck.
        if (c.tag) wreck->set_tag(c.tag);
        wreck->damage(999.0);  // as a street crash burns it out
        check_now(w);
        // Asked with count, because indexing services with a missing key would create the entry
        // and make the later checks wrong.
        ASSERT_EQ(w.k->services.count("fuego") == 1, c.sent) << c.name;
        if (!c.sent) continue;
        car* engine = w.k->services["fuego"].vehicle.get();
        ASSERT_NE(engine, nullptr) << c.name;
        EXPECT_EQ(engine->type_id, "bomberos") << c.name;
        EXPECT_TRUE(engine->is_service) << c.name;
        EXPECT_EQ(engine->car_id, vq::origin::emergency) << c.name;
        EXPECT_TRUE(listed(w.g.m->cars, engine)) << c.name;
        EXPECT_EQ(engine->ai_target, wreck->handle()) << c.name;
        const eng::Vec3 d = engine->global_position() - wreck->global_position();
        // Only x and z are measured, so a difference in height does not count towards the
        // distance.
        EXPECT_GE(std::hypot(d.x, d.z), 69.0f) << c.name;
        EXPECT_LE(std::hypot(d.x, d.z), 171.0f) << c.name;
        EXPECT_TRUE(wreck->has_tag("bomberos")) << c.name;
        EXPECT_EQ(lines(w, "feed", "Los bomberos van hacia el incendio"), 1) << c.name;
        // With the call over, the same wreck calls no one again.
        w.k->services.clear();
        // The map is empty now, but the wreck still carries the "bomberos" tag, and that is what
        // keeps a second engine away.
        check_now(w);
        EXPECT_EQ(w.k->services.count("fuego"), 0u) << c.name;
    }
}

TEST(EmergencyServices, TheWorkOfThreeSecondsPutsTheFireOutAndShortensTheCall) {
    Career w;
    car* wreck = add_car(w, me(w) + eng::Vec3(20.0f, 0.6f, 0.0f));
    w.g.frames(1);
    wreck->damage(999.0);
    // Opens the call directly, so the test does not depend on the dispatch timer or on where the
    // engine would be sent from.
    w.k->_service_spawn("fuego", wreck->global_position(), wreck->handle());
    car* engine = w.k->services["fuego"].vehicle.get();
    ASSERT_NE(engine, nullptr);
    // Keeps the engine from driving itself, so it stays 6 m from the wreck while the work is
    // timed.
    engine->remote_driven = true;
    engine->set_global_position(wreck->global_position() + eng::Vec3(6.0f, 0.0f, 0.0f));
    // This makes 2.9 s of work, and the 0.2 s below brings it to 3.1. Stopping on either side of 3
    // s avoids depending on how the steps round.
    for (int i = 0; i < 29; ++i) w.k->_emergency(0.1);
    EXPECT_FALSE(w.k->services["fuego"].done);
    w.k->_emergency(0.2);
    EXPECT_TRUE(w.k->services["fuego"].done);
    // t is the time the call has left; finishing the work leaves at most 20 s of it.
    EXPECT_LE(w.k->services["fuego"].t, 20.0);
    EXPECT_TRUE(wreck->has_tag("apagado"));
    EXPECT_EQ(lines(w, "feed", "Los bomberos han apagado el fuego"), 1);
}

TEST(EmergencyServices, OnlyAPedestrianDownMoreThanThreeSecondsCallsAnAmbulance) {
    struct Case {
        double lying;
        float dist;
        bool sent;
    };
    // The limit is strict: a down_t of exactly 3.0 calls no one, while 4.5 does. At 125 m even 4.5
    // is not enough.
    for (const Case& c : {Case{4.5, 20.0f, true}, Case{3.0, 20.0f, false}, Case{2.0, 20.0f, false},
                          Case{4.5, 125.0f, false}}) {
        Career w;
        auto* ped = dynamic_cast<vq::pedestrian*>(w.g.m->life->peds.front().get());
        ASSERT_NE(ped, nullptr);
        ped->set_global_position(me(w) + eng::Vec3(c.dist, 0.0f, 0.0f));
        ped->knock(false);
        // Set after knock, which gives the pedestrian a time of its own that would overwrite this
        // one.
        ped->down_t = c.lying;  // a knocked pedestrian lies 5 s
        check_now(w);
        EXPECT_EQ(w.k->services.count("heridos") == 1, c.sent) << c.lying << " s at " << c.dist << " m";
        if (c.sent) {
            EXPECT_EQ(w.k->services["heridos"].vehicle->type_id, "ambulancia");
            EXPECT_EQ(lines(w, "feed", "Ambulancia en camino"), 1);
        }
    }
}

TEST(EmergencyServices, TakingTheServiceVehicleEndsTheCallAndMakesItOrdinary) {
    for (const char* kind : {"fuego", "heridos"}) {
        Career w;
        // A valid handle is passed, so that the invalid ai_target checked below means a target was
        // dropped and not that there was none.
        w.k->_service_spawn(kind, me(w) + eng::Vec3(30.0f, 0.0f, 0.0f), w.g.m->player->handle());
        car* v = w.k->services[kind].vehicle.get();
        ASSERT_NE(v, nullptr) << kind;
        v->set_global_position(me(w) + eng::Vec3(2.0f, 0.0f, 0.0f));
        w.g.m->player->try_enter();
        ASSERT_EQ(w.g.m->player->vehicle.get(), v) << kind;
        // The call ends in the next _emergency pass, not in try_enter itself.
        w.k->_emergency(0.01);
        EXPECT_EQ(w.k->services.count(kind), 0u) << kind;
        EXPECT_FALSE(v->is_service) << kind;
        EXPECT_FALSE(v->ai_target.valid()) << kind;
        // The player is sitting in it, so ending this call must not free the vehicle as a call
        // that runs out of time does.
        EXPECT_FALSE(v->is_queued_for_deletion()) << kind;
    }
}

TEST(EmergencyServices, ACallOutOfTimeLeavesOnlyOnceThePlayerIsFortyMetresAway) {
    Career w;
    // An empty handle gives the call no target, so only its time and the player's distance can end
    // it.
    w.k->_service_spawn("fuego", me(w) + eng::Vec3(30.0f, 0.0f, 0.0f), {});
    car* v = w.k->services["fuego"].vehicle.get();
    ASSERT_NE(v, nullptr);
    v->remote_driven = true;
    v->set_global_position(me(w) + eng::Vec3(30.0f, 0.0f, 0.0f));
    // A step of 0.1 s takes this below zero. At 30 m the call is kept all the same, and at 45 m,
    // past the 40 m limit, it is closed.
    w.k->services["fuego"].t = 0.05;
    w.k->_emergency(0.1);
    EXPECT_EQ(w.k->services.count("fuego"), 1u);
    v->set_global_position(me(w) + eng::Vec3(45.0f, 0.0f, 0.0f));
    w.k->_emergency(0.1);
    EXPECT_EQ(w.k->services.count("fuego"), 0u);
    // Deletion is only queued and no frame has run since, so the pointer can still be read here.
    EXPECT_TRUE(v->is_queued_for_deletion());
    EXPECT_FALSE(listed(w.g.m->cars, v));
}

TEST(EmergencyServices, TheParamedicsHealOnFootNearbyBelowFullHealthForTheFee) {
    struct Case {
        const char* name;
        float dist;
        double health;
        bool in_car;
        int64_t cash;
        bool prompt;
        double after;  // health after pressing interact
    };
    // In the last case the offer is shown although the player cannot pay; pressing the key then
    // changes neither health nor money.
    const Case cases[] = {
        {"healed", 3.0f, 50.0, false, 1000, true, 100.0},
        {"too far", 6.0f, 50.0, false, 1000, false, 50.0},
        {"already healthy", 3.0f, 100.0, false, 1000, false, 100.0},
        {"in a car", 3.0f, 50.0, true, 1000, false, 50.0},
        {"cannot pay", 3.0f, 50.0, false, 0, true, 50.0},
    };
    const std::string ask = "[E] Que te curen en la ambulancia · 150 €";
    for (const Case& c : cases) {
        Career w;
        vq::main* m = w.g.m;
        if (c.in_car) drive(w);
        w.k->_service_spawn("heridos", me(w) + eng::Vec3(30.0f, 0.0f, 0.0f), {});
        car* amb = w.k->services["heridos"].vehicle.get();
        ASSERT_NE(amb, nullptr) << c.name;
        amb->remote_driven = true;
        amb->set_global_position(me(w) + eng::Vec3(0.0f, 0.0f, c.dist));
        m->player->health = c.health;
        m->money = c.cash;
        // Emptied as well, so that the cash in hand alone decides whether the fee can be paid.
        m->bank = 0;
        m->prompt.clear();
        // The first pass only has to show the offer. The key is pressed for the second and
        // released right after it.
        w.k->_emergency(0.01);
        EXPECT_EQ(m->prompt == ask, c.prompt) << c.name << ": " << m->prompt;
        eng::Input& in = m->tree()->input();
        in.action_press("interact");
        w.k->_emergency(0.01);
        in.action_release("interact");
        EXPECT_DOUBLE_EQ(m->player->health, c.after) << c.name;
        // Ending at 100 is not proof of treatment, since the healthy player ends there too. Only
        // one who started below 100 pays, going from 1000 to 850.
        EXPECT_EQ(m->money, c.after == 100.0 && c.health < 100.0 ? c.cash - 150 : c.cash) << c.name;
        EXPECT_EQ(lines(w, "msg", "Como nuevo"), c.after == 100.0 && c.health < 100.0 ? 1 : 0) << c.name;
    }
}

TEST(EmergencyServices, NothingIsDispatchedInTheQuietMode) {
    Career w;
    // The wreck below is 20 m away and untagged, which brings a fire engine in normal play, so the
    // mode is the only thing that can stop it.
    w.k->quiet = true;
    car* wreck = add_car(w, me(w) + eng::Vec3(20.0f, 0.6f, 0.0f));
    w.g.frames(1);
    wreck->damage(999.0);
    check_now(w);
    EXPECT_TRUE(w.k->services.empty());
}

// ---- engine fire -------------------------------------------------------------------------

TEST(EngineFire, ADyingEngineBurnsEightSecondsWhetherThePlayerStaysOrNot) {
    Career w;
    car* c = drive(w);
    // 15 is low but does not light the engine; 11 does. The repair test below shows that 12 is
    // already enough to put it out.
    c->health = 15.0;
    w.g.frames(1);
    EXPECT_FALSE(w.k->fire_car);
    c->health = 11.0;
    w.g.frames(1);
    ASSERT_EQ(w.k->fire_car.get(), c);
    // The tolerance allows for a step already counted in the frame that started the fire.
    EXPECT_NEAR(w.k->fire_t, 8.0, 0.05);
    EXPECT_EQ(w.g.m->hud->big_title, "¡EL MOTOR ARDE!");
    EXPECT_EQ(w.g.m->hud->big_sub, "Sal del vehículo antes de que explote");
    EXPECT_TRUE(w.k->fire_fx);
    // The countdown shows rounded up while inside.
    w.k->fire_t = 6.2;
    // 6.2 less 0.1 is 6.1, shown as 7. Rounding to the nearest would give 6, so the value tells
    // the two apart.
    w.k->_engine_fire(0.1);
    EXPECT_EQ(w.g.m->prompt, "¡SAL DEL COCHE! Explota en 7 s");
    // Leaving does not stop it.
    w.g.m->player->exit_vehicle();
    const double left = w.k->fire_t;
    w.g.frames(30);
    EXPECT_EQ(w.k->fire_car.get(), c);
    // Thirty frames of 1/60 s make 0.5 s, which leaves some slack above the 0.4 s asked for.
    EXPECT_LT(w.k->fire_t, left - 0.4);
}

TEST(EngineFire, ARepairToTwelveStopsTheFlames) {
    Career w;
    car* c = drive(w);
    c->health = 8.0;
    w.g.frames(1);
    ASSERT_EQ(w.k->fire_car.get(), c);
    // A reference of the test's own, so that it can see the particles themselves go and not just
    // fire_fx being cleared.
    eng::Weak<eng::Particles3D> flames = w.k->fire_fx;
    c->health = 12.0;
    w.g.frames(2);
    EXPECT_FALSE(w.k->fire_car);
    EXPECT_FALSE(flames);
    // An explosion would also end the fire, but it would leave the health at zero or below.
    EXPECT_GT(c->health, 0.0);
}

TEST(EngineFire, AtZeroTheCarBlowsAndThePlayerInsideIsThrownOutHurt) {
    Career w;
    car* c = drive(w);
    w.g.m->player->health = 100.0;
    c->health = 8.0;
    w.g.frames(1);
    ASSERT_EQ(w.k->fire_car.get(), c);
    // Less than one frame is left, so the next frame ends the countdown.
    w.k->fire_t = 0.01;
    w.g.frames(1);
    EXPECT_LE(c->health, 0.0);
    EXPECT_FALSE(w.g.m->player->in_vehicle());
    // Starting from 100, the blast costs the player 70 and does not kill him.
    EXPECT_NEAR(w.g.m->player->health, 30.0, 0.01);
    EXPECT_FALSE(w.k->fire_car);
}

TEST(EngineFire, ABoatNeverBurns) {
    Career w;
    car* boat = drive(w, "lancha");
    // Lower than the 8.0 that sets a car alight in the tests above, so the boat's type must be
    // what spares it.
    boat->health = 5.0;
    w.k->_engine_fire(0.1);
    EXPECT_FALSE(w.k->fire_car);
}

// ---- patrols in traffic --------------------------------------------------------------------

namespace {
// A patrol held still at `off` from the player; no new patrol comes by itself.
car* patrol_at(Career& w, const eng::Vec3& off) {
    // Far beyond any step used here, so later _patrols calls add no second patrol that could see
    // the player. A test that wants the timed check must set the timer back itself.
    w.k->patrol_t = 1e9;
    w.k->_spawn_patrol(me(w));
    EXPECT_FALSE(w.k->patrols.empty());
    // The newest patrol is at the back, which matters when a test calls this more than once.
    car* c = w.k->patrols.back().get();
    c->remote_driven = true;
    // The spawn picks its own spot, so the car is moved to the wanted offset afterwards.
    c->set_global_position(me(w) + off);
    return c;
}
// The player's car and the player at a place, heading along an axis (0: z, 1: x).
void place(Career& w, car* c, const eng::Vec3& at, int axis) {
    c->set_global_position(at);
    c->set_rotation({0.0f, axis == 1 ? std::numbers::pi_v<float> / 2 : 0.0f, 0.0f});
    // The player is moved along with the car because me(), and with it patrol_at, measures from
    // him.
    w.g.m->player->set_global_position(at);
}
}  // namespace

TEST(Patrols, NewPatrolsDriveQuietlyWithTheTrafficAndAreInNeitherRootList) {
    struct Case {
        const char* name;
        bool saver;
        int wanted;
        size_t patrols;
    };
    for (const Case& c : {Case{"normal", false, 0, 2}, Case{"power saving", true, 0, 1}, Case{"with stars", false, 2, 0}}) {
        Career w;
        w.g.m->stats["ahorro"] = c.saver ? 1 : 0;
        w.g.m->set_wanted(c.wanted);
        // Three due checks are one more than the largest number allowed, so the result of 2 comes
        // from the limit and not from a lack of chances.
        for (int i = 0; i < 3; ++i) {
            w.k->patrol_t = 0.0;
            w.k->_patrols(0.1);
        }
        ASSERT_EQ(w.k->patrols.size(), c.patrols) << c.name;
        for (const auto& p : w.k->patrols) {
            car* pc = p.get();
            // Both flags hold at once: a police car that drives as ordinary traffic. Joining the
            // chase clears is_civil.
            EXPECT_TRUE(pc->is_police && pc->is_civil) << c.name;
            EXPECT_EQ(pc->car_id, vq::origin::patrol) << c.name;
            EXPECT_FALSE(pc->ai_target.valid()) << c.name;
            EXPECT_DOUBLE_EQ(pc->ai_mult, 0.9) << c.name;
            EXPECT_FALSE(listed(w.g.m->cars, pc)) << c.name;
            EXPECT_FALSE(listed(w.g.m->police_cars, pc)) << c.name;
            const eng::Vec3 d = pc->global_position() - me(w);
            EXPECT_GE(std::hypot(d.x, d.z), 89.0f) << c.name;
            EXPECT_LE(std::hypot(d.x, d.z), 201.0f) << c.name;
        }
    }
}

TEST(Patrols, SpeedingPastAPatrolGivesAStarAndAChaseButNotTwiceInTenSeconds) {
    Career w;
    car* mine = drive(w);
    // Between two crossings, where no light is tested.
    place(w, mine, vq::city::intersection({3, 3}) + eng::Vec3(30.0f, 0.0f, 0.0f), 1);
    car* first = patrol_at(w, {20.0f, 0.0f, 0.0f});
    // Speeds are in metres a second: 141 km/h is about 39.2 and 139 km/h about 38.6, one on each
    // side of the limit.
    mine->speed = 141.0 / 3.6;
    w.k->_patrols(0.1);
    EXPECT_EQ(w.g.m->wanted, 1);
    EXPECT_TRUE(listed(w.g.m->police_cars, first));
    EXPECT_FALSE(first->is_civil);
    EXPECT_EQ(first->ai_target, w.g.m->player->handle());
    EXPECT_EQ(lines(w, "feed", "¡Exceso de velocidad delante de una patrulla!"), 1);
    EXPECT_EQ(lines(w, "feed", "[RADIO] Patrulla en la zona: ¡te ha visto!"), 1);
    // The star is lost at once; a second offence within the 10 s goes unpunished.
    w.g.m->set_wanted(0);
    w.g.m->_update_police(0.0);
    car* second = patrol_at(w, {20.0f, 0.0f, 0.0f});
    // Five seconds pass in this one call, half of the 10 s pause, so the second patrol stays a
    // patrol.
    w.k->_patrols(5.0);
    EXPECT_EQ(w.g.m->wanted, 0);
    EXPECT_TRUE(listed(w.k->patrols, second));
    // Slower than the limit, nothing either.
    w.k->red_cd = 0.0;
    // The pause has just been cleared, so only the lower speed can explain why no star comes.
    mine->speed = 139.0 / 3.6;
    w.k->_patrols(0.1);
    EXPECT_EQ(w.g.m->wanted, 0);
}

TEST(Patrols, ARedLightCountsAtInnerCrossingsAboveSixMetresASecondOncePerCrossing) {
    Career w;
    car* mine = drive(w);
    // A state of 0 is taken as red for axis 0; otherwise axis 1 is the red one. It is read once,
    // and the loop below runs no whole frames.
    const int red = w.g.m->city->light_state(0) == 0 ? 0 : 1;
    struct Case {
        const char* name;
        vq::Crossing cell;
        bool red_axis;
        double speed;
        bool punished;
    };
    // The cases share one Career and their order matters: the second relies on the first having
    // been punished at the same crossing.
    const Case cases[] = {
        {"red at an inner crossing", {3, 3}, true, 10.0, true},
        {"the same crossing again", {3, 3}, true, 10.0, false},
        {"too slow", {4, 3}, true, 5.0, false},
        {"green", {5, 3}, false, 10.0, false},
        {"an edge crossing", {0, 3}, true, 10.0, false},
        {"another inner crossing", {3, 4}, true, 10.0, true},
    };
    for (const Case& c : cases) {
        w.g.m->set_wanted(0);
        w.g.m->_update_police(0.0);
        // Without this the pause after a punished offence would silence the next cases, and the
        // memory of the crossing would go untested.
        w.k->red_cd = 0.0;
        place(w, mine, vq::city::intersection(c.cell) + eng::Vec3(1.0f, 0.0f, 0.0f), c.red_axis ? red : 1 - red);
        // 10 m/s is 36 km/h: above the 6 m/s needed for a red light but far below the speed limit,
        // so a star can only come from the light.
        mine->speed = c.speed;
        car* watcher = patrol_at(w, {15.0f, 0.0f, 0.0f});
        w.k->_patrols(0.1);
        EXPECT_EQ(w.g.m->wanted, c.punished ? 1 : 0) << c.name;
        EXPECT_EQ(listed(w.g.m->police_cars, watcher), c.punished) << c.name;
        // Freed so that this patrol does not witness the next case as well.
        watcher->queue_free();
    }
    // The feed is not cleared between cases, so this is the total: one line for each of the two
    // punished crossings.
    EXPECT_EQ(lines(w, "feed", "¡Te has saltado un semáforo en rojo delante de la policía!"), 2);
}

TEST(Patrols, APatrolMeetingAWantedPlayerJoinsOnlyWhileTheChaseHasAFreePlace) {
    Career w;
    vq::main* m = w.g.m;
    m->set_wanted(1);
    m->_update_police(0.0);
    // One star allows a single chase car, so the chase is already full here.
    ASSERT_EQ(m->police_cars.size(), 1u);
    car* far = m->police_cars.front().get();
    far->remote_driven = true;
    // 150 m along both axes is about 212 m, so this car takes up the only place without being near
    // the player.
    far->set_global_position(me(w) + eng::Vec3(150.0f, 0.0f, 150.0f));
    // A full chase: the patrol in reach keeps patrolling and stays in the world.
    car* p = patrol_at(w, {10.0f, 0.0f, 0.0f});
    w.k->_patrols(0.1);
    // Run right after _patrols, because a patrol wrongly let into a full chase could be removed as
    // surplus here.
    m->_update_police(0.1);
    EXPECT_TRUE(listed(w.k->patrols, p));
    EXPECT_TRUE(p->is_civil);
    EXPECT_FALSE(p->is_queued_for_deletion());
    EXPECT_FALSE(listed(m->police_cars, p));
    // With the far chase car gone the patrol takes its place and stays.
    far->queue_free();
    w.k->_patrols(0.1);
    // No frame has run since queue_free, so a chase car that is merely waiting for deletion must
    // already count as gone.
    m->_update_police(0.1);
    EXPECT_TRUE(listed(m->police_cars, p));
    EXPECT_FALSE(p->is_queued_for_deletion());
    EXPECT_EQ(m->police_cars.size(), 1u);
    EXPECT_FALSE(listed(w.k->patrols, p));
}

TEST(Patrols, APatrolFarBehindIsFreedAtTheNextCheck) {
    Career w;
    car* p = patrol_at(w, {270.0f, 0.0f, 0.0f});
    w.g.m->set_wanted(1);  // no new patrol takes its place
    // patrol_at pushed this timer far into the future, so it has to be brought back for the check
    // to be due.
    w.k->patrol_t = 0.0;
    w.k->_patrols(0.1);
    EXPECT_TRUE(p->is_queued_for_deletion());
    EXPECT_TRUE(w.k->patrols.empty());
}
