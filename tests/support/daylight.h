#pragma once
// The clear noon the street pictures are lit by: blue sky, cool fill and one shadowed sun.
#include "core/node.h"
#include "render/environment.h"
#include "render/light.h"

namespace testing_support {

// Each picture aims its own sun; the caller sets how far its shadows reach.
inline eng::DirectionalLight3D* add_daylight(eng::Node* root, eng::Vec3 sun_rotation) {
    auto* we = root->make_child<eng::WorldEnvironment>();
    we->environment->background_color = eng::Color(0.45f, 0.62f, 0.85f);
    we->environment->ambient_color = eng::Color(0.5f, 0.53f, 0.6f);
    auto* sun = root->make_child<eng::DirectionalLight3D>();
    sun->set_rotation(sun_rotation);
    sun->energy = 1.2f;
    sun->shadow = true;
    return sun;
}

}  // namespace testing_support
