/*
 * Builds triangle meshes from basic shapes or from the caller's arrays, with front faces wound
 * counter-clockwise in the shapes made here. A shape maker fills a SurfaceArrays, and from_arrays
 * passes it through add_surface, which checks the arrays and refreshes version and bounds. Except
 * for the capsule, with_unit then notes the result as a stretched unit shape, and unit_mesh hands
 * out one shared mesh per key. with_unit has to come last, since mark_changed wipes the key.
 */
#include "render/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "render/material.h"

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979f;

// Appends a quad a-b-c-d given counter-clockwise as seen from its front.
void add_quad(SurfaceArrays& s, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud) {
    uint32_t base = static_cast<uint32_t>(s.positions.size());
    s.positions.insert(s.positions.end(), {a, b, c, d});
    s.normals.insert(s.normals.end(), {n, n, n, n});
    s.uvs.insert(s.uvs.end(), {ua, ub, uc, ud});
    s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A flat convex polygon; its winding follows the outward hint.
void add_flat_polygon(SurfaceArrays& s, std::vector<Vec3> pts, Vec3 outward) {
    // The cross products of a closed loop add up to a vector along its normal, twice its area
    // long, wherever the origin lies. A face without area has no direction and is dropped.
    Vec3 n(0.0f);
    for (size_t i = 0; i < pts.size(); ++i) n += glm::cross(pts[i], pts[(i + 1) % pts.size()]);
    if (glm::length(n) < 1e-12f) return;
    n = glm::normalize(n);
    if (glm::dot(n, outward) < 0) {
        std::reverse(pts.begin(), pts.end());
        n = -n;
    }
    // Planar uvs along the face's two longest directions.
    Vec3 u = glm::normalize(std::fabs(n.y) > 0.9f ? glm::cross(Vec3(0, 0, 1), n) : glm::cross(Vec3(0, 1, 0), n));
    // For a face toward +z, u is +x and v is +y. A near-vertical normal uses z as the helper axis
    // for u, because its cross product with y would shrink to nothing.
    Vec3 v = glm::cross(n, u);
    uint32_t base = static_cast<uint32_t>(s.positions.size());
    for (auto& p : pts) {
        s.positions.push_back(p);
        s.normals.push_back(n);
        s.uvs.emplace_back(glm::dot(p, u), -glm::dot(p, v));
    }
    // A fan around the first point: four points give 0-1-2 and 0-2-3. It fits convex polygons
    // only.
    for (uint32_t i = 1; i + 1 < pts.size(); ++i) s.indices.insert(s.indices.end(), {base, base + i, base + i + 1});
}

// One ring of a swept outline, with its normal given in the plane through the axis. Radius 0
// closes the shape to a point.
struct LatheRow {
    float y;
    float radius;
    Vec2 normal;  // (radial, up)
    float v;
};

// Rows from top to bottom swept around y; the seam repeats its first column for uvs.
void add_lathe(SurfaceArrays& s, const std::vector<LatheRow>& rows, int segments) {
    uint32_t base = static_cast<uint32_t>(s.positions.size());
    // 32 segments need 33 columns; going back to column 0 would squeeze the whole texture backward
    // into the last strip.
    int cols = segments + 1;
    for (const auto& r : rows)
        for (int i = 0; i <= segments; ++i) {
            float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            float sx = std::sin(t), cz = std::cos(t);
            s.positions.emplace_back(r.radius * sx, r.y, r.radius * cz);
            s.normals.push_back(glm::normalize(Vec3(r.normal.x * sx, r.normal.y, r.normal.x * cz)));
            s.uvs.emplace_back(static_cast<float>(i) / static_cast<float>(segments), r.v);
        }
    for (size_t j = 0; j + 1 < rows.size(); ++j)
        for (int i = 0; i < segments; ++i) {
            // With 33 columns, row 1 and column 2 give up0 = base + 35 and lo0 = base + 68. Angles
            // grow from +z toward +x, so this order faces outward; rows passed bottom first would
            // turn it inward.
            uint32_t up0 = base + static_cast<uint32_t>(j * cols + i), up1 = up0 + 1;
            uint32_t lo0 = up0 + static_cast<uint32_t>(cols), lo1 = lo0 + 1;
            s.indices.insert(s.indices.end(), {lo0, lo1, up1, lo0, up1, up0});
        }
}

void add_disc(SurfaceArrays& s, float y, float radius, int sides, bool up) {
    if (radius <= 0.0f) return;
    // The cap has vertices of its own: sharing the wall's would blend the two normals and lose the
    // sharp rim.
    uint32_t base = static_cast<uint32_t>(s.positions.size());
    Vec3 n(0, up ? 1.0f : -1.0f, 0);
    s.positions.emplace_back(0, y, 0);
    s.normals.push_back(n);
    s.uvs.emplace_back(0.5f, 0.5f);
    for (int i = 0; i <= sides; ++i) {
        float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
        s.positions.emplace_back(radius * std::sin(t), y, radius * std::cos(t));
        s.normals.push_back(n);
        s.uvs.emplace_back(0.5f + 0.5f * std::sin(t), 0.5f + 0.5f * std::cos(t));
    }
    for (int i = 0; i < sides; ++i) {
        uint32_t a = base + 1 + static_cast<uint32_t>(i), b = a + 1;
        if (up)
            s.indices.insert(s.indices.end(), {base, a, b});
        else
            s.indices.insert(s.indices.end(), {base, b, a});
    }
}
}  // namespace

// ---- AABB ----

AABB AABB::merged(const AABB& o) const {
    Vec3 lo = glm::min(position, o.position), hi = glm::max(end(), o.end());
    return {lo, hi - lo};
}

void AABB::expand_to(const Vec3& p) {
    Vec3 lo = glm::min(position, p), hi = glm::max(end(), p);
    position = lo;
    size = hi - lo;
}

AABB AABB::transformed(const Transform3D& t) const {
    // Moves the centre and grows the half size by the absolute basis vectors, which covers all
    // eight corners without visiting them. A unit cube turned 45 degrees about y gets an x half
    // size of 0.5 * 0.707 * 2 = 0.707.
    Vec3 c = t.xform(center());
    Vec3 h = size * 0.5f;
    Vec3 e(0.0f);
    for (int i = 0; i < 3; ++i) e += glm::abs(t.basis[i]) * h[i];
    return {c - e, e * 2.0f};
}

// ---- arrays ----

void SurfaceArrays::generate_normals() {
    // Sums face normals on the vertices they share. The cross product isn't normalised first, so a
    // triangle counts by its area. Without indices, every three positions form a triangle.
    normals.assign(positions.size(), Vec3(0.0f));
    size_t n = indices.empty() ? positions.size() : indices.size();
    auto idx = [&](size_t k) { return indices.empty() ? static_cast<uint32_t>(k) : indices[k]; };
    for (size_t k = 0; k + 2 < n; k += 3) {
        uint32_t a = idx(k), b = idx(k + 1), c = idx(k + 2);
        // add_surface calls this before it drops bad indices, so they can still turn up here.
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        Vec3 f = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += f;
        normals[b] += f;
        normals[c] += f;
    }
    // A vertex with no usable triangle points up, because normalising a zero vector would give
    // NaN.
    for (auto& v : normals) v = glm::length(v) > 1e-12f ? glm::normalize(v) : Vec3(0, 1, 0);
}

// ---- mesh ----

Mesh::Mesh(SurfaceArrays arrays, std::shared_ptr<Material> material) { add_surface(std::move(arrays), std::move(material)); }

size_t Mesh::add_surface(SurfaceArrays arrays, std::shared_ptr<Material> material) {
    // Normals are required and rebuilt when their count is off; uvs and colours are optional, so a
    // wrong count just empties them.
    if (arrays.normals.size() != arrays.positions.size()) arrays.generate_normals();
    if (!arrays.uvs.empty() && arrays.uvs.size() != arrays.positions.size()) arrays.uvs.clear();
    if (!arrays.colors.empty() && arrays.colors.size() != arrays.positions.size()) arrays.colors.clear();
    // Indices past the end would read outside the vertex buffer: drop them.
    size_t nv = arrays.positions.size();
    std::erase_if(arrays.indices, [nv](uint32_t i) { return i >= nv; });
    arrays.indices.resize(arrays.indices.size() / 3 * 3);
    surfaces_.push_back({std::move(arrays), std::move(material)});
    // Comes after the push so that the bounds take in the new surface.
    mark_changed();
    return surfaces_.size() - 1;
}

void Mesh::clear_surfaces() {
    surfaces_.clear();
    mark_changed();
}

void Mesh::mark_changed() {
    ++version_;
    update_aabb();
    unit_.key.clear();  // edited arrays are no longer a stretched unit shape
}

std::shared_ptr<Mesh> Mesh::with_unit(std::shared_ptr<Mesh> m, std::string key, Vec3 scale,
                                      std::function<std::shared_ptr<Mesh>()> make_unit) {
    // Each axis must be clearly positive; a flat or mirrored shape gets no key and is left with
    // its own arrays.
    if (scale.x > 1e-6f && scale.y > 1e-6f && scale.z > 1e-6f) {
        m->unit_ = {std::move(key), scale};
        m->make_unit_ = std::move(make_unit);
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::unit_mesh() const {
    if (unit_.key.empty() || !make_unit_) return nullptr;
    static std::mutex mu;
    static std::unordered_map<std::string, std::shared_ptr<Mesh>> cache;
    std::lock_guard lock(mu);
    auto& m = cache[unit_.key];
    // Built on first request, under the lock; make_unit_ must not call unit_mesh, as the mutex
    // isn't recursive. The cache drops nothing, and meshes with the same key get this same object,
    // so an edit to it would show in all of them.
    if (!m) m = make_unit_();
    return m;
}

std::shared_ptr<Material> Mesh::surface_material(size_t i) const {
    return i < surfaces_.size() ? surfaces_[i].material : nullptr;
}

void Mesh::set_surface_material(size_t i, std::shared_ptr<Material> m) {
    // No mark_changed: the geometry is the same, so version, bounds and unit key stay valid.
    if (i < surfaces_.size()) surfaces_[i].material = std::move(m);
}

size_t Mesh::triangle_count() const {
    size_t n = 0;
    for (auto& s : surfaces_) n += s.arrays.triangle_count();
    return n;
}

void Mesh::update_aabb() {
    bool any = false;
    // Starts inside out so that the first point sets both corners.
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (auto& s : surfaces_)
        for (auto& p : s.arrays.positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            any = true;
        }
    aabb_ = any ? AABB{lo, hi - lo} : AABB{};
}

std::shared_ptr<Mesh> Mesh::from_arrays(SurfaceArrays arrays, std::shared_ptr<Material> material) {
    return std::make_shared<Mesh>(std::move(arrays), std::move(material));
}

std::shared_ptr<Mesh> Mesh::box(const Vec3& size) {
    SurfaceArrays s;
    Vec3 h = size * 0.5f;
    struct Face {
        Vec3 n, u, v;
    };
    constexpr Face faces[] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    // Each pair of axes satisfies u x v = n, which makes the corners counter-clockwise from
    // outside. For a size of (2, 4, 6) the +x face has c = (1, 0, 0), u = (0, 0, -3), v = (0, 2,
    // 0) and starts at (1, -2, 3). Faces share no vertices, so edges stay sharp.
    for (const auto& f : faces) {
        Vec3 c = f.n * h, u = f.u * h, v = f.v * h;
        add_quad(s, c - u - v, c + u - v, c + u + v, c - u + v, f.n, {0, 1}, {1, 1}, {1, 0}, {0, 0});
    }
    // The key holds no size, so different boxes share one unit cube. The lambda runs only when
    // unit_mesh needs it, so box doesn't recurse.
    return with_unit(from_arrays(std::move(s)), "box", size, [] { return box(Vec3(1.0f)); });
}

std::shared_ptr<Mesh> Mesh::cylinder(float top_radius, float bottom_radius, float height, int sides, bool cap_top,
                                     bool cap_bottom) {
    sides = std::max(3, sides);
    top_radius = std::max(0.0f, top_radius);
    bottom_radius = std::max(0.0f, bottom_radius);
    SurfaceArrays s;
    float h2 = height * 0.5f;
    // The wall normal leans up when the bottom is wider: radii 0 and 1 with height 1 tilt it by 45
    // degrees.
    float slope = height > 0 ? (bottom_radius - top_radius) / height : 0.0f;
    Vec2 n = glm::normalize(Vec2(1.0f, slope));
    add_lathe(s, {{h2, top_radius, n, 0.0f}, {-h2, bottom_radius, n, 1.0f}}, sides);
    if (cap_top) add_disc(s, h2, top_radius, sides, true);
    if (cap_bottom) add_disc(s, -h2, bottom_radius, sides, false);
    float widest = std::max(top_radius, bottom_radius);
    if (widest <= 0.0f) return from_arrays(std::move(s));
    // Top 1, bottom 2 and height 3 become ratios 0.5 and 1 with scale (2, 3, 2). The key rounds
    // the ratios to five decimals, so cylinders that differ by less can share one mesh.
    float t = top_radius / widest, b = bottom_radius / widest;
    return with_unit(from_arrays(std::move(s)), fmt::format("cyl:{:.5f}:{:.5f}:{}:{}:{}", t, b, sides, cap_top, cap_bottom),
                     Vec3(widest, height, widest),
                     [=] { return cylinder(t, b, 1.0f, sides, cap_top, cap_bottom); });
}

std::shared_ptr<Mesh> Mesh::sphere(float radius, float height, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    float hy = height * 0.5f;
    std::vector<LatheRow> rows;
    for (int j = 0; j <= rings; ++j) {
        float phi = kPi * static_cast<float>(j) / static_cast<float>(rings);
        bool pole = j == 0 || j == rings;
        // The float sine of pi isn't quite 0, so the poles are set by hand to meet in a point.
        float r = pole ? 0.0f : radius * std::sin(phi), y = hy * std::cos(phi);
        // Normal of the ellipsoid surface.
        Vec2 n(radius > 0 ? std::sin(phi) / radius : 0.0f, hy > 0 ? std::cos(phi) / hy : 0.0f);
        if (glm::length(n) < 1e-12f) n = Vec2(0, 1);
        rows.push_back({y, r, glm::normalize(n), static_cast<float>(j) / static_cast<float>(rings)});
    }
    SurfaceArrays s;
    add_lathe(s, rows, segments);
    // The unit sphere has radius 1 and height 2, so the scale is the half size: radius 2 and
    // height 6 give (2, 3, 2).
    return with_unit(from_arrays(std::move(s)), fmt::format("sph:{}:{}", segments, rings), Vec3(radius, hy, radius),
                     [=] { return sphere(1.0f, 2.0f, segments, rings); });
}

std::shared_ptr<Mesh> Mesh::torus(float inner_radius, float outer_radius, int rings, int ring_segments) {
    rings = std::max(3, rings);
    ring_segments = std::max(3, ring_segments);
    // Radii 0.5 and 1 give a centre circle of 0.75 and a tube of 0.25; they may come in either
    // order.
    float major = (inner_radius + outer_radius) * 0.5f;
    float minor = std::fabs(outer_radius - inner_radius) * 0.5f;
    SurfaceArrays s;
    for (int i = 0; i <= rings; ++i) {
        float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(rings);
        Vec3 radial(std::sin(t), 0, std::cos(t));
        for (int j = 0; j <= ring_segments; ++j) {
            float p = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(ring_segments);
            Vec3 n = radial * std::cos(p) + Vec3(0, std::sin(p), 0);
            s.positions.push_back(radial * major + n * minor);
            s.normals.push_back(n);
            s.uvs.emplace_back(static_cast<float>(i) / static_cast<float>(rings),
                               static_cast<float>(j) / static_cast<float>(ring_segments));
        }
    }
    uint32_t cols = static_cast<uint32_t>(ring_segments + 1);
    for (uint32_t i = 0; i < static_cast<uint32_t>(rings); ++i)
        for (uint32_t j = 0; j < static_cast<uint32_t>(ring_segments); ++j) {
            uint32_t a = i * cols + j, b = (i + 1) * cols + j, c = b + 1, d = a + 1;
            s.indices.insert(s.indices.end(), {a, b, c, a, c, d});
        }
    float outer = std::max(inner_radius, outer_radius);
    if (outer <= 0.0f) return from_arrays(std::move(s));
    // A uniform scale keeps the tube round, so only the ratio of the radii matters here.
    float in = std::min(inner_radius, outer_radius) / outer;
    return with_unit(from_arrays(std::move(s)), fmt::format("tor:{:.5f}:{}:{}", in, rings, ring_segments), Vec3(outer),
                     [=] { return torus(in, 1.0f, rings, ring_segments); });
}

std::shared_ptr<Mesh> Mesh::prism(const Vec3& size, float left_to_right) {
    Vec3 h = size * 0.5f;
    // Places the top edge along x: a width of 2 and 0.25 give -1 + 0.5 = -0.5.
    float xr = -h.x + clampf(left_to_right, 0.0f, 1.0f) * size.x;
    Vec3 bl0(-h.x, -h.y, -h.z), bl1(-h.x, -h.y, h.z), br0(h.x, -h.y, -h.z), br1(h.x, -h.y, h.z);
    Vec3 t0(xr, h.y, -h.z), t1(xr, h.y, h.z);
    SurfaceArrays s;
    // Outward is away from the centroid of the triangular section.
    Vec3 centre((-h.x + h.x + xr) / 3.0f, -h.y / 3.0f, 0.0f);
    // The hint runs from the centre to the middle of the face, so the points need only go round it
    // in order; add_flat_polygon turns them if needed.
    auto face = [&](std::vector<Vec3> pts) {
        Vec3 c(0.0f);
        for (auto& p : pts) c += p;
        add_flat_polygon(s, pts, c / static_cast<float>(pts.size()) - centre);
    };
    face({bl0, br0, br1, bl1});
    face({bl0, bl1, t1, t0});
    face({br0, t0, t1, br1});
    face({bl0, t0, br0});
    face({bl1, br1, t1});
    float ltr = clampf(left_to_right, 0.0f, 1.0f);
    return with_unit(from_arrays(std::move(s)), fmt::format("prism:{:.5f}", ltr), size,
                     [=] { return prism(Vec3(1.0f), ltr); });
}

std::shared_ptr<Mesh> Mesh::plane(const Vec2& size, int subdivide_width, int subdivide_depth) {
    int nx = std::max(0, subdivide_width) + 1, nz = std::max(0, subdivide_depth) + 1;
    SurfaceArrays s;
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            float u = static_cast<float>(i) / static_cast<float>(nx), v = static_cast<float>(j) / static_cast<float>(nz);
            s.positions.emplace_back((u - 0.5f) * size.x, 0.0f, (v - 0.5f) * size.y);
            s.normals.emplace_back(0, 1, 0);
            s.uvs.emplace_back(u, v);
        }
    uint32_t cols = static_cast<uint32_t>(nx + 1);
    for (uint32_t j = 0; j < static_cast<uint32_t>(nz); ++j)
        for (uint32_t i = 0; i < static_cast<uint32_t>(nx); ++i) {
            uint32_t a = j * cols + i, b = a + 1, c = a + cols + 1, d = a + cols;
            // Counter-clockwise seen from +y.
            s.indices.insert(s.indices.end(), {d, c, b, d, b, a});
        }
    // The plane has no height, so y scales by 1; a 0 would make with_unit refuse it. nx - 1 turns
    // cells back into subdivisions: 3 cuts make 4 cells, and the unit plane is asked for 3 again.
    return with_unit(from_arrays(std::move(s)), fmt::format("plane:{}:{}", nx, nz), Vec3(size.x, 1.0f, size.y),
                     [nx, nz] { return plane({1.0f, 1.0f}, nx - 1, nz - 1); });
}

std::shared_ptr<Mesh> Mesh::capsule(float radius, float height, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(1, rings);
    // The height includes both caps: height 2 and radius 0.5 leave mid = 0.5, and the caps end at
    // y = 1. Below twice the radius the straight part vanishes and a sphere is left.
    float mid = std::max(0.0f, height - 2.0f * radius) * 0.5f;
    std::vector<LatheRow> rows;
    int total = 2 * rings + 1;
    int k = 0;
    for (int j = 0; j <= rings; ++j, ++k) {
        float phi = 0.5f * kPi * static_cast<float>(j) / static_cast<float>(rings);
        rows.push_back({mid + radius * std::cos(phi), radius * std::sin(phi), {std::sin(phi), std::cos(phi)},
                        static_cast<float>(k) / static_cast<float>(total)});
    }
    // Starts at the equator again, now at -mid; the strip between the two equator rows is the
    // straight wall.
    for (int j = 0; j <= rings; ++j, ++k) {
        float phi = 0.5f * kPi + 0.5f * kPi * static_cast<float>(j) / static_cast<float>(rings);
        rows.push_back({-mid + radius * std::cos(phi), radius * std::sin(phi), {std::sin(phi), std::cos(phi)},
                        static_cast<float>(k) / static_cast<float>(total)});
    }
    SurfaceArrays s;
    add_lathe(s, rows, segments);
    // No unit shape is noted, as stretching one along y would deform the round caps; unit_mesh
    // gives null.
    return from_arrays(std::move(s));
}

}  // namespace eng
