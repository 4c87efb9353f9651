/*
 * Keeps a drawable node's render layer bits and picks each surface's material, taking the first
 * non-null of node-wide override, per-surface slot and the mesh's own.
 */
#include "render/mesh_instance.h"

namespace eng {

void GeometryInstance3D::set_layer_mask_value(int layer, bool on) {
    if (layer < 1 || layer > 20) return;
    // Layer 1 is bit 0, so layer 3 gives 1 << 2 = 4.
    uint32_t bit = 1u << (layer - 1);
    layers = on ? (layers | bit) : (layers & ~bit);
}

bool GeometryInstance3D::layer_mask_value(int layer) const {
    return layer >= 1 && layer <= 20 && (layers & (1u << (layer - 1))) != 0;
}

void MeshInstance3D::set_surface_override_material(size_t surface, std::shared_ptr<Material> m) {
    // Slots skipped by growing stay null, which active_material() passes over.
    if (surface >= surface_materials_.size()) surface_materials_.resize(surface + 1);
    surface_materials_[surface] = std::move(m);
}

std::shared_ptr<Material> MeshInstance3D::surface_override_material(size_t surface) const {
    return surface < surface_materials_.size() ? surface_materials_[surface] : nullptr;
}

std::shared_ptr<Material> MeshInstance3D::active_material(size_t surface) const {
    if (material_override) return material_override;
    if (auto m = surface_override_material(surface)) return m;
    return mesh ? mesh->surface_material(surface) : nullptr;
}

}  // namespace eng
