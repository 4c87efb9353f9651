/*
 * Covers the city's weather, sea, clouds, hills and map layer, first through node and material
 * state and then through rendered pictures. Weather and tint calls change materials that existing
 * nodes already hold, so the tests read the same materials before and after. The drawing tests
 * share one off-screen renderer and therefore set its viewport and settings again at their start.
 * The last tests build the shader files on both GL variants and check the plain fallback when the
 * water file is missing or broken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/scene_tree.h"
#include "os/files.h"
#include "os/log.h"
#include "os/random.h"
#include "os/switches.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/multimesh.h"
#include "render/renderer.h"
#include "render/window.h"
#include "support/offscreen_gl.h"
#include "world/city.h"
#include "world/coast.h"
#include "world/look.h"

using eng::Color;
using eng::Vec3;
using vq::city;

namespace {

// Passing false stops before build_props, which leaves out the cloud layer so that a test can act
// before it exists.
struct Built {
    eng::SceneTree tree;
    city* c = nullptr;
    explicit Built(bool props = true) {
        eng::rng().set_seed(20261113);
        c = tree.root()->make_child<city>();
        c->build();
        c->build_ramps();
        c->build_atms();
        if (props) c->build_props();
    }
};

// Gives the first direct child with the name, or null; the parent keeps ownership.
eng::Node* child_named(eng::Node* parent, const std::string& name) {
    for (auto& ch : parent->children())
        if (ch->name() == name) return ch.get();
    return nullptr;
}

// Returns -1 while the parameter has not been set, a value that none of the expected results use.
float choppy(const city& c) {
    const eng::ShaderParam* p = c.near_sea_mat->param("choppy");
    return p ? std::get<float>(*p) : -1.0f;
}

}  // namespace

TEST(CityWeather, TheFirstCallMakesThePuddlesHiddenWhenDryAndRepeatingItChangesNothing) {
    Built w;
    ASSERT_EQ(w.c->puddles.get(), nullptr);
    w.c->set_weather(false);
    auto* batch = dynamic_cast<eng::MultiMeshInstance3D*>(w.c->puddles.get());
    ASSERT_NE(batch, nullptr);
    EXPECT_FALSE(batch->visible());
    EXPECT_EQ(batch->multimesh->instance_count(), 144u);
    EXPECT_FALSE(batch->cast_shadow);
    // A second batch made by the repeated call would show up as one more child.
    const size_t children = w.c->children().size();
    w.c->set_weather(false);
    EXPECT_EQ(w.c->puddles.get(), batch);
    EXPECT_EQ(w.c->children().size(), children);
    EXPECT_FALSE(batch->visible());
    // Every puddle lies on a road, just above the asphalt.
    for (size_t i = 0; i < 144; ++i) {
        const Vec3 p = batch->multimesh->instance_transform(i).origin;
        EXPECT_FLOAT_EQ(p.y, 0.046f);
        // Puddles alternate between the two road directions: an even index lies on a road along x,
        // so its distance across the road is measured in z, and an odd one the other way round.
        const float lateral = i % 2 == 0 ? p.z : p.x;
        // Signed distance to the nearest road centre, which lie at 7, 77, 147 and so on. For 150:
        // 150 - 7 + 35 = 178, the remainder by 70 is 38, and 38 - 35 = 3. Adding 35 before the
        // remainder keeps places just short of a centre line from coming out near 70.
        const float off = std::fmod(lateral - 7.0f + 35.0f, 70.0f) - 35.0f;
        EXPECT_LE(std::abs(off), 5.5f) << i;
    }
}

TEST(CityWeather, WetAndDryReachRoadsMadeBeforeTheCallAndTheSea) {
    Built w;
    // A road slab of the build and a sidewalk slab, made long before the weather.
    std::shared_ptr<eng::Material> road_mat, walk_mat;
    for (auto& ch : w.c->children())
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(ch.get())) {
            // Compares pointers, not colours: the slab must hold the very material object that
            // look hands out. That sharing is what lets a weather change reach slabs built
            // earlier.
            if (mi->material_override == vq::look::asphalt()) road_mat = mi->material_override;
            if (mi->material_override == vq::look::sidewalk()) walk_mat = mi->material_override;
        }
    ASSERT_TRUE(road_mat && walk_mat);
    // Wet comes again after dry, so a change that works only once, or does not fully undo, is
    // caught.
    struct Case {
        bool wet;
        float asphalt, sidewalk, choppy;
    } cases[] = {{true, 0.2f, 0.35f, 1.8f}, {false, 0.82f, 0.9f, 1.0f}, {true, 0.2f, 0.35f, 1.8f}};
    for (const auto& k : cases) {
        w.c->set_weather(k.wet);
        EXPECT_FLOAT_EQ(static_cast<eng::StandardMaterial*>(road_mat.get())->roughness, k.asphalt) << k.wet;
        EXPECT_FLOAT_EQ(static_cast<eng::StandardMaterial*>(walk_mat.get())->roughness, k.sidewalk) << k.wet;
        EXPECT_FLOAT_EQ(choppy(*w.c), k.choppy) << k.wet;
        EXPECT_EQ(w.c->puddles.get()->visible(), k.wet);
    }
    // The road and sidewalk materials are shared beyond this city, so they are left dry for the
    // tests that follow.
    w.c->set_weather(false);
}

TEST(CityWeather, CloudTintBeforeTheCloudLayerDoesNothingAndAfterSetsTintAndCover) {
    Built w(false);
    w.c->set_cloud_tint(Color(0.2f, 0.22f, 0.3f, 0.8f), 0.25f);
    EXPECT_EQ(w.c->cloud_mat, nullptr);
    EXPECT_EQ(child_named(w.c, "Clouds"), nullptr);
    w.c->build_props();
    ASSERT_NE(w.c->cloud_mat, nullptr);
    EXPECT_NE(child_named(w.c, "Clouds"), nullptr);
    // The cover and tint are the layer's own starting values, which shows that the early call was
    // dropped and not kept for later.
    EXPECT_FLOAT_EQ(std::get<float>(*w.c->cloud_mat->param("cover")), 0.45f);
    EXPECT_EQ(std::get<Color>(*w.c->cloud_mat->param("tint")), Color(1, 1, 1, 1));
    w.c->set_cloud_tint(Color(0.2f, 0.22f, 0.3f, 0.8f), 0.25f);
    EXPECT_FLOAT_EQ(std::get<float>(*w.c->cloud_mat->param("cover")), 0.25f);
    EXPECT_EQ(std::get<Color>(*w.c->cloud_mat->param("tint")), Color(0.2f, 0.22f, 0.3f, 0.8f));
}

TEST(CitySea, SeaHillsCloudsPuddlesAndMapMakeNoGlobalDraw) {
    eng::SceneTree tree;
    auto* c = tree.root()->make_child<city>();
    // Seeded after the node is made, so the zero at the end speaks for the passes below and
    // nothing before them.
    eng::rng().set_seed(5);
    c->_sea(c->size / 2);
    c->_hills(c->size / 2);
    c->_clouds();
    c->set_weather(true);
    c->set_cloud_tint(Color(1, 1, 1, 0.9f), 0.5f);
    c->_map_layer();
    c->update_props(0.5);
    EXPECT_EQ(eng::rng().draws(), 0u);
}

TEST(CitySea, NearSeaIsFinelyDividedWithRoomForItsWavesAndTheFarSeaDrifts) {
    struct Case {
        bool mobile;
        // Vertices are one more than the cells on each side: 430 by 270 cells give 431 * 271 =
        // 116801, and the phone's 140 by 90 give 12831.
        size_t vertices;
    } cases[] = {{false, 431u * 271u}, {true, 141u * 91u}};
    for (const auto& k : cases) {
        // The flag has to be set before the sea is made, because the mesh's division is chosen at
        // that moment.
        eng::set_feature("mobile", k.mobile);
        eng::SceneTree tree;
        auto* c = tree.root()->make_child<city>();
        c->_sea(c->size / 2);
        auto* near = dynamic_cast<eng::MeshInstance3D*>(child_named(c, "NearSea"));
        ASSERT_NE(near, nullptr);
        EXPECT_EQ(near->mesh->surface(0).positions.size(), k.vertices) << k.mobile;
        // The waves move vertices in the shader, outside the box computed from the flat mesh. The
        // margin keeps the sea from being culled while a crest is still in view.
        EXPECT_FLOAT_EQ(near->extra_cull_margin, 2.0f);
        EXPECT_FALSE(near->cast_shadow);
        const eng::AABB box = near->mesh->aabb();
        // Adding the box's corner to the node's position gives the edge in the world, wherever the
        // mesh has its own origin.
        EXPECT_NEAR(near->position().x + box.position.x, -330.0f, 0.01f);
        EXPECT_NEAR(near->position().z + box.position.z, c->size + 86.0f, 0.01f);
        EXPECT_NEAR(near->position().y, -0.75f, 1e-4f);
        for (const char* p : {"normal_a", "normal_b", "foam_noise"}) EXPECT_NE(c->near_sea_mat->param(p), nullptr) << p;
        EXPECT_EQ(c->near_sea_mat->param("choppy"), nullptr);  // the shader's own until the first weather
        c->update_props(10.0);
        // Two steps of 10 s show that the drift adds up: 20 s at 0.01 per second gives 0.2, while
        // an offset set from the last step alone would stop at 0.1.
        c->update_props(10.0);
        EXPECT_NEAR(c->far_sea_mat->uv1_offset.x, 0.2f, 1e-5f);
        EXPECT_NEAR(c->far_sea_mat->uv1_offset.y, 0.12f, 1e-5f);
    }
    eng::set_feature("mobile", false);
}

TEST(CitySea, TwentySixHillsStandBehindTheCityWithTheirFeetBelowGround) {
    Built w(false);
    int hills = 0;
    const float c = w.c->size / 2;
    for (auto& ch : w.c->children()) {
        if (ch->name() != "Hill") continue;
        ++hills;
        auto* mi = static_cast<eng::MeshInstance3D*>(ch.get());
        const eng::AABB box = mi->mesh->aabb();
        // The feet go 2 below ground so that no gap shows under a hill.
        EXPECT_NEAR(mi->position().y + box.position.y, -2.0f, 1e-3f);
        // The sea lies toward +z, so hills must stay on the smaller side. For c = 287 the limit
        // would be 287 - 0.15 * 667 = 186.95.
        EXPECT_LT(mi->position().z, c - 0.15f * (c + 380.0f));
        EXPECT_FALSE(mi->cast_shadow);
    }
    EXPECT_EQ(hills, 26);
}

TEST(CityMap, EightySevenUnshadedFoglessQuadsOnTheMapLayerWithLandEndingAtTheBeach) {
    Built w(false);
    const auto& q = w.c->map_quads;
    // The total is 5 area quads, 64 blocks and 18 roads. Later checks index into this order, so a
    // quad added in the middle would shift them.
    ASSERT_EQ(q.size(), 87u);
    for (const auto& h : q) {
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(h.get());
        ASSERT_NE(mi, nullptr);
        // This is a bit mask: the value 2 means layer number 2 alone, so a camera without that
        // layer never draws the quad.
        EXPECT_EQ(mi->layers, 2u);
        EXPECT_FALSE(mi->cast_shadow);
        auto* m = dynamic_cast<eng::StandardMaterial*>(mi->material_override.get());
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->unshaded && m->no_fog);
    }
    // Near and far edge of a quad in world z, smaller value first.
    auto span_z = [&](size_t i) {
        auto* mi = static_cast<eng::MeshInstance3D*>(q[i].get());
        const eng::AABB b = mi->mesh->aabb();
        return std::pair{mi->position().z + b.position.z, mi->position().z + b.end().z};
    };
    const auto [land_far, land_sea] = span_z(1);
    // The land quad ends at size + 86, the same line where the near sea begins.
    EXPECT_NEAR(land_sea, w.c->size + 86.0f, 1e-3f);
    EXPECT_NEAR(land_far, -695.0f, 1e-3f);
    // Sea, land, beach, highway, city ground, then the blocks bx outer, bz inner, then the roads.
    const float heights[] = {79.0f, 79.2f, 79.4f, 79.5f, 79.6f};
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(q[i].get()->position().y, heights[i]) << i;
    auto colour = [&](size_t i) {
        auto* mi = static_cast<eng::MeshInstance3D*>(q[i].get());
        return static_cast<eng::StandardMaterial*>(mi->material_override.get())->albedo_color;
    };
    // The first block follows the five area quads: (0,0) is 5, (4,4) is 5 + 32 + 4 = 41, and (7,7)
    // is 68, just before the first road at 69.
    auto block = [](int bx, int bz) { return static_cast<size_t>(5 + bx * 8 + bz); };
    EXPECT_EQ(colour(block(4, 4)), Color(0.28f, 0.55f, 0.3f));
    EXPECT_EQ(colour(block(6, 1)), Color(0.28f, 0.55f, 0.3f));
    EXPECT_EQ(colour(block(3, 3)), Color(0.45f, 0.42f, 0.32f));
    EXPECT_EQ(colour(block(0, 0)), Color(0.3f, 0.33f, 0.38f));
    EXPECT_NEAR(q[block(2, 5)].get()->position().x, 2 * 70 + 14 + 28, 1e-3f);
    EXPECT_NEAR(q[block(2, 5)].get()->position().z, 5 * 70 + 14 + 28, 1e-3f);
    EXPECT_FLOAT_EQ(q[69].get()->position().y, 79.9f);
    EXPECT_NEAR(q[69].get()->position().z, 7.0f, 1e-3f);
    EXPECT_NEAR(q[70].get()->position().x, 7.0f, 1e-3f);
}

// ---- drawing ----------------------------------------------------------------------------

namespace {

// Opened on first use and then kept for all the drawing tests here. A failed opening is kept as
// well, so each test that asks finds no renderer and skips.
testing_support::OffscreenGl& gl() {
    static testing_support::OffscreenGl g = testing_support::open_offscreen_gl(640, 640);
    return g;
}

float sum(const Color& c) { return c.r + c.g + c.b; }

// Tests the bit and not the whole mask, so a piece that is on layer 2 among others is hidden too.
// It goes through all descendants because blips may sit deeper than the city's direct children.
void hide_map_layer(eng::Node* n) {
    if (auto* g = dynamic_cast<eng::GeometryInstance3D*>(n); g && (g->layers & 2u)) g->set_visible(false);
    for (auto& ch : n->children()) hide_map_layer(ch.get());
}

}  // namespace

TEST(CitySeaLook, ThePlayersLayerShowsNoMapQuadOrBlipAndTheMapKeepsItsColoursInFogAndAtNight) {
    if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
    eng::Renderer* r = gl().renderer.get();
    r->set_viewport_size({640, 640});
    // The renderer is shared, so settings left by an earlier test are cleared first.
    r->settings = eng::RenderSettings{};
    Built w;
    vq::coast co;
    co.build(w.c);
    eng::SceneTree& tree = w.tree;
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    eng::Environment* env = we->environment.get();
    env->background_color = Color(0, 0, 0);
    auto* sun = tree.root()->make_child<eng::DirectionalLight3D>();
    sun->set_rotation({-1.35f, 0.4f, 0});
    sun->energy = 1.2f;

    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->projection = eng::Projection::Orthogonal;
    cam->size = 700.0f;
    cam->far = 400.0f;
    cam->set_position({287, 300, 300});
    cam->set_rotation({-1.5707963f, 0, 0});
    // Clearing the mask before switching layer 2 on leaves a camera that sees the map layer and
    // nothing else.
    cam->cull_mask = 0;
    cam->set_cull_mask_value(2, true);
    cam->make_current();
    // A value-returning lambda cannot use ASSERT, so a failed capture is reported and an empty
    // image is returned in its place.
    auto shot = [&] {
        r->draw(tree);
        r->draw(tree);
        auto img = r->capture();
        EXPECT_TRUE(img.has_value());
        return img ? *img : eng::Image();
    };
    auto at = [&](const eng::Image& img, Vec3 p) {
        const eng::Vec2 px = cam->unproject_position(p, {640, 640});
        return img.get_pixel(static_cast<int>(px.x), static_cast<int>(px.y));
    };
    const eng::Image day = shot();
    EXPECT_EQ(testing_support::keep_picture(day, "capa_mapa.png"), "");
    // The points have y = 0 although the quads hang near 79. That makes no difference to a camera
    // without perspective that looks straight down. The first is the middle of block (2,0), and
    // the second lies on the road centred at z = 147.
    const Vec3 block_mid(2 * 70 + 42, 0, 42), road_mid(182, 0, 147);
    const Color block = at(day, block_mid), road = at(day, road_mid);
    EXPECT_GT(sum(road), sum(block) + 0.8f);

    // Dense red fog, no sun, a dark night ambient: the map does not change.
    env->fog_enabled = true;
    env->fog_color = Color(1, 0, 0);
    env->fog_density = 0.05f;
    env->ambient_color = Color(0.05f, 0.05f, 0.1f);
    sun->energy = 0.0f;
    const eng::Image night = shot();
    for (const auto& [p, want] : {std::pair{block_mid, block}, std::pair{road_mid, road}}) {
        const Color got = at(night, p);
        EXPECT_NEAR(got.r, want.r, 0.02f);
        EXPECT_NEAR(got.g, want.g, 0.02f);
        EXPECT_NEAR(got.b, want.b, 0.02f);
    }

    // The player's layer from the same place looks the same with every map-layer
    // piece (quads and blips) hidden.
    cam->cull_mask = 1;
    env->fog_enabled = false;
    sun->energy = 1.2f;
    const eng::Image with_map = shot();
    hide_map_layer(w.c);
    const eng::Image without = shot();
    float diff = 0.0f;
    // Compares every second pixel both ways, 320 * 320 = 102400 samples. The difference must be
    // exactly zero, so the scene may not change between the two shots other than by hiding the map
    // layer.
    for (int y = 0; y < 640; y += 2)
        for (int x = 0; x < 640; x += 2)
            diff += std::abs(sum(with_map.get_pixel(x, y)) - sum(without.get_pixel(x, y)));
    EXPECT_EQ(diff, 0.0f);
}

// The near sea at noon from the beach toward the open sea, kept for people to look at.
TEST(CitySeaLook, FromTheBeachAtNoonTheSeaRunsBlueToTheHorizonUnderTheClouds) {
    if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
    eng::Renderer* r = gl().renderer.get();
    r->set_viewport_size({640, 360});
    r->settings = eng::RenderSettings{};
    // A fixed shader time freezes the waves and clouds at one moment, so the picture does not
    // depend on when the test runs. It is set back at the end because the renderer is shared.
    r->shader_time = 12.0;
    Built w;
    w.c->set_weather(false);
    w.c->set_cloud_tint(Color(1, 1, 1, 0.9f), 0.5f);
    eng::SceneTree& tree = w.tree;
    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    eng::Environment* env = we->environment.get();
    env->background = eng::Background::Sky;
    env->sky = eng::ShaderMaterial::load("sky");
    env->sky->set_param("top_color", Color(0.08f, 0.3f, 0.82f));
    env->sky->set_param("horizon_color", Color(0.6f, 0.76f, 0.92f));
    env->sky->set_param("ground_color", Color(0.25f, 0.22f, 0.18f));
    env->sky->set_param("night", 0.0f);
    env->sky->set_param("golden", 0.0f);
    env->ambient_source = eng::AmbientSource::Sky;
    env->reflection_source = eng::ReflectionSource::Sky;
    env->ambient_sky_contribution = 0.55f;
    env->ambient_color = Color(0.66f, 0.72f, 0.84f);
    env->ambient_energy = 0.6f;
    env->fog_enabled = true;
    env->fog_color = Color(0.64f, 0.77f, 0.91f);
    env->fog_density = 0.0008f;
    env->tonemapper = eng::ToneMapper::AgX;
    auto* sun = tree.root()->make_child<eng::DirectionalLight3D>();
    sun->set_rotation({-1.2f, 2.6f, 0});
    sun->energy = 1.7f;
    sun->color = Color(1.0f, 0.94f, 0.84f);

    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->fov = 70.0f;
    cam->set_position({300, 9, 640});
    cam->look_at({300, 0, 760});
    cam->make_current();
    r->draw(tree);
    r->draw(tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "mar_mediodia.png"), "");
    // The blue pixel below is not proof enough by itself, since a sea whose shader failed is drawn
    // in a plain colour that is bluish too.
    EXPECT_FALSE(w.c->near_sea_mat->failed());
    EXPECT_FALSE(w.c->cloud_mat->failed());
    // The water below the horizon is blue, not grey or sand.
    const Color sea = img->get_pixel(160, 230);
    EXPECT_GT(sea.b, sea.r + 0.05f);
    r->shader_time = 0.0;
    r->set_viewport_size({640, 640});
}

// ---- shader files ------------------------------------------------------------------------

namespace {

// Draws a plane and a few instanced copies with the material; true when it built.
bool draws(eng::Renderer& r, std::shared_ptr<eng::ShaderMaterial> m) {
    // Uses the material on an ordinary mesh and on instances, with a shadow-casting light, so that
    // it is tried in each of these ways of drawing. The failure flag is read after the draw,
    // because a fault in the shader source may show only once GL has to build it.
    eng::SceneTree tree;
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->set_position({0, 3, 3});
    cam->look_at({0, 0, 0});
    cam->make_current();
    tree.root()->make_child<eng::DirectionalLight3D>()->shadow = true;
    tree.root()->make_child<eng::MeshInstance3D>(eng::Mesh::plane({4, 4}, 8, 8), m);
    auto mm = std::make_shared<eng::MultiMesh>(eng::Mesh::prism({0.4f, 0.05f, 1.2f}));
    for (int i = 0; i < 3; ++i)
        mm->add_instance(eng::Transform3D(eng::Mat3(1.0f), Vec3(i - 1.0f, 0.5f, 0)), Color(0.4f, 0.8f, 0.3f));
    tree.root()->make_child<eng::MultiMeshInstance3D>(mm, m);
    r.draw(tree);
    return r.capture().has_value() && !m->failed();
}

}  // namespace

TEST(ShaderFiles, WaterLeavesAndGrassBuildOnDesktopGlAndGles) {
    for (bool gles : {false, true}) {
        eng::WindowOptions o;
        o.width = 32;
        o.height = 32;
        o.hidden = true;
        // Each round opens its own small window for one GL variant, since the shared one above
        // covers a single kind. If either cannot be opened, the test ends as skipped.
        o.gles = gles;
        std::string err;
        auto win = eng::Window::open(o, &err);
        if (!win) GTEST_SKIP() << "no GL context: " << err;
        auto r = eng::Renderer::create_gl(*win, &err);
        ASSERT_NE(r, nullptr) << err;
        for (const char* name : {"water", "leaves", "grass"}) {
            auto m = eng::ShaderMaterial::load(name);
            ASSERT_FALSE(m->failed()) << name;
            m->set_param("choppy", 1.8f);
            EXPECT_TRUE(draws(*r, m)) << name << (gles ? " on GLES" : " on desktop GL");
        }
        // The renderer goes before the window whose context it uses.
        r.reset();
    }
}

TEST(ShaderFiles, AMissingOrBrokenWaterFileGivesOneLineAndTheSeaDrawsPlain) {
    if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
    const auto dir = std::filesystem::temp_directory_path() / "vq_sea_res";
    std::filesystem::create_directories(dir / "scripts");
    // The missing file comes first and the broken one second, so both failures run against the
    // same folder.
    for (bool broken : {false, true}) {
        if (broken)
            std::ofstream(dir / "scripts" / "water.glsl") << "void fragment(inout Surface s) { s.albedo = nada; }\n";
        else
            std::filesystem::remove(dir / "scripts" / "water.glsl");
        // The folder must be switched before the sea is made, since that is when the water file is
        // looked up.
        eng::set_res_dir(dir.string());
        std::vector<std::string> lines;
        auto old = eng::set_log_sink([&](std::string_view l, bool) { lines.emplace_back(l); });
        {
            eng::SceneTree tree;
            auto* c = tree.root()->make_child<city>();
            c->_sea(c->size / 2);
            auto* cam = tree.root()->make_child<eng::Camera3D>();
            cam->set_position({300, 20, 700});
            cam->look_at({300, -0.75f, 800});
            cam->make_current();
            // Drawing twice also shows that the failure is logged once and not again with every
            // frame.
            gl().renderer->draw(tree);
            gl().renderer->draw(tree);
            auto img = gl().renderer->capture();
            ASSERT_TRUE(img.has_value());
            // The fallback must still draw: the material is marked failed, yet the capture below
            // shows a bluish sea.
            EXPECT_TRUE(c->near_sea_mat->failed());
            const Color px = img->get_pixel(320, 500);
            EXPECT_GT(px.b, px.r) << broken;  // the plain sea colour
        }
        eng::set_log_sink(old);
        eng::set_res_dir("");
        // Exactly one line is allowed, so an extra message from the same failure, or none at all,
        // fails the test.
        ASSERT_EQ(lines.size(), 1u) << broken;
        EXPECT_NE(lines[0].find("water"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}
