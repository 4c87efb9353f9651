#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/scene_tree.h"
#include "os/random.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/multimesh.h"
#include "render/renderer.h"
#include "support/daylight.h"
#include "support/offscreen_gl.h"
#include "world/city.h"

using eng::Vec3;

// A street at noon: a bus shelter with its lit poster, the next pieces of
// furniture along the road, the wear on the asphalt and a patch of grass the
// test plants beside the shelter, kept as a picture for people to look at.
TEST(DressingLook, AStreetAtNoonWithAShelterWearAndGrassIsKept) {
    constexpr int W = 960, H = 600;
    auto gl = testing_support::open_offscreen_gl(W, H);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({W, H});

    eng::SceneTree tree;
    testing_support::add_daylight(tree.root(), {-1.2f, 0.4f, 0})->shadow_max_distance = 150.0f;

    eng::rng().set_seed(20261113);
    auto* c = tree.root()->make_child<vq::city>();
    c->build();
    c->build_props();

    // The shelter with the most wear on the road before it.
    std::vector<Vec3> wear;
    for (auto& ch : c->children())
        if (auto* b = dynamic_cast<eng::MultiMeshInstance3D*>(ch.get()))
            if (b->multimesh->instance_count() > 0 && b->multimesh->instance_count() <= 144 &&
                std::abs(b->multimesh->instance_transform(0).origin.y - 0.044f) < 0.0015f)
                for (size_t i = 0; i < b->multimesh->instance_count(); ++i)
                    wear.push_back(b->multimesh->instance_transform(i).origin);
    const eng::Node3D* shelter = nullptr;
    size_t best = 0;
    for (auto& ch : c->children())
        if (ch->name() == "Shelter") {
            const auto* n = static_cast<const eng::Node3D*>(ch.get());
            const Vec3 front = n->position() + Vec3(0.0f, 0.0f, 9.2f);
            size_t near = 0;
            for (const Vec3& w : wear)
                if (std::abs(w.z - front.z) < 7.0f && std::abs(w.x - front.x) < 16.0f) ++near;
            if (!shelter || near > best) shelter = n, best = near;
        }
    ASSERT_TRUE(shelter);
    const Vec3 p = shelter->position();
    c->grass_blades(p + Vec3(-5.5f, 0.14f, -1.5f), 1.6f, 0.0f, 900, 77);

    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->fov = 60.0f;
    cam->far = 1500.0f;
    // On the road before it, looking back at its open side.
    cam->set_position(p + Vec3(9.0f, 3.4f, 15.0f));
    cam->look_at(p + Vec3(-1.0f, 0.4f, 3.0f));
    cam->set_cull_mask_value(2, false);
    cam->make_current();

    for (int i = 0; i < 3; ++i) r->draw(tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "calle_mobiliario.png"), "");
}
