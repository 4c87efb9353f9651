/*
 * Chooses the current camera of each view and converts between world points and screen pixels.
 * Cameras join a group while in the tree, and selection searches that group, comparing the render
 * target above each camera. Both conversion directions share projection_matrix and view_matrix, so
 * they need the same viewport size to agree.
 */
#include "render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "core/scene_tree.h"
#include "render/render_target.h"

namespace eng {

namespace {
const char* kCameraGroup = "_camera3d";

// The nearest render target above the node, or null for the window's view.
const Node* view_of(const Node* n) {
    for (const Node* p = n->parent(); p; p = p->parent())
        if (dynamic_cast<const RenderTarget3D*>(p)) return p;
    return nullptr;
}
}  // namespace

void Camera3D::set_cull_mask_value(int layer, bool on) {
    // Layer 3 is bit 2, value 4; numbers outside 1..20 change nothing.
    if (layer < 1 || layer > 20) return;
    uint32_t bit = 1u << (layer - 1);
    cull_mask = on ? (cull_mask | bit) : (cull_mask & ~bit);
}

bool Camera3D::cull_mask_value(int layer) const {
    return layer >= 1 && layer <= 20 && (cull_mask & (1u << (layer - 1))) != 0;
}

void Camera3D::_enter_tree() { add_to_group(kCameraGroup); }
void Camera3D::_exit_tree() { remove_from_group(kCameraGroup); }

void Camera3D::make_current() {
    // Outside a tree only this camera's own flag changes.
    if (SceneTree* t = tree()) {
        const Node* view = view_of(this);
        for (Node* n : t->get_nodes_in_group(kCameraGroup))
            if (auto* c = dynamic_cast<Camera3D*>(n); c && c != this && view_of(c) == view) c->current_ = false;
    }
    current_ = true;
}

Camera3D* Camera3D::window_current(const SceneTree& tree) {
    for (Node* n : tree.get_nodes_in_group(kCameraGroup))
        if (auto* c = dynamic_cast<Camera3D*>(n); c && c->current_ && !view_of(c)) return c;
    return nullptr;
}

Mat4 Camera3D::projection_matrix(float aspect) const {
    if (aspect <= 0.0f) aspect = 1.0f;
    if (projection == Projection::Orthogonal) {
        // A size of 10 at aspect 1.6 spans -8..8 by -5..5; an x offset of 2 makes it -6..10.
        float h = size * 0.5f, w = h * aspect;
        Vec2 o = h_offset_v_offset;
        return glm::ortho(-w + o.x, w + o.x, -h + o.y, h + o.y, near, far);
    }
    Mat4 p = glm::perspective(glm::radians(fov), aspect, near, far);
    // This column is multiplied by view z and later divided by w = -z, so the image shifts by the
    // same amount at every depth.
    p[2][0] += h_offset_v_offset.x;
    p[2][1] += h_offset_v_offset.y;
    return p;
}

Mat4 Camera3D::view_matrix() const { return glm::inverse(global_transform().mat4()); }

Vec2 Camera3D::unproject_position(const Vec3& world, const Vec2& viewport) const {
    Vec4 clip = projection_matrix(viewport.x / std::max(1.0f, viewport.y)) * view_matrix() * Vec4(world, 1.0f);
    // In perspective, w is zero in the camera's own plane, where the divide has no result.
    if (std::fabs(clip.w) < 1e-9f) return Vec2(0.0f);
    Vec3 ndc = Vec3(clip) / clip.w;
    // Screen y runs downward: NDC (0.5, 0.5) in an 800 by 600 view is pixel (600, 150).
    return Vec2((ndc.x * 0.5f + 0.5f) * viewport.x, (0.5f - ndc.y * 0.5f) * viewport.y);
}

bool Camera3D::is_position_behind(const Vec3& world) const {
    Transform3D g = global_transform();
    // Points in front but nearer than the near plane count as behind too.
    return glm::dot(world - g.origin, -g.z()) < near;
}

namespace {
Vec3 unproject_ndc(const Camera3D& c, const Vec2& screen, const Vec2& viewport, float z) {
    Vec2 ndc(screen.x / viewport.x * 2.0f - 1.0f, 1.0f - screen.y / viewport.y * 2.0f);
    Mat4 inv = glm::inverse(c.projection_matrix(viewport.x / std::max(1.0f, viewport.y)) * c.view_matrix());
    Vec4 p = inv * Vec4(ndc, z, 1.0f);
    return Vec3(p) / p.w;
}
}  // namespace

Vec3 Camera3D::project_ray_origin(const Vec2& screen, const Vec2& viewport) const {
    if (projection == Projection::Perspective) return global_transform().origin;
    return unproject_ndc(*this, screen, viewport, -1.0f);
}

Vec3 Camera3D::project_ray_normal(const Vec2& screen, const Vec2& viewport) const {
    // Orthogonal rays are parallel, so the pixel only affects their origin.
    if (projection == Projection::Orthogonal) return glm::normalize(-global_transform().z());
    Vec3 far_p = unproject_ndc(*this, screen, viewport, 1.0f);
    return glm::normalize(far_p - global_transform().origin);
}

}  // namespace eng
