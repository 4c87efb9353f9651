/*
 * Keeps a node's local transform together with the rotation and scale it can be edited through,
 * and derives the world transform from it on demand. Edits to the local transform end in
 * changed(), which drops the cached world transform; the world-space setters convert into the
 * nearest 3D ancestor's space and then use the local setters.
 */
#include "core/node3d.h"

#include <cmath>

namespace eng {

void Node3D::set_transform(const Transform3D& t) {
    transform_ = t;
    set_basis(t.basis);
}

Node3D* Node3D::parent_3d() const {
    for (Node* p = parent(); p; p = p->parent())
        if (p->is_3d_) return static_cast<Node3D*>(p);
    return nullptr;
}

Transform3D Node3D::global_transform() const {
    if (world_valid_) return world_;
    Transform3D t = transform_;
    for (const Node3D* p = parent_3d(); p; p = p->parent_3d()) t = p->transform_ * t;
    // The marking loop below stops at the first ancestor already marked, so it counts on
    // everything above a marked node being marked too.
    world_ = t;
    world_valid_ = true;
    // Every ancestor learns that a change there must reach down to here.
    for (Node* a = parent(); a && !a->world_below_; a = a->parent()) a->world_below_ = true;
    return t;
}

void Node3D::set_global_transform(const Transform3D& t) {
    if (Node3D* p = parent_3d())
        set_transform(p->global_transform().affine_inverse() * t);
    else
        set_transform(t);
}

void Node3D::set_global_position(const Vec3& p) {
    if (Node3D* parent = parent_3d())
        set_position(parent->global_transform().affine_inverse().xform(p));
    else
        set_position(p);
}

void Node3D::rebuild_basis() {
    Mat3 r = basis_from_euler(rotation_);
    r[0] *= scale_.x;
    r[1] *= scale_.y;
    r[2] *= scale_.z;
    transform_.basis = r;
    changed();
}

void Node3D::set_rotation(const Vec3& euler) {
    rotation_ = euler;
    rebuild_basis();
}

void Node3D::set_scale(const Vec3& s) {
    scale_ = s;
    rebuild_basis();
}

// Stores b as given, even sheared; the next set_rotation() or set_scale() rebuilds the basis from
// angles and scale alone, and the shear is lost.
void Node3D::set_basis(const Mat3& b) {
    transform_.basis = b;
    Vec3 s(glm::length(b[0]), glm::length(b[1]), glm::length(b[2]));
    // Lengths lose the sign, so a mirrored basis puts it on x: diag(1, -1, 1) gives scale (-1, 1,
    // 1) and a rotation of half a turn about z.
    if (glm::determinant(b) < 0) s.x = -s.x;
    scale_ = s;
    Mat3 n = b;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(s[i]) > 1e-8f) n[i] /= s[i];
    rotation_ = euler_from_basis(n);
    changed();
}

void Node3D::look_at(const Vec3& target, const Vec3& up) {
    Transform3D g = global_transform();
    Vec3 from = g.origin;
    // Looking at our own position has no direction: keep the current one.
    if (glm::length(target - from) < 1e-6f) return;
    Mat3 global_basis = basis_looking_at(target - from, up);
    // Keep the scale as seen in the world, so a scaled parent does not shrink us.
    global_basis[0] *= glm::length(g.basis[0]);
    global_basis[1] *= glm::length(g.basis[1]);
    global_basis[2] *= glm::length(g.basis[2]);
    set_global_transform(Transform3D(global_basis, from));
}

void Node3D::set_visible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    ++version_;
    _visibility_changed();
}

bool Node3D::is_visible_in_tree() const {
    for (const Node3D* n = this; n; n = n->parent_3d())
        if (!n->visible_) return false;
    return true;
}

}  // namespace eng
