#pragma once
// The pop-up disc of the beach shooting gallery: a red and white bullseye on
// a post that springs up, sways sideways half of the time, and on its first
// bullet hit rings, sparks, tells its gallery, tips over and frees itself.
// A static body on the target layer, so bullets find it as a damageable body.
#include "combat/damageable.h"
#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"

namespace eng {
class StaticBody3D;
}

namespace vq {

class main;
class collect;

class target : public eng::Node3D, public damageable {
public:
    target();

    // Set by the creator before the target enters the scene.
    vq::main* main = nullptr;
    eng::Weak<collect> range_ref;  // told of the hit; none outside a gallery

    bool hit = false;  // read by the gallery
    bool burnt = false;
    bool moving = false;
    eng::Vec3 base_pos{0.0f};  // zero until recorded, a frame after creation
    double phase = 0.0;
    double amp = 0.0;

    eng::Weak<eng::StaticBody3D> col;

    // A bullet hit; the amount is not used. Only the first one counts.
    void damage(double amount) override;
    eng::Node3D* hit_node() override { return this; }

    void _ready() override;
    void _process(double delta) override;

protected:
    void _transform_changed() override;

private:
    bool recorded_ = false;
};

}  // namespace vq
