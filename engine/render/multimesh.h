#pragma once
// One mesh drawn many times in one draw call, each copy with its own
// transform and colour (city details, grass, palms, particles).
#include <memory>
#include <vector>

#include "render/mesh.h"
#include "render/mesh_instance.h"

namespace eng {

class MultiMesh {
public:
    MultiMesh() = default;
    explicit MultiMesh(std::shared_ptr<Mesh> m, size_t count = 0) : mesh(std::move(m)) { set_instance_count(count); }

    std::shared_ptr<Mesh> mesh;

    // Resizing keeps the first instances; new ones are identity and white.
    void set_instance_count(size_t n);
    size_t instance_count() const { return data_.size() / kFloats; }
    // Draws only the first n (-1: all).
    int visible_instance_count = -1;
    size_t drawn_count() const;

    void set_instance_transform(size_t i, const Transform3D& t);
    Transform3D instance_transform(size_t i) const;
    // The colour reaches materials as the vertex colour (multiplied in).
    void set_instance_color(size_t i, const Color& c);
    Color instance_color(size_t i) const;
    // Appends one instance; answers its index.
    size_t add_instance(const Transform3D& t, const Color& c = Color());

    // Box around every drawn instance, in the multimesh's own space.
    AABB aabb() const;
    uint64_t version() const { return version_; }
    const std::vector<float>& raw() const { return data_; }

    static constexpr size_t kFloats = 16;  // 3 rows of the transform, then the colour
    mutable GpuSlot gpu;

private:
    std::vector<float> data_;
    uint64_t version_ = 1;
    mutable uint64_t aabb_version_ = 0, aabb_mesh_version_ = 0;
    mutable size_t aabb_count_ = 0;
    mutable AABB aabb_;
};

class MultiMeshInstance3D : public GeometryInstance3D {
public:
    MultiMeshInstance3D() = default;
    explicit MultiMeshInstance3D(std::shared_ptr<MultiMesh> mm, std::shared_ptr<Material> material = nullptr)
        : multimesh(std::move(mm)) {
        material_override = std::move(material);
    }
    std::shared_ptr<MultiMesh> multimesh;
};

}  // namespace eng
