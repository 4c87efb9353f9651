// The city's night look: lit windows and neon, glowing shop windows and
// over-bright signs that bloom.
#include "world/city.h"
#include "world/look.h"
#include "render/label3d.h"
#include "render/material.h"

namespace vq {

void city::set_night(bool on) {
    look::set_night(on);
    if (shop_glass) shop_glass->emission_energy = on ? 1.6f : 0.0f;
    // From the base colour each time, so a repeated call changes nothing.
    const float k = on ? 2.6f : 1.0f;
    for (const auto& s : signs) {
        auto* label = dynamic_cast<eng::Label3D*>(s.label.get());
        if (!label) continue;
        label->modulate = eng::Color(s.color.r * k, s.color.g * k, s.color.b * k, s.color.a);
    }
}

}  // namespace vq
