/*
 * Checks the rotation helpers and how Node3D combines its own transform with those of its
 * ancestors. The first tests work on bare matrices; the rest build small trees and compare global
 * positions and bases with values worked out by hand or multiplied together in the test. Moves,
 * scales and changes of parent are made between reads, so a world transform that fails to follow
 * its ancestors shows up.
 */
#include <gtest/gtest.h>

#include "core/math.h"
#include "core/node3d.h"
#include "core/scene_tree.h"

using namespace eng;

TEST(Math, EulerAnglesSurviveARoundTripThroughABasis) {
    const Vec3 cases[] = {{0, 0, 0}, {0.3f, -1.2f, 0.7f}, {-1.0f, 2.5f, -0.4f}, {1.2f, 0.1f, 3.0f}};
    for (const Vec3& e : cases) {
        Vec3 back = euler_from_basis(basis_from_euler(e));
        // The matrices are compared instead of the angles, because one rotation can be written as
        // several angle triples and the one that comes back need not be the one put in.
        Mat3 a = basis_from_euler(e), b = basis_from_euler(back);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-5f);
    }
}

TEST(Math, LookingAtTurnsMinusZTowardTheTarget) {
    Mat3 b = basis_looking_at(Vec3(1, 0, 0));
    // Indexing a matrix gives a column, so b[2] is the local Z axis and its negative is the
    // forward direction.
    Vec3 front = -b[2];
    EXPECT_NEAR(front.x, 1.0f, 1e-6f);
    EXPECT_NEAR(b[1].y, 1.0f, 1e-6f);
    // Straight up still gives an orthonormal basis.
    Mat3 up = basis_looking_at(Vec3(0, 1, 0));
    // Looking along the usual up axis leaves no sideways direction from a cross product. A basis
    // that collapsed there would have determinant 0 or NaN instead of 1.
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
    // The quarter turn about Y carries (0, 0, -2) to (-2, 0, 0), and the parent's 10 makes it 8.
    EXPECT_NEAR(g.x, 8.0f, 1e-5f);
    EXPECT_NEAR(g.z, 0.0f, 1e-5f);
    // The target is in world space, so it has to be converted through the moved and turned parent
    // before it can be stored as a local position.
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
    // The parent's factor of 2 must not leak into the child's own scale while the world-space
    // direction is turned into a local rotation.
    EXPECT_NEAR(child->scale().x, 1.0f, 1e-5f);
    EXPECT_NEAR(child->scale().z, 1.0f, 1e-5f);
    // The global basis still carries the parent's scale, so the column has length 2 and must be
    // normalized before the dot product.
    Vec3 front = -glm::normalize(child->global_transform().basis[2]);
    Vec3 want = glm::normalize(Vec3(2, 0, -10) - child->global_position());
    EXPECT_NEAR(glm::dot(front, want), 1.0f, 1e-5f);
    // Looking at its own position changes nothing.
    Transform3D before = child->transform();
    // The direction to the target has zero length here, and normalizing it would fill the basis
    // with NaN.
    child->look_at(child->global_position());
    EXPECT_EQ(child->transform().basis, before.basis);
}

TEST(Node3DTransforms, WorldTransformsFollowEveryMoveAboveThem) {
    SceneTree tree;
    auto* city = tree.root()->make_child<Node3D>("city");
    Node* holder = city->make_child<Node>("holder");  // not 3D: its children follow the city
    auto* block = holder->make_child<Node3D>("block");
    auto* prop = block->make_child<Node3D>("prop");
    auto* other = city->make_child<Node3D>("other");
    block->set_position(Vec3(4, 0, 0));
    prop->set_position(Vec3(0, 1, 0));
    other->set_position(Vec3(0, 0, 9));
    // Composed from the top, exactly as it always was.
    auto composed = [](const Node3D* n) {
        Transform3D t = n->transform();
        // Ancestors are multiplied in from the left, nearest first, so the topmost transform is
        // applied last.
        for (const Node3D* p = n->parent_3d(); p; p = p->parent_3d()) t = p->transform() * t;
        return t;
    };
    auto same = [&](const Node3D* n) {
        const Transform3D a = n->global_transform(), b = composed(n);
        return a.basis == b.basis && a.origin == b.origin;
    };
    // Reading once before anything moves matters: a world transform remembered from here would be
    // out of date after each change below.
    EXPECT_TRUE(same(prop));
    city->set_rotation(Vec3(0, 0.7f, 0));  // a static parent moves: its children's world moves
    EXPECT_TRUE(same(prop));
    EXPECT_TRUE(same(block));
    block->set_scale(Vec3(2.0f));
    EXPECT_TRUE(same(prop));
    // remove_child hands over ownership and add_child takes it, so the block and its prop stay
    // alive through the move.
    other->add_child(holder->remove_child(block));  // moved under another parent
    EXPECT_TRUE(same(prop));
    // The block's scale of 2 doubles the prop's offset of 1, giving (4, 2, 0) relative to "other".
    // The city's rotation does not change that distance.
    EXPECT_NEAR(glm::distance(prop->global_position(), other->global_position()), glm::length(Vec3(4, 2, 0)), 1e-4f);
    auto detached = other->remove_child(block);
    // With no ancestor above the block, the city and "other" must drop out completely. The pointer
    // stays valid because detached owns the subtree.
    EXPECT_EQ(prop->global_position(), Vec3(4, 2, 0));
    holder->add_child(std::move(detached));
    EXPECT_TRUE(same(prop));
}
