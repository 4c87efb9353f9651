/*
 * Street events, car alarms and lightning are run against a real city here. The event in play is a
 * JSON record, mega::ev, with its kind, its remaining seconds t and references to the cars, people
 * and objects it made; it is null between events. A test stands the player somewhere, because the
 * place for an event is looked for near the player, starts a kind, changes the world and then
 * steps the event to see what is left. Random outcomes are checked as ranges or with a fixed seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "career/career_fixture.h"
#include "career/mega.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

using vqtest::Career;

namespace {

std::vector<std::string> feed(const vq::main* m) {
    std::vector<std::string> out;
    for (const auto& l : m->hud->lines)
        if (l.kind == "feed") out.push_back(l.text);
    return out;
}

// Matches a whole feed line, not a part of one.
bool said(const vq::main* m, const std::string& text) {
    const auto f = feed(m);
    return std::find(f.begin(), f.end(), text) != f.end();
}

// The player on foot at a point, with one frame for the body to settle there.
void stand(Career& w, const eng::Vec3& p) {
    auto* pl = w.g.m->player.get();
    if (pl->in_vehicle()) pl->exit_vehicle();
    pl->set_global_position(p);
}

// The type is checked first because value() throws on JSON that is not an object, and ev is null
// between events.
std::string kind(const Career& w) { return w.k->ev.is_object() ? w.k->ev.value("kind", "") : "none"; }

// Turns a reference stored in the event record into a node. One reference is itself a JSON array,
// so a field counts as a list when its first element is an array: "npc" is resolved whole, "items"
// by its index i. Looking up an absent field adds it to the record as null, so tests that care
// whether a field exists ask contains() first.
template <class T>
T* held(const Career& w, const char* field, size_t i = 0) {
    const auto& f = w.k->ev[field];
    return vq::mega::ev_get<T>(f.is_array() && !f.empty() && f[0].is_array() ? f[i] : f);
}

// A queued node stays in memory until a frame frees it. The tests run no frame between the freeing
// step and this question, so their plain pointers can still be asked.
bool gone(const eng::Node* n) { return !n || n->is_queued_for_deletion(); }

}  // namespace

// A career game in play. `begin` stands the player at a point and starts an event there,
// `start` starts one where the player is, `step` runs the event on by a time; each says which
// kind runs after it.
class StreetEvents : public ::testing::Test {
protected:
    // Declared before m, which is initialised from it; members are built in the order they are
    // declared.
    Career w;
    vq::main* m = w.g.m;
    std::string begin(const char* k, const eng::Vec3& at) {
        stand(w, at);
        return start(k);
    }
    std::string start(const char* k) {
        w.k->start_event(k);
        return kind(w);
    }
    std::string step(double dt = 0.016) {
        // Calls the event's update alone, so the countdown to the next event can't start another
        // one in the same step.
        w.k->_update_event(dt);
        return kind(w);
    }
};

TEST_F(StreetEvents, ARobberEndsTheEventWhenDownedAndEscapesAtSixtySeconds) {
    ASSERT_EQ(begin("robber", m->city->spawn_point), "robber");
    auto* r = held<vq::npc_mega>(w, "npc");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->npc_role, "robber");
    // The robber appears neither in the player's face nor out of reach.
    const float d = glm::distance(r->global_position(), m->player->global_position());
    EXPECT_GT(d, 35.0f);
    EXPECT_LT(d, 220.0f);
    r->take_hit(999.0, m->player->global_position());
    EXPECT_EQ(step(), "none");

    start("robber");
    r = held<vq::npc_mega>(w, "npc");
    ASSERT_TRUE(r);
    // 59.9 s leaves the robber running, and 0.2 s more passes the limit of 60 s.
    EXPECT_EQ(step(59.9), "robber");
    EXPECT_EQ(step(0.2), "none");
    EXPECT_TRUE(gone(r));
    EXPECT_TRUE(said(m, "El atracador ha escapado"));

    // Cleared from outside, nothing more runs.
    start("robber");
    w.k->ev = nullptr;
    EXPECT_EQ(step(), "none");
}

TEST_F(StreetEvents, AFugitiveWreckedFarAwayPaysNothingNearPaysAndShortensTheChase) {
    ASSERT_EQ(begin("chase", m->city->spawn_point), "chase");
    auto* fug = held<vq::car>(w, "fug");
    auto* cop = held<vq::car>(w, "cop");
    ASSERT_TRUE(fug && cop);
    // The police car follows the fugitive by handle rather than by pointer.
    EXPECT_EQ(cop->ai_target, fug->handle());
    EXPECT_EQ(w.k->ev_cop(), cop);
    // Nobody can take the police car, and it counts for no chase of the player.
    for (const auto& c : m->cars) EXPECT_NE(c.get(), cop);
    for (const auto& c : m->police_cars) EXPECT_NE(c.get(), cop);

    const int64_t cash = m->money;
    fug->damage(999.0);
    const eng::Vec3 fp = fug->global_position();
    // The reward reaches 60 m: at 61 m the wreck pays nothing but stays in the record, so coming
    // closer to 59 m still pays.
    stand(w, fp + eng::Vec3(61.0f, 0.0f, 0.0f));
    step();
    EXPECT_EQ(m->money, cash);
    EXPECT_EQ(m->stat("fugitivos"), 0);
    stand(w, fp + eng::Vec3(59.0f, 0.0f, 0.0f));
    step();
    EXPECT_EQ(m->money - cash, 700);
    EXPECT_EQ(m->stat("fugitivos"), 1);
    // Once paid, the chase keeps at most 4 s more, whatever time it had left.
    EXPECT_LE(w.k->ev["t"].get<double>(), 4.0);
    // With the reference gone the wreck can't pay a second time, and the clean-up at the end has
    // no fugitive to remove.
    EXPECT_FALSE(w.k->ev.contains("fug"));
    EXPECT_EQ(step(4.0), "none");
    // The stopped fugitive's wreck stays in the street.
    EXPECT_FALSE(gone(fug));
}

TEST_F(StreetEvents, AChasesPoliceCarLeftNearbyIsFreedOnceThePlayerLeaves) {
    ASSERT_EQ(begin("chase", m->city->spawn_point), "chase");
    auto* cop = held<vq::car>(w, "cop");
    auto* fug = held<vq::car>(w, "fug");
    ASSERT_TRUE(cop && fug);
    const eng::Vec3 cp = cop->global_position();
    // Puts the two cars on different sides of the clean-up limit: the fugitive 200 m from the
    // police car, and the player 30 m from it.
    fug->set_global_position(cp + eng::Vec3(0.0f, 0.0f, 200.0f));
    stand(w, cp + eng::Vec3(30.0f, 0.0f, 0.0f));
    // No time left, so the next step ends the event.
    w.k->ev["t"] = 0.0;
    EXPECT_EQ(step(), "none");
    // A police car this close would vanish in plain sight, so it moves to leftovers and is looked
    // at again in later steps.
    EXPECT_FALSE(gone(cop));
    EXPECT_TRUE(gone(fug));
    step();
    EXPECT_FALSE(gone(cop));
    // 41 m is beyond the distance at which a leftover may go, while 30 m was within it.
    stand(w, cp + eng::Vec3(41.0f, 0.0f, 0.0f));
    step();
    EXPECT_TRUE(gone(cop));
    EXPECT_TRUE(w.k->leftovers.empty());
}

TEST_F(StreetEvents, BanknotesCountFromACarWithinReachAndTheEventEndsTheFrameAfter) {
    ASSERT_EQ(begin("billetes", m->city->spawn_point), "billetes");
    ASSERT_EQ(w.k->ev["items"].size(), 9u);
    // Starts at 1 and leaves item 0 as the last banknote, so picking it up decides when the event
    // ends.
    for (size_t i = 1; i < 9; ++i) held<eng::Node3D>(w, "items", i)->queue_free();
    auto* last = held<eng::Node3D>(w, "items", 0);
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->global_position().y, 0.35f, 1e-4f);
    const eng::Vec3 at = last->global_position();
    // In a car just inside 3.5 m of it.
    auto* c = m->_spawn_car(at + eng::Vec3(3.5f, -0.35f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
    m->cars.emplace_back(c);
    m->player->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    m->player->try_enter();
    ASSERT_EQ(m->player->vehicle.get(), c);
    // The banknote floats 0.35 m above the car's origin, so the distance in space is the root of
    // 3.45² + 0.35², about 3.47 m and still under 3.5 m.
    c->set_global_position(at + eng::Vec3(3.45f, -0.35f, 0.0f));
    const int64_t cash = m->money;
    // The step that picks up the last banknote still reports the event; the next one finds none
    // left and ends it.
    EXPECT_EQ(step(), "billetes");
    const int64_t got = m->money - cash;
    EXPECT_GE(got, 120);
    EXPECT_LE(got, 320);
    EXPECT_TRUE(gone(last));
    EXPECT_EQ(step(), "none");
}

TEST_F(StreetEvents, TheVipCaseFallsOnlyOnAWreckAndGivesFortySecondsAndThreeStars) {
    stand(w, m->city->spawn_point);
    // Starts without stars, so the three checked below come from the wreck.
    m->set_wanted(0);
    ASSERT_EQ(start("vip"), "vip");
    auto* limo = held<vq::car>(w, "car");
    ASSERT_TRUE(limo);
    EXPECT_DOUBLE_EQ(limo->health, 220.0);
    // 100 points against a health of 220 don't wreck the car, so no case may fall yet.
    limo->damage(100.0);
    step();
    EXPECT_FALSE(w.k->ev.contains("drop"));
    limo->damage(999.0);
    step();
    ASSERT_TRUE(w.k->ev.contains("drop"));
    // The time is set anew when the case falls, so the player has the full 40 s to fetch it
    // however late the wreck came.
    EXPECT_DOUBLE_EQ(w.k->ev["t"].get<double>(), 40.0);
    EXPECT_GE(m->wanted, 3);
    auto* drop = held<eng::Node3D>(w, "drop");
    ASSERT_TRUE(drop);
    stand(w, drop->global_position());
    const int64_t cash = m->money;
    step();
    EXPECT_GE(m->money - cash, 4000);
    EXPECT_LE(m->money - cash, 6500);
    EXPECT_EQ(m->stat("vips"), 1);
    EXPECT_TRUE(gone(drop));
    EXPECT_EQ(step(), "none");
}

TEST_F(StreetEvents, PrisonersAllDownEndTheBreakWithoutTheEscapeLine) {
    // A break needs the station nearby, so the player stands 8 m from it; far away the same kind
    // refuses to start.
    ASSERT_EQ(begin("fuga", m->city->station_point + eng::Vec3(0.0f, 0.0f, 8.0f)), "fuga");
    ASSERT_EQ(w.k->ev["npcs"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto* n = held<vq::npc_mega>(w, "npcs", i);
        ASSERT_TRUE(n);
        EXPECT_TRUE(n->has_tag("preso"));
        EXPECT_EQ(n->tag_text, "¡PRESO FUGADO!");
        n->take_hit(999.0, m->player->global_position());
    }
    EXPECT_EQ(step(), "none");
    EXPECT_FALSE(said(m, "Los presos que quedaban han escapado"));

    // Standing at the end they escape, and are freed.
    start("fuga");
    auto* n = held<vq::npc_mega>(w, "npcs", 1);
    // 75.1 s in one step passes the end while the prisoners are still standing.
    EXPECT_EQ(step(75.1), "none");
    EXPECT_TRUE(gone(n));
    EXPECT_TRUE(said(m, "Los presos que quedaban han escapado"));
}

TEST_F(StreetEvents, NoRacersByDayAndNothingWithoutAPlaceOrAKnownKind) {
    stand(w, m->city->spawn_point);
    m->is_night = false;
    // A start that is refused must announce nothing, so the number of HUD lines has to stay the
    // same through all the refusals.
    const size_t lines = m->hud->lines.size();
    for (const char* k : {"racers", "ovni", ""}) EXPECT_EQ(start(k), "none") << k;
    // Far from the station and from every rob spot and street.
    stand(w, {4000.0f, 0.0f, 4000.0f});
    for (const char* k : {"fuga", "robber", "chase", "billetes"}) EXPECT_EQ(start(k), "none") << k;
    EXPECT_EQ(m->hud->lines.size(), lines);

    // The schedule never draws racers by day.
    stand(w, m->city->spawn_point);
    // A fixed seed makes the forty draws the same on each run.
    eng::rng().set_seed(7);
    for (int i = 0; i < 40; ++i) {
        // A countdown at zero makes the next call draw an event at once; that call also sets a new
        // countdown of 80 to 140 s.
        w.k->ev_t = 0.0;
        w.k->_events(0.1);
        EXPECT_NE(kind(w), "racers");
        EXPECT_GE(w.k->ev_t, 80.0);
        EXPECT_LE(w.k->ev_t, 140.0);
        // The countdown stands still during an event, so the record is cleared before the next
        // draw.
        w.k->ev = nullptr;
    }
    m->is_night = true;
    ASSERT_EQ(start("racers"), "racers");
    EXPECT_EQ(w.k->ev["cars"].size(), 3u);
    EXPECT_GT(held<vq::car>(w, "cars", 2)->neon.a, 0.0f);
}

TEST_F(StreetEvents, TheCountdownRunsOnlyBetweenEvents) {
    w.k->ev = {{"kind", "crash"}, {"t", 10.0}};
    w.k->ev_t = 5.0;
    // Ten seconds would use up the countdown of 5 s twice over, yet it must stay at 5 while an
    // event is in play.
    w.k->_events(10.0);
    EXPECT_DOUBLE_EQ(w.k->ev_t, 5.0);
    w.k->ev = nullptr;
    w.k->_events(1.0);
    EXPECT_DOUBLE_EQ(w.k->ev_t, 4.0);
}

TEST(CarAlarm, ACarTakenFromTrafficNeverSoundsAParkedOneAtThreeInTen) {
    Career w;
    vq::main* m = w.g.m;
    auto* l = m->life.get();
    stand(w, m->city->spawn_point);
    // Through the player's entering: the traffic flag is gone by the time the alarm hears of it.
    auto* t = m->spawn_traffic_car(m->city->spawn_point + eng::Vec3(3.0f, 0.0f, 0.0f), 0.0f);
    // Within reach of the car, so that try_enter picks this one.
    m->player->set_global_position(t->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    const size_t alarms = l->alarms.size();
    m->player->try_enter();
    ASSERT_EQ(m->player->vehicle.get(), t);
    EXPECT_FALSE(t->is_civil);
    EXPECT_FALSE(t->has_tag(vq::mega::TAKEN_FROM_TRAFFIC));
    // Only the robbed driver's cry sends the walkers running.
    EXPECT_EQ(l->alarms.size(), alarms + 1);
    m->player->exit_vehicle();

    // Seeded after the entering above, so its random draws don't shift the sequence used below.
    eng::rng().set_seed(11);
    auto* parked = m->_spawn_car(m->city->spawn_point + eng::Vec3(-6.0f, 0.0f, 0.0f), 0.0f, false, 0, "berlina");
    int traffic_rang = 0, parked_rang = 0;
    for (int i = 0; i < 300; ++i) {
        size_t before = l->alarms.size();
        // Set again in each round, because the tag is gone once the car has been entered.
        t->set_tag(vq::mega::TAKEN_FROM_TRAFFIC);
        w.k->car_alarm(t);
        traffic_rang += l->alarms.size() != before;
        before = l->alarms.size();
        w.k->car_alarm(parked);
        parked_rang += l->alarms.size() != before;
    }
    EXPECT_EQ(traffic_rang, 0);
    // The margin allows 69 to 111 alarms in 300 tries, around the expected 90.
    EXPECT_NEAR(parked_rang / 300.0, 0.3, 0.07);
    EXPECT_TRUE(said(m, "¡Salta la alarma del coche!"));
}

TEST(Lightning, ABoltSparesThePlayersCarsAndTrafficAndWrecksAtMostOne) {
    Career w;
    vq::main* m = w.g.m;
    stand(w, m->city->spawn_point);
    const eng::Vec3 pp = m->player->global_position();
    auto make = [&](float dx, int id) {
        return m->_spawn_car(pp + eng::Vec3(dx, 0.0f, 50.0f), 0.0f, false, id, "berlina");
    };
    // Protected twice over: it comes from the garage and is also set as my_car below.
    vq::car* own = make(-10.0f, vq::origin::garage);
    vq::car* traffic = m->spawn_traffic_car(pp + eng::Vec3(-5.0f, 0.0f, 50.0f), 0.0f);
    vq::car* a = make(0.0f, vq::origin::event);
    vq::car* b = make(5.0f, vq::origin::event);
    m->my_car = own;
    // Leaves just the four cars made here in the list, so a bolt can't pick another one and the
    // results can be told apart.
    m->cars.clear();
    for (auto* c : {own, traffic, a, b}) m->cars.emplace_back(c);
    eng::rng().set_seed(3);
    int bolts = 0;
    // Stops at the bolt that wrecks the first event car; the second must still be whole then. The
    // limit of 400 keeps a failing run from looping for ever.
    while (a->health > 0.0 && bolts < 400) {
        w.k->bolt();
        ++bolts;
    }
    ASSERT_LE(a->health, 0.0);
    EXPECT_GT(b->health, 0.0);
    EXPECT_GT(own->health, 0.0);
    EXPECT_GT(traffic->health, 0.0);
    EXPECT_TRUE(said(m, "¡Un rayo ha reventado un coche!"));
    // A new flash strikes once, however long it lasts.
    auto* l = m->life.get();
    // A call with no flash lets the next rise of flash_t count as a new one.
    l->flash_t = 0.0;
    w.k->_lightning();
    // Cleared so that the node found afterwards can only come from the new flash.
    w.k->bolt_node.reset();
    l->flash_t = 0.2;
    w.k->_lightning();
    auto* first = w.k->bolt_node.get();
    ASSERT_TRUE(first);
    // The flash is still lit, so this call must keep the same bolt instead of striking again.
    w.k->_lightning();
    EXPECT_EQ(w.k->bolt_node.get(), first);
}

TEST_F(StreetEvents, TrafficMakesWayForTheChasesPoliceCar) {
    stand(w, m->city->spawn_point);
    // Without stars no police come for the player, so the chase's own car is the one that traffic
    // has to make way for.
    m->set_wanted(0);
    ASSERT_EQ(start("chase"), "chase");
    auto* cop = w.k->ev_cop();
    ASSERT_TRUE(cop);
    auto* civ = m->spawn_traffic_car(cop->global_position() + eng::Vec3(6.0f, 0.0f, 0.0f), 0.0f);
    w.g.frames(1);
    cop->speed = 15.0;
    // A timer at zero makes the traffic car look for police in this call instead of keeping its
    // last answer.
    civ->yield_t = 0.0;
    civ->_civil_ai(0.016);
    EXPECT_TRUE(civ->yielding);
    // The police car is still on the road, but with the event gone ev_cop no longer reports it, so
    // traffic stops yielding.
    w.k->ev = nullptr;
    civ->yield_t = 0.0;
    civ->_civil_ai(0.016);
    EXPECT_FALSE(civ->yielding);
}

TEST_F(StreetEvents, ARecordOfTheWrongShapeEndsWithoutHarm) {
    // The records break one expectation or more each: a kind that is not text, a time given as
    // text, references that are too short, negative or not arrays, a list that is a number, an
    // unknown kind, and a record that is an array.
    const nlohmann::json bad[] = {
        {{"kind", 5}},
        {{"kind", "robber"}, {"t", "x"}, {"npc", "nadie"}},
        {{"kind", "chase"}, {"t", 30.0}, {"cop", {1}}, {"fug", {1, -2}}},
        {{"kind", "billetes"}, {"t", 30.0}, {"items", 3}},
        {{"kind", "vip"}, {"t", 30.0}, {"car", nullptr}},
        {{"kind", "ovni"}, {"t", 30.0}},
        nlohmann::json::array({1, 2}),
    };
    for (const auto& e : bad) {
        w.k->ev = e;
        // Asked before the step, while the broken record is still in place; it must answer null
        // rather than throw.
        EXPECT_EQ(w.k->ev_cop(), nullptr);
        // One step must clear the record, whatever time it claims to have left.
        EXPECT_EQ(step(), "none") << e.dump();
    }
}
