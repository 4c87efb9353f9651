#pragma once
// Skeletons, meshes deformed by them (drawn by the backend on the GPU) and
// nodes that ride on one bone.
#include <memory>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"
#include "render/mesh_instance.h"

namespace eng {

// A bone's local placement relative to its parent bone (or the skeleton).
struct BonePose {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};

    Transform3D transform() const;
    static BonePose from_transform(const Transform3D& t);
    // Component-wise blend (rotation along the short arc).
    static BonePose blend(const BonePose& a, const BonePose& b, float k);
};

class Skeleton3D : public Node3D {
public:
    using Node3D::Node3D;

    // Bones are added parent first; answers the new bone's index.
    int add_bone(const std::string& name, int parent, const BonePose& rest);
    int find_bone(const std::string& name) const;
    size_t bone_count() const { return bones_.size(); }
    const std::string& bone_name(int i) const { return bones_.at(static_cast<size_t>(i)).name; }
    int bone_parent(int i) const { return bones_.at(static_cast<size_t>(i)).parent; }
    const BonePose& bone_rest(int i) const { return bones_.at(static_cast<size_t>(i)).rest; }
    const BonePose& bone_pose(int i) const { return bones_.at(static_cast<size_t>(i)).pose; }

    void set_bone_pose(int i, const BonePose& pose);
    void reset_pose();
    // Bone placement in the skeleton's own space, current pose.
    const Transform3D& bone_global_pose(int i) const;
    // Bumped whenever a pose changes.
    uint64_t pose_version() const { return pose_version_; }

    // Recomputes the bones and moves the bone attachments among the children.
    void refresh();

    void _enter_tree() override { refresh(); }

private:
    struct Bone {
        std::string name;
        int parent = -1;
        BonePose rest;
        BonePose pose;
    };
    void update_globals() const;

    std::vector<Bone> bones_;
    mutable std::vector<Transform3D> globals_;
    mutable bool dirty_ = true;
    uint64_t pose_version_ = 1;
};

// Which skeleton bones a mesh's bone slots name, with their inverse bind
// placement (mesh space to bone space at rest).
struct Skin {
    std::vector<std::string> bone_names;
    std::vector<Mat4> inverse_bind;
};

// A mesh deformed by the nearest Skeleton3D above it. Without a skeleton or
// skin it draws as a plain mesh.
class SkinnedMeshInstance3D : public MeshInstance3D {
public:
    using MeshInstance3D::MeshInstance3D;

    std::shared_ptr<const Skin> skin;

    Skeleton3D* skeleton() const;
    bool skinned() const;
    // One matrix per bone slot: mesh space at rest to mesh space posed.
    // Empty when not skinned.
    const std::vector<Mat4>& bone_matrices() const;

private:
    mutable std::vector<int> slot_bones_;
    mutable const Skeleton3D* bound_ = nullptr;
    mutable uint64_t seen_version_ = 0;
    mutable Transform3D seen_local_;
    mutable std::vector<Mat4> matrices_;
};

// A node placed on one bone of its parent skeleton; its children ride with it.
class BoneAttachment3D : public Node3D {
public:
    BoneAttachment3D() = default;
    explicit BoneAttachment3D(std::string bone) : bone_name(std::move(bone)) {}

    std::string bone_name;
    // Places the node on its bone now (the skeleton does this on every pose change).
    void follow();

    void _enter_tree() override { follow(); }
};

}  // namespace eng
