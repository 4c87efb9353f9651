/*
 * Draws the character skins side by side in an offscreen window and checks single pixels of the
 * captured picture. The scene is stepped first so that poses and accessories are in place, then
 * drawn once, and points in body space are projected through the same camera to find the pixels to
 * read. The checks compare colours loosely, because exact shades depend on lighting.
 */
#include "people/character.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"

using vq::character;

namespace {

testing_support::OffscreenGl& gl() {
    // The context is opened on first use and shared by later calls. If it failed, the renderer is
    // empty and the test skips itself.
    static testing_support::OffscreenGl g = testing_support::open_offscreen_gl(640, 360);
    return g;
}

// Sums the channel differences and ignores alpha, so black against white gives 3.
float distance(const eng::Color& a, const eng::Color& b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

}  // namespace

// The four skins side by side in their idle pose, the second one in a cap and sunglasses.
TEST(CharacterLook, FourSkinsIdleWithCapAndGlassesOnOne) {
    if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
    ASSERT_EQ(character::preload(), "");
    eng::Renderer* r = gl().renderer.get();
    r->set_viewport_size({640, 360});
    eng::SceneTree tree;
    eng::MainLoop loop(tree);
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.55f, 0.62f, 0.7f);
    auto* floor = tree.root()->make_child<eng::MeshInstance3D>(eng::Mesh::plane({12, 12}),
                                                               std::make_shared<eng::StandardMaterial>(eng::Color(0.5f, 0.5f, 0.48f)));
    (void)floor;
    auto* sun = tree.root()->make_child<eng::DirectionalLight3D>();
    sun->set_rotation({-0.9f, 0.5f, 0.0f});
    sun->shadow = true;
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->set_position({0, 1.15f, 3.2f});
    cam->look_at({0, 0.95f, 0});
    cam->make_current();

    std::vector<character*> bodies;
    for (size_t i = 0; i < character::SKINS.size(); ++i) {
        auto c = std::make_unique<character>();
        c->skin = character::SKINS[i];
        // The bodies stand 1.1 apart and centred for four skins: x is -1.65, -0.55, 0.55 and 1.65.
        c->set_position({-1.65f + 1.1f * static_cast<float>(i), 0, 0});
        bodies.push_back(static_cast<character*>(tree.root()->add_child(std::move(c))));
    }
    bodies[1]->apply_look("|gorra,gafas");
    // Half a second of frames gives the deferred accessories time to be created before they are
    // counted and drawn.
    for (int i = 0; i < 30; ++i) loop.step(1.0 / 60.0);
    ASSERT_EQ(bodies[1]->acc_nodes.size(), 2u);

    r->draw(tree);
    auto img = r->capture();
    ASSERT_TRUE(img);
    EXPECT_EQ(testing_support::keep_picture(*img, "personajes.png"), "");

    eng::Vec2 size(static_cast<float>(img->width()), static_cast<float>(img->height()));
    // Takes an offset from the body's origin and returns the colour drawn there. The point must
    // lie inside the view, since the pixel position is not clamped.
    auto at = [&](const character* c, eng::Vec3 local) {
        eng::Vec2 p = cam->unproject_position(c->global_position() + local, size);
        return img->get_pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // A pixel near the top centre, above the heads, serves as the background sample.
    eng::Color bg = img->get_pixel(320, 8);
    // Every body shows, and the chests of any two differ plainly.
    std::vector<eng::Color> chests;
    for (auto* c : bodies) {
        chests.push_back(at(c, {0, 1.2f, 0.12f}));
        EXPECT_GT(distance(chests.back(), bg), 0.15f);
    }
    for (size_t i = 0; i < chests.size(); ++i)
        for (size_t j = i + 1; j < chests.size(); ++j)
            EXPECT_GT(distance(chests[i], chests[j]), 0.15f) << i << " vs " << j;
    // The cap is dark where the bare heads show hair or skin.
    eng::Color cap = at(bodies[1], {0, 1.78f, 0.05f});
    // A sum below 0.9 means an average under 0.3 per channel.
    EXPECT_LT(cap.r + cap.g + cap.b, 0.9f);
}
