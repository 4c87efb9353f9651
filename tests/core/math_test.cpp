#include <gtest/gtest.h>

#include "core/math.h"
#include "core/node3d.h"
#include "core/scene_tree.h"

using namespace eng;

TEST(Math, EulerAnglesSurviveARoundTripThroughABasis) {
    const Vec3 cases[] = {{0, 0, 0}, {0.3f, -1.2f, 0.7f}, {-1.0f, 2.5f, -0.4f}, {1.2f, 0.1f, 3.0f}};
    for (const Vec3& e : cases) {
        Vec3 back = euler_from_basis(basis_from_euler(e));
        Mat3 a = basis_from_euler(e), b = basis_from_euler(back);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-5f);
    }
}

TEST(Math, LookingAtTurnsMinusZTowardTheTarget) {
    Mat3 b = basis_looking_at(Vec3(1, 0, 0));
    Vec3 front = -b[2];
    EXPECT_NEAR(front.x, 1.0f, 1e-6f);
    EXPECT_NEAR(b[1].y, 1.0f, 1e-6f);
    // Straight up still gives an orthonormal basis.
    Mat3 up = basis_looking_at(Vec3(0, 1, 0));
    EXPECT_NEAR(glm::determinant(up), 1.0f, 1e-5f);
}

TEST(Node3DTransforms, GlobalTransformComposesAncestors) {
    SceneTree tree;
    auto* a = tree.root()->make_child<Node3D>("a");
    a->set_position(Vec3(10, 0, 0));
    a->set_rotation(Vec3(0, 1.5707963f, 0));
    auto* b = a->make_child<Node3D>("b");
    b->set_position(Vec3(0, 0, -2));
    Vec3 g = b->global_position();
    EXPECT_NEAR(g.x, 8.0f, 1e-5f);
    EXPECT_NEAR(g.z, 0.0f, 1e-5f);
    b->set_global_position(Vec3(0, 5, 0));
    Vec3 back = b->global_position();
    EXPECT_NEAR(back.x, 0.0f, 1e-4f);
    EXPECT_NEAR(back.y, 5.0f, 1e-4f);
}

TEST(Node3DTransforms, LookAtKeepsTheLocalScaleUnderAScaledParent) {
    SceneTree tree;
    auto* parent = tree.root()->make_child<Node3D>("parent");
    parent->set_scale(Vec3(2.0f));
    auto* child = parent->make_child<Node3D>("child");
    child->set_position(Vec3(1, 0, 0));
    child->look_at(Vec3(2, 0, -10));
    EXPECT_NEAR(child->scale().x, 1.0f, 1e-5f);
    EXPECT_NEAR(child->scale().z, 1.0f, 1e-5f);
    Vec3 front = -glm::normalize(child->global_transform().basis[2]);
    Vec3 want = glm::normalize(Vec3(2, 0, -10) - child->global_position());
    EXPECT_NEAR(glm::dot(front, want), 1.0f, 1e-5f);
    // Looking at its own position changes nothing.
    Transform3D before = child->transform();
    child->look_at(child->global_position());
    EXPECT_EQ(child->transform().basis, before.basis);
}
