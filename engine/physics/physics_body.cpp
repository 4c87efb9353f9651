/*
 * Keeps scene nodes and their bodies in a PhysicsWorld in step. Node changes go out through
 * sync_to_physics; motion worked out by the world comes back through take_transform. Calls check
 * world() first, so a node that outlives its world does nothing or answers a neutral value.
 * apply_enabled combines collision_ and in_tree_ into the body's enabled state.
 */
#include "physics/physics_body.h"

namespace eng {

namespace {

BodyDesc with_kind(BodyKind kind, std::vector<Shape> shapes, uint32_t layer, uint32_t mask) {
    BodyDesc d;
    d.kind = kind;
    d.shapes = std::move(shapes);
    d.layer = layer;
    d.mask = mask;
    return d;
}

}  // namespace

PhysicsBody3D::PhysicsBody3D(PhysicsWorld& world, BodyDesc desc, std::string name)
    : Node3D(std::move(name)), world_(&world), alive_(world.lifetime()) {
    desc.enabled = false;  // collides once inside a tree
    desc.owner = handle();
    // Only a starting value: _enter_tree sends the global transform before the body is enabled.
    desc.transform = transform();
    body_ = world.create(desc);
}

PhysicsBody3D::~PhysicsBody3D() {
    if (PhysicsWorld* w = world()) w->free(body_);
}

void PhysicsBody3D::apply_enabled() {
    if (PhysicsWorld* w = world()) w->set_enabled(body_, collision_ && in_tree_);
}

void PhysicsBody3D::set_collision_enabled(bool on) {
    collision_ = on;
    // Sent before enabling, since a moved parent may have left the body at an old place where it
    // would collide.
    if (on) sync_to_physics();
    apply_enabled();
}

bool PhysicsBody3D::set_shapes(const std::vector<Shape>& shapes) {
    PhysicsWorld* w = world();
    return w && w->set_shapes(body_, shapes);
}

void PhysicsBody3D::set_collision_layer(uint32_t layer, uint32_t mask) {
    if (PhysicsWorld* w = world()) w->set_layer(body_, layer, mask);
}
uint32_t PhysicsBody3D::collision_layer() const {
    PhysicsWorld* w = world();
    return w ? w->layer(body_) : 0;
}
uint32_t PhysicsBody3D::collision_mask() const {
    PhysicsWorld* w = world();
    return w ? w->mask(body_) : 0;
}

void PhysicsBody3D::sync_to_physics() {
    if (PhysicsWorld* w = world()) w->set_transform(body_, global_transform());
}

void PhysicsBody3D::_enter_tree() {
    in_tree_ = true;
    sync_to_physics();
    apply_enabled();
}

void PhysicsBody3D::_exit_tree() {
    // collision_ is left alone, so entering a tree again restores the caller's choice.
    in_tree_ = false;
    apply_enabled();
}

void PhysicsBody3D::_transform_changed() {
    // While writing_ is set the transform has just come from the body, and sending it back would
    // be an echo.
    if (!writing_) sync_to_physics();
}

void PhysicsBody3D::take_transform(const Transform3D& global) {
    // The flag must cover the whole call, so that a _transform_changed raised during it is
    // ignored.
    writing_ = true;
    set_global_transform(global);
    writing_ = false;
}

// ---- static ------------------------------------------------------------------

StaticBody3D::StaticBody3D(PhysicsWorld& world, std::vector<Shape> shapes, uint32_t layer, uint32_t mask,
                           std::string name)
    : PhysicsBody3D(world, with_kind(BodyKind::static_body, std::move(shapes), layer, mask), std::move(name)) {}

// ---- character -----------------------------------------------------------------

CharacterBody3D::CharacterBody3D(PhysicsWorld& world, Shape shape, uint32_t layer, uint32_t mask, std::string name)
    : PhysicsBody3D(world, with_kind(BodyKind::kinematic, {shape}, layer, mask), std::move(name)) {}

const MoveResult& CharacterBody3D::move_and_slide(double delta) {
    PhysicsWorld* w = world();
    if (!w) return last_move();
    // Picks up a parent's movement, which does not reach the body by itself, so the slide starts
    // where the node is.
    sync_to_physics();
    MoveResult r = w->move_and_slide(body(), velocity, static_cast<float>(delta), slide);
    // Kept for the next call: after running into a wall, the node goes on with the velocity that
    // the slide left.
    velocity = r.velocity;
    take_transform(w->transform(body()));
    // r is a local and cannot be returned by reference, so the answer comes through last_move.
    return last_move();
}

const MoveResult& CharacterBody3D::last_move() const {
    // Static so that the reference outlives the call when the world is gone.
    static const MoveResult none;
    PhysicsWorld* w = world();
    return w ? w->last_move(body()) : none;
}

// ---- rigid -----------------------------------------------------------------------

RigidBody3D::RigidBody3D(PhysicsWorld& world, std::vector<Shape> shapes, float mass, float bounce, uint32_t layer,
                         uint32_t mask, std::string name)
    : PhysicsBody3D(world,
                    [&] {
                        // The description must be complete before the base constructor runs,
                        // because that is where the body is created; hence a lambda in the
                        // initialiser.
                        BodyDesc d = with_kind(BodyKind::rigid, std::move(shapes), layer, mask);
                        d.mass = mass;
                        d.bounce = bounce;
                        return d;
                    }(),
                    std::move(name)) {}

void RigidBody3D::set_velocity(const Vec3& v) {
    if (PhysicsWorld* w = world()) w->set_velocity(body(), v);
}
Vec3 RigidBody3D::velocity() const {
    PhysicsWorld* w = world();
    return w ? w->velocity(body()) : Vec3(0.0f);
}
void RigidBody3D::apply_impulse(const Vec3& impulse) {
    if (PhysicsWorld* w = world()) w->apply_impulse(body(), impulse);
}

void RigidBody3D::sync_from_physics() {
    PhysicsWorld* w = world();
    // A disabled body is not copied, so outside a tree or with collision off the node keeps the
    // transform it was given. Repeated calls only copy again, which lets both callbacks use this.
    if (w && w->enabled(body())) take_transform(w->transform(body()));
}

void RigidBody3D::_process(double) { sync_from_physics(); }
void RigidBody3D::_physics_process(double) { sync_from_physics(); }

}  // namespace eng
