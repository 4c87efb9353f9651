/*
 * Runs a started solo game frame by frame and checks the player on foot and in vehicles: falls,
 * jumps, cooldowns, the look, healing, getting in and out, camera and prompt. OnFoot builds the
 * game, takes the parked cars away and stands the player on an open road; a test then moves him,
 * spawns cars, runs frames and reads the fields back. Pressed actions and queued events take
 * effect in the frames run after them, while direct calls such as try_enter act at once. Loops
 * build a new game for each case, so no cooldown or car carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vehicles/car.h"
#include "world/city.h"
#include "core/input.h"
#include "root/game_fixture.h"
#include "support/picture_game.h"
#include "interface/hud.h"
#include "career/mega.h"
#include "physics/physics_body.h"
#include "people/player.h"

using eng::Vec3;

namespace {

// The length of one frame in seconds. Frame counts turn into game time through it: 30 frames are
// 0.5 s.
constexpr double kDt = 1.0 / 60.0;
// The middle of a road between two crossings: open ground, nothing built.
const Vec3 kRoad{77.0f, 0.0f, 112.0f};

// Replaces the game's own mega in the carjack test. The override does not call the base, so a
// carjacking is counted and has no other effect.
struct CountingMega : vq::mega {
    int carjacks = 0;
    void carjack_victim(vq::car*) override { ++carjacks; }
};

// The player pointer is borrowed from the game and is taken after start_game. With m->cars
// emptied, the cars in that list are those a test adds through car_at or spawns itself.
struct OnFoot : vqtest::Game {
    vq::player* p = nullptr;
    OnFoot() : Game({}) {
        EXPECT_EQ(m->start_game("solo", "", "Ana"), "");
        tree.tweens().clear();  // no intro camera
        frames(1);
        p = m->player.get();
        p->spring_length = 4.5;
        p->pitch = -0.3;
        m->cars.clear();  // the parked cars stand elsewhere; tests bring their own
        place(kRoad);
        frames(20);  // standing on the ground
    }
    // Clears the velocity but leaves fall_speed and the timers alone. A test that wants a starting
    // speed has to set it after this call.
    void place(Vec3 at) {
        p->set_global_position(at);
        p->velocity = Vec3(0.0f);
    }
    // Appends to m->cars, so the list keeps the order of the calls, which the test for equally
    // near cars relies on.
    vq::car* car_at(Vec3 pos, const std::string& type, float rot = 0.0f) {
        auto* c = m->_spawn_car(pos, rot, false, vq::origin::event, type);
        m->cars.emplace_back(c);
        return c;
    }
    // Compares whole lines: a message with another count or ending does not match.
    bool shown(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.text == text) return true;
        return false;
    }
    void press(const char* action) { tree.input().action_press(action); }
    void release(const char* action) { tree.input().action_release(action); }
    // One frame with the action pressed at its start.
    void tap(const char* action) {
        // The release comes after the frame, so the player's step inside it finds the action down.
        press(action);
        frames(1);
        release(action);
    }
    // A wall block of the world centred at pos.
    void block(Vec3 pos) {
        // The box is given by its full size. Centred 0.9 m above a spot, it reaches from 0.6 m
        // below to 2.4 m above it and fills the room a standing player would need.
        auto w = std::make_unique<eng::StaticBody3D>(m->city->world(),
                                                     std::vector<eng::Shape>{eng::Shape::box(Vec3(0.8f, 3.0f, 0.8f))});
        w->set_position(pos);
        m->add_child(std::move(w));
    }
    // Falls onto the ground at exactly `speed`, landing in the next step.
    void land_at(double speed, bool parachute = false) {
        // Two frames at 8 m make the player airborne first; from the road itself there would be no
        // landing to detect.
        place(kRoad + Vec3(0, 8, 0));
        frames(2);  // now in the air
        if (parachute) {
            p->set_tag("para");
            p->_show_parachute();
        }
        place(kRoad + Vec3(0, 0.1f, 0));
        // The step adds gravity before it moves, so one step's worth is taken off here. The 0.1 m
        // gap is crossed in a single step at any speed above 6 m/s; 10 m/s covers 0.167 m.
        p->velocity.y = static_cast<float>(-(speed - vq::player::GRAVITY * kDt));
        frames(1);  // gravity brings it to -speed; the slide touches the ground
        // A failed ASSERT returns from this helper alone, and the calling test goes on to its own
        // checks.
        ASSERT_TRUE(p->on_floor());
        frames(1);  // the step that finds the floor settles the fall
    }
};

}  // namespace

// A landing at 20 m/s costs 36 of 100 health and leaves 64, while 14 m/s still costs nothing.
TEST(PlayerFall, LandingAtTwentyHurtsThirtySixAndAtFourteenNothing) {
    struct Case {
        double speed, health;
    };
    for (const Case c : {Case{20.0, 64.0}, Case{14.0, 100.0}, Case{10.0, 100.0}}) {
        SCOPED_TRACE(c.speed);
        OnFoot g;
        g.land_at(c.speed);
        EXPECT_NEAR(g.p->health, c.health, 0.01);
        // The fall has been settled, so nothing of it is left to count at a later landing.
        EXPECT_EQ(g.p->fall_speed, 0.0);
    }
}

// The same 20 m/s that costs 36 health without a parachute. Landing must also take off the tag and
// hide the canopy.
TEST(PlayerFall, AnOpenParachuteLandsSoftlyAndCloses) {
    OnFoot g;
    g.land_at(20.0, true);
    EXPECT_DOUBLE_EQ(g.p->health, 100.0);
    EXPECT_FALSE(g.p->has_tag("para"));
    EXPECT_FALSE(g.p->parachute->visible());
}

TEST(PlayerFall, BeingPutDownMidFallForgetsTheFall) {
    OnFoot g;
    g.place(kRoad + Vec3(0, 40, 0));
    // 1.5 s of falling brings fall_speed past 20, enough to hurt had he landed. place clears the
    // velocity only, so the player's own step has to drop the remembered fall.
    g.frames(90);
    ASSERT_GT(g.p->fall_speed, 20.0);
    g.place(kRoad + Vec3(0, 0.05f, 0));  // the hospital, an arrest, a rescue
    g.frames(5);
    EXPECT_DOUBLE_EQ(g.p->health, 100.0);
}

// A jump still counts on the seventh step in the air (7/60 = 0.117 s) and no longer on the eighth
// (0.133 s).
TEST(PlayerJump, StepOffALedgeLeavesJustUnderAThirteenthOfASecond) {
    // Air steps since the last step on the floor when jump is pressed.
    for (int air : {1, 7, 8, 12}) {
        SCOPED_TRACE(air);
        OnFoot g;
        g.place(kRoad + Vec3(0, 30, 0));  // the floor is gone from under the feet
        g.frames(1);                       // that step still counts as standing
        ASSERT_FALSE(g.p->on_floor());
        // tap runs a frame of its own, so air - 1 frames here make the press fall on step number
        // `air`.
        g.frames(air - 1);
        g.tap("jump");
        if (air <= 7)
            EXPECT_NEAR(g.p->velocity.y, vq::player::JUMP, 1e-4);
        else
            EXPECT_LT(g.p->velocity.y, 0.0f);
    }
}

TEST(PlayerJump, APressShortlyBeforeTouchingDownJumpsOnTouchingDown) {
    // Steps from the press to the first step on the floor.
    for (int n : {2, 8, 10, 14}) {
        SCOPED_TRACE(n);
        OnFoot g;
        g.place(kRoad + Vec3(0, 30, 0));
        // Twelve steps are more than the seven of grace, so the tap cannot jump at once and has to
        // be remembered until the ground is there.
        g.frames(12);  // well past the grace after leaving the ground
        g.tap("jump");
        // The tap's frame, these n - 2 and the frame that touches down add up to n. A press is
        // kept for n = 8 and forgotten for n = 10.
        g.frames(n - 2);
        g.place(kRoad + Vec3(0, 0.05f, 0));
        // Set after place, which has just zeroed the velocity.
        g.p->velocity.y = -1.0f;
        g.frames(1);  // touches down
        ASSERT_TRUE(g.p->on_floor());
        g.frames(1);
        if (n <= 8)
            EXPECT_NEAR(g.p->velocity.y, vq::player::JUMP, 1e-4);
        else
            EXPECT_LE(g.p->velocity.y, 0.0f);
    }
}

TEST(PlayerPunch, APunchWithinItsCooldownIsIgnored) {
    OnFoot g;
    g.tap("punch");
    // The full value is read after the tap's own frame: the countdown does not take a step off a
    // punch thrown in that frame.
    EXPECT_DOUBLE_EQ(g.p->punch_cd, 0.45);
    g.frames(11);
    g.tap("punch");  // 0.2 s later
    // Eleven frames and the tap's own make 12 steps, or 0.2 s, leaving 0.25. Had the second punch
    // counted, this would read 0.45 again.
    EXPECT_NEAR(g.p->punch_cd, 0.45 - 12 * kDt, 1e-9);
    // Twenty frames are 0.333 s, more than the 0.25 s left, so the next punch is taken.
    g.frames(20);
    g.tap("punch");
    EXPECT_DOUBLE_EQ(g.p->punch_cd, 0.45);
}

// The roll is called directly and no frame runs before the checks, so both timers can be compared
// with their full values.
TEST(PlayerRoll, ASecondRollWithinItsCooldownAndARollInTheAirAreIgnored) {
    OnFoot g;
    g.p->roll();
    EXPECT_DOUBLE_EQ(g.p->roll_cd, 1.1);
    EXPECT_DOUBLE_EQ(g.p->roll_t, 0.38);
    g.p->hurt(30);  // a roll dodges every hurt
    EXPECT_DOUBLE_EQ(g.p->health, 100.0);
    // Half a second outlasts the 0.38 s roll but not the 1.1 s cooldown. The second roll is thus
    // refused because of the 0.6 s still to wait, not because he is still rolling.
    g.frames(30);
    const double cd = g.p->roll_cd;
    g.p->roll();
    EXPECT_DOUBLE_EQ(g.p->roll_cd, cd);
    EXPECT_NEAR(cd, 1.1 - 0.5, 1e-9);

    OnFoot air;
    air.place(kRoad + Vec3(0, 30, 0));
    air.frames(3);
    air.p->roll();
    EXPECT_LE(air.p->roll_t, 0.0);
}

TEST(PlayerLook, PointerAndStickNeverTakePitchPastItsLimits) {
    OnFoot g;
    // Queues one mouse motion and runs the frame that delivers it. A negative dy, the pointer
    // moving up, raises the pitch.
    auto motion = [&](float dy) {
        eng::InputEvent ev;
        ev.type = eng::InputEventType::MouseMotion;
        ev.relative = eng::Vec2(3.0f, dy);
        g.pending.push_back(ev);
        g.frames(1);
    };
    motion(-100000.0f);
    EXPECT_DOUBLE_EQ(g.p->pitch, vq::player::PITCH_MAX);
    // The motion put the idle time back to zero and the same frame then counted one step.
    EXPECT_DOUBLE_EQ(g.p->mouse_idle, 1.0 / 60.0);
    motion(100000.0f);
    EXPECT_DOUBLE_EQ(g.p->pitch, vq::player::PITCH_MIN);

    eng::InputEvent stick;
    stick.type = eng::InputEventType::JoyAxis;
    stick.axis = eng::kAxisRightY;
    stick.axis_value = -1.0f;  // pushed up: looks up
    g.pending.push_back(stick);
    // Two seconds with the stick up carry the pitch from its lower limit to its upper one, where
    // it must stop exactly.
    g.frames(120);
    EXPECT_DOUBLE_EQ(g.p->pitch, vq::player::PITCH_MAX);
    // A positive value would look down. Starting from the upper limit, such a turn would show at
    // once instead of being hidden by the clamp.
    stick.axis_value = 0.1f;  // inside the dead zone
    g.pending.push_back(stick);
    g.frames(30);
    EXPECT_DOUBLE_EQ(g.p->pitch, vq::player::PITCH_MAX);
}

// regen_t is the wait in seconds. After 5 s nothing has changed; after 7 s one second of healing
// at 4 a second has made 50 into 54.
TEST(PlayerRegen, HealthRisesAfterSixQuietSecondsOnFootOnly) {
    OnFoot g;
    g.p->health = 50;
    g.p->regen_t = 6.0;
    g.frames(300);
    EXPECT_DOUBLE_EQ(g.p->health, 50.0);
    g.frames(120);  // 7 s: one second of regeneration
    EXPECT_NEAR(g.p->health, 54.0, 0.1);
    // Twenty more seconds would add 80, so this also checks that health stops at 100.
    g.frames(1200);
    EXPECT_DOUBLE_EQ(g.p->health, 100.0);

    // The wait ran out long ago, so sitting in the car is what keeps health at 50.
    g.p->health = 50;
    g.car_at(kRoad + Vec3(3, 0, 0), "berlina");
    g.p->try_enter();
    ASSERT_TRUE(g.p->in_vehicle());
    g.frames(60);
    EXPECT_DOUBLE_EQ(g.p->health, 50.0);
}

// 30 - 10 leaves 20, and the medkit adds 60 to make 80. A hit of 15 at health 10 knocks him out
// without using one.
TEST(PlayerHurt, MedkitsCatchALowHitButNotAKnockout) {
    OnFoot g;
    g.m->stats["botiquines"] = 3;
    g.p->health = 30;
    g.p->hurt(10);
    EXPECT_DOUBLE_EQ(g.p->health, 80.0);
    EXPECT_EQ(g.m->stats["botiquines"], 2);
    EXPECT_TRUE(g.shown("Botiquín usado (+60) · quedan 2"));

    g.p->health = 10;
    g.p->hurt(15);
    EXPECT_EQ(g.m->stats["botiquines"], 2);
    // Knocked out all the same: he wakes at the hospital.
    EXPECT_EQ(g.p->global_position(), g.m->city->hospital_point + Vec3(0, 0.5f, 0));
    EXPECT_DOUBLE_EQ(g.p->health, 100.0);

    // Zero and negative hurts do nothing; a subtracted -5 would have healed him to 45.
    g.p->health = 40;
    g.p->hurt(0);
    g.p->hurt(-5);
    EXPECT_DOUBLE_EQ(g.p->health, 40.0);
}

// The distance runs to the car's position, whatever its length, and must be strictly below 4.5 m.
// For the boat, 5.4 - 1 = 4.4 is in reach and 5.5 - 1 = 4.5 is not. No frame runs before
// try_enter, so the cars are still at their exact offsets.
TEST(VehicleEntry, ACarIsInReachBelowFourAndAHalfMetres) {
    struct Case {
        Vec3 offset;
        const char* type;
        bool enters;
    };
    const Case cases[] = {
        {{4.4f, 0, 0}, "berlina", true},
        {{4.5f, 0, 0}, "berlina", false},
        {{0, 0, -4.4f}, "autobus", true},
        {{5.4f, 0, 0}, "lancha", true},  // a boat counts a metre less, horizontally
        {{5.5f, 0, 0}, "lancha", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.offset.x + c.offset.z));
        OnFoot g;
        auto* car = g.car_at(g.p->global_position() + c.offset, c.type);
        g.p->try_enter();
        EXPECT_EQ(g.p->vehicle.get() == car, c.enters);
        // The player's vehicle and the car's driver must agree: both links are set, or neither.
        EXPECT_EQ(car->driver.get() == g.p, c.enters);
    }
}

// All three cars stand 3 m away. The first in m->cars wins, also over the patrol car in the
// separate police list.
TEST(VehicleEntry, TheNearestCarWinsAndTiesGoToTheEarlierInTheList) {
    OnFoot g;
    const Vec3 at = g.p->global_position();
    auto* first = g.car_at(at + Vec3(3, 0, 0), "compacto");
    g.car_at(at + Vec3(-3, 0, 0), "taxi");
    auto* patrol = g.m->_spawn_car(at + Vec3(0, 0, 3), 0.0f, true, vq::origin::police);
    g.m->police_cars.emplace_back(patrol);
    g.p->try_enter();
    EXPECT_EQ(g.p->vehicle.get(), first);
    ASSERT_EQ(g.m->police_cars.size(), 1u);  // the patrol car still chases
    EXPECT_EQ(g.m->police_cars[0].get(), patrol);
}

// Levels 0 and 1 rise to 2 and level 4 stays. The car moves from police_cars to the end of m->cars
// and loses its target.
TEST(VehicleEntry, StealingAPatrolCarRaisesTheLevelToAtLeastTwoAndEndsItsChase) {
    for (int before : {0, 1, 4}) {
        SCOPED_TRACE(before);
        OnFoot g;
        g.m->set_wanted(before);
        auto* patrol = g.m->_spawn_car(g.p->global_position() + Vec3(3, 0, 0), 0.0f, true, vq::origin::police);
        g.m->police_cars.emplace_back(patrol);
        // Checked beforehand, so that an empty target afterwards is known to come from the theft.
        ASSERT_TRUE(patrol->ai_target.valid());
        g.p->try_enter();
        ASSERT_EQ(g.p->vehicle.get(), patrol);
        EXPECT_EQ(g.m->wanted, std::max(before, 2));
        EXPECT_TRUE(g.m->police_cars.empty());
        ASSERT_FALSE(g.m->cars.empty());
        EXPECT_EQ(g.m->cars.back().get(), patrol);
        EXPECT_FALSE(patrol->ai_target.valid());
        EXPECT_TRUE(g.shown("¡Has robado un coche patrulla! Despista a la policía y pulsa [E] para el modo vigilante"));
    }
}

TEST(VehicleEntry, CarjackAndTurboHappenOncePerCar) {
    OnFoot g;
    // The raw pointer is taken before the move empties cm. main is set before the node joins the
    // tree, and m->mega is then pointed at the replacement.
    auto cm = std::make_unique<CountingMega>();
    cm->main = g.m;
    auto* counting = cm.get();
    g.m->mega->queue_free();
    g.m->add_child(std::move(cm));
    g.m->mega = counting;
    g.m->upgrades["turbo"] = true;

    auto* c = g.m->spawn_traffic_car(g.p->global_position() + Vec3(3, 0, 0), 0.0f);
    const double top = c->max_speed;
    g.p->try_enter();
    ASSERT_EQ(g.p->vehicle.get(), c);
    EXPECT_EQ(counting->carjacks, 1);
    EXPECT_FALSE(c->is_civil);
    // The factor may be applied once: a second entry that repeated it would give 1.3225 times the
    // original top speed.
    EXPECT_NEAR(c->max_speed, top * 1.15, 1e-9);

    g.p->exit_vehicle();
    ASSERT_FALSE(g.p->in_vehicle());
    // Puts him 3 m from the car again, within the 4.5 m reach.
    g.place(c->global_position() + Vec3(3, 0, 0));
    g.p->try_enter();
    ASSERT_EQ(g.p->vehicle.get(), c);
    EXPECT_EQ(counting->carjacks, 1);
    EXPECT_NEAR(c->max_speed, top * 1.15, 1e-9);
}

// Both cars are 2 m away, well in reach, so the tag and the flag alone keep him out.
TEST(VehicleEntry, LockedAndRemotelyDrivenCarsAreSkipped) {
    OnFoot g;
    auto* locked = g.car_at(g.p->global_position() + Vec3(2, 0, 0), "berlina");
    locked->set_tag("locked");
    auto* remote = g.car_at(g.p->global_position() + Vec3(-2, 0, 0), "berlina");
    remote->remote_driven = true;
    g.p->try_enter();
    EXPECT_FALSE(g.p->in_vehicle());
}

TEST(VehicleExit, StepsOutLeftThenRightThenAheadThenBehindThenOnTheRoof) {
    struct Case {
        int blocked;  // how many of left, right, ahead, behind are walled, in that order
        Vec3 local;   // where the player stands, in the car's frame
    };
    const Case cases[] = {
        {0, {-2.3f, 0.5f, 0}},  {1, {2.3f, 0.5f, 0}},  {2, {0, 0.5f, -3.2f}},
        {3, {0, 0.5f, 3.2f}},   {4, {0, 2.6f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        OnFoot g;
        const Vec3 o = g.p->global_position() + Vec3(0, 0, -4);
        auto* car = g.car_at(o, "berlina");
        const Vec3 spots[4] = {{-2.3f, 0, 0}, {2.3f, 0, 0}, {0, 0, -3.2f}, {0, 0, 3.2f}};
        // Walls the first spots in the order they are tried, so the next one, or the roof when all
        // four are walled, is where he must appear.
        for (int i = 0; i < c.blocked; ++i) g.block(o + spots[i] + Vec3(0, 0.9f, 0));
        g.p->try_enter();
        ASSERT_EQ(g.p->vehicle.get(), car);
        g.frames(2);
        // Expected places are measured from the settled car, not from its spawn point. The car is
        // unturned, so its local offsets can be added directly.
        const Vec3 at = car->global_position();  // where it has settled
        g.p->exit_vehicle();
        EXPECT_FALSE(g.p->in_vehicle());
        EXPECT_FALSE(car->driver);
        const Vec3 d = g.p->global_position() - (at + c.local);
        EXPECT_LT(glm::length(d), 1e-3f) << d.x << " " << d.y << " " << d.z;
        EXPECT_EQ(g.p->velocity, Vec3(0.0f));
    }
}

// At a quarter turn the local left (-1, 0, 0) becomes (0, 0, 1), so the spot lies 2.3 m along +z.
// _exit_spot is asked directly, without anyone driving.
TEST(VehicleExit, TheExitSpotTurnsWithTheCar) {
    OnFoot g;
    const Vec3 o = g.p->global_position() + Vec3(0, 0, -4);
    auto* car = g.car_at(o, "berlina", 1.5707963f);  // front toward -x, left toward +z
    const Vec3 at = g.p->_exit_spot(car);
    EXPECT_NEAR(at.x, o.x, 1e-3f);
    EXPECT_NEAR(at.z, o.z + 2.3f, 1e-3f);
}

TEST(VehicleExit, APlayerLeavingABusStandsOutsideIt) {
    // Walls on both sides: out ahead, past the front; walled all round: on the roof.
    for (int blocked : {2, 4}) {
        SCOPED_TRACE(blocked);
        OnFoot g;
        const Vec3 o = g.p->global_position() + Vec3(0, 0, -4);
        auto* bus = g.car_at(o, "autobus");
        const Vec3 half = vq::car::collision_size(*bus->type()) * 0.5f;
        // The height of the collision box's upper face above the bus's origin.
        const float top = vq::car::collision_center_y(*bus->type()) + half.y;
        // Ahead and behind depend on the length of the bus: the walls stand 0.6 m beyond its ends,
        // unlike the fixed 3.2 m used for the berlina.
        const Vec3 spots[4] = {{-2.3f, 0, 0}, {2.3f, 0, 0}, {0, 0, -(half.z + 0.6f)}, {0, 0, half.z + 0.6f}};
        for (int i = 0; i < blocked; ++i) g.block(o + spots[i] + Vec3(0, 0.9f, 0));
        g.p->try_enter();
        ASSERT_EQ(g.p->vehicle.get(), bus);
        g.p->exit_vehicle();
        const Vec3 local = g.p->global_position() - bus->global_position();
        const bool beside = std::abs(local.x) > half.x || std::abs(local.z) > half.z;
        EXPECT_TRUE(beside || local.y > top) << local.x << " " << local.y << " " << local.z;
        if (blocked == 2) {
            EXPECT_LT(local.z, -half.z);
        }
    }
}

// From 30 m the parachute opens, from 8 m it does not. The helicopter is lifted with the player
// already inside.
TEST(VehicleExit, LeavingAnAircraftHighUpOpensTheParachute) {
    for (float height : {30.0f, 8.0f}) {
        SCOPED_TRACE(height);
        OnFoot g;
        auto* heli = g.car_at(g.p->global_position() + Vec3(2, 0, 0), "helicoptero");
        g.p->try_enter();
        ASSERT_EQ(g.p->vehicle.get(), heli);
        heli->set_global_position(kRoad + Vec3(0, height, 0));
        g.frames(1);
        g.p->exit_vehicle();
        EXPECT_EQ(g.p->has_tag("para"), height > 8.0f);
    }
}

TEST(VehicleCamera, VChangesTheCameraOnlyWhileDriving) {
    OnFoot g;
    // OnFoot::tap takes an action name and hides the base's tap, which takes a key, so the base
    // has to be named here.
    g.Game::tap('v');
    EXPECT_EQ(g.p->cam_mode, 0);
    g.car_at(g.p->global_position() + Vec3(3, 0, 0), "berlina");
    g.Game::tap('f');
    ASSERT_TRUE(g.p->in_vehicle());
    // The arm jumps to 8 m and eases toward the car camera's 7.5 m.
    EXPECT_LT(g.p->spring_length, 8.0);
    EXPECT_GT(g.p->spring_length, 7.9);
    g.Game::tap('v');
    EXPECT_EQ(g.p->cam_mode, 1);
    EXPECT_TRUE(g.shown("Cámara: cerca"));
    g.Game::tap('f');
    EXPECT_FALSE(g.p->in_vehicle());
}

TEST(VehicleCamera, FarModeAtSpeedWithNitroSettlesAtSixteenAndAHalf) {
    OnFoot g;
    auto* c = g.car_at(g.p->global_position() + Vec3(3, 0, 0), "deportivo");
    g.p->try_enter();
    // Without this the car's own step could change speed and boosting, and the arm would have no
    // steady length to settle at.
    c->set_physics_process(false);  // held at speed with its nitro burning
    g.p->cam_mode = 2;
    c->speed = 45.0;
    c->boosting = true;
    g.p->yaw = 2.0;
    // Ten seconds let the arm finish easing and the look stay idle long enough for the yaw to
    // leave 2.0.
    g.frames(600);
    EXPECT_NEAR(g.p->spring_length, 16.5, 0.01);
    // No look input for a while: the camera swings behind the car.
    EXPECT_NEAR(g.p->yaw, c->rotation().y, 0.01);
}

TEST(VehiclePrompt, AParkedCarInReachIsNamedBeforeATrafficCar) {
    // Uses the plain game because OnFoot throws away the parked cars needed here.
    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.frames(1);
    vqtest::no_walkers(g.m);  // a walker in reach would offer his wallet instead
    ASSERT_FALSE(g.m->cars.empty());
    auto* parked = g.m->cars.front().get();
    ASSERT_EQ(parked->car_id, 0);
    // The parked car is 3.5 m away and the traffic car 1 m. The prompt names the parked one
    // although try_enter takes the nearer.
    const Vec3 at = parked->global_position() + Vec3(0, 0, 3.5f);
    g.m->player->set_global_position(at);
    auto* traffic = g.m->spawn_traffic_car(at + Vec3(1, 0, 0), 0.0f);
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "Pulsa [F] para robar: " + parked->type_name());
    // The key itself takes the nearest.
    g.m->player->try_enter();
    EXPECT_EQ(g.m->player->vehicle.get(), traffic);
}

// Speeds ease in, so a second is run before each check. Lengths leave out y, which belongs to
// falling.
TEST(PlayerWalk, ForwardApproachesWalkingSpeedAndSprintTen) {
    OnFoot g;
    g.p->yaw = 0.0;  // "forward" walks along -z
    g.press("forward");
    g.frames(60);
    EXPECT_NEAR(g.p->velocity.z, -vq::player::SPEED, 0.01);
    EXPECT_NEAR(g.p->velocity.x, 0.0, 1e-4);
    g.press("sprint");
    g.frames(60);
    EXPECT_NEAR(glm::length(Vec3(g.p->velocity.x, 0, g.p->velocity.z)), vq::player::SPRINT, 0.01);
    g.release("forward");
    g.release("sprint");
    g.frames(60);
    EXPECT_NEAR(glm::length(Vec3(g.p->velocity.x, 0, g.p->velocity.z)), 0.0, 0.01);
}

// queue_free defers the deletion, hence the frames. In the car his collision is off; losing the
// car must switch it and the model back on, as exit_vehicle is not called.
TEST(VehicleExit, ACarFreedUnderThePlayerLeavesHimOnFootAndSolid) {
    OnFoot g;
    auto* c = g.car_at(g.p->global_position() + Vec3(3, 0, 0), "berlina");
    g.p->try_enter();
    ASSERT_TRUE(g.p->in_vehicle());
    ASSERT_FALSE(g.p->col->collision_enabled());
    c->queue_free();
    g.frames(2);
    EXPECT_FALSE(g.p->in_vehicle());
    EXPECT_TRUE(g.p->col->collision_enabled());
    EXPECT_TRUE(g.p->model->visible());
}

TEST(PlayerFall, UnderTheParachuteTheGlideSettlesNearAHundredAndOneMetresASecond) {
    OnFoot g;
    g.place(kRoad + Vec3(0, 200, 0));
    g.frames(2);
    g.p->set_tag("para");
    g.p->yaw = 3.14159265;  // "forward" heads along +z, over the city toward the sea
    g.press("forward");
    // Two seconds at 4.5 m/s sink about 9 m, so from 200 m he is still gliding when the speed is
    // read.
    g.frames(120);
    const auto horizontal = [&] { return glm::length(Vec3(g.p->velocity.x, 0, g.p->velocity.z)); };
    EXPECT_NEAR(horizontal(), 100.9, 0.5);
    EXPECT_NEAR(g.p->velocity.y, -4.5f, 1e-4);
    g.release("forward");
    g.frames(60);
    EXPECT_LT(horizontal(), 2.0f);
}
