/*
 * Puts vehicles through hits, wrecks, repairs, repaints and tuning, and compares the resulting
 * health, speeds, materials and child nodes with worked-out numbers. A fixture gives its tests an
 * empty resource folder and a tree of their own; a helper adds a configured car to that tree, and
 * another runs one frame and then the end-of-frame work that carries out queued deletions. Looks
 * are read from the material overrides of a car's mesh parts, and fires and lamps are counted
 * among its direct children. The repair test goes further and compares a damaged car with an
 * undamaged twin built from the same random seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

#include "../os/scratch_dir.h"
#include "vehicles/car.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/particles.h"
#include "os/random.h"

using vq::car;

namespace {

// Vehicles in a tree of their own, without model files.
class Damage : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(scratch.path() + "/res/assets/coches");
        eng::set_res_dir(scratch.path() + "/res");
        // The model cache is shared by all cars, not held by one, so it is emptied before and
        // after a test; otherwise a model looked up under one resource folder could be reused
        // under another.
        car::_clear_model_cache();
    }
    void TearDown() override {
        car::_clear_model_cache();
        eng::set_res_dir("");
    }
    // The fields are filled in before add_child() because the car builds its type's parts on
    // entering the tree: tests read glass_mis and body_mi straight after this call, without a
    // frame in between. The tree owns the car, and the returned pointer is only borrowed.
    car* make(const std::string& type, bool police = false) {
        auto c = std::make_unique<car>();
        c->car_id = vq::origin::event;
        c->type_id = type;
        c->is_police = police;
        return static_cast<car*>(tree.root()->add_child(std::move(c)));
    }
    void frame() {
        tree.process_nodes(1.0 / 60.0);
        tree.end_of_frame();
    }
    // Gives the part's own material, not a copy, so a later call sees later changes; a test that
    // needs the earlier colour must store the colour itself. The result is null when the override
    // is no StandardMaterial.
    static std::shared_ptr<eng::StandardMaterial> mat_of(eng::MeshInstance3D* mi) {
        return std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override);
    }
    template <class T>
    static int count(const car* c, const std::string& name = "") {
        // Looks at direct children only and leaves out nodes already queued for deletion, so a
        // fire that was just put out no longer counts even before the frame ends. Without a name,
        // every child of type T counts.
        int n = 0;
        for (const auto& ch : c->children())
            if (dynamic_cast<T*>(ch.get()) && !ch->is_queued_for_deletion() && (name.empty() || ch->name() == name))
                ++n;
        return n;
    }

    vqtest::ScratchDir scratch;
    eng::SceneTree tree;
};

}  // namespace

TEST_F(Damage, DentAndSmokeThresholds) {
    struct Hit {
        double amount;
        double health;
        int level;
        bool smoke;
        bool cracked;
    };
    car* c = make("berlina");
    const eng::Color glass = mat_of(c->glass_mis[0].get())->albedo_color;
    // The hits add up on one car: 100 - 20 = 80, then 50, 35 and 30. So the first dent level
    // starts somewhere below 80 and no lower than 50, while the second level, the smoke and the
    // cracked glass all start below 35, at 30 or above.
    for (const Hit& h : {Hit{20, 80, 0, false, false}, Hit{30, 50, 1, false, false}, Hit{15, 35, 1, false, false},
                         Hit{5, 30, 2, true, true}}) {
        SCOPED_TRACE(h.health);
        c->damage(h.amount);
        EXPECT_NEAR(c->health, h.health, 1e-9);
        EXPECT_EQ(c->dent_lvl, h.level);
        EXPECT_EQ(c->smoke->emitting, h.smoke);
        EXPECT_EQ(mat_of(c->glass_mis[0].get())->albedo_color != glass, h.cracked);
    }
    // Dents squash the body and dull its paint.
    EXPECT_LT(c->body_mi->scale().y, 1.0f);
    EXPECT_LT(mat_of(c->body_mi.get())->albedo_color.r, c->paint.r);
}

TEST_F(Damage, ToughnessAndArmourScaleEveryHit) {
    car* tank = make("tanque");
    tank->damage(80);
    // A hit is scaled by 100 over the type's toughness, here 900: 80 becomes about 8.89 and leaves
    // 91.11. The next hit of 999 becomes 111, more than what is left, so health must stop at 0 and
    // not go negative.
    EXPECT_NEAR(tank->health, 100 - 80 * 100.0 / 900.0, 1e-9);
    EXPECT_FALSE(tank->burnt);
    tank->damage(999);
    EXPECT_DOUBLE_EQ(tank->health, 0.0);
    EXPECT_TRUE(tank->burnt);
    EXPECT_DOUBLE_EQ(tank->max_speed, 6.0);

    car* small = make("compacto");
    small->tune["blindaje"] = 3;
    small->apply_stats();
    small->damage(10);
    // Toughness 85 makes the hit of 10 larger, about 11.76, and armour level 3 lets 40% of that
    // through, so about 4.71 health is lost.
    EXPECT_NEAR(100 - small->health, 10 * (100.0 / 85.0) * 0.4, 1e-9);
    const double left = small->health;
    // Comparisons with NaN are false, so a plain clamp can let it into health, where it would
    // spoil every later sum. The hit has to leave health exactly as it was.
    small->damage(std::nan(""));
    EXPECT_DOUBLE_EQ(small->health, left);
}

TEST_F(Damage, AWreckHitAgainGetsNoSecondFire) {
    car* c = make("berlina");
    c->damage(150);
    ASSERT_TRUE(c->burnt);
    EXPECT_EQ(count<eng::Particles3D>(c, "fire"), 1);
    EXPECT_EQ(count<eng::OmniLight3D>(c), 1);
    // Raised by hand so that the 6.0 checked below can only come from the second hit, not be left
    // over from the first.
    c->max_speed = 30;
    c->damage(10);
    EXPECT_EQ(count<eng::Particles3D>(c, "fire"), 1);
    EXPECT_EQ(count<eng::OmniLight3D>(c), 1);
    EXPECT_DOUBLE_EQ(c->max_speed, 6.0);  // every hit on a wreck
    // The wreck is darkened, the lamps keep their glow.
    EXPECT_LT(mat_of(c->body_mi.get())->albedo_color.r, 0.25f * c->paint.r + 1e-3f);
    EXPECT_FLOAT_EQ(mat_of(c->body_mi.get())->roughness, 1.0f);
    EXPECT_TRUE(mat_of(c->rear_l[0].get())->emission_enabled);
}

TEST_F(Damage, RepairPutsOutTheFireAndKeepsNeonAndSirenLights) {
    car* c = make("policia", true);
    // Two lights of a light bar, as the police lights carry them.
    for (int i = 0; i < 2; ++i) c->siren_omni.emplace_back(c->make_child<eng::OmniLight3D>("Siren"));
    c->set_neon({0.1f, 0.9f, 0.4f, 1.0f});
    const eng::Color clean = mat_of(c->body_mi.get())->albedo_color;
    c->flat = true;
    c->damage(500);
    ASSERT_TRUE(c->burnt);
    EXPECT_EQ(count<eng::OmniLight3D>(c), 4);  // two siren, neon, fire

    c->repair();
    frame();
    EXPECT_DOUBLE_EQ(c->health, 100.0);
    EXPECT_FALSE(c->burnt);
    EXPECT_FALSE(c->flat);
    EXPECT_FALSE(c->smoke->emitting);
    EXPECT_EQ(c->dent_lvl, 0);
    EXPECT_EQ(count<eng::Particles3D>(c, "fire"), 0);
    // Repair must take away the fire's lamp alone. All four lamps are of one type, so removing
    // them by type would also take the neon and the siren lights; the counts by name below show
    // which three are left.
    EXPECT_EQ(count<eng::OmniLight3D>(c), 3);
    EXPECT_EQ(count<eng::OmniLight3D>(c, "NeonLight"), 1);
    EXPECT_EQ(count<eng::OmniLight3D>(c, "Siren"), 2);
    EXPECT_EQ(mat_of(c->body_mi.get())->albedo_color, clean);
    EXPECT_EQ(c->body_mi->scale(), eng::Vec3(1.0f));
    EXPECT_DOUBLE_EQ(c->max_speed, c->base_speed);
    // Whole again: the next wreck burns again.
    c->damage(500);
    // Exactly one: none would mean that repair left the car marked as burnt, two that the old fire
    // was still there.
    EXPECT_EQ(count<eng::Particles3D>(c, "fire"), 1);
}

TEST_F(Damage, RepaintShowsTheDentsInTheNewColour) {
    const eng::Color blue{0.1f, 0.3f, 0.7f};
    car* whole = make("berlina");
    whole->set_paint(blue);
    EXPECT_EQ(mat_of(whole->body_mi.get())->albedo_color, blue);
    EXPECT_EQ(whole->paint, blue);

    car* dented = make("berlina");
    dented->damage(80);
    ASSERT_EQ(dented->dent_lvl, 2);
    dented->set_paint(blue);
    EXPECT_EQ(dented->dent_lvl, 2);
    const eng::Color shown = mat_of(dented->body_mi.get())->albedo_color;
    EXPECT_NE(shown, blue);
    // A dented car shows its paint pulled towards a dull tone, at level 2 by 36%: for blue 0.7 +
    // (0.14 - 0.7) * 0.36 = 0.4984. The field paint keeps the pure colour, so the dulling can be
    // worked out afresh from it.
    EXPECT_NEAR(shown.b, blue.b + (0.14f - blue.b) * 0.36f, 1e-5);
    // The cabin roof wears the body's paint.
    EXPECT_EQ(dented->cab_mi->material_override, dented->body_mi->material_override);
}

TEST_F(Damage, StatsFollowTuningTurboAndFlatTyre) {
    car* c = make("deportivo");
    c->tune["motor"] = 3;
    c->set_tag("turbo");
    c->set_tag("sk_v", 3);  // a driving-skill scaling from before is replaced
    c->apply_stats();
    EXPECT_FALSE(c->has_tag("sk_v"));
    // Expected values are built on base_speed because it is drawn at random for a car. Motor level
    // 3 gives 1.21 and the turbo 1.15, together 1.3915; the flat tyre below multiplies that by
    // 0.6, giving 0.8349.
    EXPECT_NEAR(c->max_speed, c->base_speed * 1.21 * 1.15, 1e-9);
    EXPECT_NEAR(c->accel, 18 * 1.36, 1e-9);
    c->flat = true;
    c->apply_stats();
    EXPECT_NEAR(c->max_speed, c->base_speed * 1.21 * 1.15 * 0.6, 1e-9);

    car* v = make("deportivo");
    v->tune["motor"] = 2;
    v->health = 50;
    // Health 50 keeps (4500 + 55 * 50) / 10000 = 0.725 of the type's price, here 2030, and motor
    // level 2 adds 700 whatever the health.
    EXPECT_EQ(v->value(), 2730);
    EXPECT_EQ(make("tanque")->value(), 0);
}

TEST(HtmlColour, ChannelsRoundToTheNearestWholeNumber) {
    struct Case {
        eng::Color c;
        bool alpha;
        const char* text;
    };
    // Two hex digits a channel, with alpha written only on request. Channels are held to 0..1
    // before scaling, so 1.4 gives ff and -0.2 gives 00. NaN must become 00 explicitly, since
    // converting it to a whole number is undefined in C++.
    const Case cases[] = {
        {{0.5f, 0.25f, 0.75f, 1.0f}, false, "8040bf"},  // 127.5 rounds up; 63.75 up; 191.25 down
        {{1.0f, 0.0f, 0.5f, 0.5f}, true, "ff008080"},
        {{1.4f, -0.2f, 0.0f, 1.0f}, true, "ff0000ff"},  // out of range is held to it
        {{std::nanf(""), 0.0f, 0.0f, 1.0f}, false, "000000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(vq::html_color(k.c, k.alpha), k.text);
    }
    // A leading # and capital letters are accepted, and BF is 191. A character that is no hex
    // digit, or a count of five digits, gives an empty result instead of a partly read colour.
    EXPECT_EQ(vq::parse_html_color("#8040BF")->b, 191.0f / 255.0f);
    EXPECT_FALSE(vq::parse_html_color("80x0bf"));
    EXPECT_FALSE(vq::parse_html_color("8040b"));
}

TEST_F(Damage, GarageRecordWritesColourTextsAndReadsWithDefaults) {
    car* c = make("muscle");
    c->set_paint({0.5f, 0.0f, 1.0f});
    c->tune["motor"] = 2;
    nlohmann::json j = c->to_data();
    EXPECT_EQ(j["type"], "muscle");
    EXPECT_EQ(j["paint"], "8000ff");
    EXPECT_EQ(j["neon"], "");
    EXPECT_EQ(j["tune"]["motor"], 2);
    EXPECT_EQ(j["tune"]["nitro"], 0);
    EXPECT_EQ(j["kit"]["llantas"], 0);
    c->set_neon({0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_EQ(c->to_data()["neon"], "00ff00ff");

    // A dealer's record: no kit, empty neon; junk values keep their defaults.
    nlohmann::json dealer = {{"type", "taxi"}, {"paint", "ff0000"}, {"neon", ""},
                             {"tune", {{"motor", 9}, {"frenos", "x"}, {"blindaje", 1}}}};
    const auto g = dealer.get<vq::GarageCar>();
    EXPECT_EQ(g.type, "taxi");
    EXPECT_EQ(g.paint, eng::Color(1, 0, 0, 1));
    EXPECT_EQ(g.neon.a, 0.0f);
    // Levels are held to the range, so 9 becomes 3, while a text where a number belongs falls back
    // to 0. Keys absent from the record, such as nitro and aleron, are still filled in, so at()
    // finds them.
    EXPECT_EQ(g.tune.at("motor"), 3);
    EXPECT_EQ(g.tune.at("frenos"), 0);
    EXPECT_EQ(g.tune.at("blindaje"), 1);
    EXPECT_EQ(g.tune.at("nitro"), 0);
    EXPECT_EQ(g.kit.at("aleron"), 0);
    // A JSON text instead of an object has no fields to look up; reading it must still give a car
    // of defaults and not throw.
    EXPECT_NO_THROW((void)nlohmann::json("garbage").get<vq::GarageCar>());
    // What it writes, it reads back.
    const auto back = c->to_data().get<vq::GarageCar>();
    EXPECT_EQ(nlohmann::json(back), c->to_data());
}

TEST_F(Damage, WheelsTurnOnlyWithinSixtyMetresOfTheCamera) {
    auto* eye = tree.root()->make_child<eng::Camera3D>();
    eye->make_current();
    for (float away : {10.0f, 70.0f}) {
        SCOPED_TRACE(away);
        car* c = make("berlina");
        eye->set_global_position({0, 2, away});
        c->speed = 12.0;
        c->steer_vis = 1.0;
        frame();
        // At 12 m/s one frame rolls the car 0.2 m, a fraction of a wheel turn, so the sign of the
        // angle still tells the direction. Each distance gets a new car, whose wheels have not
        // turned before.
        const bool near = away < 60.0f;
        // Forward rolls the procedural wheels backward about the axle; the front ones steer left.
        EXPECT_EQ(c->wheels[0].spin->rotation().x < 0.0f, near);
        EXPECT_EQ(c->wheels[0].pivot->rotation().y > 0.0f, near && c->wheels[0].front);
        c->queue_free();
        frame();
    }
}

namespace {

using Steps = std::vector<std::function<void(car*)>>;

// What a viewer sees of a vehicle's own parts: the colour and roughness of every direct mesh part.
std::vector<std::pair<eng::Color, float>> looks_of(const car* c) {
    std::vector<std::pair<eng::Color, float>> out;
    for (const auto& ch : c->children()) {
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(ch.get());
        if (!mi || ch->is_queued_for_deletion()) continue;
        if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->material_override))
            out.emplace_back(sm->albedo_color, sm->roughness);
    }
    return out;
}

}  // namespace

TEST_F(Damage, AfterRepairEveryPartLooksAsIfTheCarHadNeverBeenDamaged) {
    const eng::Color orange{1.0f, 0.5f, 0.1f}, blue{0.1f, 0.3f, 0.9f}, pink{1.0f, 0.2f, 0.8f};
    const nlohmann::json tinted = {{"tintado", 1}};
    // Damage steps are left out of the undamaged twin.
    struct Step {
        bool hurts;
        std::function<void(car*)> run;
    };
    // Colour and amount are captured by value because these functions run long after the helper
    // has returned. The tint and neon steps may hold references, as what they refer to lives until
    // the end of the test.
    auto paint = [](eng::Color col) { return Step{false, [col](car* c) { c->set_paint(col); }}; };
    auto hit = [](double n) { return Step{true, [n](car* c) { c->damage(n); }}; };
    const Step tint{false, [&](car* c) { c->set_kit(tinted); }};
    const Step neon{false, [&](car* c) { c->set_neon(pink); }};
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"paint, dent 1, tint, dent 2", {paint(orange), hit(40), tint, hit(30)}},
        {"paint, wreck, repaint", {paint(orange), hit(150), paint(blue)}},
        {"dent 2, tint", {hit(70), tint}},
        {"wreck, tint", {hit(150), tint}},
        {"neon, wreck", {neon, hit(150)}},
    };
    for (const auto& [name, steps] : cases) {
        eng::rng().set_seed(5);
        car* c = make("berlina");
        frame();
        // Building a car draws random numbers, so the seed is set again to give the twin the same
        // draws. The cases without a paint step depend on it: their paint is whatever was drawn.
        eng::rng().set_seed(5);
        car* twin = make("berlina");
        frame();
        for (const Step& s : steps) {
            s.run(c);
            if (!s.hurts) s.run(twin);
        }
        c->repair();
        frame();
        EXPECT_EQ(c->paint, twin->paint) << name;
        EXPECT_EQ(c->kit, twin->kit) << name;
        const auto seen = looks_of(c), want = looks_of(twin);
        ASSERT_EQ(seen.size(), want.size()) << name;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, want[i].first) << name << ", part " << i;
            EXPECT_FLOAT_EQ(seen[i].second, want[i].second) << name << ", part " << i;
        }
        EXPECT_EQ(count<eng::OmniLight3D>(c), count<eng::OmniLight3D>(twin)) << name;
        c->queue_free();
        twin->queue_free();
        frame();
    }
}

TEST_F(Damage, TheCrackedGlassOfADentedCarStartsFromItsTintedColour) {
    car* tinted = make("berlina");
    tinted->damage(40);
    tinted->set_kit({{"tintado", 1}});
    // 40 + 30 brings this car to the same health, 30, as the single hit of 70 below. The tint
    // comes between its two dents, so glass that cracked from a colour remembered at the first
    // dent would come out different.
    tinted->damage(30);
    car* first = make("berlina");
    first->set_kit({{"tintado", 1}});
    first->damage(70);
    ASSERT_FALSE(tinted->glass_mis.empty());
    EXPECT_EQ(mat_of(tinted->glass_mis[0].get())->albedo_color, mat_of(first->glass_mis[0].get())->albedo_color);
}

TEST_F(Damage, AVehiclesValueIsExactForWholeHealth) {
    for (const auto& t : car::TYPES) {
        car* c = make(std::string(t.id));
        c->tune["motor"] = 2;
        for (int h = 0; h <= 220; ++h) {
            c->health = h;
            // Done in whole numbers, because a product of decimal fractions can land just below a
            // whole value and lose 1 when cut off. The share of the price is 45% at health 0, 100%
            // at 100 and 166% at 220.
            const int64_t whole = static_cast<int64_t>(t.value) * (4500 + 55 * h) / 10000 + 700;
            ASSERT_EQ(c->value(), whole) << t.id << " at " << h;
        }
        c->queue_free();
    }
    frame();
}
