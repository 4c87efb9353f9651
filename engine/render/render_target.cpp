/*
 * Keeps an off-screen view and its backend texture at one size, and searches the nodes below the
 * view for the camera that draws it.
 */
#include "render/render_target.h"

#include "render/camera.h"

namespace eng {

RenderTarget3D::RenderTarget3D(glm::ivec2 size) : size_(glm::max(size, glm::ivec2(1))), texture_(std::make_shared<Texture>()) {
    texture_->target_ = true;
    texture_->target_size_ = size_;
    texture_->mipmaps = false;
    texture_->repeat = false;
}

void RenderTarget3D::set_size(glm::ivec2 size) {
    // Each side is at least 1, so a request for 0 by 300 gives 1 by 300.
    size_ = glm::max(size, glm::ivec2(1));
    texture_->target_size_ = size_;
    texture_->mark_changed();
}

namespace {
Camera3D* find_camera(const Node* n, bool want_current) {
    for (auto& c : n->children()) {
        if (dynamic_cast<RenderTarget3D*>(c.get())) continue;  // a nested view has its own
        if (auto* cam = dynamic_cast<Camera3D*>(c.get()); cam && (!want_current || cam->current())) return cam;
        if (auto* cam = find_camera(c.get(), want_current)) return cam;
    }
    return nullptr;
}
}  // namespace

Camera3D* RenderTarget3D::camera() const {
    // A current camera anywhere below wins; without one, the first camera in depth-first order is
    // taken.
    if (auto* c = find_camera(this, true)) return c;
    return find_camera(this, false);
}

}  // namespace eng
