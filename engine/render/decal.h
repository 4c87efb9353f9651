#pragma once
// A picture laid on a surface (bullet holes, scorch marks): a quad across the
// decal's x and z, facing its +y, drawn just above what lies under it.
#include <memory>

#include "render/material.h"
#include "render/mesh_instance.h"

namespace eng {

class Decal : public GeometryInstance3D {
public:
    Decal() : material(std::make_shared<StandardMaterial>()) {
        cast_shadow = false;
        material->transparent = true;
        material->roughness = 0.9f;
    }

    Vec2 size{1.0f, 1.0f};  // metres across x and z
    std::shared_ptr<Texture> texture;
    Color modulate{1, 1, 1, 1};
    float emission_energy = 0.0f;  // glows in its own colours when above 0
    // Drawn with this material (its colour and texture follow the fields above each frame).
    std::shared_ptr<StandardMaterial> material;
};

}  // namespace eng
