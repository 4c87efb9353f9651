#pragma once
// A fresh material that glows in its own colour: lamps, signs and markers.
#include <memory>

#include "core/math.h"
#include "render/material.h"

namespace eng {

inline std::shared_ptr<StandardMaterial> glow_material(const Color& c, float energy) {
    auto m = std::make_shared<StandardMaterial>(c);
    m->emission_enabled = true;
    m->emission = c;
    m->emission_energy = energy;
    return m;
}

}  // namespace eng
