#pragma once
// The effects library: every short-lived look of the game (explosions with
// their shockwave and scorch mark, bullet impacts and holes, muzzle flashes,
// casings, dust, sparks) and two lasting ones (the fire of a burning vehicle,
// the soft shadow under bodies), plus the rim-light material of vehicle
// bodies. Never instanced. Each effect is attached to the node it is given
// and, but for the fire and the shadow, frees itself by a timer or by the
// tween that fades it. Random angles come from the global generator, so no
// effect may run during the world build. Nothing here changes game state.
#include <deque>
#include <memory>
#include <string>

#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"
#include "render/material.h"
#include "render/mesh.h"

namespace eng {
class Decal;
class MeshInstance3D;
class Particles3D;
}  // namespace eng

namespace vq {

class fx {
public:
    fx() = delete;

    static constexpr size_t MAX_DECALS = 40;

    // `parent` takes the effect (as a rule the game root, so that the effect
    // outlives its cause); `pos` is a world position.

    // Full blast; the last piece (the scorch mark on the ground under it) goes after 45 s.
    static void explosion(eng::Node* parent, const eng::Vec3& pos);
    // Where a bullet ends: sparks on metal (vehicles, targets), else a puff of dust.
    static void impact(eng::Node* parent, const eng::Vec3& pos, bool metal);
    // Looping fire with smoke and a flickering light on the vehicle. Never
    // stops by itself; answers the fire emitter (its smoke is a child of it,
    // the light a child of the vehicle).
    static eng::Particles3D* burning(eng::Node3D* vehicle);
    // With `car` the one material every vehicle body lays over itself; without
    // it a material of its own with the same look.
    static std::shared_ptr<eng::ShaderMaterial> rim_mat(bool car = true);
    // A soft round shadow sx by sz at local height y; lives with its parent.
    static eng::MeshInstance3D* blob_shadow(eng::Node3D* parent, float sx, float sz, float y = 0.03f);
    static void muzzle(eng::Node* parent, const eng::Vec3& pos, const eng::Vec3& dir, bool big = false);
    static void casing(eng::Node* parent, const eng::Vec3& pos, const eng::Vec3& right);
    // A dark square on a surface; fades after 25 s; at most MAX_DECALS exist, the oldest goes first.
    static void bullet_hole(eng::Node* parent, const eng::Vec3& pos, const eng::Vec3& normal);
    static void dust(eng::Node* parent, const eng::Vec3& pos, int amount = 10);
    static void sparks(eng::Node* parent, const eng::Vec3& pos, int amount = 18);
    // Expanding ring and flash.
    static void shockwave(eng::Node* parent, const eng::Vec3& pos);

    // Generic one-shot burst going up, freed life + 0.5 s after it starts;
    // callers may change the answered emitter at once. Null without a tree.
    static eng::Particles3D* _burst(eng::Node* parent, const eng::Vec3& pos, int count, double life,
                                    std::shared_ptr<eng::Mesh> mesh, std::shared_ptr<eng::Material> material,
                                    float speed_min, float speed_max, const eng::Vec3& gravity, float spread = 180.0f,
                                    bool scale_curve = false);
    // A new particle material tinted by the emitter's colour ramp; glows with
    // energy above 0; `alpha` makes it transparent and unshaded.
    static std::shared_ptr<eng::StandardMaterial> _mat(const eng::Color& color, float energy = 0.0f,
                                                       bool alpha = false);

    // The bullet holes made so far, oldest first (entries may have faded out already).
    static const std::deque<eng::Weak<eng::Decal>>& decals();
    // Drops every cache (shared meshes and materials, the hole list), for tests.
    static void clear_caches();

private:
    // A shared low-polygon mesh, made on first use.
    static std::shared_ptr<eng::Mesh> _mesh(const std::string& key);
};

}  // namespace vq
