/*
 * Renders a box bound to a single bone and reads pixels back to see that the drawn vertices move
 * with that bone. Both tests build the same Scene, draw through a renderer and judge the captured
 * image with red(). The first uses the offscreen context held by gl(); the second opens its own
 * hidden GLES window. Either test is skipped when its context can't be had.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/renderer.h"
#include "render/skinned_mesh.h"
#include "render/window.h"
#include "support/offscreen_gl.h"

using namespace eng;

namespace {

testing_support::OffscreenGl& gl() {
    // The context opens at the first call, and later calls return the same one.
    static testing_support::OffscreenGl g = testing_support::open_offscreen_gl(64, 64);
    return g;
}

// A unit box bound wholly to one bone, seen by an orthographic camera 4 m wide.
struct Scene {
    SceneTree tree;
    Skeleton3D* skel;
    SkinnedMeshInstance3D* box;
    Scene() {
        auto* we = tree.root()->make_child<WorldEnvironment>();
        we->environment->background_color = Color(0, 0, 0, 1);
        auto* cam = tree.root()->make_child<Camera3D>();
        cam->projection = Projection::Orthogonal;
        cam->size = 4.0f;
        cam->set_position({0, 0, 5});
        cam->make_current();
        auto* sun = tree.root()->make_child<DirectionalLight3D>();
        sun->shadow = true;
        skel = tree.root()->make_child<Skeleton3D>();
        skel->add_bone("B", -1, {});
        auto mesh = Mesh::box(Vec3(1.0f));
        SurfaceArrays& s = mesh->mutable_surface(0);
        // Every vertex names bone 0 in its four slots, but the weights put everything on the
        // first, so the box moves rigidly with that bone.
        s.bone_indices.assign(s.positions.size(), Vec4(0.0f));
        s.bone_weights.assign(s.positions.size(), Vec4(1, 0, 0, 0));
        mesh->mark_changed();
        auto mat = std::make_shared<StandardMaterial>(Color(1, 0, 0, 1));
        // Unshaded keeps the red independent of the sun, which red() relies on for its fixed
        // thresholds.
        mat->unshaded = true;
        box = skel->make_child<SkinnedMeshInstance3D>(mesh, mat);
        auto skin = std::make_shared<Skin>();
        skin->bone_names = {"B"};
        // An identity inverse bind means a bone translation shifts the box by exactly that amount.
        skin->inverse_bind = {Mat4(1.0f)};
        box->skin = skin;
    }
};

// The green limit rejects white and yellow; blue isn't looked at.
bool red(const Color& c) { return c.r > 0.5f && c.g < 0.2f; }

}  // namespace

TEST(GlSkinning, VerticesFollowTheirBoneWhenDrawn) {
    if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
    Renderer* r = gl().renderer.get();
    r->set_viewport_size({64, 64});
    Scene s;
    r->draw(s.tree);
    auto before = r->capture();
    ASSERT_TRUE(before);
    // The 4 m view over 64 pixels gives 16 pixels per metre, so the 1 m box covers about columns
    // 24 to 40: column 32 is inside it and 56 is background.
    EXPECT_TRUE(red(before->get_pixel(32, 32)));
    EXPECT_FALSE(red(before->get_pixel(56, 32)));

    BonePose p;
    // 1.5 m is 24 pixels, which moves the box's centre from column 32 to 56 and uncovers the
    // middle.
    p.position = Vec3(1.5f, 0, 0);  // the bone carries the box to the right edge
    s.skel->set_bone_pose(0, p);
    r->draw(s.tree);
    auto after = r->capture();
    ASSERT_TRUE(after);
    EXPECT_FALSE(red(after->get_pixel(32, 32)));
    EXPECT_TRUE(red(after->get_pixel(56, 32)));
}

TEST(GlSkinning, SkinnedDrawsCompileOnGlesToo) {
    WindowOptions o;
    o.width = 64;
    o.height = 64;
    o.hidden = true;
    o.gles = true;
    std::string err;
    auto win = Window::open(o, &err);
    if (!win) GTEST_SKIP() << "no GLES context: " << err;
    auto r = Renderer::create_gl(*win, &err);
    ASSERT_NE(r, nullptr) << err;
    r->set_viewport_size({64, 64});
    Scene s;
    // A perspective view, so the sun's shadow pass runs the skinned depth program as well.
    auto* cam = s.tree.root()->make_child<Camera3D>();
    // The camera shares the posed bone's x of 1.5, so the moved box lands on the centre pixel; a
    // box left at the origin would be off to the side.
    cam->set_position({1.5f, 0, 4});
    cam->make_current();
    BonePose p;
    p.position = Vec3(1.5f, 0, 0);
    s.skel->set_bone_pose(0, p);
    r->draw(s.tree);
    auto img = r->capture();
    ASSERT_TRUE(img);
    EXPECT_TRUE(red(img->get_pixel(32, 32)));
    // Releases the renderer while the scene and the window still exist; left to scope exit, the
    // scene would be destroyed before it.
    r.reset();
}
