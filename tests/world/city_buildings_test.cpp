/*
 * Checks what each building plot gets, how many random draws it takes, and how signs, batches and
 * tanks turn out. The main test runs replay() on a copy of the seeded generator, then lets
 * _building() use the shared one; both must end at the same place, and the parts replay() expects
 * are compared with the city's detail lists. The city draws from the shared eng::rng(), so each
 * test seeds it before building.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "world/city.h"
#include "world/look.h"
#include "core/scene_tree.h"
#include "os/random.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/multimesh.h"

using eng::Color;
using eng::Vec3;
using vq::city;
using vq::look;

namespace {

constexpr uint64_t CITY_SEED = 20261113;

struct Fresh {
    eng::SceneTree tree;
    city* c = nullptr;
    Fresh() { c = tree.root()->make_child<city>(); }
};

// The base constructor has made the city by the time this one seeds and builds. The seed comes
// first, so the build steps draw from the same sequence each time.
struct Built : Fresh {
    Built() {
        eng::rng().set_seed(CITY_SEED);
        c->build();
        c->build_ramps();
        c->build_atms();
        c->build_props();
    }
};

// What one building should have drawn and made, replayed on a copy of the
// generator from the order every peer follows.
struct Expect {
    bool finned = false;
    bool stepped = false;
    int balconies = 0;
    bool escape = false;
    bool tank = false;
    bool storefront = false;
};

// Takes the generator by reference, so the caller can see where it stands afterwards. Draws whose
// result is dropped still count: leaving one out would shift each later draw.
Expect replay(eng::Random& r, int style, float w, float h) {
    Expect e;
    const bool tower = style == look::GLASS_TOWER;
    r.index(4);
    if (tower) r.index(4);
    r.index(2);
    if (tower) {
        const uint32_t shape = r.index(3);
        // Shape 0 depends on the height: at 40 m it gets fins, at 40.5 m it is stepped. Shape 2
        // has fins at any height, and shape 1 is neither.
        e.stepped = shape == 0 && h > 40.0f;
        e.finned = shape == 2 || (shape == 0 && h <= 40.0f);
        if (e.finned) r.index(4);
        if (e.stepped || e.finned) {
            r.index(3);
            r.chance(0.7);
        }
    }
    // 30 m gives 26 / 3.5, so 7 floors. 11.5 m gives 2, so the balcony loop runs for level 1
    // alone, with two draws; 7 m gives 0 and no balcony draws.
    const int floors = static_cast<int>(std::floor((h - 4.0f) / 3.5f));
    if (style == look::PLASTER)
        for (int f = 1; f < floors; ++f)
            for (int k = 0; k < 2; ++k) e.balconies += r.chance(0.85);
    if (style == look::BRICK && floors >= 2) {
        e.escape = true;
        r.chance(0.5);
        e.tank = r.chance(0.6);
        if (e.tank) {
            r.randf();
            r.randf();
        }
    }
    e.storefront = style != look::BRICK && h > 14.0f;
    if (e.storefront) {
        r.index(27);
        r.index(4);
        r.index(4);
        if (r.chance(0.55)) r.index(4);
    }
    const int64_t n = r.range(1, 3);
    for (int64_t i = 0; i < n; ++i) {
        r.randf();
        r.randf();
        if (tower) r.chance(0.5);
    }
    (void)w;
    return e;
}

// A seed under which a glass tower's shape draw gives `shape`.
uint64_t seed_for_shape(uint32_t shape) {
    // The draws before the shape must match those replay() makes for a tower, or the seed would
    // settle some other draw. The search has no upper bound and ends at the first seed that fits.
    for (uint64_t s = 1;; ++s) {
        eng::Random r(s);
        r.index(4), r.index(4), r.index(2);
        if (r.index(3) == shape) return s;
    }
}

template <typename T>
std::vector<T*> all_of(eng::Node* n) {
    // Goes depth first and includes n itself, so a parent comes before its children. The pointers
    // are borrowed from the tree.
    std::vector<T*> out;
    if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
    for (auto& ch : n->children()) {
        auto more = all_of<T>(ch.get());
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

}  // namespace

TEST(BuildingGenerator, EachPlotDrawsInTheCheckingOrderAndMakesWhatItsSizeAllows) {
    struct Case {
        const char* what;
        int style;
        float h;
        int shape;  // glass towers: the shape draw forced by the seed
        bool finned;
        bool stepped;
    };
    const Case cases[] = {
        {"a finned tower", look::GLASS_TOWER, 50.0f, 2, true, false},
        {"shape 0 at 40 m is finned", look::GLASS_TOWER, 40.0f, 0, true, false},
        {"shape 0 over 40 m is stepped", look::GLASS_TOWER, 40.5f, 0, false, true},
        {"a cylinder tower", look::GLASS_TOWER, 45.0f, 1, false, false},
        {"14 m plaster: no storefront", look::PLASTER, 14.0f, -1, false, false},
        {"7 m plaster: no floors", look::PLASTER, 7.0f, -1, false, false},
        {"11.5 m plaster: one balcony level", look::PLASTER, 11.5f, -1, false, false},
        {"tall plaster", look::PLASTER, 30.0f, -1, false, false},
        {"7 m brick: no escape", look::BRICK, 7.0f, -1, false, false},
        {"tall brick never a storefront", look::BRICK, 30.0f, -1, false, false},
    };
    const float w = 18.0f, dp = 17.0f;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Fresh f;
        eng::rng().set_seed(k.shape >= 0 ? seed_for_shape(static_cast<uint32_t>(k.shape)) : 99);
        // Copied after the seeding and before the building, so the replay starts where _building()
        // will and leaves the shared generator alone.
        eng::Random copy = eng::rng();
        const Expect e = replay(copy, k.style, w, k.h);
        const uint64_t before = eng::rng().draws();
        const Vec3 c = city::block_origin(1, 1) + Vec3(14, 0, 42);
        f.c->_building(c, w, dp, k.h, k.style);
        EXPECT_EQ(eng::rng().draws() - before, copy.draws());
        EXPECT_EQ(eng::rng().raw(), copy.raw());  // both stand at the same place in the sequence
        EXPECT_EQ(e.finned, k.finned);
        EXPECT_EQ(e.stepped, k.stepped);
        EXPECT_EQ(f.c->detail_fins.size(), e.finned ? 4u : 0u);
        EXPECT_EQ(static_cast<int>(f.c->detail_balconies.size()), e.balconies);
        EXPECT_EQ(f.c->detail_rails.size(), f.c->detail_balconies.size());
        if (k.style != look::PLASTER) {
            EXPECT_TRUE(f.c->detail_balconies.empty());
        }
        if (k.h == 11.5f) {
            EXPECT_LE(e.balconies, 2);
        }
        // A width of 18 gives 18 / 4, cut to 4, plus one: 5 mullions. Brick of 30 m has 7 floors,
        // so 3 * 6 = 18 escape pieces. The unsigned minus one cannot wrap, as an escape needs at
        // least two floors.
        const size_t mullions = e.storefront ? std::max(2, static_cast<int>(w / 4.0f)) + 1u : 0u;
        const size_t escape = e.escape ? 3u * (static_cast<size_t>((k.h - 4.0f) / 3.5f) - 1u) : 0u;
        EXPECT_EQ(f.c->detail_iron.size(), mullions + escape);
        EXPECT_EQ(f.c->signs.size(), e.storefront ? 1u : 0u);
        ASSERT_EQ(f.c->roofs.size(), 1u);
        EXPECT_FLOAT_EQ(f.c->roofs[0].h, k.h);
        // The roof's w is the third argument of _building(), 17, not the second, 18; the two
        // differ here, so a swap would show.
        EXPECT_FLOAT_EQ(f.c->roofs[0].w, dp);
        // The cornice band sits at 3.6 m only over 14 m.
        bool cornice = false;
        for (auto* m : all_of<eng::MeshInstance3D>(f.c))
            if (std::abs(m->global_position().y - 3.6f) < 1e-3f) cornice = true;
        EXPECT_EQ(cornice, k.style != look::GLASS_TOWER && k.h > 14.0f);
    }
}

TEST(BuildingGenerator, FrontPlotsFaceTheirShopToMinusZAndBackPlotsToPlusZ) {
    for (int lz : {0, 1}) {
        Fresh f;
        eng::rng().set_seed(5);
        const Vec3 c = city::block_origin(2, 2) + Vec3(14, 0, 14.0f + 28.0f * lz);
        f.c->_building(c, 18, 16, 30, look::PLASTER);
        ASSERT_EQ(f.c->signs.size(), 1u);
        auto* label = f.c->signs[0].label.get();
        ASSERT_NE(label, nullptr);
        const float side = label->global_position().z - c.z;
        // Half the depth of 16 is 8, and the label stands 0.85 m beyond that.
        EXPECT_NEAR(std::abs(side), 8.85f, 1e-3f);
        EXPECT_EQ(side < 0.0f, lz == 0);
    }
}

TEST(BuildingGenerator, TheCityKeepsItsBatchAndFacadeBoundsAndLandmarksAddNoRoof) {
    // The facade cache is shared between tests; without this the count below could include
    // materials made by earlier ones.
    look::_clear_cache();
    Fresh f;
    eng::rng().set_seed(CITY_SEED);
    const size_t batches = f.c->batch_count();
    f.c->_landmark(city::block_origin(2, 3), 0);
    f.c->_landmark(city::block_origin(4, 3), 1);
    f.c->_landmark(city::block_origin(3, 4), 2);
    EXPECT_TRUE(f.c->roofs.empty());
    EXPECT_EQ(f.c->signs.size(), 3u);
    for (int bx = 0; bx < 8; ++bx)
        for (int bz = 0; bz < 8; ++bz) f.c->_fill_block(city::block_origin(bx, bz), false);
    // Four plots in each of the 8 x 8 blocks make 256 roofs, with none from the three landmarks.
    EXPECT_EQ(f.c->roofs.size(), 4u * 64u);
    std::set<std::string> colours;
    // Collected before the flush, which empties the list. The flush then makes one batch per neon
    // colour on top of four others.
    for (const auto& n : f.c->detail_neon) colours.insert(look::hex(n.color));
    f.c->_flush_details();
    EXPECT_EQ(f.c->batch_count() - batches, 4u + colours.size());
    EXPECT_LE(colours.size(), 11u);
    EXPECT_LE(look::facade_mats().size(), 27u);
    EXPECT_TRUE(f.c->detail_neon.empty());
    EXPECT_TRUE(f.c->detail_iron.empty());
}

TEST(BuildingGenerator, TheNightLookBrightensSignsOnceAndSkipsFreedOnes) {
    Fresh f;
    eng::rng().set_seed(5);
    f.c->_building(city::block_origin(2, 2) + Vec3(14, 0, 14), 18, 16, 30, look::PLASTER);
    f.c->_building(city::block_origin(2, 2) + Vec3(42, 0, 14), 18, 16, 30, look::PLASTER);
    ASSERT_EQ(f.c->signs.size(), 2u);
    auto* first = dynamic_cast<eng::Label3D*>(f.c->signs[0].label.get());
    ASSERT_NE(first, nullptr);
    const Color base = f.c->signs[0].color;
    // The returned owner is dropped, which frees the label and leaves signs[1] with an empty
    // pointer that set_night() must step over.
    f.c->remove_child(f.c->signs[1].label.get());
    f.c->set_night(true);
    // The second call must not multiply again: the result is 2.6 times the base colour, not 6.76.
    f.c->set_night(true);
    EXPECT_NEAR(first->modulate.r, base.r * 2.6f, 1e-4f);
    EXPECT_NEAR(f.c->_shop_glass()->emission_energy, 1.6f, 1e-6f);
    f.c->set_night(false);
    EXPECT_NEAR(first->modulate.r, base.r, 1e-4f);
    EXPECT_NEAR(f.c->_shop_glass()->emission_energy, 0.0f, 1e-6f);
}

TEST(BuildingGenerator, NothingStandsInsideAPodiumAndEveryTankSitsOnItsStand) {
    Built b;
    for (auto* n : all_of<eng::Node3D>(b.c)) {
        if (n->name() != "Palm" && n->name() != "Furniture" && n->name() != "Vendor") continue;
        const Vec3 p = n->global_position();
        EXPECT_FALSE(city::in_podium(p.x, p.z)) << n->name() << " at " << p.x << "," << p.z;
    }
    for (auto* m : all_of<eng::MultiMeshInstance3D>(b.c))
        for (size_t i = 0; i < m->multimesh->instance_count(); ++i) {
            const Vec3 p = m->multimesh->instance_transform(i).origin;
            // Bench and bin heights; palms are checked by their bodies above.
            const float local = std::fmod(p.z - 14.0f, 70.0f);
            // The blocks repeat every 70 m, so local is the place along z within one. At z = 137.5
            // it is 123.5 mod 70 = 53.5, inside the strip.
            if (p.y < 0.6f && p.y > 0.07f && local > 53.0f && local < 54.0f) {
                EXPECT_FALSE(city::in_podium(p.x, p.z)) << p.x << "," << p.z;
            }
        }
    // Tanks and stands are picked out by colour alone, so these values must equal the ones the
    // city uses.
    const Color tank{0.42f, 0.3f, 0.2f}, stand{0.25f, 0.25f, 0.26f};
    std::vector<Vec3> tanks, stands;
    for (auto* m : all_of<eng::MeshInstance3D>(b.c)) {
        auto* sm = dynamic_cast<eng::StandardMaterial*>(m->material_override.get());
        if (!sm) continue;
        const Color a = sm->albedo_color;
        if (glm::distance(glm::vec3(a.r, a.g, a.b), glm::vec3(tank.r, tank.g, tank.b)) < 1e-4f)
            tanks.push_back(m->global_position());
        if (glm::distance(glm::vec3(a.r, a.g, a.b), glm::vec3(stand.r, stand.g, stand.b)) < 1e-4f)
            stands.push_back(m->global_position());
    }
    // With no tank found, the loop below would pass without checking a thing.
    ASSERT_FALSE(tanks.empty());
    for (const Vec3& t : tanks) {
        bool under = false;
        for (const Vec3& s : stands)
            under = under || (std::abs(t.x - s.x) < 1e-3f && std::abs(t.z - s.z) < 1e-3f &&
                              std::abs(t.y - s.y - 1.7f) < 1e-3f);
        EXPECT_TRUE(under) << t.x << "," << t.z;
    }
}
