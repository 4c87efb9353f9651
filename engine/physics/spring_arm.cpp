/*
 * On each process call, sweeps a sphere or ray along the node's own +z and moves its Node3D
 * children to the resulting length. The world is a raw pointer, so update_arm first checks the
 * weak lifetime token beside it; with the world gone, the arm takes its full length.
 */
#include "physics/spring_arm.h"

#include <algorithm>

namespace eng {

SpringArm3D::SpringArm3D(PhysicsWorld* world, std::string name)
    : Node3D(std::move(name)), world_(world), alive_(world ? world->lifetime() : std::weak_ptr<void>()) {}

// Empty ids and repeats are dropped, so the list holds a body at most once.
void SpringArm3D::add_excluded(BodyId body) {
    if (body && std::find(excluded_.begin(), excluded_.end(), body) == excluded_.end()) excluded_.push_back(body);
}

void SpringArm3D::remove_excluded(BodyId body) {
    excluded_.erase(std::remove(excluded_.begin(), excluded_.end(), body), excluded_.end());
}

void SpringArm3D::update_arm() {
    const float reach = std::max(0.0f, spring_length);
    float len = reach;
    PhysicsWorld* w = alive_.expired() ? nullptr : world_;
    if (w && reach > 0.0f) {
        const Transform3D g = global_transform();
        const Vec3 from = g.origin;
        Vec3 dir = g.basis * Vec3(0.0f, 0.0f, 1.0f);
        const float dl = glm::length(dir);
        if (dl > 1e-6f) {
            dir /= dl;
            const Vec3 to = from + dir * reach;
            std::optional<RayHit> hit = probe_radius > 0.0f
                                            ? w->cast_shape(Shape::sphere(probe_radius), from, to, collision_mask,
                                                            excluded_)
                                            : w->ray(from, to, collision_mask, excluded_);
            // With a reach of 4, a hit at 0.5 and a margin of 0.01 leave 1.99; a hit closer than
            // the margin gives 0.
            if (hit) len = std::max(0.0f, hit->fraction * reach - margin);
        }
    }
    hit_length_ = len;
    for (const auto& c : children()) {
        if (auto* n = dynamic_cast<Node3D*>(c.get())) {
            Transform3D t = n->transform();
            // Only the origin is overwritten; a child keeps its rotation and scale.
            t.origin = Vec3(0.0f, 0.0f, len);
            n->set_transform(t);
        }
    }
}

void SpringArm3D::_process(double) { update_arm(); }

}  // namespace eng
