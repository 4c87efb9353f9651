/*
 * Draws whole scenes through the real renderer into a 96 by 96 offscreen picture and checks pixels
 * and draw counts. The fixture builds a new scene tree for each test around one shared renderer; a
 * test adds nodes, calls frame(), then reads fixed pixels or world points through at(). Counts in
 * r->stats() describe the latest frame and include the final draw that puts the picture onto the
 * window, so one batch counts as two calls. Most tests skip without a GL context, and the GLES
 * test opens a window of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/scene_tree.h"
#include "os/log.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/decal.h"
#include "render/label3d.h"
#include "render/screen_effect.h"
#include "render/light.h"
#include "render/multimesh.h"
#include "render/particles.h"
#include "render/mesh_instance.h"
#include "render/render_target.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"

using namespace eng;

namespace {

// One hidden window and renderer for the whole run; tests skip without GL.
testing_support::OffscreenGl& gl() {
    // A failed attempt is remembered like a successful one, so opening is not tried again for each
    // test.
    static testing_support::OffscreenGl g = testing_support::open_offscreen_gl(96, 96);
    return g;
}

// Gives each test a black background and a camera at z = 4 looking down -z. Only the viewport size
// is reset on the shared renderer, so a test that changes anything else on it has to put it back
// itself.
class GlScene : public testing_support::GlDrawTest {
protected:
    void SetUp() override {
        // Leaves SetUp before the pointers are filled in; GoogleTest does not run the body of a
        // test skipped here.
        if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
        r = gl().renderer.get();
        r->set_viewport_size({96, 96});
        auto* we = tree.root()->make_child<WorldEnvironment>();
        env = we->environment.get();
        env->background_color = Color(0, 0, 0, 1);
        camera = tree.root()->make_child<Camera3D>();
        camera->set_position({0, 0, 4});
        camera->make_current();
    }

    // Reads the pixel where a world point lands. It uses the camera as it stands now, so it must
    // be called before the camera moves away from where the image was drawn. The point should lie
    // on a surface facing the camera, since whatever covers it is what gets read.
    Color at(const Image& img, Vec3 world) {
        Vec2 p = camera->unproject_position(world, Vec2(img.width(), img.height()));
        return img.get_pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // From 0 for black to 3 for white.
    static float brightness(const Color& c) { return c.r + c.g + c.b; }
};

}  // namespace

TEST_F(GlScene, UnlitRedBoxInTheMiddleReadsRed) {
    box({0, 0, 0}, unlit(Color(1, 0, 0)));
    Image img = frame();
    Color c = img.get_pixel(48, 48);
    EXPECT_GT(c.r, 0.97f);
    EXPECT_LT(c.g, 0.03f);
    EXPECT_LT(c.b, 0.03f);
    EXPECT_LT(brightness(img.get_pixel(2, 2)), 0.03f);  // background at the corner
    EXPECT_GE(r->stats().draw_calls, 1u);
    // A box has six faces of two triangles each. This is a lower bound because the draw onto the
    // window is counted too.
    EXPECT_GE(r->stats().triangles, 12u);
}

TEST_F(GlScene, LitBoxIsBrighterOnItsSunSide) {
    // Seen from a diagonal, so that the +x and +z faces are both in view.
    camera->set_position({2.2f, 1.6f, 2.2f});
    camera->look_at({0, 0, 0});
    box({0, 0, 0}, std::make_shared<StandardMaterial>(Color(0.8f, 0.8f, 0.8f)));
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({-1, -0.2f, 0});  // shines toward -x: lights the +x face
    Image img = frame();
    Color lit = at(img, {0.5f, 0, 0});
    // The sunlight has no z part, so it only grazes the +z face, which is left with the ambient
    // light.
    Color side = at(img, {0, 0, 0.5f});
    EXPECT_GT(brightness(lit), brightness(side) + 0.3f);
}

TEST_F(GlScene, LayerTwoIsHiddenFromLayerOneAndSeenByAnOrthogonalTarget) {
    auto* blip = box({0, 0, 0}, unlit(Color(0, 1, 0)));
    // Cleared first, so that the box is on layer two alone; a default layer left in the mask would
    // keep it visible to the main camera.
    blip->layers = 0;
    blip->set_layer_mask_value(2, true);
    camera->cull_mask = 1;

    auto* target = tree.root()->make_child<RenderTarget3D>(glm::ivec2(32, 32));
    auto* map_cam = target->make_child<Camera3D>();
    map_cam->projection = Projection::Orthogonal;
    map_cam->size = 4;
    map_cam->cull_mask = 0;
    map_cam->set_cull_mask_value(2, true);
    map_cam->set_position({0, 50, 0});
    // The camera looks straight down, parallel to the usual up vector, so another up direction has
    // to be given.
    map_cam->look_at({0, 0, 0}, {0, 0, -1});
    // Current within the target only: the window keeps the main camera, as the dark middle of the
    // first picture shows.
    map_cam->make_current();

    Image img = frame();
    EXPECT_LT(brightness(img.get_pixel(48, 48)), 0.03f);
    auto shot = r->capture_target(*target);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->width(), 32);
    Color c = shot->get_pixel(16, 16);
    EXPECT_GT(c.g, 0.97f);
    EXPECT_LT(c.r, 0.03f);
    EXPECT_LT(brightness(shot->get_pixel(1, 1)), 0.03f);
}

TEST_F(GlScene, SharedMaterialChangedBetweenFramesChangesEverySurface) {
    auto shared = unlit(Color(1, 0, 0));
    box({-1, 0, 0}, shared, {0.8f, 0.8f, 0.8f});
    box({1, 0, 0}, shared, {0.8f, 0.8f, 0.8f});
    Image before = frame();
    EXPECT_GT(at(before, {-1, 0, 0.4f}).r, 0.9f);
    // Nothing is told about the change; the renderer has to read the shared material again for the
    // next frame.
    shared->albedo_color = Color(0, 0, 1);
    Image after = frame();
    for (float x : {-1.0f, 1.0f}) {
        Color c = at(after, {x, 0, 0.4f});
        EXPECT_LT(c.r, 0.05f) << x;
        EXPECT_GT(c.b, 0.9f) << x;
    }
}

TEST_F(GlScene, TransparentPaneShowsWhatLiesBehind) {
    box({0, 0, -1}, unlit(Color(1, 0, 0)), {2, 2, 0.2f});
    auto pane = unlit(Color(0, 0, 1, 0.5f));
    pane->transparent = true;
    box({0, 0, 1}, pane, {0.6f, 0.6f, 0.05f});
    Image img = frame();
    Color c = img.get_pixel(48, 48);
    // A pane of alpha 0.5 lets about half of the red through and adds about half of its own blue.
    EXPECT_GT(c.r, 0.3f);
    EXPECT_LT(c.r, 0.7f);
    EXPECT_GT(c.b, 0.3f);
    // Opaque red where the pane does not reach.
    Color edge = at(img, {0.85f, 0.85f, -0.9f});
    // The sight line to this point crosses the pane's plane at 0.85 * 3 / 4.9 = 0.52, outside the
    // pane's half width of 0.3.
    EXPECT_GT(edge.r, 0.95f);
    EXPECT_LT(edge.b, 0.05f);
}

TEST_F(GlScene, ShadowDarkensTheGroundBehindABox) {
    camera->set_position({0, 7, 7});
    camera->look_at({0, 0, 0});
    auto ground_mat = std::make_shared<StandardMaterial>(Color(0.8f, 0.8f, 0.8f));
    tree.root()->make_child<MeshInstance3D>(Mesh::plane({10, 10}), ground_mat);
    box({0, 0.5f, 0}, std::make_shared<StandardMaterial>(Color(0.8f, 0.8f, 0.8f)));
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({-1, -1, 0});
    sun->shadow = true;
    sun->shadow_cascades = 2;
    sun->shadow_max_distance = 40;
    sun->shadow_resolution = 1024;
    Image img = frame();
    // The light falls at 45 degrees, so the one-unit box throws its shadow from x = -0.5 to -1.5.
    // At z = 2 the same x is far outside the box's width and stays lit.
    Color shadowed = at(img, {-1.1f, 0, 0});
    Color open = at(img, {-1.1f, 0, 2.0f});
    EXPECT_LT(brightness(shadowed) + 0.3f, brightness(open));

    // Without shadows both spots must match, which rules out angle or distance as the cause of the
    // difference above.
    sun->shadow = false;
    Image no_shadow = frame();
    EXPECT_NEAR(brightness(at(no_shadow, {-1.1f, 0, 0})), brightness(at(no_shadow, {-1.1f, 0, 2.0f})), 0.1f);
}

TEST_F(GlScene, MissingTextureDrawsTheBaseColour) {
    auto m = unlit(Color(0, 1, 0));
    // The load gives no image, so the texture is made from an empty one. It has to act as if no
    // texture were set, not as black.
    m->albedo_texture = Texture::from_image(Image::load("/no/such/picture.png").value_or(Image()));
    box({0, 0, 0}, m);
    Color c = frame().get_pixel(48, 48);
    EXPECT_GT(c.g, 0.97f);
    EXPECT_LT(c.r + c.b, 0.05f);
}

TEST_F(GlScene, TextureTintsTheAlbedo) {
    auto m = unlit(Color(1, 1, 1));
    // One solid colour, so it does not matter which texel the middle pixel hits.
    m->albedo_texture = Texture::from_image(Image(4, 4, Color(1, 1, 0, 1)));
    box({0, 0, 0}, m);
    Color c = frame().get_pixel(48, 48);
    EXPECT_GT(c.r, 0.97f);
    EXPECT_GT(c.g, 0.97f);
    EXPECT_LT(c.b, 0.03f);
}

TEST_F(GlScene, ShaderFileDrawsWithItsParameters) {
    auto m = ShaderMaterial::from_code(
        "#pragma unshaded\nuniform vec4 tint;\nvoid fragment(inout Surface s) { s.albedo = tint.rgb; }\n", "tint");
    m->set_param("tint", Color(1, 0, 1, 1));
    box({0, 0, 0}, m);
    Color c = frame().get_pixel(48, 48);
    // Asked after the frame, because a shader that does not compile is only found out when it is
    // drawn.
    EXPECT_FALSE(m->failed());
    EXPECT_GT(c.r, 0.97f);
    EXPECT_LT(c.g, 0.03f);
    EXPECT_GT(c.b, 0.97f);
}

TEST_F(GlScene, BrokenShaderFileLogsOneLineAndDrawsAPlainMaterial) {
    auto path = std::filesystem::temp_directory_path() / "vq_broken_shader.glsl";
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the shader is loaded.
    std::ofstream(path) << "void fragment(inout Surface s) { s.albedo = not_a_thing; }\n";
    auto m = ShaderMaterial::load_file(path.string());
    // Used in place of the shader once that has failed; unshaded, so that the yellow can be
    // checked without a lamp.
    m->fallback.albedo_color = Color(1, 1, 0);
    m->fallback.unshaded = true;
    box({0, 0, 0}, m);
    std::vector<std::string> lines;
    // Collects each log line in place of the normal sink. It holds a reference to lines, so the
    // old sink must be put back before that vector goes away.
    auto old = set_log_sink([&](std::string_view l, bool) { lines.emplace_back(l); });
    // Two frames are drawn on purpose: the error may be logged for the first one but must not
    // repeat on the second.
    frame();
    Image img = frame();
    set_log_sink(old);
    std::filesystem::remove(path);
    EXPECT_TRUE(m->failed());
    EXPECT_EQ(lines.size(), 1u);
    Color c = img.get_pixel(48, 48);
    EXPECT_GT(c.r, 0.97f);
    EXPECT_GT(c.g, 0.97f);
}

TEST_F(GlScene, CapturedFrameSavesAsPng) {
    box({0, 0, 0}, unlit(Color(1, 0, 0)));
    Image img = frame();
    auto path = std::filesystem::temp_directory_path() / "vq_capture_test.png";
    // An empty string means success; otherwise the text is the error, which the failed assertion
    // prints.
    ASSERT_EQ(img.save_png(path.string()), "");
    auto back = Image::load(path.string());
    // Removed before the assertion, so that a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_GT(back->get_pixel(48, 48).r, 0.97f);
}

TEST_F(GlScene, OmniLightLightsWithinItsRangeOnly) {
    // With no ambient light, a box that the lamp does not reach is black.
    env->ambient_energy = 0.0f;
    auto grey = std::make_shared<StandardMaterial>(Color(0.8f, 0.8f, 0.8f));
    box({-1.2f, 0, 0}, grey, {0.8f, 0.8f, 0.8f});
    box({1.2f, 0, 0}, grey, {0.8f, 0.8f, 0.8f});
    auto* lamp = tree.root()->make_child<OmniLight3D>();
    lamp->set_position({-1.2f, 0, 1.5f});
    // The left face is 1.1 units from the lamp. The nearest point of the right box is 2.0 sideways
    // and 1.1 back, about 2.28 away and so out of range.
    lamp->range = 2.0f;
    lamp->energy = 3.0f;
    Image img = frame();
    EXPECT_GT(brightness(at(img, {-1.2f, 0, 0.4f})), 0.5f);
    EXPECT_LT(brightness(at(img, {1.2f, 0, 0.4f})), 0.03f);
}

TEST(GlesContext, TheSameShadersDrawOnGles) {
    WindowOptions o;
    o.width = 32;
    o.height = 32;
    o.hidden = true;
    o.gles = true;
    std::string err;
    auto win = Window::open(o, &err);
    if (!win) GTEST_SKIP() << "no GLES context: " << err;
    auto r = Renderer::create_gl(*win, &err);
    // Having no GLES context is a reason to skip, but once a window is open a missing renderer is
    // a failure.
    ASSERT_NE(r, nullptr) << err;
    EXPECT_TRUE(win->is_gles());
    SceneTree tree;
    // Not made current on purpose or otherwise marked: the draw has to pick up the only camera in
    // the tree by itself.
    auto* cam = tree.root()->make_child<Camera3D>();
    cam->set_position({0, 0, 3});
    auto m = std::make_shared<StandardMaterial>(Color(1, 0, 0));
    m->unshaded = true;
    tree.root()->make_child<MeshInstance3D>(Mesh::box({1, 1, 1}), m);
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    // The box is unshaded and shows no shadow, but this asks for shadow drawing on GLES as well.
    sun->shadow = true;
    r->set_viewport_size({32, 32});
    r->draw(tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_GT(img->get_pixel(16, 16).r, 0.97f);
    // Releases the renderer while its window, and with it the GL context, still exists.
    r.reset();
}

TEST_F(GlScene, EveryMaterialFeatureDraws) {
    auto tex = Texture::from_image(Image(8, 8, Color(0.9f, 0.9f, 0.9f, 1)));
    tex->anisotropy = 16;
    // An even grey has no slopes, so the normal map is flat: it exercises the code for normal maps
    // without bending the light.
    auto normal = Texture::from_image(Image(8, 8, Color(0.5f, 0.5f, 0.5f, 1)).to_normal_map(2));
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({-0.3f, -0.5f, -1});
    sun->shadow = true;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; the
        // textures are handed in as arguments.
        void (*setup)(StandardMaterial&, std::shared_ptr<Texture>, std::shared_ptr<Texture>);
    };
    const Case cases[] = {
        {"textured", [](StandardMaterial& m, auto t, auto) { m.albedo_texture = t; }},
        {"world triplanar", [](StandardMaterial& m, auto t, auto n) {
             m.albedo_texture = t;
             m.normal_enabled = true;
             m.normal_texture = n;
             m.roughness_texture = t;
             m.uv1_world_triplanar = true;
             m.uv1_scale = Vec3(0.25f);
         }},
        {"normal and roughness maps", [](StandardMaterial& m, auto t, auto n) {
             m.normal_enabled = true;
             m.normal_texture = n;
             m.normal_scale = 0.9f;
             m.roughness_texture = t;
             m.roughness_texture_channel = 1;
         }},
        {"emission texture", [](StandardMaterial& m, auto t, auto) {
             m.emission_enabled = true;
             m.emission = Color(1, 1, 1);
             m.emission_energy = 2.2f;
             m.emission_texture = t;
         }},
        {"car paint", [](StandardMaterial& m, auto, auto) {
             m.metallic = 0.45f;
             m.roughness = 0.28f;
             m.clearcoat_enabled = true;
             m.clearcoat = 0.8f;
             m.clearcoat_roughness = 0.15f;
             m.rim_enabled = true;
         }},
        {"vertex colour, double-sided, no depth test", [](StandardMaterial& m, auto, auto) {
             m.vertex_color_use_as_albedo = true;
             m.cull = CullMode::Disabled;
             m.no_depth_test = true;
         }},
        {"additive", [](StandardMaterial& m, auto, auto) {
             m.blend = BlendMode::Add;
             m.unshaded = true;
         }},
    };
    // Starts with no material, since each case supplies one through material_override.
    auto* b = box({0, 0, 0}, nullptr);
    for (const auto& c : cases) {
        // A new material for each case, so that features do not pile up from one to the next.
        auto m = std::make_shared<StandardMaterial>(Color(0.9f, 0.9f, 0.9f));
        c.setup(*m, tex, normal);
        b->material_override = m;
        Color px = frame().get_pixel(48, 48);
        // Only asks that something bright is drawn, as the aim is that each combination of
        // features works at all, not how it looks.
        EXPECT_GT(brightness(px), 0.3f) << c.name;
    }
}

TEST_F(GlScene, OverlayPassDrawsOverTheSurface) {
    auto* b = box({0, 0, 0}, unlit(Color(1, 0, 0)));
    auto glow = ShaderMaterial::from_code(
        "#pragma unshaded\n#pragma blend_add\nuniform vec4 rim_color;\n"
        "void fragment(inout Surface s) { s.albedo = rim_color.rgb; }\n", "overlay");
    glow->set_param("rim_color", Color(0, 0, 1, 1));
    // The overlay is added to what is already there: red (1, 0, 0) plus blue (0, 0, 1). Red still
    // at full strength shows that the surface's own material was drawn first.
    b->material_overlay = glow;
    Color c = frame().get_pixel(48, 48);
    EXPECT_GT(c.r, 0.97f);
    EXPECT_GT(c.b, 0.97f);
}

TEST_F(GlScene, MultiMeshDrawsEveryInstanceInOneCall) {
    auto mm = std::make_shared<MultiMesh>(Mesh::box({0.6f, 0.6f, 0.6f}));
    mm->add_instance(Transform3D(Mat3(1.0f), {-1, 0, 0}), Color(1, 0, 0));
    mm->add_instance(Transform3D(Mat3(1.0f), {0, 0, 0}), Color(0, 1, 0));
    mm->add_instance(Transform3D(Mat3(1.0f), {1, 0, 0}), Color(0, 0, 1));
    auto m = unlit(Color(1, 1, 1));
    // Lets each instance's colour act as its albedo over the white base.
    m->vertex_color_use_as_albedo = true;
    tree.root()->make_child<MultiMeshInstance3D>(mm, m);
    Image img = frame();
    EXPECT_EQ(r->stats().draw_calls, 2u);  // the batch, then the picture onto the window
    EXPECT_GT(at(img, {-1, 0, 0.3f}).r, 0.97f);
    EXPECT_GT(at(img, {0, 0, 0.3f}).g, 0.97f);
    EXPECT_GT(at(img, {1, 0, 0.3f}).b, 0.97f);
    // The count alone hides the last instance; its data stays, and the next frame has to follow
    // the change.
    mm->visible_instance_count = 2;
    EXPECT_LT(brightness(at(frame(), {1, 0, 0.3f})), 0.03f);
}

TEST_F(GlScene, LabelShowsItsTextTowardTheCamera) {
    auto* label = tree.root()->make_child<Label3D>("HOLA");
    label->font_size = 48;
    label->pixel_size = 0.02f;
    label->modulate = Color(1, 1, 0);
    label->outline_size = 0;
    label->double_sided = false;
    // Counts yellow pixels instead of reading fixed ones, because where the strokes fall depends
    // on the font.
    auto count_yellow = [&](const Image& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                Color c = img.get_pixel(x, y);
                if (c.r > 0.8f && c.g > 0.8f && c.b < 0.2f) ++n;
            }
        return n;
    };
    EXPECT_GT(count_yellow(frame()), 50);
    // From behind a one-sided label shows nothing, unless it turns toward the camera.
    camera->set_position({0, 0, -4});
    camera->look_at({0, 0, 0});
    EXPECT_EQ(count_yellow(frame()), 0);
    // FixedY turns the label about the vertical axis, which is enough to face a camera directly
    // behind it.
    label->billboard = Billboard::FixedY;
    EXPECT_GT(count_yellow(frame()), 50);
}

TEST_F(GlScene, ParticlesDrawAsOneBatch) {
    auto* p = tree.root()->make_child<Particles3D>();
    p->amount = 30;
    p->lifetime = 5.0;
    p->explosiveness = 1.0f;
    p->initial_velocity_min = p->initial_velocity_max = 0.0f;
    p->gravity = Vec3(0.0f);
    // Flat in z, so the particles lie in one plane facing the camera.
    p->emission_box = Vec3(0.5f, 0.5f, 0.0f);
    p->draw_mesh = Mesh::sphere(0.15f, 0.3f, 8, 4);
    p->material_override = unlit(Color(1, 1, 1));
    p->emitting = true;
    // Stepped by hand so that all 30 particles are born before the frame is drawn; with no speed
    // and no gravity they stay where they appear.
    p->step(0.016);
    Image img = frame();
    EXPECT_EQ(r->stats().draw_calls, 2u);
    // Counts pixels that are almost pure white, 2.9 out of 3, so half-covered edges do not count.
    int lit = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) lit += brightness(img.get_pixel(x, y)) > 2.9f;
    EXPECT_GT(lit, 20);
}

TEST_F(GlScene, BatchedPiecesKeepVisibilityTransformAndMaterialLive) {
    // Away from the origin, so the batch's own transform is what places the copies.
    const Vec3 o(20, 0, 20);
    camera->set_position(o + Vec3(0, 0, 4));
    auto shared = unlit(Color(1, 0, 0));
    auto* a = box(o + Vec3(-1.2f, 0, 0), shared, {0.5f, 0.5f, 0.5f});
    // Other proportions than the first box, yet expected in the same batch: boxes that differ only
    // in size are copies of one shape.
    auto* b = box(o, shared, {0.7f, 0.4f, 0.5f});
    auto* c = tree.root()->make_child<MeshInstance3D>(Mesh::cylinder(0.3f, 0.3f, 0.6f), shared);
    c->set_position(o + Vec3(1.2f, 0, 0));
    Image img = frame();
    EXPECT_EQ(r->stats().draw_calls, 3u);  // the boxes together, the cylinder, the picture onto the window
    EXPECT_GT(at(img, o + Vec3(-1.2f, 0, 0.25f)).r, 0.97f);
    EXPECT_GT(at(img, o + Vec3(0, 0, 0.25f)).r, 0.97f);

    // Hides one piece, scales another and recolours the material they share. All three changes
    // have to reach the batch by the next frame.
    a->set_visible(false);
    b->set_scale({1, 3, 1});
    shared->albedo_color = Color(0, 1, 0);
    img = frame();
    EXPECT_LT(brightness(at(img, o + Vec3(-1.2f, 0, 0.25f))), 0.03f);
    // The box is 0.4 high and reached y = 0.2; scaled by 3 it reaches 0.6, so y = 0.5 now lies on
    // it.
    EXPECT_GT(at(img, o + Vec3(0, 0.5f, 0.25f)).g, 0.97f);  // only there once scaled up
    EXPECT_GT(at(img, o + Vec3(1.2f, 0, 0.3f)).g, 0.97f);
}

TEST_F(GlScene, FixedSizeLabelKeepsItsSizeAtTwoDistances) {
    auto* label = tree.root()->make_child<Label3D>("MM");
    label->font_size = 24;
    label->outline_size = 0;
    label->fixed_size = true;
    auto lit_columns = [&]() {
        Image img = frame();
        // Starts from an impossible span: if nothing is lit the result is -1 - 96 = -97, which
        // fails the width check below.
        int lo = img.width(), hi = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (brightness(img.get_pixel(x, y)) > 1.5f) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return hi - lo;
    };
    int near_width = lit_columns();
    // Three times as far away, where an ordinary label would shrink to a third of its width.
    camera->set_position({0, 0, 12});
    int far_width = lit_columns();
    EXPECT_GT(near_width, 10);
    EXPECT_NEAR(far_width, near_width, 2);
}

TEST_F(GlScene, DecalLiesOnTheGroundWithoutFighting) {
    camera->set_position({0, 3, 3});
    camera->look_at({0, 0, 0});
    tree.root()->make_child<MeshInstance3D>(Mesh::plane({6, 6}), unlit(Color(0.2f, 0.2f, 0.2f)));
    // Left at the same height as the plane, so the two surfaces coincide and the decal has to win
    // at every pixel instead of flickering through.
    auto* d = tree.root()->make_child<Decal>();
    d->size = {1.0f, 1.0f};
    d->modulate = Color(1, 0, 0);
    d->material->unshaded = true;
    d->texture = Texture::from_image(Image(4, 4, Color(1, 1, 1, 1)));
    Image img = frame();
    Color c = at(img, {0, 0, 0});
    EXPECT_GT(c.r, 0.97f);
    EXPECT_LT(c.g, 0.05f);
    // Outside the decal, which ends at x = 0.5, but still on the plane, which ends at 3: the dark
    // ground must show.
    EXPECT_LT(at(img, {1.5f, 0, 0}).r, 0.3f);
}

TEST_F(GlScene, ScreenEffectRunsOverThePicture) {
    box({0, 0, 0}, unlit(Color(1, 0, 0)));
    auto invert = ShaderMaterial::from_code(
        "#pragma screen\nvoid fragment(inout Surface s) { s.albedo = vec3(1.0) - texture(u_screen, s.screen_uv).rgb; }\n",
        "invert");
    auto* fx = tree.root()->make_child<ScreenEffect>(invert);
    Image img = frame();
    Color c = img.get_pixel(48, 48);
    EXPECT_LT(c.r, 0.03f);
    EXPECT_GT(c.g, 0.97f);
    // The black background turns white too, so the effect covers the whole picture and not only
    // what was drawn.
    EXPECT_GT(brightness(img.get_pixel(2, 2)), 2.9f);
    // Hiding the node is enough to drop the effect; it stays in the tree.
    fx->visible = false;
    EXPECT_GT(frame().get_pixel(48, 48).r, 0.97f);
}

TEST_F(GlScene, SkyShaderDrawsTheBackground) {
    env->background = Background::Sky;
    env->sky = ShaderMaterial::from_code(
        "#pragma sky\nuniform vec4 top_color;\nuniform vec4 ground_color;\n"
        "void fragment(inout Surface s) { s.albedo = s.view_dir.y > 0.0 ? top_color.rgb : ground_color.rgb; }\n",
        "sky");
    env->sky->set_param("top_color", Color(0, 0, 1));
    env->sky->set_param("ground_color", Color(0, 1, 0));
    box({0, 0, 0}, unlit(Color(1, 0, 0)), {0.5f, 0.5f, 0.5f});
    Image img = frame();
    // The camera looks level, so rows above the middle see a positive view_dir.y and take the top
    // colour, and rows below it take the ground colour.
    EXPECT_GT(img.get_pixel(48, 2).b, 0.97f);
    EXPECT_GT(img.get_pixel(48, 93).g, 0.97f);
    EXPECT_GT(img.get_pixel(48, 48).r, 0.97f);  // the world stays in front
}

TEST_F(GlScene, EachMapReadsItsOwnTextureOnTheFirstFrame) {
    auto m = std::make_shared<StandardMaterial>(Color(1, 1, 1));
    m->albedo_texture = Texture::from_image(Image(4, 4, Color(1, 1, 0, 1)));
    m->roughness_texture = Texture::from_image(Image(4, 4, Color(0.9f, 0.9f, 0.9f, 1)));
    m->normal_enabled = true;
    m->normal_texture = Texture::from_image(Image(4, 4, Color(0.5f, 0.5f, 0.5f, 1)).to_normal_map(1));
    m->uv1_world_triplanar = true;
    box({0, 0, 0}, m);
    Color c = frame().get_pixel(48, 48);
    EXPECT_GT(c.r, 0.2f);
    EXPECT_NEAR(c.r, c.g, 0.05f);
    // The maps are yellow, grey and the blue of a flat normal map. If the albedo read one of the
    // others in this first frame, blue would not stay this low.
    EXPECT_LT(c.b, 0.1f);
}

TEST_F(GlScene, BatchedPiecesStillTakeOmniLightsByDistance) {
    env->ambient_energy = 0.0f;
    const Vec3 o(20, 0, 20);  // both boxes of one look, so they batch
    camera->set_position(o + Vec3(0, 0, 4));
    auto grey = std::make_shared<StandardMaterial>(Color(0.8f, 0.8f, 0.8f));
    box(o + Vec3(-1.2f, 0, 0), grey, {0.8f, 0.8f, 0.8f});
    box(o + Vec3(1.2f, 0, 0), grey, {0.8f, 0.8f, 0.8f});
    auto* lamp = tree.root()->make_child<OmniLight3D>();
    lamp->set_position(o + Vec3(-1.2f, 0, 1.5f));
    lamp->range = 2.0f;
    lamp->energy = 3.0f;
    Image img = frame();
    // Both boxes went out in a single call, so the lamp cannot have been chosen per call without
    // lighting both or neither.
    EXPECT_EQ(r->stats().draw_calls, 2u);
    EXPECT_GT(brightness(at(img, o + Vec3(-1.2f, 0, 0.4f))), 0.5f);
    // The nearest point of this box is about 2.28 from the lamp, beyond its range of 2.
    EXPECT_LT(brightness(at(img, o + Vec3(1.2f, 0, 0.4f))), 0.03f);
}

TEST_F(GlScene, SpotLightLightsInsideItsConeOnly) {
    env->ambient_energy = 0.0f;
    auto grey = std::make_shared<StandardMaterial>(Color(0.8f, 0.8f, 0.8f));
    box({-1.2f, 0, 0}, grey, {0.8f, 0.8f, 0.8f});
    box({1.2f, 0, 0}, grey, {0.8f, 0.8f, 0.8f});
    auto* spot = tree.root()->make_child<SpotLight3D>();
    spot->set_position({-1.2f, 0, 3});
    spot->look_at({-1.2f, 0, 0});
    // Far longer than needed, so that only the cone can keep the right box dark.
    spot->range = 10.0f;
    // Even taken as the angle from the axis, 15 degrees spreads to just 2.6 * tan(15) = 0.7 at the
    // front face, while the right box starts 2.0 to the side.
    spot->spot_angle = 15.0f;
    spot->energy = 4.0f;
    Image img = frame();
    EXPECT_GT(brightness(at(img, {-1.2f, 0, 0.4f})), 0.5f);
    EXPECT_LT(brightness(at(img, {1.2f, 0, 0.4f})), 0.03f);
}

TEST_F(GlScene, BlendedCopiesApartShareOneCallAndOverlappingOnesKeepTheirOrder) {
    auto pane = [](Color c) {
        auto m = unlit(c);
        m->transparent = true;
        return m;
    };
    // The two panes have a gap between them on screen, so their order does not matter and they may
    // share a call despite different colours and alphas.
    box({0, 0, 0}, pane(Color(1, 0, 0, 0.5f)), {0.8f, 0.8f, 0.05f});
    box({1.6f, 0, 0}, pane(Color(0, 1, 0, 0.8f)), {0.8f, 0.8f, 0.05f});
    Image img = frame();
    EXPECT_EQ(r->stats().draw_calls, 2u);  // both panes, then the picture onto the window
    EXPECT_GT(at(img, {0, 0, 0}).r, 0.45f);
    EXPECT_LT(at(img, {0, 0, 0}).g, 0.05f);
    EXPECT_GT(at(img, {1.6f, 0, 0}).g, 0.75f);
    EXPECT_LT(at(img, {1.6f, 0, 0}).r, 0.05f);

    // A blue disc between the red pane and a nearer copy over it: the copy must come last.
    auto* disc = tree.root()->make_child<MeshInstance3D>(Mesh::cylinder(0.5f, 0.5f, 0.05f), pane(Color(0, 0, 1, 0.5f)));
    disc->set_position({0, 0, 0.5f});
    // A quarter turn about x points the cylinder's axis at the camera, so its round face is seen.
    disc->set_rotation({1.5707963f, 0, 0});
    // The same shape as the panes, so it could join their call, but that call comes before the
    // disc and this copy has to be blended after it.
    box({0, 0, 1.0f}, pane(Color(1, 1, 1, 0.5f)), {0.4f, 0.4f, 0.05f});
    img = frame();
    EXPECT_EQ(r->stats().draw_calls, 4u);  // the panes apart, the disc, the copy over it, the picture
    // Red starts at 0.5, the disc halves it to 0.25, and the white copy gives 0.5 + 0.125 = 0.625.
    // Had the copy been drawn with the panes, before the disc, red would end at 0.75 / 2 = 0.375,
    // so red is the channel that gives the order away.
    const Color c = at(img, {0, 0, 1.0f});
    // White over (blue over red): 0.5 + 0.25 * 1 of red, 0.5 + 0.5 * 0.5 of blue.
    EXPECT_NEAR(c.r, 0.625f, 0.06f);
    EXPECT_NEAR(c.b, 0.75f, 0.06f);
}

TEST_F(GlScene, LabelsApartDrawInOneCallEachInItsColours) {
    auto count = [](const Image& img, auto pred) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += pred(img.get_pixel(x, y)) ? 1 : 0;
        return n;
    };
    // Inside this lambda the parameter at hides the fixture's at().
    auto label = [&](const char* text, Vec3 at, Color c) {
        auto* l = tree.root()->make_child<Label3D>(text);
        l->font_size = 48;
        l->pixel_size = 0.025f;
        l->modulate = c;
        l->outline_size = 6;
        l->outline_modulate = Color(1, 0, 0, 1);
        l->set_position(at);
    };
    label("SOL", {0, 1.2f, 0}, Color(1, 1, 0));
    label("MAR", {0, -1.2f, 0}, Color(0, 1, 1));
    Image img = frame();
    EXPECT_EQ(r->stats().draw_calls, 2u);  // both labels' outlines and glyphs, then the picture onto the window
    // The three tests cannot match the same pixel: red and yellow differ in green, and cyan needs
    // red to be low. Blended edge pixels mostly match none, so the counts are lower bounds.
    auto yellow = [](Color c) { return c.r > 0.8f && c.g > 0.8f && c.b < 0.2f; };
    auto cyan = [](Color c) { return c.r < 0.2f && c.g > 0.8f && c.b > 0.8f; };
    auto red = [](Color c) { return c.r > 0.8f && c.g < 0.2f && c.b < 0.2f; };
    EXPECT_GT(count(img, yellow), 30);
    EXPECT_GT(count(img, cyan), 30);
    EXPECT_GT(count(img, red), 30);  // the outlines, under the glyphs
}

TEST_F(GlScene, SmallMultiMeshesAndGlowingCopiesJoinCopiesOfTheirShape) {
    // Black albedo, so the glow is the only colour. Copies sharing a call therefore have to carry
    // their own emission, not just their own albedo.
    auto glow = [](Color c) {
        auto m = unlit(Color(0, 0, 0));
        m->emission_enabled = true;
        m->emission = c;
        m->emission_energy = 1.0f;
        return m;
    };
    // Two instances, few enough to be drawn together with the separate boxes below.
    auto mm = std::make_shared<MultiMesh>(Mesh::box({0.5f, 0.5f, 0.5f}));
    mm->add_instance(Transform3D(Mat3(1.0f), {-1.2f, 1.2f, 0}));
    mm->add_instance(Transform3D(Mat3(1.0f), {1.2f, 1.2f, 0}));
    tree.root()->make_child<MultiMeshInstance3D>(mm, glow(Color(1, 0, 0)));
    box({-1.2f, -1.2f, 0}, glow(Color(0, 1, 0)), {0.7f, 0.7f, 0.7f});
    box({1.2f, -1.2f, 0}, glow(Color(0, 0, 1)), {0.6f, 0.3f, 0.6f});
    Image img = frame();
    EXPECT_EQ(r->stats().draw_calls, 2u);  // every box, then the picture onto the window
    EXPECT_GT(at(img, {-1.2f, 1.2f, 0.25f}).r, 0.97f);
    EXPECT_GT(at(img, {1.2f, 1.2f, 0.25f}).r, 0.97f);
    // The low readings matter as much as the high ones: they show that no copy picks up a
    // neighbour's emission.
    EXPECT_LT(at(img, {1.2f, 1.2f, 0.25f}).g, 0.03f);
    EXPECT_GT(at(img, {-1.2f, -1.2f, 0.35f}).g, 0.97f);
    EXPECT_LT(at(img, {-1.2f, -1.2f, 0.35f}).r, 0.03f);
    EXPECT_GT(at(img, {1.2f, -1.2f, 0.3f}).b, 0.97f);
}

TEST_F(GlScene, CopiesOfDifferentRoughnessAndMetalnessShareOneCallAndEachLooksAsDrawnAlone) {
    env->ambient_energy = 0.0f;
    auto* sun = tree.root()->make_child<DirectionalLight3D>();
    sun->look_at({0, 0, -1});  // straight along the view: the highlight faces the camera
    auto shiny = std::make_shared<StandardMaterial>(Color(0.5f, 0.5f, 0.5f));
    shiny->roughness = 0.1f;
    auto dull = std::make_shared<StandardMaterial>(Color(0.5f, 0.5f, 0.5f));
    dull->roughness = 1.0f;
    dull->metallic = 0.0f;
    auto metal = std::make_shared<StandardMaterial>(Color(0.5f, 0.5f, 0.5f));
    metal->metallic = 1.0f;
    box({-1.2f, 0, 0}, shiny, {0.8f, 0.8f, 0.8f});
    box({0, 0, 0}, dull, {0.8f, 0.8f, 0.8f});
    box({1.2f, 0, 0}, metal, {0.8f, 0.8f, 0.8f});
    Image together = frame();
    EXPECT_EQ(r->stats().draw_calls, 2u);  // the three boxes, then the picture onto the window
    // Each box alone looks as it does among the others.
    float lo = 10.0f, hi = 0.0f;
    for (float x : {-1.2f, 0.0f, 1.2f}) {
        // The same scene again with batching off, so each box is drawn in its own call. SetUp does
        // not reset this flag, so it is switched back on straight after the frame.
        r->batching = false;
        Image alone = frame();
        r->batching = true;
        const Color a = at(together, {x, 0, 0.4f}), b = at(alone, {x, 0, 0.4f});
        EXPECT_NEAR(a.r, b.r, 0.02f);
        EXPECT_NEAR(a.g, b.g, 0.02f);
        EXPECT_NEAR(a.b, b.b, 0.02f);
        // The range is kept from the unbatched readings. If all three boxes looked the same,
        // mixed-up materials would go unnoticed by the comparison above.
        lo = std::min(lo, brightness(b));
        hi = std::max(hi, brightness(b));
    }
    EXPECT_GT(hi - lo, 0.05f);  // the three materials do look different
}
