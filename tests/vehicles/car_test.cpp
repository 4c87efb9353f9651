/*
 * Builds vehicles without playing the game and checks what comes out: type, paint, speed, parts,
 * collision box, lights, plates and tuning kit. Tests on the Cars fixture point the resource
 * folder at a scratch directory, set a car's fields, add it to a bare scene tree and read the
 * finished car at once. A test that needs a model writes its file before building the car, so the
 * fallback look and the imported look are both covered. The CarFactory tests go through a whole
 * game instead, because spawning, physics and parked spots need one. The picture test switches
 * back to the game's own resources and renders the table of types.
 */
#include "vehicles/car.h"
#include "world/city.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "root/game_fixture.h"
#include "../os/scratch_dir.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/model_loader.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "render/window.h"

using vq::car;

namespace {

// Vehicles in a tree of their own, built from an empty resource folder (no model files).
class Cars : public ::testing::Test {
protected:
    // The cache is static, so it outlives a single test. It is emptied after the folder switch so
    // that a model looked up by an earlier test cannot stand in for this test's files.
    void SetUp() override {
        std::filesystem::create_directories(scratch.path() + "/res/assets/coches");
        eng::set_res_dir(scratch.path() + "/res");
        car::_clear_model_cache();
    }
    // Runs while the fixture's cars are still alive, since the tree is a member and is destroyed
    // later. Clearing the cache here keeps models loaded from the scratch folder out of the tests
    // that follow.
    void TearDown() override {
        car::_clear_model_cache();
        eng::set_res_dir("");
    }

    // The fields must be set before add_child, because the car settles its type, paint and speed
    // as it joins the tree; callers read them straight from the returned pointer. The tree owns
    // the car. An empty type leaves the choice to the car, and a paint with alpha 0 asks for no
    // colour.
    car* make(int id, const std::string& type = "", bool police = false, eng::Color paint = {0, 0, 0, 0},
              bool civil = false) {
        auto c = std::make_unique<car>();
        c->car_id = id;
        c->type_id = type;
        c->is_police = police;
        c->is_civil = civil;
        c->paint = paint;
        return static_cast<car*>(tree.root()->add_child(std::move(c)));
    }

    // Writes a small model: a box shell named "body" and four wheels, facing +z.
    void write_model(const std::string& name, eng::Vec3 shell = {1.0f, 0.6f, 2.0f}, float floor = -0.3f) {
        eng::Model m;
        m.root.name = "root";
        eng::ModelPart body;
        body.name = "body";
        auto paint = std::make_shared<eng::StandardMaterial>(eng::Color(0.8f, 0.8f, 0.8f));
        body.mesh = std::make_shared<eng::Mesh>(eng::Mesh::box(shell)->surface(0), paint);
        // Raised by half its height so that the underside lies at `floor`: with the defaults, -0.3
        // + 0.6 / 2 puts the centre at 0.
        body.transform.origin = {0, floor + shell.y / 2, 0};
        m.root.children.push_back(body);
        for (const char* w : {"wheel_front_left", "wheel_front_right", "wheel_back_left", "wheel_back_right"}) {
            eng::ModelPart p;
            p.name = w;
            p.mesh = std::make_shared<eng::Mesh>(eng::Mesh::cylinder(0.2f, 0.2f, 0.15f)->surface(0),
                                                 std::make_shared<eng::StandardMaterial>(eng::Color(0.1f, 0.1f, 0.1f)));
            // Side and axle are read from the part's name, so the names in the list above decide
            // where a wheel goes. "wheel_front_left" lands at x -0.45, z +0.7.
            const bool front = std::string(w).find("front") != std::string::npos;
            const bool left = std::string(w).find("left") != std::string::npos;
            p.transform.origin = {left ? -0.45f : 0.45f, floor + 0.2f, front ? 0.7f : -0.7f};  // front is +z
            m.root.children.push_back(p);
        }
        const std::string path = scratch.path() + "/res/assets/coches/" + name + ".glb";
        // A failed ASSERT leaves only this helper, not the test that called it; the test carries
        // on without the file.
        ASSERT_EQ(eng::save_model_glb(m, path), "");
    }

    // Null counts as not shown, so parts can be passed without a check first. A false result
    // therefore does not tell a hidden part from one that was not built.
    static bool shown(eng::Node3D* n) { return n && n->is_visible_in_tree(); }
    // Counts direct children only, and counts them all, so that a part added twice shows up as 2
    // where find_child would just find one.
    static size_t named(const car* c, const std::string& name) {
        size_t n = 0;
        for (const auto& ch : c->children()) n += ch->name() == name;
        return n;
    }

    // Declared before the tree, so it is destroyed after it: the cars are gone before their folder
    // is.
    vqtest::ScratchDir scratch;
    eng::SceneTree tree;
};

// The traits drawn from a car's seed. Comparison is exact, the speed included, because the same
// seed must give the same bits and not just a close value.
struct Look {
    std::string type;
    eng::Color paint;
    double speed;
    bool operator==(const Look&) const = default;
};
Look look_of(const car* c) { return {c->type_id, c->paint, c->base_speed}; }

}  // namespace

// Between the two builds the global generator gets another seed and is moved on by one draw. A car
// that took anything from it would come out different.
TEST_F(Cars, ParkedCarSevenLooksTheSameWhateverTheGlobalGenerator) {
    eng::rng().set_seed(1);
    Look first = look_of(make(7));
    eng::rng().set_seed(999);
    eng::rng().raw();
    Look again = look_of(make(7));
    EXPECT_EQ(first, again);
    // Pinned: every copy of the game and every peer must show this very car.
    EXPECT_EQ(first.type, "berlina");
    // These values hang on the order of the car's draws and on the contents of its tables. An
    // extra draw placed before the paint or the speed is enough to change them.
    EXPECT_EQ(first.paint, car::COLORS[2]);
    EXPECT_NEAR(first.speed, 28.2455279, 1e-6);

    // Traffic cars take their seed from the global generator: another state, another look.
    eng::rng().set_seed(1);
    Look t1 = look_of(make(vq::origin::traffic));
    eng::rng().set_seed(2);
    Look t2 = look_of(make(vq::origin::traffic));
    EXPECT_NE(t1, t2);
}

// A seeded id must leave the global generator alone, and the others may take exactly one number
// from it, so that building a car shifts later random results by a known amount.
TEST_F(Cars, OnlyUnseededVehiclesDrawFromTheGlobalGenerator) {
    struct Case {
        int id;
        bool police;
        uint64_t draws;
    };
    for (const Case& k : {Case{7, false, 0}, Case{0, false, 0}, Case{vq::origin::traffic, false, 1},
                          Case{vq::origin::police, true, 1}, Case{vq::origin::army, false, 1}}) {
        SCOPED_TRACE(k.id);
        const uint64_t before = eng::rng().draws();
        // Civil is passed as the opposite of police, so cars 7 and 0 are civil here and must still
        // draw nothing: being civil does not cost a draw by itself.
        make(k.id, "", k.police, {0, 0, 0, 0}, !k.police);
        EXPECT_EQ(eng::rng().draws() - before, k.draws);
    }
}

TEST(CarFactory, TrafficCarIsCivilUsesOneGlobalDrawAndJoinsTheCars) {
    vqtest::Game g({});
    const size_t before = g.m->cars.size();
    const uint64_t draws = eng::rng().draws();
    auto* c = g.m->spawn_traffic_car({12, 0, 30}, 1.25f);
    EXPECT_EQ(eng::rng().draws() - draws, 1u);
    // An ASSERT, since back() on an empty list would be undefined.
    ASSERT_EQ(g.m->cars.size(), before + 1);
    EXPECT_EQ(g.m->cars.back().get(), c);
    EXPECT_EQ(c->car_id, vq::origin::traffic);
    EXPECT_TRUE(c->is_civil);
    EXPECT_FALSE(c->is_police);
    EXPECT_EQ(c->parent(), g.m);
    EXPECT_NE(car::find_type(c->type_id), nullptr);
    EXPECT_FLOAT_EQ(c->global_position().z, 30.0f);
    EXPECT_FLOAT_EQ(c->rotation().y, 1.25f);
}

// The car stands at height 0, so the ray heights read directly as offsets from its origin. The box
// runs from 0.1 up to 0.1 + h + 0.5, and the vehicle layer keeps the ground out of the answers.
TEST(CarFactory, CollisionBoxSitsJustAboveTheOriginAndAnswersTheVehicle) {
    vqtest::Game g({});
    auto* c = g.m->_spawn_car({-40, 0, -40}, 0.0f, false, -5, "camion");
    ASSERT_TRUE(c->body);
    const auto& t = *car::find_type("camion");
    eng::PhysicsWorld& w = g.m->city->world();
    // Straight down onto the roof, then up from below into the floor of the box.
    auto roof = w.ray({-40, 20, -40}, {-40, -5, -40}, eng::layer::vehicle);
    ASSERT_TRUE(roof.has_value());
    EXPECT_NEAR(roof->point.y, 0.1f + t.size.h + 0.5f, 1e-3f);
    EXPECT_EQ(roof->owner, c->handle());
    // Starts at height 0, below the box floor at 0.1, so the ray enters from outside and meets the
    // underside first.
    auto under = w.ray({-40, 0.0f, -40}, {-40, 20, -40}, eng::layer::vehicle);
    ASSERT_TRUE(under.has_value());
    EXPECT_NEAR(under->point.y, 0.1f, 1e-3f);
    // Moved by its creator after creation: the box follows.
    c->set_global_position({-60, 0, -40});
    // No physics step runs between the move and these two rays, so the box must be at its new
    // place at once and must have left the old one.
    EXPECT_FALSE(w.ray({-40, 20, -40}, {-40, -5, -40}, eng::layer::vehicle).has_value());
    EXPECT_TRUE(w.ray({-60, 20, -40}, {-60, -5, -40}, eng::layer::vehicle).has_value());
}

TEST(CarFactory, ParkedCarsStandInTheirSpotsWithTheLookOfTheirIndex) {
    vqtest::Game g({});
    // Replaced before start_game, which places the parked cars from this list. Entry i of the list
    // becomes car i, and the loop below relies on that order.
    g.m->city->parked_spots = {{{10, 0, 5}, 0.5f}, {{30, 0, 5}, 1.0f}};
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    for (int i = 0; i < 2; ++i) {
        auto* c = g.m->cars[i].get();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->parent(), g.m);
        EXPECT_FLOAT_EQ(c->rotation().y, g.m->city->parked_spots[i].rot);
        EXPECT_EQ(c->global_position(), g.m->city->parked_spots[i].pos);
        // A car of the same index built elsewhere looks the same.
        eng::SceneTree t;
        // Only the index is given, in a tree without a game. A matching look shows that neither
        // the spot nor the surrounding game plays a part in it.
        auto alone = std::make_unique<car>();
        alone->car_id = i;
        auto* b = static_cast<car*>(t.root()->add_child(std::move(alone)));
        EXPECT_EQ(look_of(b), look_of(c));
    }
}

TEST_F(Cars, PoliceBerlinaIsBuiltAsPatrolCar) {
    // The police flag wins over the requested type: "berlina" goes in and "policia" comes out,
    // with fixed paint and a fixed speed in place of drawn ones.
    car* c = make(vq::origin::police, "berlina", true);
    EXPECT_EQ(c->type_id, "policia");
    EXPECT_EQ(c->type_name(), "Coche patrulla");
    EXPECT_EQ(c->paint, car::POLICE_WHITE);
    EXPECT_DOUBLE_EQ(c->base_speed, 27.0);
    ASSERT_TRUE(c->light_r && c->light_b && c->blip);
    EXPECT_EQ(c->blip->layers, 2u);  // the map layer only
    EXPECT_FALSE(c->blip->cast_shadow);
    EXPECT_FLOAT_EQ(c->blip->position().y, 90.0f);
    // Lit when night comes: a police car counts as used.
    c->set_lights(true);
    for (auto& h : c->headlights) EXPECT_TRUE(shown(h.get()));
}

TEST_F(Cars, HeadlightsAtNightLightOnlyVehiclesInUse) {
    struct Case {
        const char* what;
        bool civil, police, remote;
        bool lit;
    };
    for (const Case& k : {Case{"parked", false, false, false, false}, Case{"traffic", true, false, false, true},
                          Case{"police", false, true, false, true}, Case{"remote", false, false, true, true}}) {
        SCOPED_TRACE(k.what);
        car* c = make(3, "berlina", k.police, {0, 0, 0, 0}, k.civil);
        // Set after the car is built, so set_lights has to look at who uses the car when it is
        // called and not rely on what was known at build time.
        c->remote_driven = k.remote;
        c->set_lights(true);
        for (auto& h : c->headlights) EXPECT_EQ(shown(h.get()), k.lit);
        for (auto& b : c->beams) EXPECT_EQ(shown(b.get()), k.lit);
        c->set_lights(false);
        for (auto& h : c->headlights) EXPECT_FALSE(shown(h.get()));
    }
}

// A type id missing from the table falls back to the weighted pick. Ids 0 to 399 seed themselves,
// so the outcome is the same on each run.
TEST_F(Cars, UnknownTypeIdGivesAWeightedPickThatSkipsWeightZero) {
    std::set<std::string> seen;
    for (int id = 0; id < 400; ++id) {
        car* c = make(id, "nave_espacial");
        const auto* t = car::find_type(c->type_id);
        ASSERT_NE(t, nullptr) << c->type_id;
        EXPECT_GT(t->w, 0) << c->type_id;
        seen.insert(c->type_id);
        // Only marks the car for removal; the cars stay in the tree until end_of_frame after the
        // loop.
        c->queue_free();
    }
    tree.end_of_frame();
    EXPECT_GE(seen.size(), 8u);  // the pick spreads over the table

    eng::Random r(42);
    std::map<std::string, int> counts;
    // The weights add up to 130, so 13000 picks give about 100 per point of weight: 3000 for
    // "berlina" means weight 30, and 2500 for "compacto" means 25. The margin of 300 is several
    // standard deviations wide.
    for (int i = 0; i < 13000; ++i) ++counts[car::_pick_type(r)];
    int total = 0;
    for (const auto& t : car::TYPES) {
        total += t.w;
        if (t.w == 0) {
            EXPECT_EQ(counts.count(std::string(t.id)), 0u) << t.id;
        }
    }
    EXPECT_EQ(total, 130);
    EXPECT_NEAR(counts["berlina"], 3000, 300);
    EXPECT_NEAR(counts["compacto"], 2500, 300);
}

TEST_F(Cars, RequestedAndFixedColoursReplaceTheDrawnOne) {
    const eng::Color pink{1.0f, 0.4f, 0.7f, 1.0f};
    EXPECT_EQ(make(3, "taxi")->paint, eng::Color(0.98f, 0.78f, 0.1f));
    EXPECT_EQ(make(3, "taxi", false, pink)->paint, pink);
    car* plain = make(3, "berlina", false, {1.0f, 0.0f, 0.0f, 0.0f});  // alpha 0: no request
    // The request was red with alpha 0, so the paint has to be one of the table's colours,
    // whichever the seed of car 3 picks.
    bool drawn = false;
    for (const auto& c : car::COLORS) drawn = drawn || plain->paint == c;
    EXPECT_TRUE(drawn);
}

TEST_F(Cars, WithoutModelFilesEveryTypeBuildsItsOwnLook) {
    for (const auto& t : car::TYPES) {
        SCOPED_TRACE(std::string(t.id));
        car* c = make(-5, std::string(t.id));
        ASSERT_EQ(c->type_id, t.id);
        EXPECT_FALSE(c->model);
        ASSERT_TRUE(c->body_mi);
        EXPECT_TRUE(shown(c->body_mi.get()));
        EXPECT_EQ(c->size_v, t.size.vec());
        // Watercraft, tracked vehicles and aircraft have no wheels here, "moto" has 2 and the
        // others have 4. The checks below group types differently: a tracked vehicle still has
        // beams, and an aircraft lacks beams but keeps its blob shadow.
        const size_t wheels = t.water || t.tracks || t.air ? 0 : t.id == "moto" ? 2 : 4;
        EXPECT_EQ(c->wheels.size(), wheels);
        EXPECT_EQ(c->rim_mats.size(), wheels);
        for (const auto& w : c->wheels) EXPECT_TRUE(shown(w.pivot.get()));
        if (t.id == "moto") {
            for (const auto& w : c->wheels) EXPECT_FLOAT_EQ(w.pivot->position().x, 0.0f);
        }
        EXPECT_EQ(c->headlights.size(), 2u);
        EXPECT_EQ(c->beams.size(), t.water || t.air ? 0u : 2u);
        EXPECT_EQ(named(c, "BlobShadow"), t.water ? 0u : 1u);
        EXPECT_EQ(c->rear_l.size(), 2u);
        EXPECT_TRUE(c->flame && c->exhaust && c->tire_smoke && c->smoke);
        EXPECT_EQ(c->glass_mis.size(), t.has_cab() ? 1u : 0u);
        EXPECT_EQ(bool(c->rotor), t.air);
        EXPECT_EQ(c->find_child("Torreta", false) != nullptr, t.tracks);
        EXPECT_EQ(c->is_air(), t.air);
        EXPECT_EQ(c->is_boat(), t.water);
    }
}

TEST_F(Cars, MuscleStripesContrastWithTheBody) {
    // Finds a stripe by its thickness of 0.02, as the stripes are not looked up by name. The first
    // direct child of that height wins, so another part equally thin could be taken for one.
    auto stripe = [](car* c) {
        // The stripes are the thin boxes lying on the roof line.
        for (const auto& ch : c->children())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(ch.get()))
                if (mi->mesh && std::abs(mi->mesh->aabb().size.y - 0.02f) < 1e-4f)
                    return std::static_pointer_cast<eng::StandardMaterial>(mi->material_override)->albedo_color;
        // Magenta matches neither expected colour, so a car without stripes fails the comparison.
        return eng::Color(1, 0, 1);
    };
    EXPECT_EQ(stripe(make(1, "muscle", false, {0.08f, 0.08f, 0.08f})), eng::Color(0.95f, 0.95f, 0.95f));
    EXPECT_EQ(stripe(make(1, "muscle", false, {0.9f, 0.9f, 0.9f})), eng::Color(0.08f, 0.08f, 0.08f));
}

TEST_F(Cars, ImportedModelIsFittedAndPoliceLightsBeamsAndBlipStillShow) {
    write_model("police");
    // No type is given: the police flag alone leads to "policia", whose model is read from
    // "police.glb".
    car* c = make(vq::origin::police, "", true);
    ASSERT_TRUE(c->model);
    ASSERT_EQ(c->model_wheels.size(), 4u);
    int fronts = 0;
    for (const auto& w : c->model_wheels) fronts += w.front;
    EXPECT_EQ(fronts, 2);
    ASSERT_TRUE(c->model_mat);
    EXPECT_EQ(c->model_mat->albedo_color, eng::Color(1, 1, 1, 1));  // the livery is the model's own
    EXPECT_FLOAT_EQ(c->model_mat->metallic, 0.35f);

    // Fitted: across to the width, along to the length + 0.2, lowest point 0.1 m up.
    const auto& t = *car::find_type("policia");
    eng::AABB box;
    // Marks that no mesh has been measured yet. Merging into a default box would bring in the
    // origin and pull the lowest point from 0.1 down to 0.
    bool first = true;
    std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
        for (const auto& ch : n->children()) {
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(ch.get())) {
                // Takes each mesh into the car's own space, so the measured box includes the
                // scale, shift and turn applied to the model and can be compared with the table's
                // size.
                const eng::Transform3D xf = c->global_transform().affine_inverse() * mi->global_transform();
                eng::AABB b = mi->mesh->aabb().transformed(xf);
                box = first ? b : box.merged(b);
                first = false;
            }
            walk(ch.get());
        }
    };
    walk(c->model.get());
    EXPECT_NEAR(box.size.x, t.size.w, 1e-3f);
    EXPECT_NEAR(box.size.z, t.size.l + 0.2f, 1e-3f);
    EXPECT_NEAR(box.position.y, 0.1f, 1e-3f);
    // Half a turn, because cars have their front at -z.
    EXPECT_NEAR(c->model->rotation().y, 3.14159265f, 1e-4f);  // the file faces +z

    // The built-in body, rear lights and wheels must not show through the model, while the police
    // lights, blip and blob shadow still belong on top of it.
    EXPECT_FALSE(shown(c->body_mi.get()));
    for (const auto& r : c->rear_l) EXPECT_FALSE(shown(r.get()));
    for (const auto& w : c->wheels) EXPECT_FALSE(shown(w.pivot.get()));
    EXPECT_TRUE(shown(c->light_r.get()));
    EXPECT_TRUE(shown(c->light_b.get()));
    EXPECT_TRUE(shown(c->blip.get()));
    EXPECT_EQ(named(c, "BlobShadow"), 1u);
    c->set_lights(true);
    ASSERT_EQ(c->beams.size(), 2u);
    for (const auto& b : c->beams) EXPECT_TRUE(shown(b.get()));
}

TEST_F(Cars, ModelOfAPaintedCarIsTintedHalfwayToItsPaint) {
    write_model("sedan");
    // The tint is the middle between white and the paint: (1 + 0.2) / 2 = 0.6, then 0.7 and 0.8.
    // The file's own shell colour of 0.8 does not enter, or red would come out as 0.5.
    car* c = make(2, "berlina", false, {0.2f, 0.4f, 0.6f, 1.0f});
    ASSERT_TRUE(c->model_mat);
    const eng::Color m = c->model_mat->albedo_color;
    EXPECT_NEAR(m.r, 0.6f, 1e-5f);
    EXPECT_NEAR(m.g, 0.7f, 1e-5f);
    EXPECT_NEAR(m.b, 0.8f, 1e-5f);
    // Types without a model row keep their own look even when a file of that name exists.
    write_model("moto");
    EXPECT_FALSE(make(2, "moto")->model);
}

TEST_F(Cars, BrokenOrShelllessModelFilesNeverStopTheBuild) {
    // Not a model at all: the procedural look stands, quietly.
    {
        std::FILE* f = std::fopen((scratch.path() + "/res/assets/coches/van.glb").c_str(), "wb");
        ASSERT_TRUE(f);
        // Begins with the four letters that open a real binary glTF file, so checking those alone
        // is not enough to turn it down.
        std::fputs("glTF\x02garbage", f);
        std::fclose(f);
    }
    // Starts before the car is built, to catch whatever loading the file logs.
    vqtest::LogCapture log;
    car* van = make(1, "furgoneta");
    EXPECT_FALSE(van->model);
    EXPECT_TRUE(shown(van->body_mi.get()));
    for (const auto& l : log.lines) EXPECT_EQ(l.find("coches"), std::string::npos) << l;

    // A model without a "body" part is worn untinted.
    eng::Model m;
    eng::ModelPart hull;
    // Without a part called "body" there is nothing to tint, so model_mat stays null. The model is
    // still worn and the built-in body stays hidden.
    hull.name = "hull";
    hull.mesh = std::make_shared<eng::Mesh>(eng::Mesh::box({1, 1, 3})->surface(0),
                                            std::make_shared<eng::StandardMaterial>(eng::Color(0.5f, 0.5f, 0.5f)));
    m.root.children.push_back(hull);
    ASSERT_EQ(eng::save_model_glb(m, scratch.path() + "/res/assets/coches/truck.glb"), "");
    car* truck = make(1, "camion");
    EXPECT_TRUE(truck->model);
    EXPECT_FALSE(truck->model_mat);
    EXPECT_FALSE(shown(truck->body_mi.get()));
}

TEST_F(Cars, PlateShowsAtMostEightUpperCaseLetters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The limit counts letters, not bytes: "ángeles.josé" keeps its first eight characters, the
    // dot included, though they take nine bytes in UTF-8. Accented letters are raised too, and an
    // empty name gives an empty plate.
    for (const Case& k : {Case{"mariadelmar", "MARIADEL"}, Case{"vorsa", "VORSA"}, Case{"Begoña", "BEGOÑA"},
                          Case{"ángeles.josé", "ÁNGELES."}, Case{"", ""}})
        EXPECT_EQ(car::plate_text(k.in), k.out) << k.in;

    car* c = make(-4, "compacto");
    c->set_plate("florentina");
    ASSERT_EQ(c->plates.size(), 2u);
    for (const auto& p : c->plates) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->text, "FLORENTI");
        EXPECT_EQ(p->font_size, 22);
    }
    EXPECT_GT(c->plates[0]->position().z, 0.0f);  // back plate behind
    EXPECT_LT(c->plates[1]->position().z, 0.0f);
    // A second call must rewrite the two existing labels and not hang another pair on the car.
    c->set_plate("ana");
    EXPECT_EQ(c->plates.size(), 2u);
    EXPECT_EQ(c->plates[1]->text, "ANA");

    for (const char* boat : {"lancha", "helicoptero"}) {
        car* b = make(-12, boat);
        b->set_plate("ana");
        EXPECT_TRUE(b->plates.empty()) << boat;
    }
}

TEST_F(Cars, KitColoursRimsAddsSpoilersAndLowersOnce) {
    car* c = make(4, "berlina");
    // Both heights are taken before any kit is fitted, as the later checks measure from the
    // untuned car.
    const float body_y = c->body_mi->position().y;
    const float wheel_y = c->wheels[0].pivot->position().y;
    // Rim number 7 has to come out as RIMS[3], so the kit's number is not used directly as an
    // index.
    c->set_kit({{"llantas", 7}, {"aleron", 1}, {"rebaje", 1}});
    for (const auto& m : c->rim_mats) EXPECT_EQ(m->albedo_color, car::RIMS[3]);
    EXPECT_NE(c->find_child("KitAleron", false), nullptr);
    // The same kit again must leave the body 0.08 below its first height, not 0.16: lowering is
    // measured from the original position. The wheels stay where they were.
    c->set_kit({{"llantas", 7}, {"aleron", 1}, {"rebaje", 1}});
    EXPECT_FLOAT_EQ(c->body_mi->position().y, body_y - 0.08f);
    EXPECT_FLOAT_EQ(c->wheels[0].pivot->position().y, wheel_y);
    // An empty record is a valid kit that takes everything off, unlike the plain string below,
    // which changes nothing.
    c->set_kit(nlohmann::json::object());
    EXPECT_FLOAT_EQ(c->body_mi->position().y, body_y);
    EXPECT_EQ(c->find_child("KitAleron", false), nullptr);
    c->set_kit("rojo");  // not a record: ignored
    // Reads 0 because the empty kit filled in its defaults. Had the string been stored, looking up
    // a key in it would throw.
    EXPECT_EQ(c->kit["llantas"], 0);

    car* jet = make(5, "jetski");
    jet->set_kit({{"aleron", 1}});
    EXPECT_EQ(jet->find_child("KitAleron", false), nullptr);
}

// A picture of the whole fleet, kept as an artefact of the run.
TEST_F(Cars, AllTypesSideBySideDrawIntoAPicture) {
    eng::WindowOptions o;
    o.width = 1600;
    o.height = 600;
    o.hidden = true;
    o.vsync = false;
    std::string err;
    auto window = eng::Window::open(o, &err);
    // A machine without a display or GL skips the test, so a missing screen does not count as a
    // failure.
    if (!window) GTEST_SKIP() << "no window: " << err;
    auto renderer = eng::Renderer::create_gl(*window, &err);
    if (!renderer) GTEST_SKIP() << "no GL: " << err;
    renderer->set_viewport_size({o.width, o.height});
    // Has to come before the first make, since a car looks for its model while it is being built.
    eng::set_res_dir("");  // the game's own resources: its shaders, and any model files it ships

    auto* we = tree.root()->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.55f, 0.62f, 0.7f, 1);
    we->environment->ambient_color = eng::Color(0.6f, 0.6f, 0.65f);
    auto* sun = tree.root()->make_child<eng::DirectionalLight3D>();
    sun->look_at({-0.4f, -1.0f, -0.6f});
    sun->energy = 1.2f;
    auto* ground = tree.root()->make_child<eng::MeshInstance3D>(
        eng::Mesh::plane({120, 60}), std::make_shared<eng::StandardMaterial>(eng::Color(0.3f, 0.3f, 0.32f)));
    ground->set_position({0, 0, 4});

    // Two rows of nine in table order, each painted by its index.
    for (size_t i = 0; i < car::TYPES.size(); ++i) {
        const auto& t = car::TYPES[i];
        car* c = make(static_cast<int>(i), std::string(t.id), t.id == "policia");
        // Columns run from -36 to 36 in steps of 9; index 10 stands at x -27, z 12. The layout
        // holds 18 types: index 18 would land on the place of index 9.
        const float x = -36.0f + 9.0f * static_cast<float>(i % 9);
        const float z = i < 9 ? 0.0f : 12.0f;
        c->set_position({x, 0.0f, z});
        c->set_rotation({0, 2.5f, 0});  // front toward the camera, a little to the right
    }
    auto* cam = tree.root()->make_child<eng::Camera3D>();
    cam->set_position({0, 17, 43});
    cam->look_at({0, 0, 6});
    cam->fov = 50.0f;
    cam->make_current();

    renderer->draw(tree);
    auto img = renderer->capture();
    ASSERT_TRUE(img.has_value());
    const char* env = std::getenv("VQ_ARTIFACT_DIR");
    // A non-empty environment variable wins over the directory of the same name set at build time.
    const std::string dir = env && *env ? env : VQ_ARTIFACT_DIR;
    eng::make_dirs(dir);
    EXPECT_EQ(img->save_png(dir + "/vehiculos.png"), "");
    // Every car draws its parts; parts alike share calls, so count what was drawn, not the calls.
    EXPECT_GT(renderer->stats().objects_drawn, 18u * 10u);
}
