/*
 * Checks the combat effects for three things: they free themselves when they should, they get
 * valid orientations for awkward directions, and they share their cached materials. The fixture
 * steps a scene tree without a window in fixed frames, with the effects hung under one world node,
 * and compares the count of live nodes before and after to find leaks. The effects' caches are
 * shared between tests, so they are cleared at both ends of each one. The last test draws a scene
 * off screen and measures how bright it is around chosen points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "combat/fx.h"
#include "render/camera.h"
#include "render/decal.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"

using eng::Vec3;

namespace {

// Looks at the nine numbers of the basis and the three of the origin. An orientation built from
// parallel or zero vectors typically turns up here as NaN.
bool finite(const eng::Transform3D& t) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (!std::isfinite(t.basis[c][r])) return false;
    return std::isfinite(t.origin.x) && std::isfinite(t.origin.y) && std::isfinite(t.origin.z);
}

float gap(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

class Fx : public ::testing::Test {
protected:
    void SetUp() override {
        // The list of bullet holes outlives a test. Left uncleared, the count of 40 would start
        // with handles from an earlier tree.
        vq::fx::clear_caches();
        world = tree.root()->make_child<eng::Node3D>("world");
    }
    // Runs before the fixture's members are destroyed, so the caches are emptied while the tree
    // still exists.
    void TearDown() override { vq::fx::clear_caches(); }

    // Frames of 1/30 s until `seconds` of game time have gone by.
    void run(double seconds) {
        // Rounds up to whole frames: run(0.05) steps two of them.
        for (double t = 0; t < seconds; t += 1.0 / 30.0) loop.step(1.0 / 30.0);
    }
    // The effect just made, as long as it was added last. The world needs at least one child,
    // since the index is the count minus one.
    eng::Node* last_child() const { return world->child(world->child_count() - 1); }

    eng::SceneTree tree;
    // Declared after the tree it refers to, so it is also destroyed before it.
    eng::MainLoop loop{tree};
    // Owned by the tree's root; this is just a view of it.
    eng::Node3D* world = nullptr;
};

TEST_F(Fx, TheFortyFirstBulletHoleFreesTheOldestAtOnceAndAllAreGoneAfterTwentyEightSeconds) {
    // Taken once the root and the world exist, so what is added later is the effects' own nodes.
    size_t base = eng::live_node_count();
    for (int i = 0; i < 40; ++i) vq::fx::bullet_hole(world, {0.2f * i, 1, 0}, {0, 0, 1});
    ASSERT_EQ(vq::fx::decals().size(), 40u);
    // Copies of the handles, because the list itself moves on when the oldest hole is dropped.
    auto first = vq::fx::decals().front();
    auto second = vq::fx::decals()[1];
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->is_queued_for_deletion());

    vq::fx::bullet_hole(world, {0, 2, 0}, {0, 0, 1});
    EXPECT_EQ(vq::fx::decals().size(), 40u);
    EXPECT_FALSE(first);  // a freed node answers no handle, even before the end of the frame
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->is_queued_for_deletion());
    EXPECT_EQ(vq::fx::decals().front(), second);
    run(0.1);
    // A hole is a single node, and the oldest one is gone: 40 more than at the start, not 41.
    EXPECT_EQ(eng::live_node_count(), base + 40);

    // 24.6 seconds have passed after this and 28.6 after the next run, one on either side of the
    // hole's 28 seconds.
    run(24.5);  // not yet faded
    EXPECT_TRUE(second);
    run(4.0);
    // The list keeps its entries when holes fade out; the handles in it just answer none.
    for (const auto& h : vq::fx::decals()) EXPECT_FALSE(h);
    EXPECT_EQ(eng::live_node_count(), base);
}

TEST_F(Fx, BulletHoleFacesOutOfItsSurfaceAndLiesFlatOnFloorsAndCeilings) {
    struct Case {
        Vec3 normal;
        Vec3 facing;
    };
    // A normal that is nearly vertical is treated as exactly vertical, so (0.1, 0.995, 0) faces
    // straight up, while the slope (0, 0.6, 0.8) keeps its own direction.
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 1}},
        {{-1, 0, 0}, {-1, 0, 0}},
        {{0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}},
        {{0, 1, 0}, {0, 1, 0}},
        {{0, -1, 0}, {0, -1, 0}},
        {{0.1f, 0.995f, 0}, {0, 1, 0}},     // within the threshold of vertical: flat
        {{0, -0.99f, 0.141f}, {0, -1, 0}},  // a ceiling, nearly
    };
    for (const Case& c : cases) {
        Vec3 pos(1, 2, 3);
        vq::fx::bullet_hole(world, pos, c.normal);
        auto* hole = dynamic_cast<eng::Decal*>(last_child());
        ASSERT_NE(hole, nullptr);
        eng::Transform3D t = hole->global_transform();
        ASSERT_TRUE(finite(t));
        // A determinant of 1 means a rotation with no change of volume and no mirroring.
        EXPECT_NEAR(glm::determinant(t.basis), 1.0f, 1e-3f);
        // A decal's y axis is the one that points out of the surface.
        EXPECT_LT(gap(glm::normalize(t.y()), glm::normalize(c.facing)), 1e-3f) << c.normal.x << "," << c.normal.y;
        // The offset follows the given normal even where the facing was made vertical: for (0.1,
        // 0.995, 0) the hole still moves by 0.002 along x.
        EXPECT_LT(gap(t.origin, pos + 0.02f * glm::normalize(c.normal)), 1e-4f);
    }
}

TEST_F(Fx, MuzzleFlashAimedAnyWayHasASoundTransformAndPointsAlongTheAim) {
    struct Case {
        Vec3 dir;
        Vec3 forward;  // -z of the holder
    };
    // The length of the aim doesn't matter once it is long enough, so (0, -3, 0) points straight
    // down. The vertical and nearly vertical ones are here because an upward reference vector is
    // then parallel to the aim.
    const Case cases[] = {
        {{0, 1, 0}, {0, 1, 0}},
        {{0, -3, 0}, {0, -1, 0}},
        {{1e-4f, 1, 0}, {0, 1, 0}},
        {{0.2f, 0.98f, 0}, glm::normalize(Vec3(0.2f, 0.98f, 0))},
        {{1, 0, 0}, {1, 0, 0}},
        {{0.05f, 0, 0}, {0, 0, -1}},  // too short to aim: default orientation
        {{0, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        vq::fx::muzzle(world, {0, 1.5f, 0}, c.dir, true);
        auto* holder = dynamic_cast<eng::Node3D*>(last_child());
        ASSERT_NE(holder, nullptr);
        eng::Transform3D t = holder->global_transform();
        ASSERT_TRUE(finite(t));
        EXPECT_NEAR(glm::determinant(t.basis), 1.0f, 1e-3f);
        EXPECT_LT(gap(-t.z(), c.forward), 1e-3f) << c.dir.x << "," << c.dir.y << "," << c.dir.z;
        ASSERT_EQ(holder->child_count(), 2u);
        // The holder can be sound while a part under it isn't, so both children are checked too.
        for (auto& q : holder->children()) EXPECT_TRUE(finite(static_cast<eng::Node3D*>(q.get())->global_transform()));
    }
    // The seven flashes of the cases were all made without a frame between them, and 0.2 seconds
    // is enough to clear them.
    run(0.2);
    EXPECT_EQ(world->child_count(), 0u);
}

TEST_F(Fx, BurningNeverStopsByItself) {
    auto* wreck = world->make_child<eng::Node3D>("wreck");
    auto* fire = vq::fx::burning(wreck);
    ASSERT_NE(fire, nullptr);
    // Counted with the fire already built. The same number after about 91 seconds shows that
    // burning neither loses nodes nor piles them up.
    size_t nodes = eng::live_node_count();
    // Weak handles, so a node freed on the way fails an assertion instead of being read through a
    // dead pointer.
    eng::Weak<eng::Particles3D> f(fire);
    // The smoke hangs under the fire's emitter, but the light hangs under the wreck itself.
    auto* smoke = fire->find_child_of_type<eng::Particles3D>();
    ASSERT_NE(smoke, nullptr);
    eng::Weak<eng::Particles3D> s(smoke);
    auto* light = wreck->find_child_of_type<eng::OmniLight3D>();
    ASSERT_NE(light, nullptr);
    eng::Weak<eng::OmniLight3D> l(light);

    run(90.0);
    std::set<int> energies;
    for (int i = 0; i < 60; ++i) {
        loop.step(1.0 / 60.0);
        ASSERT_TRUE(l);
        EXPECT_GE(l->energy, 1.8f - 1e-3f);
        EXPECT_LE(l->energy, 3.4f + 1e-3f);
        // Rounded to tenths, so the range 1.8 to 3.4 gives whole numbers from 18 to 34. A steady
        // light would leave just one in the set.
        energies.insert(static_cast<int>(std::lround(l->energy * 10)));
    }
    ASSERT_TRUE(f);
    ASSERT_TRUE(s);
    EXPECT_TRUE(f->emitting);
    EXPECT_TRUE(s->emitting);
    EXPECT_GT(f->alive(), 0u);
    EXPECT_GT(s->alive(), 0u);
    EXPECT_GT(energies.size(), 4u);  // still flickering
    EXPECT_EQ(eng::live_node_count(), nodes);
}

TEST_F(Fx, EveryOneShotEffectFreesItselfAndTheNodeCountComesBack) {
    size_t base = eng::live_node_count();
    Vec3 p(3, 1, -2);
    vq::fx::explosion(world, p);
    vq::fx::shockwave(world, p);
    vq::fx::impact(world, p, true);
    vq::fx::impact(world, p, false);
    vq::fx::muzzle(world, p, {0, 0, -1});
    vq::fx::casing(world, p, {1, 0, 0});
    vq::fx::bullet_hole(world, p, {0, 0, 1});
    vq::fx::dust(world, p);
    vq::fx::sparks(world, p);
    // The shared helper is called directly as well, with its own mesh and material, to see that it
    // cleans up too.
    vq::fx::_burst(world, p, 5, 0.4, eng::Mesh::sphere(0.1f, 0.2f, 6, 3), vq::fx::_mat({1, 1, 1}), 1, 2, {0, -1, 0});
    EXPECT_GT(eng::live_node_count(), base);
    run(5.0);
    EXPECT_GT(eng::live_node_count(), base);  // the scorch mark and the hole stay a while
    // 46 seconds in all, which outlasts the scorch mark, the longest lived of these.
    run(41.0);
    EXPECT_EQ(eng::live_node_count(), base);
    EXPECT_EQ(world->child_count(), 0u);
}

TEST_F(Fx, ExplosionHighUpLeavesItsScorchOnTheGroundUnderIt) {
    vq::fx::explosion(world, {10, 30, -4});
    auto* scorch = dynamic_cast<eng::Node3D*>(world->find_child("scorch"));
    ASSERT_NE(scorch, nullptr);
    // The blast was at height 30, but the mark keeps just x and z from it and lies at 0.07,
    // slightly above the ground.
    EXPECT_LT(gap(scorch->global_position(), {10, 0.07f, -4}), 1e-4f);
    run(44.0);
    EXPECT_NE(world->find_child("scorch"), nullptr);
    // From 44 to 45.5 seconds, which brackets the moment when the mark goes.
    run(1.5);
    EXPECT_EQ(world->find_child("scorch"), nullptr);
}

TEST_F(Fx, RimMaterialOfVehiclesIsOneSharedShaderWithItsParameters) {
    auto a = vq::fx::rim_mat(true);
    ASSERT_NE(a, nullptr);
    // Pointers are compared: the same flag gives the same object again, and the other flag a
    // different one.
    EXPECT_EQ(a, vq::fx::rim_mat(true));
    EXPECT_NE(a, vq::fx::rim_mat(false));
    EXPECT_FALSE(a->failed());
    ASSERT_NE(a->param("power"), nullptr);
    // std::get throws if the parameter holds another type, so these lines check the type along
    // with the value.
    EXPECT_FLOAT_EQ(std::get<float>(*a->param("power")), 4.0f);
    EXPECT_FLOAT_EQ(std::get<float>(*a->param("strength")), 0.1f);
    EXPECT_EQ(std::get<eng::Color>(*a->param("rim_color")), eng::Color(0.75f, 0.85f, 1.0f));
}

TEST_F(Fx, BlobShadowsShareOneMaterialAndGoWithTheirParent) {
    auto* body = world->make_child<eng::Node3D>();
    body->set_position({5, 2, 0});
    auto* a = vq::fx::blob_shadow(body, 2.0f, 4.0f, 0.06f);
    auto* b = vq::fx::blob_shadow(world, 1.1f, 1.1f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->material_override, b->material_override);
    EXPECT_FALSE(a->cast_shadow);
    // The parent stands at height 2 and the shadow 0.06 above the parent's origin.
    EXPECT_LT(gap(a->global_position(), {5, 2.06f, 0}), 1e-5f);
    // No height was given here, so this is the default one.
    EXPECT_NEAR(b->position().y, 0.03f, 1e-6f);
    // Measured through the node's transform, so it holds whether the size sits in the mesh or in
    // the scale.
    eng::AABB box = a->mesh->aabb().transformed(a->transform());
    EXPECT_NEAR(box.size.x, 2.0f, 1e-4f);
    EXPECT_NEAR(box.size.z, 4.0f, 1e-4f);
    eng::Weak<eng::MeshInstance3D> wa(a);
    // A shadow has no lifetime of its own: it outlasts a minute and goes when its parent is freed.
    run(60.0);
    EXPECT_TRUE(wa);
    body->queue_free();
    run(0.1);
    EXPECT_FALSE(wa);
}

// An explosion, sparks and a burning wreck a moment after they start, kept as a picture.
TEST(FxLook, ExplosionSparksAndBurningWreckMidEffectAreBrightAndThePictureIsKept) {
    auto gl = testing_support::open_offscreen_gl(640, 400);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 400});
    // This test doesn't use the fixture, so it clears the shared caches itself, here and at its
    // end.
    vq::fx::clear_caches();

    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.08f, 0.1f, 0.16f);
    we->environment->ambient_color = eng::Color(0.25f, 0.27f, 0.32f);
    auto* moon = tree.root()->make_child<eng::DirectionalLight3D>();
    moon->set_rotation({-0.9f, 0.5f, 0});
    moon->energy = 0.35f;
    auto ground_mat = std::make_shared<eng::StandardMaterial>(eng::Color(0.32f, 0.32f, 0.34f));
    tree.root()->make_child<eng::MeshInstance3D>(eng::Mesh::plane({80, 80}), ground_mat);

    auto* wreck = tree.root()->make_child<eng::Node3D>("wreck");
    wreck->set_position({5, 0, 0});
    auto body_mat = std::make_shared<eng::StandardMaterial>(eng::Color(0.1f, 0.09f, 0.08f));
    auto* body = wreck->make_child<eng::MeshInstance3D>(eng::Mesh::box({1.9f, 1.1f, 4.2f}), body_mat);
    body->set_position({0, 0.7f, 0});
    body->material_overlay = vq::fx::rim_mat(true);
    vq::fx::blob_shadow(wreck, 1.35f * 1.9f, 1.2f * 4.2f, 0.06f);
    vq::fx::burning(wreck);

    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->set_position({0, 4.5f, 13});
    cam->look_at({0, 1.5f, 0});
    cam->make_current();

    loop.step(1.0 / 60.0);
    loop.step(1.0 / 60.0);
    for (int i = 0; i < 60; ++i) loop.step(1.0 / 60.0);  // the fire gets going
    vq::fx::explosion(tree.root(), {-5, 0, 0});
    vq::fx::sparks(tree.root(), {0, 1, 3}, 30);
    // 12 frames are 0.2 seconds, while the blast and the sparks are still bright.
    for (int i = 0; i < 12; ++i) loop.step(1.0 / 60.0);
    r->draw(tree);
    r->draw(tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "efectos_explosion_chispas_fuego.png"), "");

    // Bright pixels around a point of the world.
    auto glow_at = [&](Vec3 p) {
        // The size given here has to equal the viewport and the picture, or the point would land
        // on the wrong pixel.
        glm::vec2 px = cam->unproject_position(p, {640, 400});
        int n = 0;
        for (int dy = -30; dy <= 30; ++dy)
            for (int dx = -30; dx <= 30; ++dx) {
                eng::Color c = img->get_pixel(static_cast<int>(px.x) + dx, static_cast<int>(px.y) + dy);
                // The three channels add up to 3 for white, so this asks for an average above 0.7.
                // The square has 61 by 61 pixels, 3721 in all.
                if (c.r + c.g + c.b > 2.1f) ++n;
            }
        return n;
    };
    EXPECT_GT(glow_at({-5, 1.0f, 0}), 100);  // the blast
    EXPECT_GT(glow_at({5, 2.0f, 0}), 40);    // the fire on the wreck
    EXPECT_LT(glow_at({0, 7, -20}), 5);      // night sky away from both
    vq::fx::clear_caches();
}

}  // namespace
