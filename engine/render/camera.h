#pragma once
// Cameras look along their -z. The view of a window or of an off-screen
// target is drawn by its current camera.
#include "core/node3d.h"

namespace eng {

class SceneTree;

enum class Projection : uint8_t { Perspective, Orthogonal };

class Camera3D : public Node3D {
public:
    using Node3D::Node3D;

    Projection projection = Projection::Perspective;
    float fov = 75.0f;   // vertical, degrees
    float size = 10.0f;  // orthogonal: height of the view in metres
    float near = 0.05f;
    float far = 4000.0f;
    uint32_t cull_mask = 0xFFFFFu;  // layers 1..20
    Vec2 h_offset_v_offset{0.0f};   // shifts the view in metres (orthogonal) or units of the frustum

    void set_cull_mask_value(int layer, bool on);
    bool cull_mask_value(int layer) const;

    // The current camera of its view (the window, or the off-screen target it is under).
    bool current() const { return current_; }
    // Makes this the current camera and clears the others of the same view.
    void make_current();
    void clear_current() { current_ = false; }
    // The current camera of the window's view (not of an off-screen target), or null.
    static Camera3D* window_current(const SceneTree& tree);

    Mat4 projection_matrix(float aspect) const;
    Mat4 view_matrix() const;  // inverse of the global transform

    // Screen pixel of a world point for a view of the given size.
    Vec2 unproject_position(const Vec3& world, const Vec2& viewport) const;
    bool is_position_behind(const Vec3& world) const;
    // Ray through a screen pixel: origin and unit direction, in world space.
    Vec3 project_ray_origin(const Vec2& screen, const Vec2& viewport) const;
    Vec3 project_ray_normal(const Vec2& screen, const Vec2& viewport) const;

protected:
    void _enter_tree() override;
    void _exit_tree() override;

private:
    bool current_ = false;
};

}  // namespace eng
