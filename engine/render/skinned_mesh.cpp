/*
 * Turns bone poses into the matrices that deform a skinned mesh. Changing a pose marks the
 * skeleton dirty and raises its pose version; the global poses are then worked out on the next
 * request. The mesh finds its skeleton among its ancestors, matches the skin's bone names to it
 * and rebuilds its matrices when the pose version or its own placement changes. Attachments copy a
 * bone's global pose only when refresh() or follow() is called.
 */
#include "render/skinned_mesh.h"

#include <cmath>

namespace eng {

Transform3D BonePose::transform() const {
    Mat3 b = glm::mat3_cast(glm::normalize(rotation));
    // Scaling the columns applies scale before rotation, the order that from_transform() takes
    // apart again.
    b[0] *= scale.x;
    b[1] *= scale.y;
    b[2] *= scale.z;
    return {b, position};
}

BonePose BonePose::from_transform(const Transform3D& t) {
    BonePose p;
    p.position = t.origin;
    p.scale = Vec3(glm::length(t.basis[0]), glm::length(t.basis[1]), glm::length(t.basis[2]));
    Mat3 r = t.basis;
    for (int i = 0; i < 3; ++i)
        if (p.scale[i] > 1e-8f) r[i] /= p.scale[i];
    // A quaternion cannot hold a mirror, so a negative determinant is moved into the x scale. A
    // diagonal basis of 1, 2, -1 gives scale -1, 2, 1 and a half turn about y, which multiply back
    // to the same basis.
    if (glm::determinant(r) < 0.0f) {
        p.scale.x = -p.scale.x;
        r[0] = -r[0];
    }
    p.rotation = glm::normalize(glm::quat_cast(r));
    return p;
}

BonePose BonePose::blend(const BonePose& a, const BonePose& b, float k) {
    BonePose p;
    p.position = a.position + (b.position - a.position) * k;
    p.scale = a.scale + (b.scale - a.scale) * k;
    p.rotation = glm::slerp(a.rotation, b.rotation, k);
    return p;
}

// ---- skeleton ----

int Skeleton3D::add_bone(const std::string& name, int parent, const BonePose& rest) {
    Bone b;
    b.name = name;
    // A parent must already be in the list, otherwise the bone becomes a root. Parents therefore
    // always come before their children, and update_globals() relies on that to finish in one
    // forward pass.
    b.parent = parent >= 0 && parent < static_cast<int>(bones_.size()) ? parent : -1;
    b.rest = rest;
    b.pose = rest;
    bones_.push_back(std::move(b));
    dirty_ = true;
    ++pose_version_;
    return static_cast<int>(bones_.size()) - 1;
}

// When names repeat, the bone added first is found.
int Skeleton3D::find_bone(const std::string& name) const {
    for (size_t i = 0; i < bones_.size(); ++i)
        if (bones_[i].name == name) return static_cast<int>(i);
    return -1;
}

void Skeleton3D::set_bone_pose(int i, const BonePose& pose) {
    if (i < 0 || i >= static_cast<int>(bones_.size())) return;
    bones_[static_cast<size_t>(i)].pose = pose;
    dirty_ = true;
    ++pose_version_;
}

void Skeleton3D::reset_pose() {
    for (auto& b : bones_) b.pose = b.rest;
    dirty_ = true;
    ++pose_version_;
}

void Skeleton3D::update_globals() const {
    if (!dirty_ && globals_.size() == bones_.size()) return;
    globals_.resize(bones_.size());
    for (size_t i = 0; i < bones_.size(); ++i) {
        Transform3D local = bones_[i].pose.transform();
        int p = bones_[i].parent;
        globals_[i] = p >= 0 ? globals_[static_cast<size_t>(p)] * local : local;
    }
    dirty_ = false;
}

const Transform3D& Skeleton3D::bone_global_pose(int i) const {
    static const Transform3D identity;
    if (i < 0 || i >= static_cast<int>(bones_.size())) return identity;
    update_globals();
    return globals_[static_cast<size_t>(i)];
}

void Skeleton3D::refresh() {
    update_globals();
    // Only direct children are updated, since follow() looks for the skeleton in its immediate
    // parent.
    for (auto& c : children())
        if (auto* a = dynamic_cast<BoneAttachment3D*>(c.get())) a->follow();
}

// ---- skinned mesh ----

Skeleton3D* SkinnedMeshInstance3D::skeleton() const {
    for (Node* p = parent(); p; p = p->parent())
        if (auto* s = dynamic_cast<Skeleton3D*>(p)) return s;
    return nullptr;
}

bool SkinnedMeshInstance3D::skinned() const {
    return skin && !skin->bone_names.empty() && mesh && skeleton() != nullptr;
}

const std::vector<Mat4>& SkinnedMeshInstance3D::bone_matrices() const {
    const Skeleton3D* sk = skeleton();
    if (!skin || !sk) {
        matrices_.clear();
        return matrices_;
    }
    if (sk != bound_) {
        // Bone slots are matched to the skeleton by name once.
        bound_ = sk;
        slot_bones_.clear();
        for (const auto& n : skin->bone_names) slot_bones_.push_back(sk->find_bone(n));
        // Two skeletons can have equal pose versions, so the one remembered from the previous
        // skeleton must not be compared with this one's.
        seen_version_ = 0;
    }
    Transform3D local = transform();
    bool moved = local.origin != seen_local_.origin || local.basis != seen_local_.basis;
    if (seen_version_ == sk->pose_version() && !moved && matrices_.size() == slot_bones_.size()) return matrices_;
    seen_version_ = sk->pose_version();
    seen_local_ = local;
    // The mesh may sit below the skeleton with a placement of its own.
    Mat4 to_mesh(1.0f);
    for (const Node* n = this; n && n != sk; n = n->parent())
        if (auto* n3 = dynamic_cast<const Node3D*>(n)) to_mesh = n3->transform().mat4() * to_mesh;
    // The product above leads from mesh space up to skeleton space; its inverse brings posed bones
    // back into mesh space.
    to_mesh = glm::inverse(to_mesh);
    matrices_.resize(slot_bones_.size());
    for (size_t i = 0; i < slot_bones_.size(); ++i) {
        Mat4 inv = i < skin->inverse_bind.size() ? skin->inverse_bind[i] : Mat4(1.0f);
        // Read from right to left: the inverse bind takes a vertex into bone space, the global
        // pose into skeleton space, and to_mesh back to the mesh. A slot whose bone name was not
        // found gets the identity, so it leaves vertices where they were modelled.
        matrices_[i] = slot_bones_[i] >= 0 ? to_mesh * sk->bone_global_pose(slot_bones_[i]).mat4() * inv : Mat4(1.0f);
    }
    return matrices_;
}

// ---- bone attachment ----

void BoneAttachment3D::follow() {
    auto* sk = dynamic_cast<Skeleton3D*>(parent());
    if (!sk) return;
    int b = sk->find_bone(bone_name);
    if (b < 0) return;
    // Global poses are relative to the skeleton, so for a direct child the pose serves as the
    // local transform unchanged. An unknown bone name leaves the last transform in place.
    set_transform(sk->bone_global_pose(b));
}

}  // namespace eng
