/*
 * Checks that the spring arm reaches along its own +z, stops short of what it meets and puts its
 * child at the end. Each change of rotation, mask or exclusion is followed by update_arm() before
 * the length is read.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "physics/physics_world.h"
#include "physics/spring_arm.h"

namespace {

using eng::Vec3;

// Makes a wall 1 m thick centred at z, so its near face is at z - 0.5.
eng::BodyId wall_at(eng::PhysicsWorld& w, float z, uint32_t layer = eng::layer::world) {
    eng::BodyDesc d;
    d.shapes = {eng::Shape::box(Vec3(10, 10, 1))};
    d.transform.origin = Vec3(0, 0, z);
    d.layer = layer;
    return w.create(d);
}

// A 6 m arm with one child. The tree owns both nodes; arm and cam are plain pointers, valid while
// it keeps them.
struct Arm {
    eng::SceneTree tree;
    eng::PhysicsWorld world;
    eng::SpringArm3D* arm = nullptr;
    eng::Node3D* cam = nullptr;
    Arm() {
        auto a = std::make_unique<eng::SpringArm3D>(&world);
        a->spring_length = 6.0f;
        a->margin = 0.3f;
        arm = static_cast<eng::SpringArm3D*>(tree.root()->add_child(std::move(a)));
        cam = static_cast<eng::Node3D*>(arm->add_child(std::make_unique<eng::Node3D>("Cam")));
    }
};

}  // namespace

TEST(SpringArm, ReachesItsFullLengthInTheOpen) {
    Arm a;
    a.arm->update_arm();
    EXPECT_FLOAT_EQ(a.arm->hit_length(), 6.0f);
    EXPECT_EQ(a.cam->position(), Vec3(0, 0, 6));
}

TEST(SpringArm, StopsShortOfAWallByItsMarginAndProbe) {
    Arm a;
    wall_at(a.world, 4.5f);  // near face at z = 4
    a.arm->update_arm();
    // The 0.2 m probe touches at 3.8 m; the margin keeps 0.3 m more.
    EXPECT_NEAR(a.arm->hit_length(), 3.5f, 0.05f);
    EXPECT_NEAR(a.cam->position().z, 3.5f, 0.05f);
}

TEST(SpringArm, FollowsItsOwnTurnAndIgnoresExcludedBodies) {
    Arm a;
    eng::BodyId wall = wall_at(a.world, 4.5f, eng::layer::vehicle);
    a.arm->add_excluded(wall);
    a.arm->update_arm();
    EXPECT_FLOAT_EQ(a.arm->hit_length(), 6.0f);
    a.arm->remove_excluded(wall);
    a.arm->update_arm();
    EXPECT_LT(a.arm->hit_length(), 4.0f);
    // Turned half round, the arm points away from the wall.
    a.arm->set_rotation(Vec3(0, 3.14159265f, 0));
    a.arm->update_arm();
    EXPECT_FLOAT_EQ(a.arm->hit_length(), 6.0f);
    // A mask without the wall's layer passes through it too.
    a.arm->set_rotation(Vec3(0));
    // The arm faces the wall again and the wall is no longer excluded, so the mask alone lets the
    // arm through.
    a.arm->collision_mask = eng::layer::world;
    a.arm->update_arm();
    EXPECT_FLOAT_EQ(a.arm->hit_length(), 6.0f);
}
