/*
 * Drives instanced batches and particles on the CPU alone, with no window or renderer. Particle
 * settings are written first, then time is advanced with fixed steps, either by calling step()
 * directly or through the scene tree, and the outcome is read from the particle count and from the
 * instances in batch(). Because the steps are fixed, each expected age, fall and size can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "os/random.h"
#include "render/multimesh.h"
#include "render/particles.h"

using namespace eng;

TEST(MultiMeshes, InstancesKeepTheirDataAndBound) {
    MultiMesh mm(Mesh::box({1, 1, 1}), 2);
    mm.set_instance_transform(1, Transform3D(Mat3(2.0f), {10, 0, 0}));
    mm.set_instance_color(1, Color(1, 0, 0));
    size_t i = mm.add_instance(Transform3D(Mat3(1.0f), {-5, 0, 0}), Color(0, 1, 0));
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(mm.instance_count(), 3u);
    EXPECT_EQ(mm.instance_transform(1).origin, Vec3(10, 0, 0));
    EXPECT_EQ(mm.instance_color(2), Color(0, 1, 0));
    EXPECT_EQ(mm.instance_color(0), Color(1, 1, 1, 1));  // new instances are white
    AABB b = mm.aabb();
    // The box is one unit wide: the copy at -5 reaches down to -5.5, and the doubled copy at 10
    // reaches 10 + 1 = 11.
    EXPECT_NEAR(b.position.x, -5.5f, 1e-5f);
    EXPECT_NEAR(b.end().x, 11.0f, 1e-5f);
    // Hiding instance 2 takes it out of the bound, so the low end comes back to instance 0, an
    // untouched copy spanning -0.5 to 0.5.
    mm.visible_instance_count = 2;
    EXPECT_NEAR(mm.aabb().position.x, -0.5f, 1e-5f);
    mm.set_instance_count(1);
    EXPECT_EQ(mm.instance_transform(0).origin, Vec3(0, 0, 0));
    EXPECT_EQ(mm.instance_color(5), Color());  // out of range reads a default
}

TEST(Particles, OneShotBurstLivesItsLifetimeThenStops) {
    SceneTree tree;
    auto* p = tree.root()->make_child<Particles3D>();
    p->amount = 10;
    p->lifetime = 0.5;
    p->explosiveness = 1.0f;
    p->one_shot = true;
    p->emitting = true;
    p->draw_mesh = Mesh::sphere(0.1f, 0.2f, 8, 4);
    // Read before the first step, so that the burst itself is covered by the comparison further
    // down.
    uint64_t draws = rng().draws();
    p->step(0.016);
    EXPECT_EQ(p->alive(), 10u);
    EXPECT_EQ(p->batch()->instance_count(), 10u);
    // 40 steps of 0.016 make 0.64 s, past the 0.5 s lifetime.
    for (int i = 0; i < 40; ++i) p->step(0.016);
    EXPECT_EQ(p->alive(), 0u);
    EXPECT_FALSE(p->emitting);
    EXPECT_EQ(rng().draws(), draws);  // the world's generator is left alone
    // The burst has cleared emitting by now, so restart() has to set it going again by itself.
    p->restart();
    p->step(0.016);
    EXPECT_EQ(p->alive(), 10u);
}

TEST(Particles, SteadyStreamKeepsAboutItsAmountAndFalls) {
    Particles3D p;
    p.amount = 20;
    p.lifetime = 1.0;
    p.emitting = true;
    p.spread = 0;
    p.direction = Vec3(0, 1, 0);
    p.initial_velocity_min = p.initial_velocity_max = 0.0f;
    p.gravity = Vec3(0, -10, 0);
    p.draw_mesh = Mesh::box({0.1f, 0.1f, 0.1f});
    // 1.5 s is one and a half lifetimes, so the first particles have died and been replaced.
    for (int i = 0; i < 150; ++i) p.step(0.01);
    EXPECT_GE(p.alive(), 18u);
    EXPECT_LE(p.alive(), 20u);
    float lowest = 0;
    for (size_t i = 0; i < p.batch()->instance_count(); ++i)
        lowest = std::min(lowest, p.batch()->instance_transform(i).origin.y);
    // A particle near the end of its 1 s has fallen about 10 * 1 * 1 / 2 = 5 units.
    EXPECT_LT(lowest, -3.0f);
    p.emitting = false;
    // 1.1 s outlasts even a particle born just before emission stopped.
    for (int i = 0; i < 110; ++i) p.step(0.01);
    EXPECT_EQ(p.alive(), 0u);
}

TEST(Particles, FinishedOneShotFreesItselfWhenAsked) {
    SceneTree tree;
    auto* p = tree.root()->make_child<Particles3D>();
    p->amount = 4;
    p->lifetime = 0.1;
    p->explosiveness = 1.0f;
    p->one_shot = true;
    p->free_when_finished = true;
    p->emitting = true;
    p->emission_sphere = 2.0f;
    p->initial_velocity_min = p->initial_velocity_max = 0.0f;
    p->gravity = Vec3(0.0f);
    p->draw_mesh = Mesh::box({0.1f, 0.1f, 0.1f});
    // Once the node has freed itself p dangles, so after the loop only this reference may be
    // asked.
    Weak<Particles3D> weak(p);
    tree.process_nodes(0.016);
    // With no speed and no gravity each particle still sits where it was emitted, inside the
    // sphere of radius 2.
    for (size_t i = 0; i < p->batch()->instance_count(); ++i)
        EXPECT_LE(glm::length(p->batch()->instance_transform(i).origin), 2.0f + 1e-4f);
    EXPECT_FALSE(p->finished());
    for (int i = 0; i < 20; ++i) {
        tree.process_nodes(0.016);
        tree.end_of_frame();
    }
    EXPECT_FALSE(weak);
}

TEST(Particles, ColourFollowsTheRampOverLife) {
    Particles3D p;
    p.amount = 1;
    p.lifetime = 1.0;
    p.explosiveness = 1.0f;
    p.emitting = true;
    p.draw_mesh = Mesh::box({0.1f, 0.1f, 0.1f});
    p.color_ramp = Gradient{{0.0f, Color(1, 0, 0, 1)}, {1.0f, Color(0, 0, 1, 1)}};
    p.step(0.001);
    EXPECT_GT(p.batch()->instance_color(0).r, 0.95f);
    // The age is now about 0.8 of the life, so the ramp gives roughly 0.2 red and 0.8 blue.
    for (int i = 0; i < 8; ++i) p.step(0.1);
    EXPECT_GT(p.batch()->instance_color(0).b, 0.7f);
}

TEST(Particles, SizeFollowsItsCurveAndDampingAndSpinDifferPerParticle) {
    Particles3D p;
    p.amount = 6;
    p.lifetime = 1.0;
    p.explosiveness = 1.0f;
    p.one_shot = true;
    p.emitting = true;
    p.spread = 0;
    p.direction = Vec3(1, 0, 0);
    p.initial_velocity_min = p.initial_velocity_max = 5.0f;
    p.gravity = Vec3(0.0f);
    p.damping = 1.0f;
    p.damping_max = 3.0f;
    p.scale_curve = {{0.0f, 0.4f}, {0.3f, 1.0f}, {1.0f, 0.0f}};
    p.draw_mesh = Mesh::box({0.1f, 0.1f, 0.1f});
    p.step(0.001);
    EXPECT_NEAR(glm::length(p.batch()->instance_transform(0).basis[0]), 0.4f, 0.01f);
    for (int i = 0; i < 3; ++i) p.step(0.1);  // about 0.3 of the life
    ASSERT_EQ(p.batch()->instance_count(), 6u);
    float nearest = 1e9f, farthest = 0;
    for (size_t i = 0; i < 6; ++i) {
        Transform3D t = p.batch()->instance_transform(i);
        EXPECT_NEAR(glm::length(t.basis[0]), 1.0f, 0.02f);  // full size at 0.3
        nearest = std::min(nearest, t.origin.x);
        farthest = std::max(farthest, t.origin.x);
        // Slowed by 1 to 3 m/s each second: between 5 - 3 t and 5 - t over about 0.3 s.
        EXPECT_GT(t.origin.x, 1.5f - 0.15f - 0.02f);
        // Undamped travel is 5 * 0.3 = 1.5. Damping d takes off d * 0.3 * 0.3 / 2, which is 0.045
        // for 1 and 0.135 for 3.
        EXPECT_LT(t.origin.x, 1.5f - 0.05f + 0.02f);
    }
    EXPECT_GT(farthest - nearest, 1e-3f);
    for (int i = 0; i < 5; ++i) p.step(0.1);
    // At age 0.8 the curve is on its way from 1 at 0.3 to 0 at 1: (1 - 0.8) / 0.7 is about 0.28.
    EXPECT_NEAR(glm::length(p.batch()->instance_transform(0).basis[0]), 0.28f, 0.02f);  // shrinking to nothing

    Particles3D s;
    s.amount = 1;
    s.explosiveness = 1.0f;
    s.emitting = true;
    s.angular_velocity_min = s.angular_velocity_max = 900.0f;
    s.draw_mesh = Mesh::box({0.1f, 0.1f, 0.1f});
    s.step(0.001);
    Mat3 a = s.batch()->instance_transform(0).basis;
    s.step(0.05);
    Mat3 b = s.batch()->instance_transform(0).basis;
    // 45 degrees turned in 0.05 s, about the particle's own axis.
    float cos_turn = (a[0][0] * b[0][0] + a[0][1] * b[0][1] + a[0][2] * b[0][2] + a[1][0] * b[1][0] +
                      a[1][1] * b[1][1] + a[1][2] * b[1][2] + a[2][0] * b[2][0] + a[2][1] * b[2][1] +
                      a[2][2] * b[2][2] - 1.0f) / 2.0f;
    // For unscaled rotations the summed products are the trace of transpose(a) * b, which equals 1
    // + 2 cos(angle) whatever the spin axis.
    EXPECT_NEAR(cos_turn, std::cos(glm::radians(45.0f)), 0.01f);
}
