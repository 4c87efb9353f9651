#pragma once
// Nodes that carry a body of a PhysicsWorld. The body takes the node's global
// transform (scale included) whenever the node itself changes; it collides only
// while the node is inside a tree, and is freed with the node. Queries answer
// the node's handle as the body's owner.
#include <memory>
#include <string>
#include <vector>

#include "core/node3d.h"
#include "physics/physics_world.h"

namespace eng {

class PhysicsBody3D : public Node3D {
public:
    ~PhysicsBody3D() override;

    BodyId body() const { return body_; }
    // Null once the world is gone.
    PhysicsWorld* world() const { return alive_.expired() ? nullptr : world_; }

    // Replaces the collider (a kinematic body keeps the first shape).
    bool set_shapes(const std::vector<Shape>& shapes);

    void set_collision_enabled(bool on);
    bool collision_enabled() const { return collision_; }
    void set_collision_layer(uint32_t layer, uint32_t mask);
    uint32_t collision_layer() const;
    uint32_t collision_mask() const;

    // Bodies follow their own node's changes; after moving a parent, call this.
    void sync_to_physics();

protected:
    PhysicsBody3D(PhysicsWorld& world, BodyDesc desc, std::string name);
    void _enter_tree() override;
    void _exit_tree() override;
    void _transform_changed() override;
    // Sets the node's global transform from the body without writing it back.
    void take_transform(const Transform3D& global);

private:
    void apply_enabled();

    PhysicsWorld* world_;
    std::weak_ptr<void> alive_;
    BodyId body_;
    bool collision_ = true;
    bool in_tree_ = false;
    bool writing_ = false;
};

class StaticBody3D : public PhysicsBody3D {
public:
    StaticBody3D(PhysicsWorld& world, std::vector<Shape> shapes, uint32_t layer = layer::world,
                 uint32_t mask = layer::all, std::string name = "StaticBody3D");
};

// A kinematic body that slides along what its mask holds.
class CharacterBody3D : public PhysicsBody3D {
public:
    CharacterBody3D(PhysicsWorld& world, Shape shape, uint32_t layer, uint32_t mask,
                    std::string name = "CharacterBody3D");

    Vec3 velocity{0.0f};
    SlideParams slide;

    // Moves by velocity * delta; velocity becomes what is left after sliding.
    const MoveResult& move_and_slide(double delta);
    const MoveResult& last_move() const;
    bool is_on_floor() const { return last_move().on_floor; }
    Vec3 floor_normal() const { return last_move().floor_normal; }
};

// A body moved by the world's step. It copies its motion onto the node in both
// callbacks; a subclass that overrides them calls these first.
class RigidBody3D : public PhysicsBody3D {
public:
    RigidBody3D(PhysicsWorld& world, std::vector<Shape> shapes, float mass, float bounce = 0.0f,
                uint32_t layer = layer::debris, uint32_t mask = layer::world | layer::vehicle,
                std::string name = "RigidBody3D");

    void set_velocity(const Vec3& v);
    Vec3 velocity() const;
    void apply_impulse(const Vec3& impulse);
    void sync_from_physics();

    void _process(double delta) override;
    void _physics_process(double delta) override;
};

}  // namespace eng
