#include <gtest/gtest.h>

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
#include "world/look.h"

using eng::Vec3;

// An inner crossing at street level by day, with its markings, both signals
// (axis 0 showing green, axis 1 red), palms, benches and a hydrant, kept as a
// picture for people to look at.
TEST(StreetsLook, AnInnerCrossingByDayShowsItsSignalsLitAndThePictureIsKept) {
    constexpr int W = 960, H = 600;
    auto gl = testing_support::open_offscreen_gl(W, H);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({W, H});

    eng::SceneTree tree;
    testing_support::add_daylight(tree.root(), {-0.9f, 2.4f, 0})->shadow_max_distance = 200.0f;

    eng::rng().set_seed(20261113);
    auto* c = tree.root()->make_child<vq::city>();
    c->build();
    c->build_props();
    c->update_props(1.0);  // axis 0 green, axis 1 red
    ASSERT_EQ(c->light_state(0), 2);
    ASSERT_EQ(c->light_state(1), 0);

    // The first inner crossing whose +x +z block has a bench and a palm near its corner.
    const eng::MultiMeshInstance3D *palms = nullptr, *benches = nullptr;
    for (auto& ch : c->children())
        if (auto* b = dynamic_cast<eng::MultiMeshInstance3D*>(ch.get())) {
            if (b->material_override == vq::look::plain({0.52f, 0.42f, 0.3f}, 0.95f)) palms = b;
            if (b->material_override == vq::look::plain({0.45f, 0.3f, 0.18f}, 0.8f)) benches = b;
        }
    ASSERT_TRUE(palms && benches);
    const auto near_corner = [](const Vec3& corner, const eng::MultiMeshInstance3D* b, float reach) {
        for (size_t i = 0; i < b->multimesh->instance_count(); ++i) {
            const Vec3 o = b->multimesh->instance_transform(i).origin;
            if (o.x > corner.x && o.z > corner.z && glm::distance(o, corner) < reach) return true;
        }
        return false;
    };
    Vec3 q(0.0f);
    bool found = false;
    for (int i = 1; i < 8 && !found; ++i)
        for (int j = 1; j < 8 && !found; ++j) {
            const Vec3 corner = vq::city::block_origin(i, j);
            if (near_corner(corner, benches, 20.0f) && near_corner(corner, palms, 20.0f)) {
                q = vq::city::intersection({i, j});
                found = true;
            }
        }
    ASSERT_TRUE(found);

    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->fov = 60.0f;
    cam->far = 1500.0f;
    // On the corner's sidewalk, where both signals' lamps face.
    cam->set_position(q + Vec3(-11.0f, 2.0f, 13.5f));
    cam->look_at(q + Vec3(2.0f, 2.6f, 1.0f));
    cam->set_cull_mask_value(2, false);
    cam->make_current();

    for (int i = 0; i < 3; ++i) r->draw(tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "cruce_semaforos.png"), "");
}
