/*
 * Exercises PhysicsWorld directly, with no scene tree, by building small scenes from a BodyDesc
 * and comparing ray hits, casts and positions with values worked out by hand. Bodies are named by
 * ids, and some are held past free() to check that a dead id neither answers nor acts. Static
 * bodies are moved by set_transform and a ray sees the change with no step between; rigid bodies
 * are advanced by step() in slices of 1/60 s. Bad input is expected to leave the world as it was.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/node3d.h"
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

// Makes a body with one unturned shape, leaving kind and mask at the BodyDesc defaults; the
// default kind is reported as static_body. A refused description would come back as a false id,
// which is not checked here.
BodyId add(PhysicsWorld& w, Shape s, Vec3 pos, uint32_t lay = layer::world, uint64_t user = 0) {
    BodyDesc d;
    d.shapes = {s};
    d.transform.origin = pos;
    d.layer = lay;
    d.user = user;
    return w.create(d);
}

TEST(PhysicsRay, AnswersTheNearestBodyWithItsOwner) {
    PhysicsWorld w;
    eng::Node3D near_node, far_node;
    BodyDesc d;
    d.shapes = {Shape::box(Vec3(1, 1, 1))};
    d.transform.origin = Vec3(0, 0, -5);
    d.owner = near_node.handle();
    d.user = 7;
    BodyId near = w.create(d);
    d.transform.origin = Vec3(0, 0, -10);
    d.owner = far_node.handle();
    d.user = 8;
    w.create(d);
    auto hit = w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, near);
    EXPECT_EQ(hit->owner, near_node.handle());
    EXPECT_EQ(hit->user, 7u);
    EXPECT_EQ(hit->kind, BodyKind::static_body);
    EXPECT_NEAR(hit->point.z, -4.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, 1.0f, 1e-3f);
    // The hit lies 4.5 m along a 20 m ray: 0.225.
    EXPECT_NEAR(hit->fraction, 4.5f / 20.0f, 1e-4f);
    // Ends 0.5 m before the near face; the next two rays have no length and a NaN end.
    EXPECT_FALSE(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -4)));
    EXPECT_FALSE(w.ray(Vec3(0, 0, 0), Vec3(0, 0, 0)));
    EXPECT_FALSE(w.ray(Vec3(0, 0, 0), Vec3(NAN, 0, -20)));
}

TEST(PhysicsRay, MeetsAWideGroundExactlyAndMissesPastACorner) {
    PhysicsWorld w;
    add(w, Shape::box(Vec3(1400, 1, 1400)), Vec3(0, -0.5f, 0));
    // A shallow ray far from the ground's centre.
    const Vec3 a(506.764f, 1.333f, 94.964f), b(396.721f, -13.316f, 196.898f);
    auto hit = w.ray(a, b);
    ASSERT_TRUE(hit);
    // The ground's top is y = 0, so the fraction follows from the heights alone: 1.333 / 14.649,
    // about 0.091. On so shallow a ray, a small error in the surface height becomes a large one
    // along the ray.
    float t = a.y / (a.y - b.y);
    EXPECT_NEAR(hit->fraction, t, 1e-5f);
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-3f);
    // A turned box: a ray passing 1 cm outside its corner misses it.
    PhysicsWorld v;
    BodyDesc d;
    d.shapes = {Shape::box(Vec3(2, 2, 2))};
    d.transform = Transform3D(eng::basis_from_euler(Vec3(0, 0.6f, 0)), Vec3(0, 0, -5));
    v.create(d);
    // The corner in world space. out is 1 cm straight away from the centre and along is level and
    // square to it, so the two rays below pass the corner 1 cm outside and 1 cm inside.
    Vec3 corner = d.transform.xform(Vec3(1, 0, 1));
    Vec3 out = glm::normalize(corner - Vec3(0, 0, -5)) * 0.01f;
    Vec3 along = glm::normalize(glm::cross(Vec3(0, 1, 0), corner - Vec3(0, 0, -5)));
    // Fails if the box carries a margin or loose bound of more than 1 cm.
    EXPECT_FALSE(v.ray(corner + out - along * 10.0f, corner + out + along * 10.0f));
    EXPECT_TRUE(v.ray(corner - out - along * 10.0f, corner - out + along * 10.0f));
}

TEST(PhysicsRay, HonoursTheExclusionListAndTheMask) {
    PhysicsWorld w;
    BodyId player = add(w, Shape::capsule(0.35f, 1.8f), Vec3(0, 0, -2), layer::player);
    BodyId car = add(w, Shape::box(Vec3(2, 1.2f, 4)), Vec3(0, 0, -6), layer::vehicle);
    BodyId wall = add(w, Shape::box(Vec3(10, 10, 1)), Vec3(0, 0, -12));
    const Vec3 a(0, 0, 0), b(0, 0, -30);
    EXPECT_EQ(w.ray(a, b)->body, player);
    BodyId one[] = {player};
    EXPECT_EQ(w.ray(a, b, layer::all, one)->body, car);
    BodyId both[] = {player, car};
    EXPECT_EQ(w.ray(a, b, layer::all, both)->body, wall);
    EXPECT_EQ(w.ray(a, b, layer::world | layer::vehicle)->body, car);
    EXPECT_EQ(w.ray(a, b, layer::world)->body, wall);
    EXPECT_FALSE(w.ray(a, b, layer::target));
    // A stale id in the list is harmless.
    BodyId gone = add(w, Shape::sphere(1), Vec3(50, 0, 0));
    w.free(gone);
    // The dead id comes first, so this fails if the list is dropped or cut short at it.
    BodyId stale[] = {gone, player};
    EXPECT_EQ(w.ray(a, b, layer::all, stale)->body, car);
}

TEST(PhysicsRay, NeverReturnsAFreedOrDisabledBody) {
    PhysicsWorld w;
    BodyId front = add(w, Shape::box(Vec3(1, 1, 1)), Vec3(0, 0, -3));
    BodyId back = add(w, Shape::box(Vec3(1, 1, 1)), Vec3(0, 0, -8));
    const Vec3 a(0, 0, 0), b(0, 0, -20);
    w.set_enabled(front, false);
    EXPECT_EQ(w.ray(a, b)->body, back);
    w.set_enabled(front, true);
    EXPECT_EQ(w.ray(a, b)->body, front);
    // Freed in the middle of a frame: later rays of the same frame pass it, and
    // its handle is dead at once even though memory goes only at the flush.
    w.free(front);
    EXPECT_FALSE(w.valid(front));
    EXPECT_EQ(w.ray(a, b)->body, back);
    w.free(front);  // twice is harmless
    w.flush();
    // A new body may take the slot, but never answers to the old handle.
    BodyId fresh = add(w, Shape::box(Vec3(1, 1, 1)), Vec3(0, 0, -3));
    // Same index, yet the ids differ, so the index alone must not be used to tell bodies apart.
    EXPECT_EQ(fresh.index, front.index);
    EXPECT_NE(fresh, front);
    EXPECT_FALSE(w.valid(front));
    EXPECT_EQ(w.ray(a, b)->body, fresh);
    w.set_transform(front, Transform3D(eng::Mat3(1.0f), Vec3(100, 0, 0)));  // stale: ignored
    // Without a check of the whole id, the old handle would have moved the new body in the same
    // slot.
    EXPECT_EQ(w.position(fresh), Vec3(0, 0, -3));
    EXPECT_EQ(w.body_count(), 2u);
}

TEST(PhysicsWorld, StaticBodiesMoveTurnAndScale) {
    PhysicsWorld w;
    BodyId box = add(w, Shape::box(Vec3(2, 2, 2)), Vec3(0, 0, -5));
    // Moved every frame: the ray follows it.
    for (int i = 0; i < 5; ++i) {
        float x = static_cast<float>(i);
        w.set_transform(box, Transform3D(eng::Mat3(1.0f), Vec3(x, 0, -5)));
        auto hit = w.ray(Vec3(x, 0, 0), Vec3(x, 0, -20));
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->point.z, -4.0f, 1e-3f);
    }
    // Scaled by three along z: the face comes nearer.
    eng::Mat3 scaled(1.0f);
    // Column 2 is the z axis: half depth 1 grows to 3, and -5 + 3 = -2.
    scaled[2] *= 3.0f;
    w.set_transform(box, Transform3D(scaled, Vec3(0, 0, -5)));
    EXPECT_NEAR(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20))->point.z, -2.0f, 1e-3f);
    EXPECT_NEAR(glm::length(w.transform(box).basis[2]), 3.0f, 1e-5f);
    // Turned 45 degrees about y: the ray meets an edge at sqrt(2) from the centre.
    w.set_transform(box, Transform3D(eng::basis_from_euler(Vec3(0, 0.785398f, 0)), Vec3(0, 0, -5)));
    EXPECT_NEAR(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20))->point.z, -5.0f + std::sqrt(2.0f), 1e-3f);
}

TEST(PhysicsWorld, ShapesHaveTheirSizes) {
    struct Case {
        const char* name;
        Shape shape;
        Vec3 from, to;
        float expect_y;  // where a ray from above meets the top
    };
    // Heights and edges are full extents, so a body at the origin has its top at half its height.
    // The capsule's 1.8 includes the round ends; were it only the straight part, the top would be
    // 0.9 + 0.35 = 1.25. The cylinder is hit 0.4 off its axis, near the rim, which tells a flat
    // top from a domed one.
    const Case cases[] = {
        {"box", Shape::box(Vec3(2, 3, 2)), Vec3(0, 10, 0), Vec3(0, -10, 0), 1.5f},
        {"sphere", Shape::sphere(0.8f), Vec3(0, 10, 0), Vec3(0, -10, 0), 0.8f},
        {"cylinder", Shape::cylinder(0.5f, 4.0f), Vec3(0.4f, 10, 0), Vec3(0.4f, -10, 0), 2.0f},
        {"capsule", Shape::capsule(0.35f, 1.8f), Vec3(0, 10, 0), Vec3(0, -10, 0), 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        add(w, c.shape, Vec3(0.0f));
        auto hit = w.ray(c.from, c.to);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->point.y, c.expect_y, 5e-3f);
    }
    // A cylinder of radius 0.5 is missed at 0.55 from its axis.
    PhysicsWorld w;
    add(w, Shape::cylinder(0.5f, 4.0f), Vec3(0.0f));
    EXPECT_FALSE(w.ray(Vec3(0.55f, 0, 10), Vec3(0.55f, 0, -10)));
    EXPECT_TRUE(w.ray(Vec3(0.45f, 0, 10), Vec3(0.45f, 0, -10)));
}

TEST(PhysicsWorld, BrokenOrCollapsedTransformsAreSafe) {
    PhysicsWorld w;
    BodyId box = add(w, Shape::box(Vec3(2, 2, 2)), Vec3(0, 0, -5));
    // Not a number (say, from a damaged message): ignored.
    eng::Mat3 bad(1.0f);
    bad[1][1] = NAN;
    w.set_transform(box, Transform3D(bad, Vec3(0, 0, -5)));
    w.set_transform(box, Transform3D(eng::Mat3(1.0f), Vec3(0, INFINITY, 0)));
    // Neither bad transform is taken in part: the former place and shape both stay.
    EXPECT_EQ(w.position(box), Vec3(0, 0, -5));
    EXPECT_NEAR(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20))->point.z, -4.0f, 1e-3f);
    // Scaled to nothing: it shrinks away, and comes back when scaled up.
    w.set_transform(box, Transform3D(eng::Mat3(0.0f), Vec3(0, 0, -5)));
    // Half a metre above the centre, the ray would meet the full box but clears one shrunk towards
    // its centre.
    EXPECT_FALSE(w.ray(Vec3(0, 0.5f, 0), Vec3(0, 0.5f, -20)));
    w.set_transform(box, Transform3D(eng::Mat3(1.0f), Vec3(0, 0, -5)));
    EXPECT_NEAR(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20))->point.z, -4.0f, 1e-3f);
    BodyDesc d;
    d.shapes = {Shape::sphere(1)};
    d.transform.basis = bad;
    // With no former transform to keep, create refuses the body instead of ignoring the value.
    EXPECT_FALSE(w.create(d));
}

TEST(PhysicsWorld, CompoundBodyIsOneBodyOfSeveralShapes) {
    PhysicsWorld w;
    BodyDesc d;
    // A building: a block and a tower on it, turned a quarter turn.
    d.shapes = {Shape::box(Vec3(10, 4, 6)).at(Vec3(0, 2, 0)), Shape::cylinder(1, 6).at(Vec3(3, 7, 0))};
    // The quarter turn about y takes +x to -z, so the tower at x = 3 stands at z = -20 - 3, and z
    // = -20 + 3 meets the bare half of the block.
    d.transform = Transform3D(eng::basis_from_euler(Vec3(0, 1.5707963f, 0)), Vec3(0, 0, -20));
    BodyId b = w.create(d);
    ASSERT_TRUE(b);
    auto tower = w.ray(Vec3(0, 20, -20 - 3), Vec3(0, -1, -20 - 3));
    auto block = w.ray(Vec3(0, 20, -20 + 3), Vec3(0, -1, -20 + 3));
    ASSERT_TRUE(tower && block);
    EXPECT_EQ(tower->body, b);
    EXPECT_NEAR(tower->point.y, 10.0f, 1e-3f);
    EXPECT_NEAR(block->point.y, 4.0f, 1e-3f);
    // Scaled twice as tall: every part grows and moves up with it.
    eng::Mat3 tall = d.transform.basis;
    // Column 1 is the body's y axis, still upright after the turn. Doubling it moves the tower's
    // centre to 14 and its half height to 6, so its top is 20, and raises the block's top to 8.
    // The last ray runs 1.2 m from the tower's axis, where only a widened tower would be hit
    // first.
    tall[1] *= 2.0f;
    w.set_transform(b, Transform3D(tall, Vec3(0, 0, -20)));
    EXPECT_NEAR(w.ray(Vec3(0, 30, -23), Vec3(0, -1, -23))->point.y, 20.0f, 2e-3f);
    EXPECT_NEAR(w.ray(Vec3(0, 30, -17), Vec3(0, -1, -17))->point.y, 8.0f, 2e-3f);
    // The tower stays 1 m wide: just beside it the ray meets the block.
    EXPECT_NEAR(w.ray(Vec3(0, 30, -24.2f), Vec3(0, -1, -24.2f))->point.y, 8.0f, 2e-3f);
}

TEST(PhysicsWorld, SmallAndShrunkShapesKeepTheirSize) {
    PhysicsWorld w;
    // A 4 cm box is smaller than the default collision margin.
    BodyId tiny = add(w, Shape::box(Vec3(0.04f, 0.04f, 0.04f)), Vec3(0, 0, -1));
    EXPECT_NEAR(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -2))->point.z, -0.98f, 2e-3f);
    // It stands at z = -1, in the way of the rays that follow.
    w.free(tiny);
    // A 1 m box shrunk to a tenth, then grown back.
    BodyId box = add(w, Shape::box(Vec3(1, 1, 1)), Vec3(0, 0, -5));
    w.set_transform(box, Transform3D(eng::Mat3(0.1f), Vec3(0, 0, -5)));
    EXPECT_NEAR(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20))->point.z, -4.95f, 2e-3f);
    w.set_transform(box, Transform3D(eng::Mat3(1.0f), Vec3(0, 0, -5)));
    EXPECT_NEAR(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20))->point.z, -4.5f, 1e-3f);
}

TEST(PhysicsWorld, RefusesShapesThatMakeNoSense) {
    PhysicsWorld w;
    BodyDesc d;
    EXPECT_FALSE(w.create(d));  // no shape
    // One fault each: a zero edge, a negative radius, a NaN radius and a zero height.
    for (Shape s : {Shape::box(Vec3(0, 1, 1)), Shape::sphere(-1), Shape::capsule(NAN, 1), Shape::cylinder(1, 0)}) {
        d.shapes = {s};
        EXPECT_FALSE(w.create(d));
    }
    d.shapes = {Shape::sphere(1)};
    d.transform.origin = Vec3(INFINITY, 0, 0);
    EXPECT_FALSE(w.create(d));
    EXPECT_EQ(w.body_count(), 0u);
}

TEST(PhysicsWorld, RigidBodyFallsAndBounces) {
    struct Case {
        float bounce;
        bool rises_again;
    };
    for (Case c : {Case{0.0f, false}, Case{0.7f, true}}) {
        PhysicsWorld w;
        w.set_gravity(Vec3(0, -22, 0));
        add(w, Shape::box(Vec3(20, 1, 20)), Vec3(0, -0.5f, 0));
        BodyDesc d;
        d.kind = BodyKind::rigid;
        d.shapes = {Shape::sphere(0.1f)};
        d.transform.origin = Vec3(0, 3, 0);
        d.mass = 0.4f;
        d.bounce = c.bounce;
        d.layer = layer::debris;
        d.mask = layer::world;
        BodyId g = w.create(d);
        float lowest = 10, rise = 0;
        bool fell = false;
        for (int i = 0; i < 120; ++i) {
            w.step(1.0f / 60.0f);
            float y = w.position(g).y;
            if (y < lowest) lowest = y;
            // The sphere rests with its centre at 0.1, so below 0.2 it has reached the ground.
            // From then on rise holds the greatest height above the lowest point; lowest is
            // updated first, so the difference is not negative.
            if (lowest < 0.2f) fell = true;
            if (fell) rise = std::max(rise, y - lowest);
        }
        EXPECT_TRUE(fell);
        EXPECT_GT(lowest, 0.05f);  // never through the ground
        // One check serves both cases: without bounce the sphere must stay within 0.3 m, with it
        // the rise must be greater.
        EXPECT_EQ(rise > 0.3f, c.rises_again) << c.bounce;
        EXPECT_EQ(w.ray(Vec3(0, 5, 0), Vec3(0, -5, 0))->kind, BodyKind::rigid);
    }
}

TEST(PhysicsWorld, FastRigidBodyDoesNotPassAThinWall) {
    PhysicsWorld w;
    w.set_gravity(Vec3(0.0f));
    add(w, Shape::box(Vec3(10, 10, 0.2f)), Vec3(0, 0, -10));
    BodyDesc d;
    d.kind = BodyKind::rigid;
    d.shapes = {Shape::sphere(0.08f)};
    d.layer = layer::debris;
    d.mask = layer::world;
    BodyId g = w.create(d);
    // 90 m/s is 1.5 m a step, against a wall 0.2 m thick. Free steps would end at z = -9 and
    // -10.5, neither touching the wall, so a test of end positions alone would let the sphere
    // through.
    w.set_velocity(g, Vec3(0, 0, -90));
    for (int i = 0; i < 30; ++i) w.step(1.0f / 60.0f);
    EXPECT_GT(w.position(g).z, -10.0f);
}

TEST(PhysicsWorld, RigidBodyMaskDecidesWhatStopsIt) {
    PhysicsWorld w;
    w.set_gravity(Vec3(0, -22, 0));
    add(w, Shape::box(Vec3(20, 1, 20)), Vec3(0, -0.5f, 0));
    add(w, Shape::box(Vec3(4, 1, 4)), Vec3(0, 2, 0), layer::vehicle);
    BodyDesc d;
    d.kind = BodyKind::rigid;
    d.shapes = {Shape::sphere(0.2f)};
    d.transform.origin = Vec3(0, 5, 0);
    d.layer = layer::debris;
    d.mask = layer::world;  // passes vehicles
    BodyId through = w.create(d);
    d.transform.origin = Vec3(1, 5, 0);
    d.mask = layer::world | layer::vehicle;
    BodyId stopped = w.create(d);
    for (int i = 0; i < 120; ++i) w.step(1.0f / 60.0f);
    EXPECT_LT(w.position(through).y, 0.5f);
    // The platform's top is 2.5 and the sphere's radius 0.2, so it rests near 2.7, while the other
    // rests near 0.2.
    EXPECT_GT(w.position(stopped).y, 2.4f);
}

TEST(PhysicsWorld, CastShapeFindsTheFirstBodyOnTheWay) {
    PhysicsWorld w;
    BodyId player = add(w, Shape::capsule(0.35f, 1.8f), Vec3(0, 0.9f, 0), layer::player);
    BodyId wall = add(w, Shape::box(Vec3(10, 4, 1)), Vec3(0, 2, 4));
    BodyId ex[] = {player};
    // A camera arm behind the player, ignoring the player's own body.
    auto hit = w.cast_shape(Shape::sphere(0.3f), Vec3(0, 1.7f, 0), Vec3(0, 1.7f, 8), layer::all, ex);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, wall);
    // The wall's near face is at 3.5 and the sphere's centre stops a radius earlier, at 3.2, a
    // fraction of 0.4.
    EXPECT_NEAR(hit->fraction * 8.0f, 3.5f - 0.3f, 0.01f);
    EXPECT_FALSE(w.cast_shape(Shape::sphere(0.3f), Vec3(0, 1.7f, 0), Vec3(0, 1.7f, -8), layer::all, ex));
}

}  // namespace
