#pragma once
// A camera arm: it reaches out along its own +z for `spring_length` and pulls
// its children in to where a small sphere swept along it first meets
// something, less `margin`, so a camera at its end never looks through walls.
// Bodies on the exclusion list (the owner, the car it drives) are never hit.
#include <string>
#include <vector>

#include "core/node3d.h"
#include "physics/physics_world.h"

namespace eng {

class SpringArm3D : public Node3D {
public:
    // Without a world the arm never shortens.
    explicit SpringArm3D(PhysicsWorld* world = nullptr, std::string name = "SpringArm3D");

    float spring_length = 1.0f;
    float margin = 0.01f;
    // Radius of the swept sphere; 0 sweeps a ray.
    float probe_radius = 0.2f;
    uint32_t collision_mask = layer::world | layer::vehicle;

    void add_excluded(BodyId body);
    void remove_excluded(BodyId body);
    void clear_excluded() { excluded_.clear(); }
    const std::vector<BodyId>& excluded() const { return excluded_; }

    // How far the children stand after the last update.
    float hit_length() const { return hit_length_; }
    // Sweeps now and places every Node3D child at (0, 0, hit length).
    void update_arm();

    void _process(double delta) override;

private:
    PhysicsWorld* world_;
    std::weak_ptr<void> alive_;
    std::vector<BodyId> excluded_;
    float hit_length_ = 0.0f;
};

}  // namespace eng
