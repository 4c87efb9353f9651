#pragma once
// What a bullet may hurt on foot: pedestrians, the career layer's people on
// foot and gang members. The shot finds one through the node a list holds
// (`of` on that node), tests it as three spheres over its feet (the node's
// position), and hits it through `take_hit`. A pedestrian answers `take_hit`
// by being knocked down and is `down` while it lies there.
#include <string_view>

#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"

namespace vq {

class hittable {
public:
    virtual ~hittable() = default;

    // A bullet of dmg fired by someone standing at `from`.
    virtual void take_hit(double dmg, const eng::Vec3& from) = 0;
    // Lying down (knocked out, dead, fallen): no bullet reaches it.
    virtual bool down() const = 0;
    // Fights the player back.
    virtual bool hostile() const { return false; }
    // On the player's side (gang members of his own districts): his punches pass it by.
    virtual bool friendly() const { return false; }
    // Something alarming happened at `from`: a pedestrian runs away from it.
    virtual void alarm(const eng::Vec3& /*from*/) {}
    // What it is: "peaton", a person on foot's role, or "gang".
    virtual std::string_view role() const = 0;

    // The hittable actor a node is, or null; null too for one on its way out.
    static hittable* of(eng::Node* n) {
        if (!n || n->is_queued_for_deletion()) return nullptr;
        return dynamic_cast<hittable*>(n);
    }
    // The node's feet, where the test spheres stand.
    static eng::Node3D* body(eng::Node* n) { return of(n) ? dynamic_cast<eng::Node3D*>(n) : nullptr; }
};

}  // namespace vq
