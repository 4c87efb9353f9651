/*
 * Builds primitive meshes and checks the geometry that comes out: bounding box, centring, triangle
 * winding, normals and triangle counts, read from surface 0. A table of primitives runs through
 * one loop that ends in expect_outward, while planes and the prism ridge get checks of their own.
 * Further tests cover raw arrays with a bad index and the box of a rotated AABB. The last two deal
 * with unit shapes: meshes of one kind share a unit mesh by pointer, and its positions times
 * unit_shape().scale must reproduce the real ones.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render/mesh.h"

using namespace eng;

namespace {
// One row of the primitive table. The mesh is built only when make is called, size is the expected
// extent of its bounding box, and convex = false turns off the test against the centre.
struct Shape {
    const char* name;
    std::function<std::shared_ptr<Mesh>()> make;
    Vec3 size;
    bool convex = true;
};

// Every triangle wound counter-clockwise from outside: its face normal agrees
// with its vertex normals and, on convex shapes, points away from the centre.
void expect_outward(const Mesh& m, const char* name, bool convex) {
    const auto& s = m.surface(0);
    ASSERT_EQ(s.normals.size(), s.positions.size()) << name;
    Vec3 centre = m.aabb().center();
    int bad = 0;
    // Writing the bound as k + 2 < size keeps an empty index list from wrapping around, as size()
    // - 2 would in unsigned arithmetic.
    for (size_t k = 0; k + 2 < s.indices.size(); k += 3) {
        Vec3 a = s.positions[s.indices[k]], b = s.positions[s.indices[k + 1]], c = s.positions[s.indices[k + 2]];
        Vec3 f = glm::cross(b - a, c - a);
        // A triangle with coinciding corners has a zero cross product and so no facing to judge.
        if (glm::length(f) < 1e-9f) continue;
        Vec3 mid = (a + b + c) / 3.0f;
        // This holds for convex shapes only: on the inner side of a torus ring, a correct outward
        // face points towards the centre.
        if (convex && glm::dot(f, mid - centre) < 0) ++bad;
        // Only the first corner's normal is compared. One triangle can fail both tests, so bad
        // counts failed checks rather than triangles.
        if (glm::dot(f, s.normals[s.indices[k]]) < 0) ++bad;
    }
    EXPECT_EQ(bad, 0) << name;
}
}  // namespace

TEST(Meshes, PrimitivesHaveTheirSizeAndFaceOutward) {
    // The last braces of a row are full extents, not radii: the cone with radii 0 and 1.5 is 3
    // wide, and the torus between radii 1 and 2 is 4 across and 1 thick.
    const Shape shapes[] = {
        {"box", [] { return Mesh::box({2, 3, 4}); }, {2, 3, 4}},
        {"cylinder", [] { return Mesh::cylinder(1, 1, 2, 24); }, {2, 2, 2}},
        {"cone", [] { return Mesh::cylinder(0, 1.5f, 3, 24); }, {3, 3, 3}},
        {"tapered", [] { return Mesh::cylinder(0.5f, 1.0f, 2, 16); }, {2, 2, 2}},
        {"sphere", [] { return Mesh::sphere(1, 2); }, {2, 2, 2}},
        {"torus", [] { return Mesh::torus(1, 2, 32, 8); }, {4, 1, 4}, false},
        {"prism", [] { return Mesh::prism({2, 1, 3}); }, {2, 1, 3}},
        {"prism edge", [] { return Mesh::prism({2, 1, 3}, 1.0f); }, {2, 1, 3}},
        {"capsule", [] { return Mesh::capsule(0.5f, 3); }, {1, 3, 1}},
    };
    for (const auto& sh : shapes) {
        auto m = sh.make();
        ASSERT_EQ(m->surface_count(), 1u) << sh.name;
        Vec3 size = m->aabb().size;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(size[i], sh.size[i], 0.02f) << sh.name << " axis " << i;
        EXPECT_NEAR(glm::length(m->aabb().center()), 0.0f, 0.02f) << sh.name;
        expect_outward(*m, sh.name, sh.convex);
    }
}

TEST(Meshes, PlaneFacesUpWithSubdivisions) {
    auto m = Mesh::plane({4, 2}, 3, 1);
    const auto& s = m->surface(0);
    // The subdivisions are extra cuts: 3 along x make 4 columns and 5 vertices, 1 along z makes 2
    // rows and 3 vertices. That gives 15 vertices and 4 * 2 * 2 = 16 triangles.
    EXPECT_EQ(s.positions.size(), 5u * 3u);
    EXPECT_EQ(m->triangle_count(), 4u * 2u * 2u);
    for (size_t k = 0; k < s.indices.size(); k += 3) {
        Vec3 f = glm::cross(s.positions[s.indices[k + 1]] - s.positions[s.indices[k]],
                            s.positions[s.indices[k + 2]] - s.positions[s.indices[k]]);
        EXPECT_GT(f.y, 0.0f);
    }
}

TEST(Meshes, PrismRidgeStandsAboveTheChosenEdge) {
    auto m = Mesh::prism({24, 22, 24}, 1.0f);
    // Height 22 centred on the origin reaches y = 11, so the 10.9 limit picks the ridge alone.
    // With 1.0 the ridge stands over the +x edge, at 24 / 2 = 12. The start value of -100 makes
    // the check fail if no vertex is that high.
    float top_x = -100;
    for (auto& p : m->surface(0).positions)
        if (p.y > 10.9f) top_x = std::max(top_x, p.x);
    EXPECT_NEAR(top_x, 12.0f, 1e-4f);
}

TEST(Meshes, ArraysWithBadIndicesDropThemAndGetNormals) {
    SurfaceArrays a;
    a.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}};
    // The whole second triangle goes, not just its bad corner. The one left has edges (1,0,0) and
    // (0,0,-1), whose cross product is (0,1,0), hence the expected normal.
    a.indices = {0, 1, 2, 0, 7, 2};  // 7 does not exist
    auto m = Mesh::from_arrays(a);
    EXPECT_EQ(m->triangle_count(), 1u);
    ASSERT_EQ(m->surface(0).normals.size(), 3u);
    EXPECT_NEAR(m->surface(0).normals[0].y, 1.0f, 1e-5f);
}

TEST(Meshes, TransformedBoxContainsTheRotatedCorners) {
    AABB b{{-1, -1, -1}, {2, 2, 2}};
    // The angle is 45 degrees in radians. A square 2 wide turned that far about y spans its
    // diagonal along x, 2 * 1.41421.
    Transform3D t(basis_from_euler({0, 0.785398f, 0}), {10, 0, 0});
    AABB r = b.transformed(t);
    EXPECT_NEAR(r.size.x, 2.0f * 1.41421f, 1e-3f);
    EXPECT_NEAR(r.center().x, 10.0f, 1e-4f);
}

TEST(Meshes, StretchedPrimitivesShareOneUnitShape) {
    auto a = Mesh::box({1, 2, 3}), b = Mesh::box({4, 5, 6});
    ASSERT_NE(a->unit_mesh(), nullptr);
    EXPECT_EQ(a->unit_mesh(), b->unit_mesh());
    EXPECT_EQ(b->unit_shape().scale, Vec3(4, 5, 6));
    // The unit shape stretched gives back the same vertices.
    auto cone = Mesh::cylinder(0.5f, 2.0f, 3.0f, 12);
    auto unit = cone->unit_mesh();
    const auto& mine = cone->surface(0).positions;
    const auto& theirs = unit->surface(0).positions;
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t i = 0; i < mine.size(); ++i)
        EXPECT_LT(glm::length(theirs[i] * cone->unit_shape().scale - mine[i]), 1e-4f);
    EXPECT_NE(Mesh::cylinder(1, 1, 1, 12)->unit_mesh(), unit);  // another taper is another shape
    // Edited arrays are no longer the unit shape.
    a->mutable_surface(0).positions[0].x += 1.0f;
    // The write above goes through a plain reference, which tells the mesh nothing at the moment
    // it happens, so the change is announced afterwards.
    a->mark_changed();
    EXPECT_EQ(a->unit_mesh(), nullptr);
    EXPECT_EQ(Mesh::box({0, 1, 1})->unit_mesh(), nullptr);  // flat: no stretch can make it
}

TEST(Meshes, FlatPlanesOfAnySizeShareOneUnitShape) {
    auto a = Mesh::plane({2, 3}), b = Mesh::plane({40, 5});
    ASSERT_NE(a->unit_mesh(), nullptr);
    EXPECT_EQ(a->unit_mesh(), b->unit_mesh());
    EXPECT_NE(Mesh::plane({2, 3}, 2, 1)->unit_mesh(), a->unit_mesh());  // other rows, other shape
    const auto& mine = b->surface(0).positions;
    const auto& theirs = b->unit_mesh()->surface(0).positions;
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t i = 0; i < mine.size(); ++i)
        EXPECT_LT(glm::length(theirs[i] * b->unit_shape().scale - mine[i]), 1e-4f);
}
