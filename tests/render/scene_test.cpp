/*
 * Exercises the scene side of rendering without drawing anything on a display. A null renderer
 * walks a tree and reports its statistics. Cameras are checked for which one is current in each
 * view and for the mapping between world and screen. The rest covers layer masks, the order in
 * which an instance picks its material, and shader materials made from a file name or from source
 * text.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "os/log.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/render_target.h"
#include "render/renderer.h"

using namespace eng;

TEST(NullRenderer, WalksTheWholeTreeWithoutADisplay) {
    SceneTree tree;
    auto mat = std::make_shared<StandardMaterial>(Color(1, 0, 0));
    auto* box = tree.root()->make_child<MeshInstance3D>(Mesh::box({1, 1, 1}), mat);
    box->make_child<OmniLight3D>();
    tree.root()->make_child<DirectionalLight3D>();
    tree.root()->make_child<WorldEnvironment>();
    auto* target = tree.root()->make_child<RenderTarget3D>(glm::ivec2(64, 64));
    target->make_child<Camera3D>();
    auto r = Renderer::create_null();
    ASSERT_TRUE(r->is_null());
    r->draw(tree);
    // The seven are the root, the box, its omni light, the directional light, the environment, the
    // render target and the camera inside it.
    EXPECT_EQ(r->stats().node_count, 7u);
    EXPECT_EQ(r->stats().draw_calls, 0u);
    EXPECT_FALSE(r->capture().has_value());
    // The target counts its frame even though the null renderer issues no draw calls.
    EXPECT_EQ(target->frames_drawn(), 1u);
}

TEST(Cameras, MakeCurrentClearsOnlyTheSameView) {
    SceneTree tree;
    auto* a = tree.root()->make_child<Camera3D>();
    auto* b = tree.root()->make_child<Camera3D>();
    auto* target = tree.root()->make_child<RenderTarget3D>();
    auto* c = target->make_child<Camera3D>();
    a->make_current();
    c->make_current();
    // Making b current last is the point of the order: it must take over from a, which shares the
    // window view, and leave c alone inside the target.
    b->make_current();
    EXPECT_FALSE(a->current());
    EXPECT_TRUE(b->current());
    EXPECT_TRUE(c->current());
    EXPECT_EQ(target->camera(), c);
}

TEST(Cameras, WindowCurrentSkipsOffScreenViews) {
    SceneTree tree;
    auto* target = tree.root()->make_child<RenderTarget3D>();
    auto* map_cam = target->make_child<Camera3D>();
    map_cam->make_current();
    // A camera below a render target belongs to that target's view, so being current there does
    // not make it the window's camera.
    EXPECT_EQ(Camera3D::window_current(tree), nullptr);
    auto* eye = tree.root()->make_child<Camera3D>();
    EXPECT_EQ(Camera3D::window_current(tree), nullptr);  // not current yet
    eye->make_current();
    EXPECT_EQ(Camera3D::window_current(tree), eye);
}

TEST(Cameras, WorldPointsMapToScreenAndBack) {
    SceneTree tree;
    auto* cam = tree.root()->make_child<Camera3D>();
    cam->set_position({0, 0, 10});
    Vec2 vp(800, 600);
    // The camera sits at z = 10 and looks down -z, so the origin falls in the middle of the 800 x
    // 600 view. Despite its name, unproject_position goes from world to screen, and
    // project_ray_normal from screen to world.
    Vec2 centre = cam->unproject_position({0, 0, 0}, vp);
    EXPECT_NEAR(centre.x, 400.0f, 0.01f);
    EXPECT_NEAR(centre.y, 300.0f, 0.01f);
    Vec2 up = cam->unproject_position({0, 1, 0}, vp);
    // Screen y grows downwards, so a higher point gets a smaller value.
    EXPECT_LT(up.y, 300.0f);
    EXPECT_TRUE(cam->is_position_behind({0, 0, 20}));
    Vec3 ray = cam->project_ray_normal({400, 300}, vp);
    EXPECT_NEAR(ray.z, -1.0f, 1e-4f);
    cam->projection = Projection::Orthogonal;
    // In orthogonal projection size is the full height of the view: 20 units reach 10 above the
    // axis, so the point at y = 10 lands on the top edge, row 0.
    cam->size = 20;
    EXPECT_NEAR(cam->unproject_position({0, 10, 0}, vp).y, 0.0f, 0.01f);
}

TEST(Layers, MaskValuesCountFromOne) {
    MeshInstance3D m;
    m.layers = 0;
    // Layer n is bit n - 1, so layer 2 sets the value 2. A number out of range leaves the mask as
    // it was.
    m.set_layer_mask_value(2, true);
    EXPECT_EQ(m.layers, 2u);
    EXPECT_TRUE(m.layer_mask_value(2));
    m.set_layer_mask_value(21, true);  // past the last layer
    EXPECT_EQ(m.layers, 2u);
}

TEST(Materials, InstancePicksOverrideThenSurfaceThenMesh) {
    auto own = std::make_shared<StandardMaterial>();
    auto per = std::make_shared<StandardMaterial>();
    auto over = std::make_shared<StandardMaterial>();
    auto mesh = Mesh::box({1, 1, 1});
    // The materials are set from the weakest place to the strongest, so every step shows the new
    // one winning over those already there.
    mesh->set_surface_material(0, own);
    MeshInstance3D mi(mesh);
    EXPECT_EQ(mi.active_material(0), own);
    mi.set_surface_override_material(0, per);
    EXPECT_EQ(mi.active_material(0), per);
    mi.material_override = over;
    EXPECT_EQ(mi.active_material(0), over);
}

TEST(ShaderFiles, MissingFileLogsOneLineAndFallsBack) {
    std::vector<std::string> lines;
    // The sink captures lines by reference, so the old sink has to be put back before this test
    // returns and lines is destroyed.
    auto old = set_log_sink([&](std::string_view l, bool) { lines.emplace_back(l); });
    auto m = ShaderMaterial::load("no_existe_este_shader");
    set_log_sink(old);
    EXPECT_TRUE(m->failed());
    EXPECT_EQ(lines.size(), 1u);
    m->mark_failed("again");  // already reported
    EXPECT_EQ(lines.size(), 1u);
}

TEST(ShaderFiles, PragmaFlagsAndParams) {
    auto m = ShaderMaterial::from_code("#pragma unshaded\n#pragma blend_add\nuniform float strength;\n"
                                       "void fragment(inout Surface s) { s.albedo = vec3(strength); }\n");
    EXPECT_TRUE(m->has_flag("unshaded"));
    EXPECT_TRUE(m->has_flag("blend_add"));
    EXPECT_FALSE(m->has_flag("sky"));
    m->set_param("strength", 0.1f);
    ASSERT_NE(m->param("strength"), nullptr);
    // param answers a pointer to a variant, null for a name that was not set. std::get throws if
    // the stored type is not float.
    EXPECT_FLOAT_EQ(std::get<float>(*m->param("strength")), 0.1f);
    EXPECT_EQ(m->param("missing"), nullptr);
}
