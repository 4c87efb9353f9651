/*
 * Runs a Bullet dynamics world behind ids that pair a slot index with a generation, so a stale id
 * finds nothing. Each body keeps its own rotation, origin and scale. The scale is baked into the
 * Bullet shapes, so the transforms handed to Bullet are rigid. Rigid bodies are moved by step and
 * read back when asked for, while kinematic ones are swept through the world by move_and_slide,
 * which remembers its last result to decide about floors on the next call. Rays and sweeps match a
 * target's layer against the asker's mask. Freed bodies leave the world at once, but their memory
 * and slot are released in flush, which step calls last.
 */
#include "physics/physics_world.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool finite(const Mat3& m) { return finite(m[0]) && finite(m[1]) && finite(m[2]); }

// Splits a basis into a pure rotation and the scale along its axes. A
// collapsed axis (scale 0) keeps a tiny scale and a sound rotation.
void split_basis(const Mat3& b, Mat3& rot, Vec3& scale) {
    // Scale is a length and so never negative, and the third axis is rebuilt from the first two.
    // Columns (2,0,0), (0,3,0), (0,0,-1) give scale (2,3,1) and an identity rotation, without the
    // mirroring.
    Vec3 axes[3];
    for (int i = 0; i < 3; ++i) {
        float len = glm::length(b[i]);
        bool ok = std::isfinite(len) && len > 1e-6f;
        scale[i] = ok ? len : 1e-6f;
        axes[i] = ok ? b[i] / len : Vec3(0.0f);
    }
    // Re-orthonormalise: Bullet expects a rotation.
    Vec3 x = axes[0], y = axes[1];
    // An entry of axes has length 1, or 0 if it collapsed, so 0.5 tells the two apart. A lost x
    // comes from y cross z; with one of those lost as well, or both parallel, it falls back to
    // world X.
    if (glm::length(x) < 0.5f) {
        Vec3 z = axes[2];
        x = glm::length(y) > 0.5f && glm::length(z) > 0.5f ? glm::cross(y, z) : Vec3(1, 0, 0);
        if (glm::length(x) < 1e-3f) x = Vec3(1, 0, 0);
        x = glm::normalize(x);
    }
    // Takes the part along x out of y, so shear does not survive: with x = (1,0,0), y =
    // (0.6,0.8,0) becomes (0,0.8,0), then (0,1,0).
    y = y - x * glm::dot(x, y);
    // y collapsed or ran along x. z cross x restores it; failing that, world Z cross x, which
    // vanishes only when x lies along Z, and then world X cross x works.
    if (glm::length(y) < 1e-3f) {
        y = glm::cross(axes[2], x);
        if (glm::length(y) < 1e-3f) y = glm::cross(Vec3(0, 0, 1), x);
        if (glm::length(y) < 1e-3f) y = glm::cross(Vec3(1, 0, 0), x);
    }
    y = glm::normalize(y);
    rot = Mat3(x, y, glm::cross(x, y));
}

btTransform bt_rigid(const Mat3& rot, const Vec3& origin) {
    // glm indexes by column first, while this Bullet constructor takes its values row by row,
    // hence the swapped indices.
    btMatrix3x3 m(rot[0][0], rot[1][0], rot[2][0],  //
                  rot[0][1], rot[1][1], rot[2][1],  //
                  rot[0][2], rot[1][2], rot[2][2]);
    return btTransform(m, bt(origin));
}

Mat3 rot_from_bt(const btMatrix3x3& m) {
    Mat3 r;
    // Bullet's m[i] is a row and glm's r[i] a column, so this is the transpose that undoes
    // bt_rigid.
    for (int c = 0; c < 3; ++c)
        for (int rr = 0; rr < 3; ++rr) r[c][rr] = m[rr][c];
    return r;
}

bool shape_ok(const Shape& s) {
    // Infinite and NaN sizes are refused along with zero and negative ones. A type outside the
    // enum falls through to false.
    switch (s.type) {
        case ShapeType::box:
            return finite(s.size) && s.size.x > 0 && s.size.y > 0 && s.size.z > 0;
        case ShapeType::sphere:
            return std::isfinite(s.radius) && s.radius > 0;
        case ShapeType::cylinder:
        case ShapeType::capsule:
            return std::isfinite(s.radius) && std::isfinite(s.height) && s.radius > 0 && s.height > 0;
    }
    return false;
}

// Shapes are built at their scaled size (scaling a built shape would mix
// Bullet's collision margin into small or shrunk shapes). `scale` is along the
// shape's own axes.
bool shapes_ok(const std::vector<Shape>& shapes) {
    // An empty list is refused because kinematic bodies read element 0 without a further check.
    if (shapes.empty()) return false;
    for (auto& s : shapes)
        if (!shape_ok(s) || !finite(s.offset.origin) || !finite(s.offset.basis)) return false;
    return true;
}

// The shape's offset is not applied here; the caller has to place the result, through a compound
// or the object's transform.
std::unique_ptr<btConvexShape> make_convex(const Shape& s, const Vec3& scale = Vec3(1.0f)) {
    // Round shapes must stay round, so an uneven sideways scale uses its larger part: radius 0.5
    // under scale (2,1,3) becomes 1.5.
    const float across = std::max(scale.x, scale.z);
    switch (s.type) {
        case ShapeType::box:
            // Our size is the full edge length; Bullet wants half of it.
            return std::make_unique<btBoxShape>(bt(s.size * scale * 0.5f));
        case ShapeType::sphere:
            return std::make_unique<btSphereShape>(s.radius * std::max(across, scale.y));
        case ShapeType::cylinder:
            return std::make_unique<btCylinderShape>(
                btVector3(s.radius * across, s.height * scale.y * 0.5f, s.radius * across));
        case ShapeType::capsule: {
            float r = s.radius * across;
            // Our height includes both caps, while Bullet takes the distance between the cap
            // centres: height 1.8 and radius 0.3 give 1.2. Height 0.5 with the same radius clamps
            // to 0, a ball 0.6 tall.
            return std::make_unique<btCapsuleShape>(r, std::max(0.0f, s.height * scale.y - 2.0f * r));
        }
    }
    return nullptr;
}

// Removes the part of v that goes into a surface of normal n.
Vec3 slide_off(const Vec3& v, const Vec3& n) {
    // Expects a unit normal. With v = (1,-2,0) and n = (0,1,0), d is -2 and (1,0,0) is left.
    // Motion that leaves the surface passes unchanged.
    float d = glm::dot(v, n);
    return d < 0 ? v - n * d : v;
}

// Sideways motion stops against the face's upright normal; vertical motion
// slides along the face itself.
Vec3 slide_split(const Vec3& v, const Vec3& n, const Vec3& flat, const Vec3& up) {
    // Example with n = (0.8,0.6,0), flat = (1,0,0), up = Y and v = (-1,-1,0): the sideways part
    // stops dead, the falling part turns into (0.48,-0.64,0), so the body slides down the face and
    // cannot climb it.
    Vec3 vertical = up * glm::dot(v, up);
    return slide_off(v - vertical, flat) + slide_off(vertical, n);
}

// An exact comparison: the slightest deviation just takes the general path, which handles an
// identity offset too.
bool is_identity(const Transform3D& t) { return t.origin == Vec3(0.0f) && t.basis == Mat3(1.0f); }

}  // namespace

// ---- shapes -------------------------------------------------------------------

Shape Shape::box(const Vec3& size) {
    Shape s;
    s.type = ShapeType::box;
    s.size = size;
    return s;
}
Shape Shape::sphere(float radius) {
    Shape s;
    s.type = ShapeType::sphere;
    s.radius = radius;
    return s;
}
Shape Shape::cylinder(float radius, float height) {
    Shape s;
    s.type = ShapeType::cylinder;
    s.radius = radius;
    s.height = height;
    return s;
}
Shape Shape::capsule(float radius, float height) {
    Shape s;
    s.type = ShapeType::capsule;
    s.radius = radius;
    s.height = height;
    return s;
}
// Returns a placed copy, so one shape can be described once and used at several places.
Shape Shape::at(const Transform3D& t) const {
    Shape s = *this;
    s.offset = t;
    return s;
}

// ---- bodies ------------------------------------------------------------------

namespace {

// What a slot holds. The rot, origin and scale here are what we hand to Bullet; for a rigid body
// the simulation then moves on, and read_back brings rot and origin up to date.
struct Body {
    BodyKind kind = BodyKind::static_body;
    std::unique_ptr<btCollisionObject> obj;
    std::unique_ptr<btCollisionShape> shape;  // what the object holds
    // The parts of a compound shape. Bullet's compound keeps plain pointers to them and does not
    // own them, so they must live as long as it does.
    std::vector<std::unique_ptr<btCollisionShape>> children;
    // Points into `shape`, so it is replaced in build_shape together with it.
    btConvexShape* convex = nullptr;  // kinematic: the swept shape
    std::vector<Shape> base;          // as described, before scaling
    Transform3D offset;               // kinematic: shape placement in the body
    Mat3 rot{1.0f};
    Vec3 origin{0.0f};
    Vec3 scale{1.0f};
    uint32_t layer = layer::world;
    uint32_t mask = layer::all;
    bool enabled = true;
    bool in_world = false;
    NodeHandle owner;
    uint64_t user = 0;
    // Result of the latest move_and_slide. Its floor state steers the next move, and its velocity
    // is what velocity() reports for bodies that are not rigid.
    MoveResult last;

    // The cast holds because create builds a btRigidBody for exactly this kind.
    btRigidBody* rigid() const { return kind == BodyKind::rigid ? static_cast<btRigidBody*>(obj.get()) : nullptr; }

    btTransform object_transform() const {
        // A kinematic body has one convex shape and no compound, so its offset is folded into the
        // object's transform. Offset (0,1,0) at scale 2 with an unturned body at (5,0,0) puts the
        // object at (5,2,0).
        if (kind == BodyKind::kinematic && !is_identity(offset)) {
            Mat3 orot;
            Vec3 oscale;
            split_basis(offset.basis, orot, oscale);
            return bt_rigid(rot * orot, origin + rot * (offset.origin * scale));
        }
        return bt_rigid(rot, origin);
    }
};

// (Re)builds a body's collision shape for its current scale.
void build_shape(Body& b) {
    b.children.clear();
    b.convex = nullptr;
    if (b.kind == BodyKind::kinematic) {
        Mat3 r;
        Vec3 own;
        split_basis(b.offset.basis, r, own);
        auto convex = make_convex(b.base[0], own * b.scale);
        b.convex = convex.get();
        b.shape = std::move(convex);
    } else if (b.base.size() == 1 && is_identity(b.base[0].offset)) {
        // One shape with no offset needs no compound around it, which also lets rays take the
        // direct box test.
        b.shape = make_convex(b.base[0], b.scale);
    } else {
        auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.base.size()));
        for (auto& s : b.base) {
            Mat3 r;
            Vec3 own;
            split_basis(s.offset.basis, r, own);
            // The body's scale seen along each of the child's axes.
            Vec3 along(glm::length(b.scale * r[0]), glm::length(b.scale * r[1]), glm::length(b.scale * r[2]));
            auto child = make_convex(s, own * along);
            // A non-uniform scale also turns the child; keep its axes upright.
            Mat3 sr(b.scale * r[0], b.scale * r[1], b.scale * r[2]);
            Mat3 rot;
            Vec3 ignored;
            split_basis(sr, rot, ignored);
            compound->addChildShape(bt_rigid(rot, s.offset.origin * b.scale), child.get());
            b.children.push_back(std::move(child));
        }
        b.shape = std::move(compound);
    }
    // On creation there is no object yet, as a rigid body is constructed from its finished shape.
    // On a later rebuild the object must be switched to the new one.
    if (b.obj) b.obj->setCollisionShape(b.shape.get());
}

struct Slot {
    // Starts at 1 and skips 0 when it wraps, so an id with generation 0 never matches a slot in
    // use.
    uint32_t generation = 1;
    std::unique_ptr<Body> body;
};

// Only pairs with a rigid body need the narrow phase; static and kinematic
// bodies meet each other through queries alone.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
        // The remaining pairs include at least one rigid body. Both sides must accept each other,
        // but static and kinematic bodies enter with a mask of all bits, so against them the rigid
        // body's mask decides.
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
        return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) &&
               (p1->m_collisionFilterGroup & p0->m_collisionFilterMask);
    }
};

bool excluded(const btCollisionObject* obj, const std::vector<const btCollisionObject*>& ex) {
    for (auto* e : ex)
        if (e == obj) return true;
    return false;
}

// Ray against a box placed by `t`; a ray that starts inside misses it, as
// Bullet's own convex ray test does.
bool ray_box(const btTransform& t, const btVector3& half, const btVector3& from, const btVector3& to, float& frac,
             btVector3& normal) {
    // Slab test in the box's own space. For half extents 1, a ray from (-3,0,0) to (1,0,0) has d.x
    // = 4 and enters at (-1+3)/4 = 0.5 through the -x face, so frac is 0.5 and the normal
    // (-1,0,0).
    btTransform inv = t.inverse();
    btVector3 a = inv(from), d = inv(to) - a;
    float t0 = 0.0f, t1 = 1.0f;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        // The ray runs parallel to this pair of faces. Dividing by d would blow up, and the pair
        // either rules the ray out altogether or sets no limit.
        if (std::fabs(d[i]) < 1e-12f) {
            if (a[i] < -half[i] || a[i] > half[i]) return false;
            continue;
        }
        float inv_d = 1.0f / d[i];
        float near = (-half[i] - a[i]) * inv_d, far = (half[i] - a[i]) * inv_d;
        float s = -1.0f;  // entering through the -i face
        if (near > far) {
            std::swap(near, far);
            s = 1.0f;
        }
        // Strictly greater than the starting 0, so faces behind or at the start never set the
        // axis. That is how a start inside is recognised below.
        if (near > t0) {
            t0 = near;
            axis = i;
            sign = s;
        }
        t1 = std::min(t1, far);
        // The latest entry lies past the earliest exit. As t1 starts at 1, this also drops boxes
        // beyond the end of the ray.
        if (t0 > t1) return false;
    }
    if (axis < 0) return false;  // starts inside
    frac = t0;
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    normal = t.getBasis() * n;
    return true;
}

// Closest ray hit through the broad phase: boxes (most of a city) are tested
// exactly and cheaply, anything else by Bullet; bodies whose bounds begin
// beyond the best hit so far are skipped.
struct FastRayCallback : btBroadphaseRayCallback {
    btVector3 from, to;
    uint32_t mask;
    // A reference, so the list must outlive the callback; the same goes for the sweep callbacks
    // below.
    const std::vector<const btCollisionObject*>& ex;
    // Fraction of the way from `from` to `to`. offer wants a strictly smaller value, so a touch
    // exactly at the far end is no hit.
    float best = 1.0f;
    btVector3 normal{0, 0, 0};
    const btCollisionObject* hit = nullptr;

    FastRayCallback(const btVector3& a, const btVector3& b, uint32_t m, const std::vector<const btCollisionObject*>& e)
        : from(a), to(b), mask(m), ex(e) {
        // Bullet's tree walk reads the inverse direction, the signs and the ray length from these
        // base members, so they must be set before rayTest. The ray needs a length above zero to
        // be normalised, which ray() checks.
        btVector3 dir = (b - a).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        m_lambda_max = dir.dot(b - a);
    }

    void offer(const btCollisionObject* obj, float f, const btVector3& n) {
        if (f < best) {
            best = f;
            normal = n;
            hit = obj;
        }
    }

    void test_shape(const btCollisionObject* obj, const btCollisionShape* shape, const btTransform& t) {
        // Compounds recurse with the child's transform in world space, yet `obj` stays the same,
        // so a hit names the body and not the part.
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            float f;
            btVector3 n;
            auto* box = static_cast<const btBoxShape*>(shape);
            // Bullet stores a box shrunk by its collision margin; the margin is added back to test
            // the full described size.
            if (ray_box(t, box->getHalfExtentsWithMargin(), from, to, f, n)) offer(obj, f, n);
            return;
        }
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                test_shape(obj, compound->getChildShape(i), t * compound->getChildTransform(i));
            return;
        }
        btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        // Starting from the best fraction so far lets Bullet discard anything farther away.
        cb.m_closestHitFraction = best;
        btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(obj), shape, t, cb);
        if (cb.hasHit()) offer(obj, cb.m_closestHitFraction, cb.m_hitNormalWorld);
    }

    bool process(const btBroadphaseProxy* p) override {
        // Only the target's layer counts here; its own mask plays no part in a ray.
        if (!(static_cast<uint32_t>(p->m_collisionFilterGroup) & mask)) return true;
        auto* obj = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (excluded(obj, ex)) return true;
        // Also an input: btRayAabb looks no farther along the ray than this fraction.
        btScalar enter = 1.0f;
        btVector3 n;
        btVector3 lo = p->m_aabbMin, hi = p->m_aabbMax;
        bool inside = from.x() >= lo.x() && from.x() <= hi.x() && from.y() >= lo.y() && from.y() <= hi.y() &&
                      from.z() >= lo.z() && from.z() <= hi.z();
        // The fraction at which the ray enters the bounds can't exceed that of a hit inside them,
        // so bounds entered at or beyond `best` can't improve it. A ray that starts within the
        // bounds goes straight to the exact test.
        if (!inside && (!btRayAabb(from, to, lo, hi, enter, n) || enter >= best)) return true;
        test_shape(obj, obj->getCollisionShape(), obj->getWorldTransform());
        return true;
    }
};

// Closest hit of a sweep, ignoring surfaces the motion leaves or runs along.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    uint32_t mask;
    const std::vector<const btCollisionObject*>& ex;
    btVector3 dir;
    // Normalises the motion, so callers must not pass one of zero length.
    SweepCallback(const btVector3& a, const btVector3& b, uint32_t m, const std::vector<const btCollisionObject*>& e)
        : ClosestConvexResultCallback(a, b), mask(m), ex(e), dir((b - a).normalized()) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        if (!(static_cast<uint32_t>(p->m_collisionFilterGroup) & mask)) return false;
        return !excluded(static_cast<const btCollisionObject*>(p->m_clientObject), ex);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Returns without recording the hit, which leaves the closest fraction as it was and lets
        // a farther surface that really faces the motion be found.
        if (n.dot(dir) >= 0) return 1;
        return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
    }
};

// A downward probe: the nearest surface of any kind (how far the body may
// go) and the nearest floor (whether it stands on one), past steep faces.
struct FloorProbeCallback : btCollisionWorld::ConvexResultCallback {
    uint32_t mask;
    const std::vector<const btCollisionObject*>& ex;
    btVector3 dir, up;
    float cos_floor;
    // Nearest surface facing the probe, steep or not. The base class's m_closestHitFraction is
    // kept for floors alone.
    float any_fraction = 1.0f;
    btVector3 normal{0, 0, 0}, point{0, 0, 0};
    const btCollisionObject* floor = nullptr;
    FloorProbeCallback(const btVector3& d, const btVector3& u, float c, uint32_t m,
                       const std::vector<const btCollisionObject*>& e)
        : mask(m), ex(e), dir(d), up(u), cos_floor(c) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        if (!(static_cast<uint32_t>(p->m_collisionFilterGroup) & mask)) return false;
        return !excluded(static_cast<const btCollisionObject*>(p->m_clientObject), ex);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(dir) >= 0 || n.length2() < 1e-12f) return m_closestHitFraction;
        n.normalize();
        // A steep face must not shorten the search, or it would hide a floor just past it. With a
        // steep face at 0.2 and a floor at 0.5, any_fraction ends at 0.2 and m_closestHitFraction
        // at 0.5.
        any_fraction = std::min(any_fraction, static_cast<float>(r.m_hitFraction));
        if (n.dot(up) >= cos_floor && r.m_hitFraction < m_closestHitFraction) {
            m_closestHitFraction = r.m_hitFraction;
            normal = n;
            // Despite its name, Bullet gives this point in world space for convex sweeps.
            point = r.m_hitPointLocal;
            floor = r.m_hitCollisionObject;
        }
        return m_closestHitFraction;
    }
};

// Deepest penetration of one object into the others it masks.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    uint32_t mask;
    // Starts at 0, so contacts that are merely near, with a positive distance, are never taken.
    float depth = 0;  // most negative distance
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
    const btCollisionObject* other = nullptr;
    PenetrationCallback(const btCollisionObject* s, uint32_t m) : self(s), mask(m) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return (static_cast<uint32_t>(p->m_collisionFilterGroup) & mask) != 0;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        float d = cp.getDistance();
        if (d >= depth) return 0;
        // Bullet may report the pair in either order, and its normal points from B towards A.
        // Flipping it when self is B makes the result point the way self has to move to get out.
        bool self_first = w0->getCollisionObject() == self;
        btVector3 n = self_first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        if (n.length2() < 1e-12f) return 0;
        depth = d;
        normal = n.normalized();
        point = self_first ? cp.m_positionWorldOnB : cp.m_positionWorldOnA;
        other = self_first ? w1->getCollisionObject() : w0->getCollisionObject();
        return 0;
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    // Declaration order matters: the world holds pointers to the members above it, so it must be
    // built after them and destroyed before them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    PairFilter pair_filter;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<Slot> slots;  // slot 0 is never used
    // Indices ready for reuse; pending_slots holds those freed since the last flush, which are not
    // ready yet.
    std::vector<uint32_t> free_slots;
    std::vector<uint32_t> pending_slots;
    // Freed bodies wait here until flush, so a reference given out by last_move, for one, stays
    // readable until then.
    std::vector<std::unique_ptr<Body>> graveyard;
    size_t live = 0;

    Impl() {
        // Takes up index 0, which get and id_of treat as "no body".
        slots.resize(1);
        world.getPairCache()->setOverlapFilterCallback(&pair_filter);
        // Static bodies update their bounds when moved; a step touches only the rest.
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, -9.8f, 0));
    }
    ~Impl() {
        // The slots are destroyed before the world, so bodies must be taken out first or the world
        // would be left with pointers to dead objects.
        for (auto& s : slots)
            if (s.body) leave_world(*s.body);
    }

    Body* get(BodyId id) const {
        if (id.index == 0 || id.index >= slots.size()) return nullptr;
        const Slot& s = slots[id.index];
        // free raises the generation, so an old id fails here even after its slot has been given
        // to another body.
        return s.generation == id.generation ? s.body.get() : nullptr;
    }

    void enter_world(Body& b) {
        // Does nothing for a body that is already in or is disabled, so callers need not check.
        if (b.in_world || !b.enabled) return;
        int group = static_cast<int>(b.layer);
        // Static and kinematic bodies accept everything here and leave the choice to the rigid
        // body. A kinematic body's own mask is applied in its sweeps and contact tests instead.
        int mask = b.kind == BodyKind::rigid ? static_cast<int>(b.mask) : -1;
        if (auto* r = b.rigid())
            world.addRigidBody(r, group, mask);
        else
            world.addCollisionObject(b.obj.get(), group, mask);
        b.in_world = true;
    }
    void leave_world(Body& b) {
        if (!b.in_world) return;
        if (auto* r = b.rigid())
            world.removeRigidBody(r);
        else
            world.removeCollisionObject(b.obj.get());
        b.in_world = false;
    }

    // New shapes for a body: swapped while out of the broad phase, so no pair
    // keeps the old one.
    void rebuild(Body& b) {
        bool was = b.in_world;
        leave_world(b);
        // Held to the end of the function, because the object points at the old shape until
        // build_shape hands it the new one.
        auto old_shape = std::move(b.shape);
        auto old_children = std::move(b.children);
        build_shape(b);
        if (auto* r = b.rigid()) {
            btVector3 inertia(0, 0, 0);
            // The mass is recovered from its inverse (0.5 means 2), since the body keeps no copy.
            // The inertia depends on the shape, so it is worked out again.
            float inv = r->getInvMass();
            if (inv > 0) b.shape->calculateLocalInertia(1.0f / inv, inertia);
            r->setMassProps(inv > 0 ? 1.0f / inv : 0.0f, inertia);
            r->updateInertiaTensor();
        }
        if (was) enter_world(b);
    }

    void place(Body& b) {
        btTransform t = b.object_transform();
        if (auto* r = b.rigid()) {
            r->setCenterOfMassTransform(t);
            r->setInterpolationWorldTransform(t);
            // A sleeping body is not simulated, so without this one placed in mid-air could stay
            // hanging there.
            r->activate(true);
        } else {
            b.obj->setWorldTransform(t);
        }
        // step does not refresh the bounds of sleeping or static bodies, so without this, queries
        // would go on looking for them at the old place.
        if (b.in_world) world.updateSingleAabb(b.obj.get());
    }

    void read_back(Body& b) const {
        // Bullet moves only rigid bodies. The scale is not part of its transform and is left
        // alone.
        if (auto* r = b.rigid()) {
            const btTransform& t = r->getWorldTransform();
            b.rot = rot_from_bt(t.getBasis());
            b.origin = from_bt(t.getOrigin());
        }
    }

    std::vector<const btCollisionObject*> resolve(std::span<const BodyId> ids) const {
        std::vector<const btCollisionObject*> out;
        out.reserve(ids.size());
        // Stale ids are dropped silently. The pointers are valid only as long as the bodies are,
        // so the list is for use within one call.
        for (BodyId id : ids)
            if (Body* b = get(id)) out.push_back(b->obj.get());
        return out;
    }

    BodyId id_of(const btCollisionObject* obj) const {
        // The index that create stored on the object. Bullet's default of -1 turns into a huge
        // number here and fails the range check.
        auto index = static_cast<uint32_t>(obj->getUserIndex());
        if (index == 0 || index >= slots.size()) return {};
        return {index, slots[index].generation};
    }

    void fill(Contact& c, const btCollisionObject* obj) const {
        c.body = id_of(obj);
        if (Body* b = get(c.body)) {
            c.owner = b->owner;
            c.user = b->user;
        }
    }

    // A sweep that meets an edge answers a normal blended between the faces;
    // a floor's own slope is the face right under the contact.
    static Vec3 floor_face(const btCollisionObject* obj, const Vec3& point, const Vec3& n, const Vec3& up,
                           float cos_floor) {
        // Casts a short ray, from 0.05 above the contact to 0.05 below it, against this one
        // object.
        btTransform a(btQuaternion::getIdentity(), bt(point + up * 0.05f));
        btTransform b(btQuaternion::getIdentity(), bt(point - up * 0.05f));
        btCollisionWorld::ClosestRayResultCallback cb(a.getOrigin(), b.getOrigin());
        btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(obj), obj->getCollisionShape(),
                                        obj->getWorldTransform(), cb);
        if (!cb.hasHit()) return n;
        Vec3 face = from_bt(cb.m_hitNormalWorld);
        if (glm::length(face) < 1e-6f) return n;
        face = glm::normalize(face);
        // Takes the ray's normal only if it is itself a floor and differs noticeably from n (a dot
        // product of 0.9999 is about 0.8 degrees). Otherwise a steep side face could replace a
        // sound floor normal.
        return glm::dot(face, up) >= cos_floor && glm::dot(face, n) < 0.9999f ? face : n;
    }

    // Sweeps a kinematic body's shape; answers the fraction of the motion it may go.
    bool sweep(const Body& b, const btTransform& from, const Vec3& motion, const std::vector<const btCollisionObject*>& ex,
               float& fraction, Vec3& normal, Vec3& point, const btCollisionObject*& hit, const Vec3& up,
               float cos_floor) const {
        btTransform to = from;
        to.setOrigin(from.getOrigin() + bt(motion));
        SweepCallback cb(from.getOrigin(), to.getOrigin(), b.mask, ex);
        world.convexSweepTest(b.convex, from, to, cb, 0.0f);
        // On a miss the output arguments keep whatever they held, so callers may read them only
        // after true.
        if (!cb.hasHit()) return false;
        fraction = cb.m_closestHitFraction;
        normal = glm::normalize(from_bt(cb.m_hitNormalWorld));
        point = from_bt(cb.m_hitPointWorld);
        hit = cb.m_hitCollisionObject;
        // Only floors are refined; walls and steep faces keep the normal of the sweep.
        if (glm::dot(normal, up) >= cos_floor) normal = floor_face(hit, point, normal, up, cos_floor);
        return true;
    }

    // Looks for a floor within `motion`; answers the fraction the body may go.
    bool probe_floor(const Body& b, const btTransform& from, const Vec3& motion,
                     const std::vector<const btCollisionObject*>& ex, const Vec3& up, float cos_floor,
                     float& fraction, float& floor_fraction, Vec3& normal) const {
        btTransform to = from;
        to.setOrigin(from.getOrigin() + bt(motion));
        FloorProbeCallback cb(bt(glm::normalize(motion)), bt(up), cos_floor, b.mask, ex);
        world.convexSweepTest(b.convex, from, to, cb, 0.0f);
        // Set even when no floor is found, while floor_fraction and normal are written only on
        // success.
        fraction = cb.any_fraction;
        if (!cb.floor) return false;
        floor_fraction = cb.m_closestHitFraction;
        normal = floor_face(cb.floor, from_bt(cb.point), from_bt(cb.normal), up, cos_floor);
        return true;
    }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()), alive_(std::make_shared<int>(0)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::set_gravity(const Vec3& g) {
    if (finite(g)) impl_->world.setGravity(bt(g));
}
Vec3 PhysicsWorld::gravity() const { return from_bt(impl_->world.getGravity()); }

BodyId PhysicsWorld::create(const BodyDesc& desc) {
    // Bad input yields an empty id and changes nothing.
    if (!shapes_ok(desc.shapes) || !finite(desc.transform.origin) || !finite(desc.transform.basis)) return {};

    auto b = std::make_unique<Body>();
    b->kind = desc.kind;
    b->layer = desc.layer;
    b->mask = desc.mask;
    b->enabled = desc.enabled;
    b->owner = desc.owner;
    b->user = desc.user;
    split_basis(desc.transform.basis, b->rot, b->scale);
    b->origin = desc.transform.origin;

    b->base = desc.shapes;
    if (desc.kind == BodyKind::kinematic) {
        // A kinematic body uses the first shape alone, as a sweep takes a single convex shape;
        // further ones are dropped.
        b->base.resize(1);
        b->offset = desc.shapes[0].offset;
    }
    build_shape(*b);

    if (desc.kind == BodyKind::rigid) {
        // Bullet treats a mass of 0 as an unmovable body, so zero, negative, tiny and non-finite
        // masses all become 0.001.
        float mass = std::isfinite(desc.mass) && desc.mass > 0.001f ? desc.mass : 0.001f;
        btVector3 inertia(0, 0, 0);
        b->shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b->shape.get(), inertia);
        info.m_restitution = std::clamp(std::isfinite(desc.bounce) ? desc.bounce : 0.0f, 0.0f, 1.0f);
        info.m_friction = std::max(0.0f, std::isfinite(desc.friction) ? desc.friction : 0.5f);
        auto r = std::make_unique<btRigidBody>(info);
        // Small fast bodies (grenades) must not pass thin walls.
        btVector3 lo, hi;
        b->shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 ext = hi - lo;
        // Continuous detection starts once a step moves the body more than half its thinnest side,
        // and sweeps a ball that fits inside it. A thinnest side of 0.2 gives a threshold of 0.1
        // and a radius of 0.08.
        float smallest = std::min({ext.x(), ext.y(), ext.z()});
        r->setCcdMotionThreshold(smallest * 0.5f);
        r->setCcdSweptSphereRadius(smallest * 0.4f);
        b->obj = std::move(r);
    } else {
        b->obj = std::make_unique<btCollisionObject>();
        b->obj->setCollisionShape(b->shape.get());
        b->obj->setCollisionFlags(desc.kind == BodyKind::static_body ? btCollisionObject::CF_STATIC_OBJECT
                                                                    : btCollisionObject::CF_KINEMATIC_OBJECT);
        // Static bodies count as asleep from the start, and a kinematic one is never put to sleep.
        b->obj->forceActivationState(desc.kind == BodyKind::static_body ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        // A rigid body's own bounce and friction decide when it meets these.
        b->obj->setRestitution(1.0f);
        b->obj->setFriction(1.0f);
    }

    uint32_t index;
    if (!impl_->free_slots.empty()) {
        index = impl_->free_slots.back();
        impl_->free_slots.pop_back();
    } else {
        index = static_cast<uint32_t>(impl_->slots.size());
        // May move the whole vector, so the reference to the slot is taken only afterwards. The
        // bodies are on the heap and stay put, which the world's pointers rely on.
        impl_->slots.emplace_back();
    }
    b->obj->setUserIndex(static_cast<int>(index));
    // Placed before it enters, so its first bounds in the broad phase are already the right ones.
    impl_->place(*b);
    impl_->enter_world(*b);
    Slot& slot = impl_->slots[index];
    slot.body = std::move(b);
    ++impl_->live;
    return {index, slot.generation};
}

void PhysicsWorld::free(BodyId id) {
    Body* b = impl_->get(id);
    if (!b) return;
    // Done at once, so queries made before the next flush no longer find the body.
    impl_->leave_world(*b);
    Slot& slot = impl_->slots[id.index];
    // Makes every outstanding id for this slot stale right away, well before the slot is reused.
    ++slot.generation;
    if (slot.generation == 0) slot.generation = 1;
    impl_->graveyard.push_back(std::move(slot.body));
    impl_->pending_slots.push_back(id.index);
    --impl_->live;
}

bool PhysicsWorld::valid(BodyId id) const { return impl_->get(id) != nullptr; }
size_t PhysicsWorld::body_count() const { return impl_->live; }

BodyKind PhysicsWorld::kind(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->kind : BodyKind::static_body;
}
NodeHandle PhysicsWorld::owner(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->owner : NodeHandle{};
}
uint64_t PhysicsWorld::user(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->user : 0;
}
void PhysicsWorld::set_owner(BodyId id, NodeHandle owner, uint64_t user) {
    if (Body* b = impl_->get(id)) {
        b->owner = owner;
        b->user = user;
    }
}

void PhysicsWorld::set_transform(BodyId id, const Transform3D& t) {
    Body* b = impl_->get(id);
    if (!b || !finite(t.origin) || !finite(t.basis)) return;
    Vec3 scale;
    split_basis(t.basis, b->rot, scale);
    b->origin = t.origin;
    // Rebuilding shapes is costly, so a plain move skips it. Smaller differences are ignored and
    // the old scale stays, which keeps rounding in the basis from triggering rebuilds.
    if (glm::any(glm::greaterThan(glm::abs(scale - b->scale), Vec3(1e-5f)))) {
        b->scale = scale;
        impl_->rebuild(*b);
    }
    impl_->place(*b);
}

bool PhysicsWorld::set_shapes(BodyId id, const std::vector<Shape>& shapes) {
    Body* b = impl_->get(id);
    if (!b || !shapes_ok(shapes)) return false;
    b->base = shapes;
    if (b->kind == BodyKind::kinematic) {
        b->base.resize(1);
        b->offset = shapes[0].offset;
    }
    // Must come after base and offset are set, as build_shape reads both.
    impl_->rebuild(*b);
    impl_->place(*b);
    return true;
}

Transform3D PhysicsWorld::transform(BodyId id) const {
    Body* b = impl_->get(id);
    if (!b) return {};
    // Fetches the simulated pose first, then puts the scale back on the columns, the reverse of
    // split_basis.
    impl_->read_back(*b);
    Mat3 m = b->rot;
    m[0] *= b->scale.x;
    m[1] *= b->scale.y;
    m[2] *= b->scale.z;
    return {m, b->origin};
}

void PhysicsWorld::set_enabled(BodyId id, bool on) {
    Body* b = impl_->get(id);
    if (!b || b->enabled == on) return;
    // Set before enter_world, which refuses a disabled body.
    b->enabled = on;
    if (on) {
        impl_->place(*b);
        impl_->enter_world(*b);
    } else {
        // Saves the simulated pose, which is where the body reappears when enabled again.
        impl_->read_back(*b);
        impl_->leave_world(*b);
        // Forgets the floor, so the first move after enabling does not snap to one from before.
        b->last = {};
    }
}
bool PhysicsWorld::enabled(BodyId id) const {
    Body* b = impl_->get(id);
    return b && b->enabled;
}

void PhysicsWorld::set_layer(BodyId id, uint32_t layer, uint32_t mask) {
    Body* b = impl_->get(id);
    if (!b) return;
    bool was = b->in_world;
    // Bullet takes layer and mask when a body is added, so a change means leaving and entering
    // again. A body that is out just stores them for later.
    impl_->leave_world(*b);
    b->layer = layer;
    b->mask = mask;
    if (was) impl_->enter_world(*b);
}
uint32_t PhysicsWorld::layer(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->layer : 0;
}
uint32_t PhysicsWorld::mask(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->mask : 0;
}

void PhysicsWorld::set_velocity(BodyId id, const Vec3& v) {
    Body* b = impl_->get(id);
    if (!b || !finite(v)) return;
    // Has no effect on static and kinematic bodies; the latter get their velocity as an argument
    // of move_and_slide.
    if (auto* r = b->rigid()) {
        r->setLinearVelocity(bt(v));
        // A sleeping body would not act on the new velocity until something woke it.
        r->activate(true);
    }
}
Vec3 PhysicsWorld::velocity(BodyId id) const {
    Body* b = impl_->get(id);
    if (!b) return Vec3(0.0f);
    if (auto* r = b->rigid()) return from_bt(r->getLinearVelocity());
    return b->last.velocity;
}
void PhysicsWorld::set_angular_velocity(BodyId id, const Vec3& w) {
    Body* b = impl_->get(id);
    if (!b || !finite(w)) return;
    if (auto* r = b->rigid()) {
        r->setAngularVelocity(bt(w));
        r->activate(true);
    }
}
void PhysicsWorld::apply_impulse(BodyId id, const Vec3& impulse) {
    Body* b = impl_->get(id);
    if (!b || !finite(impulse)) return;
    if (auto* r = b->rigid()) {
        // Acts through the centre of mass, so it adds no spin: an impulse of 10 on a mass of 5
        // changes the speed by 2.
        r->applyCentralImpulse(bt(impulse));
        r->activate(true);
    }
}

// ---- sweep and slide -----------------------------------------------------------

MoveResult PhysicsWorld::move_and_slide(BodyId id, const Vec3& velocity, float dt, const SlideParams& params) {
    // The steps run in a fixed order: leave overlaps, sweep and slide, look for a floor, leave
    // overlaps again, then store the result. b->origin is the working position throughout.
    Body* b = impl_->get(id);
    if (!b || b->kind != BodyKind::kinematic) return {};
    MoveResult r;
    Vec3 vel = finite(velocity) ? velocity : Vec3(0.0f);
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    r.velocity = vel;
    Vec3 up = glm::length(params.up) > 1e-6f ? glm::normalize(params.up) : Vec3(0, 1, 0);
    float margin = std::max(params.margin, 0.001f);
    // The small allowance lets a slope at exactly the limit angle count as floor despite rounding.
    float cos_floor = std::cos(std::clamp(params.floor_max_angle, 0.0f, 3.14159f)) - 1e-4f;

    if (!b->enabled) {
        // A disabled body moves freely, without contacts. Bullet's object stays behind until
        // set_enabled places it.
        b->origin += vel * dt;
        r.travel = vel * dt;
        b->last = r;
        return r;
    }

    // Read now, because b->last is overwritten at the end.
    const bool was_floor = b->last.on_floor;
    const Vec3 prev_floor = b->last.floor_normal;
    const Vec3 start = b->origin;
    // The sweep tests the whole world, which contains this body too; without the exclusion it
    // would hit itself.
    std::vector<const btCollisionObject*> self{b->obj.get()};

    // Must run after a change of origin and before the next sweep or contact test, which start
    // from the object's transform.
    auto sync = [&] { b->obj->setWorldTransform(b->object_transform()); };
    // Keeps the margin between the body and a surface it has just met, so the
    // next sweep starts clear of it (checked, so a corner never pushes it in).
    auto stand_off = [&](const Vec3& n) {
        sync();
        float frac;
        Vec3 n2, point;
        const btCollisionObject* hit;
        Vec3 push = n * margin;
        // Something is in the way of the push, so it goes only half the free distance: margin 0.01
        // and frac 0.4 give 0.002.
        if (impl_->sweep(*b, b->obj->getWorldTransform(), push, self, frac, n2, point, hit, up, cos_floor))
            push *= frac * 0.5f;
        b->origin += push;
    };
    // After meeting a surface: back up along the path just swept when that
    // restores the margin (always safe), else push off along the normal.
    auto leave_margin = [&](const Vec3& dir, float travelled, const Vec3& n) {
        // Backing up by margin / facing restores the margin measured along the normal: margin 0.01
        // at facing 0.5 needs 0.02. The test makes sure the body has travelled that far. At
        // grazing angles the way back would be over 5 margins, so the push is used.
        float facing = std::fabs(glm::dot(dir, n));
        if (facing > 0.2f && travelled * facing >= margin) {
            b->origin -= dir * (margin / facing);
        } else {
            stand_off(n);
        }
    };
    // Flags add up over the whole move, so a body in a corner can be on floor and wall at once;
    // floor_normal is that of the last floor met.
    auto classify = [&](const Vec3& n) {
        if (glm::dot(n, up) >= cos_floor) {
            r.on_floor = true;
            r.floor_normal = n;
        } else if (glm::dot(n, -up) >= cos_floor) {
            r.on_ceiling = true;
        } else {
            r.on_wall = true;
        }
    };

    // Gets out of anything the body overlaps: at the start (another body moved
    // into it) and at the end (a sweep that slipped, as against huge boxes).
    auto recover = [&] {
        // Each round resolves the deepest overlap only, as the push may end others or cause new
        // ones. Four rounds bound the work.
        for (int i = 0; i < 4; ++i) {
            sync();
            PenetrationCallback cb(b->obj.get(), b->mask);
            impl_->world.contactTest(b->obj.get(), cb);
            if (!cb.other || cb.depth > -1e-4f) break;
            Vec3 n = from_bt(cb.normal);
            // depth is negative inside: -0.05 with a margin of 0.01 moves the body out by 0.06.
            b->origin += n * (-cb.depth + margin);
            vel = slide_off(vel, n);
            classify(n);
            BodyId other = impl_->id_of(cb.other);
            bool seen = false;
            // A body already in the contact list is not added again by later rounds or by the
            // second recover.
            for (auto& c : r.contacts) seen = seen || c.body == other;
            if (!seen) {
                Contact c;
                c.point = from_bt(cb.point);
                c.normal = n;
                impl_->fill(c, cb.other);
                r.contacts.push_back(c);
            }
        }
    };
    // Has to precede the computation of the motion, since it may take speed out of vel.
    recover();

    // Sweep, then slide what is left along each surface met.
    Vec3 motion = vel * dt;
    // At least one sweep is made, even if max_slides is 0 or negative.
    for (int i = 0; i < std::max(1, params.max_slides); ++i) {
        float len = glm::length(motion);
        if (len < 1e-6f) break;
        sync();
        float frac;
        Vec3 n, point;
        const btCollisionObject* hit;
        if (!impl_->sweep(*b, b->obj->getWorldTransform(), motion, self, frac, n, point, hit, up, cos_floor)) {
            b->origin += motion;
            break;
        }
        const Vec3 before = b->origin;
        b->origin += motion * frac;
        // frac brings the body right up to the surface; without a gap the next sweep would begin
        // touching it.
        leave_margin(motion / len, len * frac, n);
        Contact c;
        c.point = point;
        c.normal = n;
        impl_->fill(c, hit);
        r.contacts.push_back(c);
        classify(n);

        // A steep face that looks up blocks sideways motion like an upright
        // wall (no climbing it), while vertical motion still slides along it.
        Vec3 rest = motion - (b->origin - before);
        float n_up = glm::dot(n, up);
        Vec3 flat = n - up * n_up;
        // True for faces that look up but are too steep to stand on. Floors, upright walls and
        // overhangs take the plain slide below.
        if (n_up > 0 && n_up < cos_floor && glm::length(flat) > 1e-4f) {
            flat = glm::normalize(flat);
            rest = slide_split(rest, n, flat, up);
            vel = slide_split(vel, n, flat, up);
        } else {
            rest = slide_off(rest, n);
            vel = slide_off(vel, n);
        }
        motion = rest;
    }

    // Floor contact: a short probe finds the floor the body rests on, and the
    // snap keeps it on a floor that falls away (not when it goes up: ramps launch).
    if (!r.on_floor) {
        Vec3 probe_dir(0.0f);
        float probe_len = 0;
        // Not rising and on a floor before: probe straight down by the snap distance, but at least
        // 3 margins. With a margin of 0.01, a snap of 0.1 probes 0.11 and a snap of 0.005 probes
        // 0.03.
        if (was_floor && glm::dot(vel, up) <= 1e-4f && params.floor_snap > 0) {
            probe_dir = -up;
            probe_len = std::max(params.floor_snap, 2.0f * margin) + margin;
        } else if (was_floor && glm::dot(vel, prev_floor) <= 1e-4f) {
            probe_dir = -prev_floor;
            probe_len = 3.0f * margin;
        } else if (!was_floor && glm::dot(vel, up) <= 1e-4f) {
            probe_dir = -up;
            probe_len = 3.0f * margin;
        }
        if (probe_len > 0) {
            sync();
            float frac, floor_frac;
            Vec3 n;
            Vec3 probe = probe_dir * probe_len;
            // The floor must lie within 2 margins past the first surface met, or a steep face
            // would hold the body above a floor it does not reach. With margin 0.01 and probe
            // length 0.11, fractions 0.3 and 0.9 are 0.066 apart and are refused.
            if (impl_->probe_floor(*b, b->obj->getWorldTransform(), probe, self, up, cos_floor, frac, floor_frac, n) &&
                (floor_frac - frac) * probe_len <= 2.0f * margin) {
                b->origin += probe * frac;
                // The same gap as after a sweep, so a resting body does not begin its next move in
                // contact.
                leave_margin(probe_dir, probe_len * frac, n);
                r.on_floor = true;
                r.floor_normal = n;
            }
        }
    }

    recover();
    sync();
    // The object was moved directly, so its bounds are refreshed here for other queries to find it
    // in the new place.
    impl_->world.updateSingleAabb(b->obj.get());
    r.velocity = vel;
    // The true displacement, including pushes out of overlaps, margins and the floor snap, so it
    // can differ from velocity * dt.
    r.travel = b->origin - start;
    b->last = r;
    return r;
}

const MoveResult& PhysicsWorld::last_move(BodyId id) const {
    // Unknown ids get this shared empty result. For others the reference shows the live record,
    // which the next move overwrites.
    static const MoveResult none;
    Body* b = impl_->get(id);
    return b ? b->last : none;
}

// ---- queries -----------------------------------------------------------------

std::optional<RayHit> PhysicsWorld::ray(const Vec3& from, const Vec3& to, uint32_t mask,
                                        std::span<const BodyId> exclude) const {
    if (!finite(from) || !finite(to) || glm::length(to - from) < 1e-6f) return std::nullopt;
    auto ex = impl_->resolve(exclude);
    FastRayCallback cb(bt(from), bt(to), mask, ex);
    // Goes straight to the broad phase and not through the world's rayTest, so that the callback
    // can do its own box test.
    impl_->broadphase.rayTest(bt(from), bt(to), cb);
    if (!cb.hit) return std::nullopt;
    RayHit h;
    h.fraction = cb.best;
    h.point = from + (to - from) * cb.best;
    Vec3 n = from_bt(cb.normal);
    // Normalising a near-zero vector would give NaN, so such a hit gets a zero normal.
    h.normal = glm::length(n) > 1e-6f ? glm::normalize(n) : Vec3(0.0f);
    h.body = impl_->id_of(cb.hit);
    if (Body* b = impl_->get(h.body)) {
        h.kind = b->kind;
        h.owner = b->owner;
        h.user = b->user;
    }
    return h;
}

std::optional<RayHit> PhysicsWorld::cast_shape(const Shape& shape, const Vec3& from, const Vec3& to, uint32_t mask,
                                               std::span<const BodyId> exclude, const Mat3& basis) const {
    // `from` and `to` are positions of the shape's centre; the offset stored in the shape is not
    // used.
    if (!shape_ok(shape) || !finite(from) || !finite(to) || !finite(basis) || glm::length(to - from) < 1e-6f)
        return std::nullopt;
    Mat3 rot;
    Vec3 scale;
    split_basis(basis, rot, scale);
    auto convex = make_convex(shape, scale);
    auto ex = impl_->resolve(exclude);
    // The same rotation at both ends, so the shape is only shifted and does not turn on the way.
    btTransform a = bt_rigid(rot, from), b = bt_rigid(rot, to);
    SweepCallback cb(a.getOrigin(), b.getOrigin(), mask, ex);
    impl_->world.convexSweepTest(convex.get(), a, b, cb, 0.0f);
    if (!cb.hasHit()) return std::nullopt;
    RayHit h;
    h.point = from_bt(cb.m_hitPointWorld);
    h.normal = glm::normalize(from_bt(cb.m_hitNormalWorld));
    h.fraction = cb.m_closestHitFraction;
    h.body = impl_->id_of(cb.m_hitCollisionObject);
    if (Body* body = impl_->get(h.body)) {
        h.kind = body->kind;
        h.owner = body->owner;
        h.user = body->user;
    }
    return h;
}

// ---- stepping ------------------------------------------------------------------

void PhysicsWorld::step(float dt) {
    // With 0 as the maximum of substeps, Bullet advances by dt in one step and does not split it
    // into fixed ones, so the caller's choice of dt sets the accuracy.
    if (std::isfinite(dt) && dt > 0) impl_->world.stepSimulation(dt, 0);
    // Runs even when dt was refused, so freed bodies do not pile up while time stands still.
    flush();
}

void PhysicsWorld::flush() {
    // The old bodies are destroyed before their indices become free for create.
    impl_->graveyard.clear();
    for (uint32_t i : impl_->pending_slots) impl_->free_slots.push_back(i);
    impl_->pending_slots.clear();
}

}  // namespace eng
