/*
 * Checks the factory for the game's materials, façade pictures and meshes, along with its colour
 * and noise helpers. Materials and frustums come from a shared cache keyed by their parameters, so
 * equal requests return one object. Façades and neon are also kept in lists that the night
 * switches walk through. As that state is static and outlives a test, tests that depend on it use
 * the LookFactory fixture, which empties it; helpers that return plain values, and the colour ramp
 * that is made anew on each call, do without.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "world/look.h"
#include "os/hash.h"
#include "os/random.h"

using eng::Color;
using eng::Vec3;
using vq::look;

namespace {

class LookFactory : public ::testing::Test {
protected:
    // Cleared before as well as after: a material left by another test would be handed back with
    // its old night state and would sit in the lists whose sizes are checked.
    void SetUp() override { look::_clear_cache(); }
    void TearDown() override { look::_clear_cache(); }
};

// The pictures are joined in a fixed order, so the hash depends on that order and on the pixel
// layout as well as on the pixels. The width and height are not part of it.
std::string image_set_hash(const look::FacadeImages& f) {
    std::string all;
    for (const eng::Image* img : {&f.albedo, &f.emission, &f.roughness, &f.height, &f.normal})
        all.append(reinterpret_cast<const char*>(img->data()), img->bytes().size());
    return eng::sha256_hex(all);
}

bool same_bytes(const eng::Image& a, const eng::Image& b) {
    return a.width() == b.width() && a.height() == b.height() && a.bytes() == b.bytes();
}

// Signed volume and area of a closed triangle mesh.
struct Measure {
    double volume = 0, area = 0;
};
// Adds up the tetrahedra between the origin and each triangle, a . (b x c) / 6. The sum is the
// enclosed volume only if the mesh is closed, and it is positive only if the faces are wound
// counter-clockwise seen from outside, so one number checks both. Reads the first surface alone;
// without indices both results are zero.
Measure measure(const eng::Mesh& m) {
    Measure r;
    const auto& s = m.surface(0);
    for (size_t k = 0; k + 2 < s.indices.size(); k += 3) {
        Vec3 a = s.positions[s.indices[k]], b = s.positions[s.indices[k + 1]], c = s.positions[s.indices[k + 2]];
        r.volume += glm::dot(a, glm::cross(b, c)) / 6.0;
        r.area += glm::length(glm::cross(b - a, c - a)) / 2.0;
    }
    return r;
}

}  // namespace

// Lighten goes part of the way to 1: 0.2 + 0.8 * 0.5 = 0.6, and a channel already at 1 stays.
// Darken multiplies by 1 - 0.25: 0.2 becomes 0.15. Alpha is left alone by both.
TEST(LookColours, LightenMovesTowardWhiteAndDarkenScales) {
    Color c(0.2f, 0.5f, 1.0f, 0.4f);
    Color l = look::lighten(c, 0.5f);
    EXPECT_FLOAT_EQ(l.r, 0.6f);
    EXPECT_FLOAT_EQ(l.g, 0.75f);
    EXPECT_FLOAT_EQ(l.b, 1.0f);
    EXPECT_FLOAT_EQ(l.a, 0.4f);
    Color d = look::darken(c, 0.25f);
    EXPECT_FLOAT_EQ(d.r, 0.15f);
    EXPECT_FLOAT_EQ(d.g, 0.375f);
    EXPECT_FLOAT_EQ(d.b, 0.75f);
    EXPECT_FLOAT_EQ(d.a, 0.4f);
}

// A channel is clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5, then 128, which is 80;
// 0.2 gives 51, which is 33; 1.7 becomes ff and -0.3 becomes 00.
TEST(LookColours, HexRoundsClampsAndPutsAlphaLast) {
    struct Case {
        Color c;
        const char* hex;
    };
    const Case cases[] = {
        {Color(1, 1, 1, 1), "ffffffff"},
        {Color(0, 0, 0, 0), "00000000"},
        {Color(0.5f, 0.2f, 1.7f, -0.3f), "8033ff00"},
        {Color(0.86f, 0.8f, 0.68f, 1.0f), "dbccadff"},
    };
    for (const auto& k : cases) EXPECT_EQ(look::hex(k.c), k.hex);
}

// These are the published results of 32-bit FNV-1a, so the function must stay that exact hash and
// not just some stable one.
TEST(LookColours, IdentityHashIsStable) {
    EXPECT_EQ(look::hash32(""), 2166136261U);
    EXPECT_EQ(look::hash32("a"), 0xe40c292cU);
    EXPECT_EQ(look::hash32("foobar"), 0xbf9cf968U);
}

// The limits allow a little beyond 1 in both directions. A spread above 0.3 rules out a flat
// field, and a step below 0.5 between neighbouring pixels rules out plain white noise.
TEST(LookNoise, IsSmoothBoundedAndSeeded) {
    float lo = 10, hi = -10, max_step = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float v = look::noise(5, 0.05f, static_cast<float>(x), static_cast<float>(y));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            float next = look::noise(5, 0.05f, static_cast<float>(x) + 1, static_cast<float>(y));
            max_step = std::max(max_step, std::fabs(next - v));
        }
    EXPECT_GE(lo, -1.2f);
    EXPECT_LE(hi, 1.2f);
    EXPECT_GT(hi - lo, 0.3f);
    EXPECT_LT(max_step, 0.5f);
    EXPECT_NE(look::noise(5, 0.05f, 10.5f, 3.25f), look::noise(6, 0.05f, 10.5f, 3.25f));
}

// Pointers to void let materials and meshes share one table. The first object is held while the
// second is requested, so equal addresses mean a cache hit and not reused memory.
TEST_F(LookFactory, SameParametersGiveTheSameObject) {
    const Color wall = look::WALLS[2], glass = look::GLASS[1], red(0.9f, 0.1f, 0.1f);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> make;
    };
    const Case cases[] = {
        {"facade", [&] { return look::facade(1, wall, glass); }},
        {"asphalt", [] { return look::asphalt(); }},
        {"sidewalk", [] { return look::sidewalk(); }},
        {"grass", [] { return look::grass(); }},
        {"plain", [&] { return look::plain(red, 0.3f, 0.5f); }},
        {"tiles", [&] { return look::tiles(red, true); }},
        {"neon", [&] { return look::neon(red, 6.0f); }},
        {"frustum", [] { return look::frustum({2, 1, 4}, 0.1f, 0.5f, 0.3f); }},
    };
    for (const auto& k : cases) {
        auto first = k.make();
        ASSERT_TRUE(first) << k.name;
        EXPECT_EQ(first, k.make()) << k.name;
    }
}

// The two sides of each unequal pair differ in one parameter, so a parameter missing from the
// cache key shows up as a shared object. Alpha counts as part of the colour.
TEST_F(LookFactory, AnyOtherParameterGivesAnotherObject) {
    const Color c(0.3f, 0.6f, 0.9f);
    EXPECT_NE(look::plain(c, 0.8f), look::plain(c, 0.5f));
    EXPECT_NE(look::plain(c, 0.8f, 0.0f), look::plain(c, 0.8f, 1.0f));
    EXPECT_NE(look::plain(c), look::plain(Color(0.3f, 0.6f, 0.9f, 0.5f)));
    EXPECT_NE(look::tiles(c), look::tiles(c, true));
    EXPECT_NE(look::neon(c), look::neon(c, 5.0f));
    EXPECT_NE(look::facade(1, look::WALLS[0], look::GLASS[0]), look::facade(2, look::WALLS[0], look::GLASS[0]));
    EXPECT_NE(look::facade(1, look::WALLS[0], look::GLASS[0]), look::facade(1, look::WALLS[0], look::GLASS[1]));
    EXPECT_NE(look::frustum({1, 1, 1}, 0, 0, 0), look::frustum({1, 1, 1}, 0, 0, 0.01f));
    // The other way round: defaults left out and the same values spelled out must lead to one key.
    EXPECT_EQ(look::plain(c).get(), look::plain(c, 0.8f, 0.0f).get());
}

// The key uses the rounded hex colour, so 0.5 and 0.5001 both become 80 and meet in one entry. The
// material keeps the exact colour of whoever asked first, and a hit must not add a second entry to
// the night list.
TEST_F(LookFactory, ColoursWithTheSameHexShareTheFirstMaterial) {
    auto first = look::plain(Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(look::plain(Color(0.5001f, 0.5f, 0.4999f + 0.0002f)), first);
    EXPECT_FLOAT_EQ(first->albedo_color.r, 0.5f);
    auto f = look::facade(0, Color(0.82f, 0.84f, 0.86f), look::GLASS[2]);
    EXPECT_EQ(look::facade(0, Color(0.8201f, 0.84f, 0.86f), look::GLASS[2]), f);
    EXPECT_EQ(look::facade_mats().size(), 1u);
}

// An alpha of 0.5 in the colour sets no transparency, even though it does lead to a separate cache
// entry.
TEST_F(LookFactory, PlainIsOpaqueWithItsRoughnessAndMetal) {
    auto m = look::plain(Color(0.2f, 0.3f, 0.4f, 0.5f), 0.3f, 0.6f);
    EXPECT_FALSE(m->transparent);
    EXPECT_FLOAT_EQ(m->roughness, 0.3f);
    EXPECT_FLOAT_EQ(m->metallic, 0.6f);
    EXPECT_FALSE(m->albedo_texture);
}

// City building draws from the global generator, so a draw made here would shift what is built
// afterwards, depending on which materials were already cached. The fixture's empty cache matters:
// a hit would build nothing and prove nothing.
TEST_F(LookFactory, MaterialsNeverDrawFromTheGlobalGenerator) {
    eng::rng().set_seed(20261113);
    // The first value of a separate generator with the same seed, which the global one must still
    // have ahead of it at the end.
    uint32_t expected = eng::Random(20261113).raw();
    look::facade(0, look::WALLS[0], look::GLASS[2]);
    look::facade(2, look::WALLS[5], look::GLASS[1]);
    look::asphalt();
    look::sidewalk();
    look::grass();
    look::tiles(Color(0.9f, 0.9f, 0.9f), true);
    look::neon(Color(1, 0, 1));
    look::plain(Color(1, 0, 0));
    look::grade();
    look::frustum({1, 1, 1}, 0.1f, 0.1f, 0.1f);
    EXPECT_EQ(eng::rng().draws(), 0u);
    EXPECT_EQ(eng::rng().raw(), expected);
}

TEST_F(LookFactory, NightSwitchBeforeAnyMaterialChangesNothing) {
    // With the lists empty there is nothing to switch, and the call must not leave a flag behind
    // for materials made later.
    look::set_night(true);
    look::set_neon_night(true);
    EXPECT_TRUE(look::facade_mats().empty());
    EXPECT_TRUE(look::neon_mats().empty());
    // The night is not kept: what is made now starts in its day look.
    auto f = look::facade(1, look::WALLS[1], look::GLASS[0]);
    auto n = look::neon(Color(0.2f, 0.9f, 1.0f), 5.0f);
    EXPECT_FALSE(f->emission_enabled);
    EXPECT_FLOAT_EQ(n->emission_energy, 0.4f);
}

TEST_F(LookFactory, NightSwitchLightsWindowsAndNeonAndBack) {
    auto f1 = look::facade(0, look::WALLS[0], look::GLASS[2]);
    auto f2 = look::facade(2, look::WALLS[6], look::GLASS[1]);
    auto n1 = look::neon(Color(1.0f, 0.25f, 0.8f), 5.0f);
    auto n2 = look::neon(Color(0.3f, 0.85f, 1.0f), 6.0f);
    ASSERT_EQ(look::facade_mats().size(), 2u);
    ASSERT_EQ(look::neon_mats().size(), 2u);

    // Switches façades and neon together. A neon goes to the strength it was created with, here 5
    // and 6, not to a common one.
    look::set_night(true);
    EXPECT_TRUE(f1->emission_enabled);
    EXPECT_TRUE(f2->emission_enabled);
    EXPECT_FLOAT_EQ(n1->emission_energy, 5.0f);
    EXPECT_FLOAT_EQ(n2->emission_energy, 6.0f);

    // Made at night: stays dark (neon at its day glow) until the next switch.
    auto late = look::neon(Color(1.0f, 0.95f, 0.85f), 5.0f);
    auto late_f = look::facade(1, look::WALLS[3], look::GLASS[1]);
    EXPECT_FLOAT_EQ(late->emission_energy, 0.4f);
    EXPECT_FALSE(late_f->emission_enabled);
    // Reaches the neon alone: the late sign lights up while the late façade stays dark.
    look::set_neon_night(true);
    EXPECT_FLOAT_EQ(late->emission_energy, 5.0f);
    EXPECT_FALSE(late_f->emission_enabled);

    // Back to day for everything in the lists, including what was made during the night.
    look::set_night(false);
    for (const auto& f : look::facade_mats()) EXPECT_FALSE(f->emission_enabled);
    for (const auto& n : look::neon_mats()) EXPECT_FLOAT_EQ(n->emission_energy, 0.4f);
}

// The surface is the colour times 0.7, so 0.5 becomes 0.35, while the glow keeps the full colour.
TEST_F(LookFactory, NeonIsDarkenedColourGlowingInItsOwnColour) {
    auto n = look::neon(Color(1.0f, 0.5f, 0.0f), 4.0f);
    EXPECT_FLOAT_EQ(n->albedo_color.r, 0.7f);
    EXPECT_FLOAT_EQ(n->albedo_color.g, 0.35f);
    EXPECT_TRUE(n->emission_enabled);
    EXPECT_EQ(n->emission, Color(1.0f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(n->roughness, 0.4f);
}

// The scale is the number of repeats per world unit, so one picture spans 12 units across for
// style 0, 14 for the others, and 14 in height for all three. Triplanar mapping in world space
// makes this independent of the size of the building.
TEST_F(LookFactory, FacadeMaterialCarriesItsPicturesAndScale) {
    struct Case {
        int style;
        float across;
        float metallic;
    };
    const Case cases[] = {{0, 1.0f / 12.0f, 0.25f}, {1, 1.0f / 14.0f, 0.1f}, {2, 1.0f / 14.0f, 0.1f}};
    for (const auto& k : cases) {
        auto m = look::facade(k.style, look::WALLS[4], look::GLASS[0]);
        // Drawn a second time and compared byte for byte, which also shows that the pictures
        // depend on the parameters alone.
        auto img = look::facade_images(k.style, look::WALLS[4], look::GLASS[0]);
        ASSERT_TRUE(m->albedo_texture && m->emission_texture && m->roughness_texture && m->normal_texture);
        EXPECT_TRUE(same_bytes(m->albedo_texture->image(), img.albedo)) << k.style;
        EXPECT_TRUE(same_bytes(m->emission_texture->image(), img.emission)) << k.style;
        EXPECT_TRUE(same_bytes(m->normal_texture->image(), img.normal)) << k.style;
        EXPECT_TRUE(m->uv1_world_triplanar);
        EXPECT_FLOAT_EQ(m->uv1_scale.x, k.across);
        EXPECT_FLOAT_EQ(m->uv1_scale.y, 1.0f / 14.0f);
        EXPECT_FLOAT_EQ(m->metallic, k.metallic);
        EXPECT_FALSE(m->emission_enabled);
        // The strength is set although emission is off, so the night switch has only a flag to
        // flip.
        EXPECT_FLOAT_EQ(m->emission_energy, 2.2f);
        EXPECT_TRUE(m->albedo_texture->mipmaps);
    }
}

TEST_F(LookFactory, FacadeGlowsOnlyInsideWindows) {
    // Plaster windows are 32 x 32 at (16, 16) in every 64-pixel bay.
    auto img = look::facade_images(1, look::WALLS[0], look::GLASS[0]);
    int lit_bays = 0;
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            int x0 = bx * 64, y0 = by * 64;
            // Two points on the wall: one near the corner of the bay, and one in column 15, the
            // last before the window starts at 16. The glow must not spill over that edge.
            EXPECT_EQ(img.emission.get_pixel(x0 + 8, y0 + 8), Color(0, 0, 0, 1));
            EXPECT_EQ(img.emission.get_pixel(x0 + 15, y0 + 30), Color(0, 0, 0, 1));
            // Inside the window, which covers pixels 16 to 47 of the bay. Row 49, read for the
            // sill below, lies just past its lower edge.
            Color in = img.emission.get_pixel(x0 + 30, y0 + 30);
            if (in.r > 0) ++lit_bays;
            // The sill below the window stands highest.
            EXPECT_EQ(img.height.get_pixel(x0 + 20, y0 + 49).r, 1.0f);
        }
    // Some windows are lit and some dark; all 16 alike would mean that the choice per window is
    // lost.
    EXPECT_GT(lit_bays, 0);
    EXPECT_LT(lit_bays, 16);
}

// Pins the pictures to the byte: a change to the drawing, the noise or the wall and glass
// constants used here shows up as another hash. The second comparison redraws the set, so a result
// that depends on earlier calls fails too.
TEST(LookFacadeImages, GoldenHashOfEachStyle) {
    struct Case {
        int style;
        Color wall, glass;
        const char* sha;
    };
    const Case cases[] = {
        {0, Color(0.82f, 0.84f, 0.86f), look::GLASS[2], "a09a5100812b2e9f33800ce2c6b23faf6f7e0adcbc8a44229ec50b02c9e4cafa"},
        {1, look::WALLS[0], look::GLASS[0], "a35a876878adf8e320dc0f44e9852b978e83c53fce9c638579c020d795794231"},
        {2, look::WALLS[4], look::GLASS[1], "34640a2dc28dfa35f2c778270ae777801e7d4e68e7c711f0808aa757ddaffa27"},
    };
    for (const auto& k : cases) {
        auto a = look::facade_images(k.style, k.wall, k.glass);
        EXPECT_EQ(image_set_hash(a), k.sha) << "style " << k.style;
        EXPECT_EQ(image_set_hash(look::facade_images(k.style, k.wall, k.glass)), image_set_hash(a));
    }
}

// Unlike the materials, the ramp is not cached, so two callers get separate textures. It does not
// run from pure black to pure white: blue starts near 0.03 and ends near 0.88. Red may stay level
// between pixels but must not fall.
TEST(LookGrade, GivesANewRampOnEveryCall) {
    auto a = look::grade(), b = look::grade();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->width(), 256);
    EXPECT_EQ(a->height(), 1);
    Color first = a->image().get_pixel(0, 0), last = a->image().get_pixel(255, 0);
    EXPECT_NEAR(first.b, 0.03f, 0.01f);
    EXPECT_NEAR(last.r, 1.0f, 0.01f);
    EXPECT_NEAR(last.b, 0.88f, 0.01f);
    // Rising throughout.
    for (int x = 1; x < 256; ++x) EXPECT_GE(a->image().get_pixel(x, 0).r, a->image().get_pixel(x - 1, 0).r);
}

// With no insets the shape has to match the engine's own box: six faces of two triangles, a volume
// of 2 * 3 * 4 = 24 and the same surface area.
TEST_F(LookFactory, FrustumWithoutInsetsIsABox) {
    const Vec3 size(2, 3, 4);
    auto f = look::frustum(size, 0, 0, 0);
    auto box = eng::Mesh::box(size);
    ASSERT_EQ(f->surface_count(), 1u);
    EXPECT_EQ(f->triangle_count(), 12u);
    EXPECT_EQ(f->aabb().position, box->aabb().position);
    EXPECT_EQ(f->aabb().size, box->aabb().size);
    Measure mf = measure(*f), mb = measure(*box);
    EXPECT_NEAR(mf.volume, 24.0, 1e-4);
    EXPECT_NEAR(mf.volume, mb.volume, 1e-4);
    EXPECT_NEAR(mf.area, mb.area, 1e-4);
    const auto& s = f->surface(0);
    for (size_t i = 0; i < s.positions.size(); ++i) {
        Vec3 p = s.positions[i], n = s.normals[i];
        // The mesh is centred on the origin, so its vertices lie at plus or minus half the size on
        // each axis.
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(std::fabs(p[a]), size[a] / 2);
        EXPECT_FLOAT_EQ(glm::length(n), 1.0f);
        // For a unit vector the absolute parts add up to 1 only when it lies along an axis; a
        // slanted normal gives more.
        EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6);
        EXPECT_GT(glm::dot(n, p), 0.0f);  // outward
    }
}

TEST_F(LookFactory, FrustumInsetsTheTopFaceAndFacesOutward) {
    // The first inset comes off both x sides, the second off the -z side and the third off the +z
    // side: x runs to 1 - 0.2 = 0.8, z from -2 + 0.5 = -1.5 to 2 - 1 = 1. The bottom keeps its
    // full size, which is why the bounding box does not shrink.
    auto f = look::frustum({2, 1, 4}, 0.2f, 0.5f, 1.0f);
    const auto& s = f->surface(0);
    // Starts beyond the reach of the vertices, so the first one at the top replaces it.
    float top_min_x = 9, top_max_x = -9, top_min_z = 9, top_max_z = -9;
    for (const Vec3& p : s.positions)
        if (p.y > 0) {
            top_min_x = std::min(top_min_x, p.x);
            top_max_x = std::max(top_max_x, p.x);
            top_min_z = std::min(top_min_z, p.z);
            top_max_z = std::max(top_max_z, p.z);
        }
    EXPECT_FLOAT_EQ(top_min_x, -0.8f);
    EXPECT_FLOAT_EQ(top_max_x, 0.8f);
    EXPECT_FLOAT_EQ(top_min_z, -1.5f);
    EXPECT_FLOAT_EQ(top_max_z, 1.0f);
    EXPECT_EQ(f->aabb().size, Vec3(2, 1, 4));
    // Flat faces wound counter-clockwise from outside, a closed solid.
    for (size_t k = 0; k < s.indices.size(); k += 3) {
        Vec3 a = s.positions[s.indices[k]], b = s.positions[s.indices[k + 1]], c = s.positions[s.indices[k + 2]];
        // The normal that follows from the winding must agree with the stored one and point away
        // from the origin, which lies inside the solid. If the two disagreed, lighting and face
        // culling would treat the same face differently.
        Vec3 n = glm::normalize(glm::cross(b - a, c - a));
        EXPECT_NEAR(glm::dot(n, s.normals[s.indices[k]]), 1.0f, 1e-5);
        EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f), 0.0f);
    }
    // Volume of a box whose top is (1.6 x 2.5) over a bottom of (2 x 4), 1 high:
    // h/6 (A_bottom + A_top + 4 A_mid) with the middle section 1.8 x 3.25.
    EXPECT_NEAR(measure(*f).volume, (8.0 + 4.0 + 4 * 1.8 * 3.25) / 6.0, 1e-4);
}

TEST(LookNoise, FieldMatchesSampleBySample) {
    struct Case {
        uint32_t seed;
        float frequency;
        int w, h;
    };
    // Width and height differ in three of the cases, so swapped axes would be noticed, and the
    // seeds include one that uses the top bit.
    const Case cases[] = {{7, 0.08f, 40, 23}, {3, 0.012f, 17, 31}, {0xdeadbeefU, 0.15f, 64, 5}, {1, 1.3f, 9, 9}};
    for (const auto& k : cases) {
        // The whole field at once has to equal the single samples exactly, not just nearly, so
        // either way of asking may be used without changing a picture. Values are stored row by
        // row, at y * w + x.
        auto field = look::noise_field(k.seed, k.frequency, k.w, k.h);
        ASSERT_EQ(field.size(), static_cast<size_t>(k.w * k.h));
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x)
                ASSERT_EQ(field[static_cast<size_t>(y) * k.w + x],
                          look::noise(k.seed, k.frequency, static_cast<float>(x), static_cast<float>(y)))
                    << k.seed << " at " << x << "," << y;
    }
    // A side of zero gives an empty field instead of an error.
    EXPECT_TRUE(look::noise_field(1, 0.1f, 0, 4).empty());
}
