#pragma once
// An off-screen view: the current Camera3D under this node draws the same
// world into a texture that the interface can show (minimap, full-screen map).
#include <memory>

#include "core/node.h"
#include "render/texture.h"

namespace eng {

class Camera3D;
class Environment;

enum class TargetUpdate : uint8_t { Always, Once, Disabled };

class RenderTarget3D : public Node {
public:
    explicit RenderTarget3D(glm::ivec2 size = {256, 256});

    glm::ivec2 size() const { return size_; }
    void set_size(glm::ivec2 size);

    // The drawn picture (a backend texture, no Image of its own).
    std::shared_ptr<Texture> texture() const { return texture_; }

    Color clear_color{0, 0, 0, 1};
    bool transparent_background = false;
    TargetUpdate update = TargetUpdate::Always;
    // Own background and light; null uses the world's.
    std::shared_ptr<Environment> environment;

    // The camera drawing into it (current one under this node, else the first).
    Camera3D* camera() const;

    // Frames drawn into it so far.
    uint64_t frames_drawn() const { return frames_drawn_; }
    void note_drawn() {
        ++frames_drawn_;
        if (update == TargetUpdate::Once) update = TargetUpdate::Disabled;
    }

private:
    glm::ivec2 size_;
    std::shared_ptr<Texture> texture_;
    uint64_t frames_drawn_ = 0;
};

}  // namespace eng
