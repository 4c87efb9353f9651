/*
 * Checks PhysicsWorld::move_and_slide in small worlds of fixed boxes and kinematic bodies, without
 * a game around them. A test creates bodies by id, moves one of them with a velocity and a time
 * step, and reads the result: contacts, the velocity left after sliding, and whether it met floor,
 * wall or ceiling. Gravity is the caller's business, so the longer runs work out the next velocity
 * from the last result's floor flag, normal and velocity. The order of calls matters, since every
 * move starts where the last one or a set_transform left the body.
 */
#include <gtest/gtest.h>

#include "physics/physics_world.h"

namespace {

using eng::BodyDesc;
using eng::BodyId;
using eng::BodyKind;
using eng::PhysicsWorld;
using eng::Shape;
using eng::Transform3D;
using eng::Vec3;
namespace layer = eng::layer;

// The step used unless a test needs a long sweep in one call.
constexpr float kDt = 1.0f / 60.0f;

// size is the full extent, so a box 2 high centred at y = 1 has its top at 2. Kind, layer and mask
// keep their defaults, and movers that have layer::world in their mask collide with it.
BodyId add_box(PhysicsWorld& w, Vec3 size, Vec3 pos, eng::Mat3 basis = eng::Mat3(1.0f)) {
    BodyDesc d;
    d.shapes = {Shape::box(size)};
    d.transform = Transform3D(basis, pos);
    return w.create(d);
}

// lay is what the body counts as for others, mask is what it meets when it moves itself. The
// mover's mask decides, so one body can pass through another that would be stopped by it.
BodyId add_mover(PhysicsWorld& w, Shape shape, Vec3 pos, uint32_t lay = layer::vehicle,
                 uint32_t mask = layer::world | layer::vehicle) {
    BodyDesc d;
    d.kind = BodyKind::kinematic;
    d.shapes = {shape};
    d.transform.origin = pos;
    d.layer = lay;
    d.mask = mask;
    return w.create(d);
}

// A ramp: a box tilted about x so its top rises toward -z.
eng::Mat3 tilt_x(float angle) { return eng::basis_from_euler(Vec3(angle, 0, 0)); }

// The capsule's height includes its round ends: 1.8 gives a half height of 0.9.
TEST(MoveAndSlide, FallingBodyStopsOnTopOfABox) {
    struct Case {
        const char* name;
        Shape shape;
        float half_height;
    };
    const Case cases[] = {
        {"box", Shape::box(Vec3(2.0f, 1.0f, 4.0f)), 0.5f},
        {"capsule", Shape::capsule(0.35f, 1.8f), 0.9f},
        {"sphere", Shape::sphere(0.5f), 0.5f},
        {"cylinder", Shape::cylinder(0.4f, 1.2f), 0.6f},
    };
    // A small block, and a ground so wide that Bullet's own sweeps lose precision.
    for (float width : {20.0f, 4000.0f})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(width);
            PhysicsWorld w;
            add_box(w, Vec3(width, 2, width), Vec3(0, 1, 0));  // top at y = 2
            // The start scales with the ground and stays over it: x = 4.3 and z = -6.2 for width
            // 20, x = 800.3 and z = -1200.2 for width 4000.
            const Vec3 start(0.3f + width * 0.2f, 6, -0.2f - width * 0.3f);
            BodyId m = add_mover(w, c.shape, start);
            eng::MoveResult r;
            for (int i = 0; i < 120; ++i) {
                r = w.move_and_slide(m, Vec3(0, -15, 0), kDt);
                // At 0.25 m a step the longest drop, 3.5 m, takes 14 steps. From here on the body
                // is pressed down at every step and must not sink in.
                if (i > 30) {
                    EXPECT_GT(w.position(m).y, 2.0f + c.half_height - 0.03f) << i;
                }
            }
            EXPECT_TRUE(r.on_floor);
            EXPECT_NEAR(r.floor_normal.y, 1.0f, 1e-3f);
            EXPECT_NEAR(w.position(m).y, 2.0f + c.half_height, 0.03f);
            EXPECT_NEAR(r.velocity.y, 0.0f, 1e-3f);
        }
}

// The box is 4 long, so its centre stops at z = -2.5 + 2 = -0.5. The same velocity is given again
// at each step: the part into the wall is lost, the part along it gives 8 m/s × 0.5 s = 4 m.
TEST(MoveAndSlide, SlidingAlongAWallKeepsTheTangentialSpeed) {
    PhysicsWorld w;
    add_box(w, Vec3(40, 1, 40), Vec3(0, -0.5f, 0));  // floor
    add_box(w, Vec3(40, 4, 1), Vec3(0, 2, -3));      // wall, face at z = -2.5
    BodyId m = add_mover(w, Shape::box(Vec3(1.8f, 1.2f, 4.0f)), Vec3(0, 0.62f, 0));
    const Vec3 v(8.0f, 0.0f, -6.0f);
    eng::MoveResult r;
    bool touched = false;
    for (int i = 0; i < 30; ++i) {
        r = w.move_and_slide(m, v, kDt);
        if (r.on_wall) {
            touched = true;
            EXPECT_NEAR(r.velocity.x, 8.0f, 0.01f);
            EXPECT_NEAR(r.velocity.z, 0.0f, 0.01f);
            // The normal points from the wall toward the mover, here +z.
            EXPECT_NEAR(r.contacts.back().normal.z, 1.0f, 1e-3f);
        }
    }
    EXPECT_TRUE(touched);
    EXPECT_GT(w.position(m).z, -0.55f);  // never inside the wall
    EXPECT_NEAR(w.position(m).x, 8.0f * 30 * kDt, 0.05f);
}

TEST(MoveAndSlide, AMoveThatStartsInsideABoxGetsOut) {
    PhysicsWorld w;
    BodyId block = add_box(w, Vec3(4, 4, 4), Vec3(0, 0, 0));
    struct Case {
        Shape shape;
        Vec3 start;
        Vec3 out;  // the nearest way out
    };
    // The block reaches 2 m from its centre each way, so the bodies start 0.3, 0.4 and 0.2 m deep.
    // The bounds of 0.19 and 0.5 below take in all three depths.
    const Case cases[] = {
        {Shape::box(Vec3(1, 1, 1)), Vec3(2.2f, 0.3f, 0.1f), Vec3(1, 0, 0)},
        {Shape::capsule(0.35f, 1.8f), Vec3(-0.1f, 2.5f, 0.3f), Vec3(0, 1, 0)},
        {Shape::sphere(0.5f), Vec3(0.2f, 0.1f, -2.3f), Vec3(0, 0, -1)},
    };
    for (const Case& c : cases) {
        BodyId m = add_mover(w, c.shape, c.start);
        // No velocity at all: what movement there is comes from being pushed out of the overlap.
        eng::MoveResult r = w.move_and_slide(m, Vec3(0.0f), kDt);
        ASSERT_FALSE(r.contacts.empty());
        EXPECT_EQ(r.contacts.front().body, block);
        EXPECT_GT(glm::dot(r.contacts.front().normal, c.out), 0.99f);
        Vec3 p = w.position(m);
        EXPECT_GT(glm::dot(p - c.start, c.out), 0.19f);
        EXPECT_LT(glm::length(p - c.start), 0.5f);
        // Out for good: the next move meets nothing and stays put.
        eng::MoveResult again = w.move_and_slide(m, Vec3(0.0f), kDt);
        EXPECT_TRUE(again.contacts.empty());
        EXPECT_NEAR(glm::length(w.position(m) - p), 0.0f, 1e-4f);
        // Movers meet other vehicles, so one left behind could get in the way of the next case.
        w.free(m);
    }
}

// At 120 m/s a step covers 2, 4 or 30 m. With 4 m the body would go from z = -8 to -12, so testing
// end positions alone would miss the post at -10; the whole path has to be swept.
TEST(MoveAndSlide, AFastBodyDoesNotPassAThinPost) {
    for (float dt : {1.0f / 60.0f, 1.0f / 30.0f, 0.25f}) {
        PhysicsWorld w;
        BodyDesc post;
        post.shapes = {Shape::cylinder(0.15f, 3.0f)};
        post.transform.origin = Vec3(0, 1.5f, -10);
        BodyId p = w.create(post);
        BodyId m = add_mover(w, Shape::box(Vec3(0.3f, 0.3f, 0.3f)), Vec3(0, 1, 0));
        eng::MoveResult r;
        bool hit = false;
        for (int i = 0; i < 10 && !hit; ++i) {
            // One slide is enough to report the hit, and the loop ends there.
            r = w.move_and_slide(m, Vec3(0, 0, -120), dt, {.max_slides = 1});
            for (auto& c : r.contacts) hit = hit || c.body == p;
        }
        EXPECT_TRUE(hit) << dt;
        EXPECT_GT(w.position(m).z, -10.0f) << dt;
    }
}

// The fronts are 2 m apart, so the moving car stops near z = -2 although 30 steps would take it 10
// m. The parked car is compared exactly: it may not shift at all.
TEST(MoveAndSlide, NeverPushesOtherBodies) {
    PhysicsWorld w;
    BodyId parked = add_mover(w, Shape::box(Vec3(2, 1, 4)), Vec3(0, 0.5f, -6));
    BodyId car = add_mover(w, Shape::box(Vec3(2, 1, 4)), Vec3(0, 0.5f, 0));
    for (int i = 0; i < 30; ++i) w.move_and_slide(car, Vec3(0, 0, -20), kDt);
    EXPECT_EQ(w.position(parked), Vec3(0, 0.5f, -6));
    EXPECT_GT(w.position(car).z, -2.05f);
}

// The player's mask holds vehicles, but the car's mask does not hold the player. That is why the
// same pair blocks in one direction and passes in the other.
TEST(MoveAndSlide, PlayerIsBlockedByCarsButCarsDriveThroughThePlayer) {
    PhysicsWorld w;
    BodyId player = add_mover(w, Shape::capsule(0.35f, 1.8f), Vec3(0, 0.9f, 0), layer::player,
                              layer::world | layer::vehicle);
    BodyId car = add_mover(w, Shape::box(Vec3(2, 1.2f, 4)), Vec3(0, 0.7f, -5), layer::vehicle,
                           layer::world | layer::vehicle);
    // The player walks into the parked car and stops at its side.
    for (int i = 0; i < 60; ++i) w.move_and_slide(player, Vec3(0, 0, -5), kDt);
    // Car centre, half its length and the capsule's radius: he stops at z = -2.65.
    EXPECT_NEAR(w.position(player).z, -5 + 2 + 0.35f, 0.03f);
    // A car driving at the player is not stopped by it.
    eng::MoveResult r;
    Vec3 start = w.position(car);
    w.set_transform(car, Transform3D(eng::Mat3(1.0f), Vec3(0, 0.7f, 6)));
    start = w.position(car);
    // Sweeps from z = 6 to -2. The car then covers z from -4 to 0, with the player at -2.65 inside
    // it.
    r = w.move_and_slide(car, Vec3(0, 0, -80), 0.1f);
    EXPECT_TRUE(r.contacts.empty());
    EXPECT_NEAR(w.position(car).z, start.z - 8.0f, 1e-4f);
    // Next step the player, now inside the car, is put outside it.
    r = w.move_and_slide(player, Vec3(0.0f), kDt);
    ASSERT_FALSE(r.contacts.empty());
    EXPECT_EQ(r.contacts.front().body, car);
    EXPECT_TRUE(w.move_and_slide(player, Vec3(0.0f), kDt).contacts.empty());
}

TEST(MoveAndSlide, SnapsToADownSlopeButLaunchesOffARamp) {
    const float angle = 0.35f;  // about 20 degrees
    // Down slope: flat ground ending in a descending plane toward -z.
    {
        PhysicsWorld w;
        add_box(w, Vec3(20, 1, 20), Vec3(0, -0.5f, 10));  // flat, z in 0..20
        // Slope through (0,0,0) falling toward -z.
        eng::Mat3 b = tilt_x(-angle);
        // b[1] is the slope's normal and -b[2] its downhill direction. Half the length along dir
        // and half the thickness against n put the start of the top face at the origin.
        Vec3 n = b[1], dir = -b[2];
        ASSERT_LT(dir.y, 0.0f);
        add_box(w, Vec3(20, 1, 40), dir * 20.0f - n * 0.5f, b);
        BodyId car = add_mover(w, Shape::box(Vec3(1.8f, 1.2f, 4)), Vec3(0, 0.61f, 5));
        eng::MoveResult r = w.move_and_slide(car, Vec3(0, -1, 0), kDt);
        ASSERT_TRUE(r.on_floor);
        int airborne = 0;
        for (int i = 0; i < 90; ++i) {
            // Car-style vertical speed: follow the floor and press into it.
            Vec3 v(0, 0, -12);
            if (r.on_floor) {
                Vec3 fn = r.floor_normal;
                // Solves v · n = 0 for y, so the velocity lies in the floor's plane, then adds 0.3
                // downward. On this slope n is about (0, 0.94, -0.34), and z = -12 gives y = -4.4
                // - 0.3 = -4.7. The lower bound of 0.3 keeps the division small on steep normals.
                v.y = -(v.x * fn.x + v.z * fn.z) / std::max(fn.y, 0.3f) - 0.3f;
            }
            r = w.move_and_slide(car, v, kDt);
            // Off the floor v.y stays 0, so a lost contact would be counted. At the edge the
            // ground falls about 0.07 m within a step while 0.3 m/s covers 0.005 m, so the move
            // has to snap down.
            if (!r.on_floor) ++airborne;
        }
        EXPECT_EQ(airborne, 0);
        EXPECT_LT(w.position(car).y, -3.0f);
    }
    // Ramp: rises toward -z from z = -4 and ends in the air near z = -11.5.
    {
        PhysicsWorld w;
        add_box(w, Vec3(20, 1, 60), Vec3(0, -0.5f, -10));  // flat, z in -40..20
        eng::Mat3 b = tilt_x(angle);
        Vec3 n = b[1], dir = -b[2];
        ASSERT_GT(dir.y, 0.0f);
        add_box(w, Vec3(6, 0.4f, 8), Vec3(0, 0, -4) + dir * 4.0f - n * 0.2f, b);
        // Where the ramp's upper end lies: -4 - 8 × cos 0.35, about -11.5.
        const float top_z = -4 + dir.z * 8;
        BodyId car = add_mover(w, Shape::box(Vec3(1.8f, 1.2f, 4)), Vec3(0, 0.61f, 8));
        eng::MoveResult r = w.move_and_slide(car, Vec3(0, -1, 0), kDt);
        ASSERT_TRUE(r.on_floor);
        bool climbed = false, launched = false;
        int dropped_on_ramp = 0;
        float vy = 0, peak = 0;
        for (int i = 0; i < 120; ++i) {
            Vec3 v(0, vy, -20);
            if (r.on_floor) {
                Vec3 fn = r.floor_normal;
                v.y = -(v.x * fn.x + v.z * fn.z) / std::max(fn.y, 0.3f) - 0.3f;
                // The ramp's normal has y = 0.94 and the flat ground's 1, so this is true on the
                // ramp alone.
                if (fn.y < 0.99f) climbed = true;
            } else {
                v.y -= 22 * kDt;
            }
            r = w.move_and_slide(car, v, kDt);
            // Carries the climbing speed into the air: about 20 × 0.365 = 7 m/s upward at the
            // ramp's end. Without it the car would drop straight off.
            vy = r.velocity.y;
            float z = w.position(car).z;
            peak = std::max(peak, w.position(car).y);
            // A level body rides the ramp on its front edge.
            if (climbed && !r.on_floor && z - 2.0f > top_z + 0.4f) ++dropped_on_ramp;
            if (climbed && !r.on_floor && z - 2.0f < top_z) launched = true;
        }
        EXPECT_TRUE(climbed);
        EXPECT_EQ(dropped_on_ramp, 0);
        EXPECT_TRUE(launched);
        // It flew above the ramp's top and came down on the flat beyond.
        EXPECT_GT(peak, 8 * dir.y + 0.61f);
        EXPECT_TRUE(r.on_floor);
        EXPECT_NEAR(w.position(car).y, 0.6f, 0.05f);
    }
}

// While disabled, the player covers 60 × 0.2 = 12 m straight through the block. set_transform
// still works on him.
TEST(MoveAndSlide, DisabledBodyMovesFreelyAndIsNotMet) {
    PhysicsWorld w;
    add_box(w, Vec3(4, 4, 4), Vec3(0, 0, -5));
    BodyId player = add_mover(w, Shape::capsule(0.35f, 1.8f), Vec3(0, 0.9f, 0), layer::player);
    BodyId car = add_mover(w, Shape::box(Vec3(2, 1, 4)), Vec3(0, 0.5f, 8), layer::vehicle,
                           layer::world | layer::player);
    w.set_enabled(player, false);
    eng::MoveResult r = w.move_and_slide(player, Vec3(0, 0, -60), 0.2f);
    EXPECT_TRUE(r.contacts.empty());
    EXPECT_NEAR(w.position(player).z, -12.0f, 1e-4f);
    // Teleport back, then a car whose mask holds the player passes the disabled body.
    w.set_transform(player, Transform3D(eng::Mat3(1.0f), Vec3(0, 0.9f, 4)));
    EXPECT_EQ(w.position(player), Vec3(0, 0.9f, 4));
    r = w.move_and_slide(car, Vec3(0, 0, -10), 0.5f);
    EXPECT_TRUE(r.contacts.empty());
    w.set_enabled(player, true);
    // The car now covers z from 1 to 5, over the player at 4. Once enabled, he is met where he was
    // put, at the very start of the move.
    r = w.move_and_slide(car, Vec3(0, 0, 10), 0.5f);
    ASSERT_FALSE(r.contacts.empty());
    EXPECT_EQ(r.contacts.front().body, player);
}

}  // namespace

namespace {

// The box begins 0.3 m deep in one wall, 0.2 m in the other and 0.1 m in the floor. One move
// without velocity must clear all of them, and pushing out of one must not leave it in another.
TEST(MoveAndSlide, GetsOutOfACornerItStartsInside) {
    PhysicsWorld w;
    add_box(w, Vec3(40, 1, 40), Vec3(0, -0.5f, 0));  // floor, top at 0
    add_box(w, Vec3(1, 4, 20), Vec3(-2, 2, 0));       // wall, face at x = -1.5
    add_box(w, Vec3(20, 4, 1), Vec3(0, 2, -2));       // wall, face at z = -1.5
    BodyId m = add_mover(w, Shape::box(Vec3(1, 1, 1)), Vec3(-1.3f, 0.4f, -1.2f));
    eng::MoveResult r = w.move_and_slide(m, Vec3(0.0f), kDt);
    EXPECT_GE(r.contacts.size(), 2u);
    Vec3 p = w.position(m);
    EXPECT_GE(p.x, -1.0f - 1e-3f);
    EXPECT_GE(p.z, -1.0f - 1e-3f);
    EXPECT_GE(p.y, 0.5f - 1e-3f);
    EXPECT_TRUE(w.move_and_slide(m, Vec3(0.0f), kDt).contacts.empty());
}

TEST(MoveAndSlide, TellsFloorWallAndCeilingApart) {
    struct Case {
        const char* name;
        Vec3 velocity;
        Vec3 up;
        bool floor, wall, ceiling;
    };
    // Floor, wall and ceiling follow from the contact's normal against `up`. In the last case the
    // wall's normal is (-1, 0, 0), the same as up, so the wall counts as floor.
    const Case cases[] = {
        {"falls onto the floor", Vec3(0, -10, 0), Vec3(0, 1, 0), true, false, false},
        {"runs into the wall", Vec3(10, 0, 0), Vec3(0, 1, 0), false, true, false},
        {"jumps into the ceiling", Vec3(0, 10, 0), Vec3(0, 1, 0), false, false, true},
        {"stands on the wall when up points away from it", Vec3(10, 0, 0), Vec3(-1, 0, 0), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        add_box(w, Vec3(20, 1, 20), Vec3(0, -0.5f, 0));  // floor at 0
        add_box(w, Vec3(20, 1, 20), Vec3(0, 3.5f, 0));   // ceiling at 3
        add_box(w, Vec3(1, 3, 20), Vec3(2.5f, 1.5f, 0));  // wall at x = 2
        BodyId m = add_mover(w, Shape::capsule(0.35f, 1.8f), Vec3(0, 1.5f, 0));
        // Each move is 2 m long and meets one surface: floor and ceiling are 0.6 m from the
        // capsule, the wall 1.65 m.
        eng::MoveResult r = w.move_and_slide(m, c.velocity, 0.2f, {.up = c.up});
        EXPECT_EQ(r.on_floor, c.floor);
        EXPECT_EQ(r.on_wall, c.wall);
        EXPECT_EQ(r.on_ceiling, c.ceiling);
        ASSERT_EQ(r.contacts.size(), 1u);
        EXPECT_NEAR(glm::length(r.velocity), 0.0f, 0.01f);  // head-on: nothing left
    }
}

TEST(MoveAndSlide, DoesNotWalkUpASlopeSteeperThanTheFloorAngle) {
    PhysicsWorld w;
    add_box(w, Vec3(40, 1, 40), Vec3(0, -0.5f, 0));
    // A 60 degree slope rising toward -z from z = -2.
    eng::Mat3 b = tilt_x(1.047f);
    Vec3 n = b[1], dir = -b[2];
    ASSERT_GT(dir.y, 0.0f);
    add_box(w, Vec3(10, 0.5f, 10), Vec3(0, 0, -2) + dir * 5.0f - n * 0.25f, b);
    BodyId m = add_mover(w, Shape::capsule(0.35f, 1.8f), Vec3(0, 0.91f, 2), layer::player);
    eng::MoveResult r = w.move_and_slide(m, Vec3(0, -1, 0), kDt);
    ASSERT_TRUE(r.on_floor);
    float highest = 0;
    for (int i = 0; i < 120; ++i) {
        // No upward speed is given, so height could come only from the move sliding up the face.
        // At 6 m/s for two seconds a climb would go far past the 0.3 m allowed.
        Vec3 v(0, r.on_floor ? 0.0f : r.velocity.y - 22 * kDt, -6);
        r = w.move_and_slide(m, v, kDt);
        highest = std::max(highest, w.position(m).y);
    }
    EXPECT_LT(highest, 0.91f + 0.3f);
    // Dropped onto the steep face, it slides down to the ground.
    w.set_transform(m, Transform3D(eng::Mat3(1.0f), Vec3(0, 0, -2) + dir * 3.0f + n * 1.5f));
    // r still describes the place before the teleport; a move without velocity refreshes it before
    // the loop reads it.
    r = w.move_and_slide(m, Vec3(0.0f), kDt);
    Vec3 v(0.0f);
    for (int i = 0; i < 180; ++i) {
        v.y = r.on_floor ? 0.0f : r.velocity.y - 22 * kDt;
        v.x = v.z = 0;
        // The horizontal speed won by sliding is fed back, so the body goes on down the face.
        // Gravity is added while it has no floor, which the steep face does not count as.
        r = w.move_and_slide(m, v + Vec3(r.velocity.x, 0, r.velocity.z), kDt);
    }
    EXPECT_TRUE(r.on_floor);
    EXPECT_NEAR(r.floor_normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(w.position(m).y, 0.91f, 0.03f);
}

}  // namespace

namespace {

TEST(MoveAndSlide, ATurnedCarStopsWithItsCornerAtTheWall) {
    PhysicsWorld w;
    add_box(w, Vec3(40, 4, 1), Vec3(0, 2, -5.5f));  // face at z = -5
    // Filled in by hand because add_mover has no way to give a rotation.
    BodyDesc d;
    d.kind = BodyKind::kinematic;
    d.shapes = {Shape::box(Vec3(1.8f, 1.2f, 4.0f))};
    const float yaw = 0.5235988f;
    d.transform = Transform3D(eng::basis_from_euler(Vec3(0, yaw, 0)), Vec3(0, 0.7f, 3));
    d.layer = layer::vehicle;
    d.mask = layer::world;
    BodyId car = w.create(d);
    eng::MoveResult r;
    for (int i = 0; i < 30; ++i) r = w.move_and_slide(car, Vec3(0, 0, -20), kDt);
    // How far the turned box reaches toward the wall: 0.9 × 0.5 + 2 × 0.866 = 2.18 at 30 degrees.
    // The centre therefore stops near z = -2.82, not at the -3 of an unturned car.
    const float reach = 0.9f * std::sin(yaw) + 2.0f * std::cos(yaw);
    EXPECT_NEAR(w.position(car).z, -5.0f + reach, 0.03f);
    EXPECT_TRUE(r.on_wall);
    // The turn is kept: sliding never rotates the body.
    EXPECT_NEAR(w.transform(car).basis[2].x, std::sin(yaw), 1e-5f);
}

}  // namespace
