/*
 * Puts scene nodes that own physics bodies into a real world and checks them through rays and
 * positions. A node hands its transform, scale and shapes down to its body, and motion comes back
 * through move_and_slide or sync_from_physics. Where a test has both, the world is declared before
 * the tree, so the tree and its nodes are destroyed first. One test turns that order round and
 * drops the world under a living node.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/scene_tree.h"
#include "physics/physics_body.h"

namespace {

using eng::CharacterBody3D;
using eng::PhysicsWorld;
using eng::RigidBody3D;
using eng::Shape;
using eng::StaticBody3D;
using eng::Vec3;
namespace layer = eng::layer;

TEST(PhysicsBodyNode, StaticBodyFollowsItsNodeAndAnswersItAsOwner) {
    PhysicsWorld w;
    eng::SceneTree tree;
    auto* wall = tree.root()->make_child<StaticBody3D>(w, std::vector{Shape::box(Vec3(2, 2, 2))});
    wall->set_position(Vec3(0, 0, -10));
    auto hit = w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->owner, wall->handle());
    EXPECT_EQ(hit->owner.get(), wall);
    EXPECT_NEAR(hit->point.z, -9.0f, 1e-3f);
    // Scaling the node scales the collider.
    wall->set_scale(Vec3(1, 1, 4));
    // Depth 2 times 4 is 8, so the near face lies 4 m before the centre: -10 + 4 = -6.
    EXPECT_NEAR(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20))->point.z, -6.0f, 1e-3f);
    wall->set_collision_enabled(false);
    EXPECT_FALSE(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20)));
    wall->set_collision_enabled(true);
    EXPECT_TRUE(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20)));
}

TEST(PhysicsBodyNode, BodyCollidesOnlyInsideTheTreeAndGoesWithItsNode) {
    PhysicsWorld w;
    eng::SceneTree tree;
    auto loose = std::make_unique<StaticBody3D>(w, std::vector{Shape::sphere(1)});
    loose->set_position(Vec3(0, 0, -5));
    EXPECT_TRUE(w.valid(loose->body()));
    // The body exists from construction, but rays pass it until its node joins the tree.
    EXPECT_FALSE(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20)));
    auto* node = static_cast<StaticBody3D*>(tree.root()->add_child(std::move(loose)));
    EXPECT_TRUE(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20)));
    // Copied now, because node dangles once end_of_frame has deleted the queued node.
    eng::BodyId id = node->body();
    node->queue_free();
    tree.end_of_frame();
    EXPECT_FALSE(w.valid(id));
    EXPECT_FALSE(w.ray(Vec3(0, 0, 0), Vec3(0, 0, -20)));
}

TEST(PhysicsBodyNode, NodeOutlivingItsWorldIsHarmless) {
    auto w = std::make_unique<PhysicsWorld>();
    auto body = std::make_unique<CharacterBody3D>(*w, Shape::capsule(0.35f, 1.8f), layer::player, layer::world);
    // From here the node has no world; moving, placing and destroying it must each cope with that.
    w.reset();
    EXPECT_EQ(body->world(), nullptr);
    body->velocity = Vec3(1, 0, 0);
    body->move_and_slide(1.0 / 60.0);
    body->set_position(Vec3(3, 0, 0));
    body.reset();
}

TEST(PhysicsBodyNode, CharacterSlidesAndMovesItsNode) {
    PhysicsWorld w;
    eng::SceneTree tree;
    tree.root()->make_child<StaticBody3D>(w, std::vector{Shape::box(Vec3(40, 1, 40)).at(Vec3(0, -0.5f, 0))});
    auto* wall = tree.root()->make_child<StaticBody3D>(w, std::vector{Shape::box(Vec3(40, 4, 1))});
    wall->set_position(Vec3(0, 2, -5));
    // Feet at the origin, capsule centred 0.9 m up.
    auto* p = tree.root()->make_child<CharacterBody3D>(w, Shape::capsule(0.35f, 1.8f).at(Vec3(0, 0.9f, 0)),
                                                       layer::player, layer::world | layer::vehicle);
    p->set_position(Vec3(0, 0.5f, 0));
    for (int i = 0; i < 90; ++i) {
        // Gravity adds to the y speed left by the last slide, while z is set anew since the wall
        // takes it away. At 6 m/s the 1.5 s loop allows 9 m, more than twice the way to the wall.
        p->velocity = Vec3(0, p->velocity.y - 22.0f / 60.0f, -6);
        if (p->is_on_floor()) p->velocity.y = 0;
        p->move_and_slide(1.0 / 60.0);
    }
    EXPECT_TRUE(p->is_on_floor());
    EXPECT_NEAR(p->position().y, 0.0f, 0.03f);
    // The wall's near face is at -5 + 0.5 = -4.5, and the capsule's axis stops one radius short of
    // it, at -4.15.
    EXPECT_NEAR(p->position().z, -4.5f + 0.35f, 0.03f);
    EXPECT_NEAR(p->velocity.z, 0.0f, 0.01f);
    // Teleport: setting the node's position moves the body without a sweep.
    p->set_position(Vec3(0, 0.2f, -10));
    // This place lies beyond the wall, where a swept move would have been stopped.
    EXPECT_NEAR(w.position(p->body()).z, -10.0f, 1e-5f);
    EXPECT_NEAR(w.position(p->body()).y, 0.2f, 1e-5f);
}

TEST(PhysicsBodyNode, ColliderCanBeSizedAfterCreation) {
    PhysicsWorld w;
    eng::SceneTree tree;
    // A vehicle learns its size when it is set up, after it was made.
    auto* car = tree.root()->make_child<CharacterBody3D>(w, Shape::box(Vec3(1, 1, 1)), layer::vehicle, layer::world);
    car->set_position(Vec3(0, 0, -10));
    EXPECT_NEAR(w.ray(Vec3(0, 0.2f, 0), Vec3(0, 0.2f, -20))->point.z, -9.5f, 1e-3f);
    // The new box spans y from 0.1 to 1.5, so the ray at 0.2 still meets it, now at -10 + 2.2 =
    // -7.8.
    EXPECT_TRUE(car->set_shapes({Shape::box(Vec3(2, 1.4f, 4.4f)).at(Vec3(0, 0.8f, 0))}));
    auto hit = w.ray(Vec3(0, 0.2f, 0), Vec3(0, 0.2f, -20));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.z, -7.8f, 1e-3f);
    EXPECT_EQ(hit->owner, car->handle());
    EXPECT_FALSE(car->set_shapes({}));
    EXPECT_NEAR(w.ray(Vec3(0, 0.2f, 0), Vec3(0, 0.2f, -20))->point.z, -7.8f, 1e-3f);
}

TEST(PhysicsBodyNode, RigidBodyCarriesItsNode) {
    PhysicsWorld w;
    w.set_gravity(Vec3(0, -22, 0));
    eng::SceneTree tree;
    tree.root()->make_child<StaticBody3D>(w, std::vector{Shape::box(Vec3(40, 1, 40)).at(Vec3(0, -0.5f, 0))});
    auto* g = tree.root()->make_child<RigidBody3D>(w, std::vector{Shape::sphere(0.1f)}, 0.4f, 0.3f);
    g->set_position(Vec3(0, 2, 0));
    g->set_velocity(Vec3(5, 3, 0));
    for (int i = 0; i < 60; ++i) {
        tree.physics_process_nodes(1.0 / 60.0);
        w.step(1.0f / 60.0f);
    }
    // The loop ends with a step, so the node is brought up to the body's latest place before it is
    // read.
    g->sync_from_physics();
    EXPECT_GT(g->position().x, 1.0f);
    EXPECT_NEAR(g->position().y, 0.1f, 0.05f);
}

}  // namespace
