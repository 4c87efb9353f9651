#pragma once
// A node placed in 3D space. Its transform is relative to the nearest Node3D
// ancestor; visibility is inherited.
#include <string>
#include <utility>

#include "core/math.h"
#include "core/node.h"

namespace eng {

class Node3D : public Node {
public:
    Node3D() { is_3d_ = true; }
    explicit Node3D(std::string name) : Node(std::move(name)) { is_3d_ = true; }
    // Its children, freed after this, no longer see a Node3D here.
    ~Node3D() override {
        is_3d_ = false;
        drop_world();
    }

    const Transform3D& transform() const { return transform_; }
    void set_transform(const Transform3D& t);
    Transform3D global_transform() const;
    void set_global_transform(const Transform3D& t);

    Vec3 position() const { return transform_.origin; }
    void set_position(const Vec3& p) {
        transform_.origin = p;
        changed();
    }
    Vec3 global_position() const { return global_transform().origin; }
    void set_global_position(const Vec3& p);

    Vec3 rotation() const { return rotation_; }
    void set_rotation(const Vec3& euler);
    Vec3 scale() const { return scale_; }
    void set_scale(const Vec3& s);
    void set_basis(const Mat3& b);

    // Turns -z toward a point in world space.
    void look_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

    bool visible() const { return visible_; }
    void set_visible(bool v);
    bool is_visible_in_tree() const;

    // Nearest Node3D ancestor (or null).
    Node3D* parent_3d() const;

    // Bumped on every local change; renderers and physics may compare it.
    uint64_t version() const { return version_; }

protected:
    virtual void _transform_changed() {}
    virtual void _visibility_changed() {}

private:
    void changed() {
        ++version_;
        drop_world();
        _transform_changed();
    }
    void rebuild_basis();

    Transform3D transform_;
    // Composed exactly as an uncached call would, kept until this or an ancestor moves.
    mutable Transform3D world_;
    Vec3 rotation_{0.0f};
    Vec3 scale_{1.0f};
    bool visible_ = true;
    uint64_t version_ = 0;
};

}  // namespace eng
