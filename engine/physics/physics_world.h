#pragma once
// Collision world of one game: static, kinematic and rigid bodies, ray and
// shape queries, and the sweep-and-slide motion of characters and vehicles.
//
// Bodies are addressed by generation-checked handles. Freeing a body takes it
// out of every query at once; its memory goes at the next flush (end of the
// physics step or of the frame), so no handle ever reaches a reused body.
//
// Filtering is one-way: a moving body is stopped by another only when the
// other's layer is in the mover's mask, and a query finds the bodies whose
// layer is in the query's mask (two rigid bodies meet when both masks agree).
// So a player whose mask holds `layer::vehicle` is blocked by cars, while cars
// whose mask lacks `layer::player` drive through the player.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/math.h"
#include "core/node.h"

namespace eng {

namespace layer {
inline constexpr uint32_t world = 1u << 0;    // ground, buildings, walls, props
inline constexpr uint32_t vehicle = 1u << 1;  // cars, boats, aircraft
inline constexpr uint32_t player = 1u << 2;   // the player's body and other players
inline constexpr uint32_t target = 1u << 3;   // found by shots; movers usually pass it
inline constexpr uint32_t debris = 1u << 4;   // loose rigid bodies: grenades, props
inline constexpr uint32_t all = 0xffffffffu;
}  // namespace layer

struct BodyId {
    uint32_t index = 0;  // 0 is never a live body
    uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    bool operator==(const BodyId&) const = default;
};

enum class BodyKind : uint8_t { static_body, kinematic, rigid };

enum class ShapeType : uint8_t { box, sphere, cylinder, capsule };

// A collision shape. Cylinders and capsules stand along their local y axis;
// `height` is the full height (a capsule's includes both caps).
struct Shape {
    ShapeType type = ShapeType::box;
    Vec3 size{1.0f};  // box: full size
    float radius = 0.5f;
    float height = 1.0f;
    Transform3D offset;  // placement inside a compound body

    static Shape box(const Vec3& size);
    static Shape sphere(float radius);
    static Shape cylinder(float radius, float height);
    static Shape capsule(float radius, float height);
    Shape at(const Transform3D& t) const;
    Shape at(const Vec3& p) const { return at(Transform3D(Mat3(1.0f), p)); }
};

struct BodyDesc {
    BodyKind kind = BodyKind::static_body;
    // One shape, or several for a compound (static and rigid bodies only;
    // a kinematic body sweeps its first shape).
    std::vector<Shape> shapes;
    // Position, rotation and scale; a scaled basis scales the shapes.
    Transform3D transform;
    uint32_t layer = layer::world;
    uint32_t mask = layer::all;
    bool enabled = true;
    // Rigid bodies only.
    float mass = 1.0f;
    float bounce = 0.0f;
    float friction = 0.5f;
    // Who the body belongs to in the game; answered by queries.
    NodeHandle owner;
    uint64_t user = 0;
};

struct Contact {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};  // points away from the other body, toward the mover
    BodyId body;
    NodeHandle owner;
    uint64_t user = 0;
};

struct RayHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float fraction = 0.0f;  // along from..to
    BodyId body;
    BodyKind kind = BodyKind::static_body;
    NodeHandle owner;
    uint64_t user = 0;
};

struct SlideParams {
    Vec3 up{0.0f, 1.0f, 0.0f};
    float floor_max_angle = 0.785398f;  // 45 degrees
    // Distance the body is pulled down to stay on the floor; applied only when
    // the previous move ended on the floor and this one does not go up.
    float floor_snap = 0.3f;
    int max_slides = 4;
    // Gap kept between the body and what it touches.
    float margin = 0.01f;
};

struct MoveResult {
    Vec3 velocity{0.0f};  // after sliding
    bool on_floor = false;
    bool on_wall = false;
    bool on_ceiling = false;
    Vec3 floor_normal{0.0f};
    Vec3 travel{0.0f};               // how far the body really went
    std::vector<Contact> contacts;  // in the order they were met
    bool collided() const { return !contacts.empty(); }
};

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void set_gravity(const Vec3& g);
    Vec3 gravity() const;

    // ---- bodies ----
    // Answers an empty id when the description has no usable shape.
    BodyId create(const BodyDesc& desc);
    // The body leaves every query now; its memory goes at the next flush.
    void free(BodyId id);
    bool valid(BodyId id) const;
    size_t body_count() const;  // live bodies, enabled or not

    // Replaces a body's shapes (say, once a vehicle knows its size); false
    // and no change when they make no sense.
    bool set_shapes(BodyId id, const std::vector<Shape>& shapes);

    BodyKind kind(BodyId id) const;
    NodeHandle owner(BodyId id) const;
    uint64_t user(BodyId id) const;
    void set_owner(BodyId id, NodeHandle owner, uint64_t user = 0);

    // Moves a body at once, without a sweep (teleport). The basis may carry scale.
    void set_transform(BodyId id, const Transform3D& t);
    Transform3D transform(BodyId id) const;
    Vec3 position(BodyId id) const { return transform(id).origin; }

    // A disabled body collides with nothing and no query finds it.
    void set_enabled(BodyId id, bool on);
    bool enabled(BodyId id) const;
    void set_layer(BodyId id, uint32_t layer, uint32_t mask);
    uint32_t layer(BodyId id) const;
    uint32_t mask(BodyId id) const;

    // ---- rigid bodies ----
    void set_velocity(BodyId id, const Vec3& v);
    Vec3 velocity(BodyId id) const;
    void set_angular_velocity(BodyId id, const Vec3& w);
    void apply_impulse(BodyId id, const Vec3& impulse);

    // ---- kinematic bodies ----
    // Sweeps the body by velocity * dt, sliding along what it meets. A disabled
    // body moves freely. Other bodies are never pushed.
    MoveResult move_and_slide(BodyId id, const Vec3& velocity, float dt, const SlideParams& params = {});
    // Result of the body's last move (floor state lives here between steps).
    const MoveResult& last_move(BodyId id) const;

    // ---- queries (disabled and freed bodies are never found) ----
    std::optional<RayHit> ray(const Vec3& from, const Vec3& to, uint32_t mask = layer::all,
                              std::span<const BodyId> exclude = {}) const;
    // The first body a shape meets moving from..to (rotation from `basis`).
    std::optional<RayHit> cast_shape(const Shape& shape, const Vec3& from, const Vec3& to,
                                     uint32_t mask = layer::all, std::span<const BodyId> exclude = {},
                                     const Mat3& basis = Mat3(1.0f)) const;

    // ---- stepping ----
    // Advances rigid bodies by dt, then flushes frees.
    void step(float dt);
    // Releases freed bodies; the game calls it at the end of the frame too.
    void flush();

    // Expires when the world is destroyed; nodes holding bodies check it.
    std::weak_ptr<void> lifetime() const { return alive_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<void> alive_;
};

}  // namespace eng
