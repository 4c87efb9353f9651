#pragma once
// Drawable nodes. Render layers are bits 1..20 of `layers`; a camera draws a
// node when its cull mask shares a bit with the node's layers.
#include <memory>
#include <vector>

#include "core/node3d.h"
#include "render/material.h"
#include "render/mesh.h"

namespace eng {

constexpr uint32_t kAllRenderLayers = 0xFFFFFu;  // layers 1..20

class GeometryInstance3D : public Node3D {
public:
    using Node3D::Node3D;

    uint32_t layers = 1;
    // Layer numbers count from 1.
    void set_layer_mask_value(int layer, bool on);
    bool layer_mask_value(int layer) const;

    // Replaces every surface's material.
    std::shared_ptr<Material> material_override;
    // Drawn again over every surface.
    std::shared_ptr<Material> material_overlay;
    bool cast_shadow = true;
    // Extra culling margin (metres) for shaders that move vertices.
    float extra_cull_margin = 0.0f;
    // Not drawn farther than this from the camera (0: any distance); it fades
    // itself out over the last `visibility_range_end_margin` metres.
    float visibility_range_end = 0.0f;
    float visibility_range_end_margin = 0.0f;
};

class MeshInstance3D : public GeometryInstance3D {
public:
    MeshInstance3D() = default;
    explicit MeshInstance3D(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material = nullptr)
        : mesh(std::move(mesh)) {
        material_override = std::move(material);
    }

    std::shared_ptr<Mesh> mesh;

    // Per-surface materials of this instance (between the override and the mesh's own).
    void set_surface_override_material(size_t surface, std::shared_ptr<Material> m);
    std::shared_ptr<Material> surface_override_material(size_t surface) const;
    // What a surface is drawn with: override, else per-surface, else the mesh's.
    std::shared_ptr<Material> active_material(size_t surface) const;

private:
    std::vector<std::shared_ptr<Material>> surface_materials_;
};

}  // namespace eng
