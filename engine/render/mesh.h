#pragma once
// Meshes: one or more surfaces of plain vertex arrays, shared through
// shared_ptr, uploaded by the backend on first draw. Primitive builders make
// the shapes the world is assembled from.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/math.h"
#include "render/gpu_slot.h"

namespace eng {

class Material;

// Axis-aligned box: corner `position`, extent `size`.
struct AABB {
    Vec3 position{0.0f};
    Vec3 size{0.0f};

    Vec3 end() const { return position + size; }
    Vec3 center() const { return position + size * 0.5f; }
    bool has_volume() const { return size.x > 0 && size.y > 0 && size.z > 0; }
    AABB merged(const AABB& o) const;
    void expand_to(const Vec3& p);
    // The box around this box carried through a transform.
    AABB transformed(const Transform3D& t) const;
};

// Vertex arrays of one surface. Normals, uvs and colours are optional (empty)
// or one per position; indices are optional (empty means consecutive triangles).
struct SurfaceArrays {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    // Skinning: up to four bone slots and weights per vertex (empty when unskinned).
    std::vector<Vec4> bone_indices;
    std::vector<Vec4> bone_weights;

    size_t triangle_count() const { return (indices.empty() ? positions.size() : indices.size()) / 3; }
    // Smooth normals from the triangles (area weighted).
    void generate_normals();
};

class Mesh {
public:
    Mesh() = default;
    explicit Mesh(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr);

    // Returns the new surface's index.
    size_t add_surface(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr);
    void clear_surfaces();
    size_t surface_count() const { return surfaces_.size(); }
    const SurfaceArrays& surface(size_t i) const { return surfaces_.at(i).arrays; }
    // Edit a surface's arrays, then call mark_changed().
    SurfaceArrays& mutable_surface(size_t i) { return surfaces_.at(i).arrays; }
    void mark_changed();

    // The material a surface carries itself (an instance may override it).
    std::shared_ptr<Material> surface_material(size_t i) const;
    void set_surface_material(size_t i, std::shared_ptr<Material> m);

    AABB aabb() const { return aabb_; }
    // Extra margin added around the box for culling (vertex shaders that move vertices).
    float cull_margin = 0.0f;
    size_t triangle_count() const;
    uint64_t version() const { return version_; }

    mutable GpuSlot gpu;

    // ---- primitives (centred on the origin unless said) ----
    static std::shared_ptr<Mesh> box(const Vec3& size);
    // Along y; top and bottom radius may differ (a radius of 0 makes a cone).
    static std::shared_ptr<Mesh> cylinder(float top_radius, float bottom_radius, float height, int sides = 16,
                                          bool cap_top = true, bool cap_bottom = true);
    static std::shared_ptr<Mesh> sphere(float radius, float height, int segments = 32, int rings = 16);
    // Lying flat in the xz plane.
    static std::shared_ptr<Mesh> torus(float inner_radius, float outer_radius, int rings = 32, int ring_segments = 12);
    // A triangular prism of the box size; the ridge stands above the bottom edge
    // at `left_to_right` across x (0 = the -x edge, 0.5 = middle, 1 = the +x edge).
    static std::shared_ptr<Mesh> prism(const Vec3& size, float left_to_right = 0.5f);
    // Facing +y, size across x and z, with extra vertex rows.
    static std::shared_ptr<Mesh> plane(const Vec2& size, int subdivide_width = 0, int subdivide_depth = 0);
    // Along y; height is the whole height including both caps.
    static std::shared_ptr<Mesh> capsule(float radius, float height, int segments = 32, int rings = 8);
    static std::shared_ptr<Mesh> from_arrays(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr);

    // Primitives that are a unit shape stretched: the same key means the same
    // unit shape, so the backend can draw copies of any size together.
    struct UnitShape {
        std::string key;    // empty: not a stretched unit shape (or edited since)
        Vec3 scale{1.0f};   // this mesh = the unit shape scaled by this
    };
    const UnitShape& unit_shape() const { return unit_; }
    // The unit shape itself (cached per key); null when there is none.
    std::shared_ptr<Mesh> unit_mesh() const;

private:
    struct Surface {
        SurfaceArrays arrays;
        std::shared_ptr<Material> material;
    };
    void update_aabb();
    static std::shared_ptr<Mesh> with_unit(std::shared_ptr<Mesh> m, std::string key, Vec3 scale,
                                           std::function<std::shared_ptr<Mesh>()> make_unit);
    UnitShape unit_;
    std::function<std::shared_ptr<Mesh>()> make_unit_;

    std::vector<Surface> surfaces_;
    AABB aabb_;
    uint64_t version_ = 1;
};

}  // namespace eng
