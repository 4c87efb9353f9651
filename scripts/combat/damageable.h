#pragma once
// What bullets and blasts may hurt: every vehicle and the gallery target.
// The hit code finds one through the owner of the body its ray or blast met
// (`of` on that node), calls `damage`, reads the flags, health, speed and
// position, may halve `speed`, and frees a wrecked police car's node.
#include "core/node.h"
#include "core/node3d.h"

namespace vq {

class damageable {
public:
    virtual ~damageable() = default;

    virtual void damage(double amount) = 0;
    // The node that carries the body: its position, and what a caller frees.
    virtual eng::Node3D* hit_node() = 0;

    bool is_police = false;
    bool is_civil = false;
    double health = 100.0;
    double speed = 0.0;  // m/s, signed

    // The damageable body a node is, or null.
    static damageable* of(eng::Node* n) { return dynamic_cast<damageable*>(n); }
};

}  // namespace vq
