#pragma once
// Draws a SceneTree: every visible MeshInstance3D seen by the current camera,
// lit by the lights in the tree, after drawing every off-screen target. The
// null renderer walks the same tree with no display (servers, tests).
#include <memory>
#include <optional>
#include <string>

#include "core/scene_tree.h"
#include "render/image.h"
#include "render/render_settings.h"

namespace eng {

class RenderTarget3D;
class Window;

struct FrameStats {
    uint32_t draw_calls = 0;         // all of them, the shadow passes' among them
    uint32_t shadow_draw_calls = 0;  // drawn into the sun's shadow map
    uint32_t passes = 0;  // views, shadow splits and full-screen passes drawn
    uint64_t triangles = 0;
    uint32_t objects_drawn = 0;  // instances that passed culling (all views)
    size_t node_count = 0;       // nodes in the tree
    double frame_time_ms = 0.0;  // time between the last two draws
    double draw_time_ms = 0.0;   // time spent in the last draw
    double fps = 0.0;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // A renderer over the window's GL context; null with the reason in *error
    // when the context cannot draw. The window must outlive the renderer.
    static std::unique_ptr<Renderer> create_gl(Window& window, std::string* error = nullptr);
    static std::unique_ptr<Renderer> create_null();

    virtual bool is_null() const = 0;

    // Draws the tree into the window's back buffer (the caller swaps).
    virtual void draw(SceneTree& tree) = 0;
    // Picture of the window as drawn so far this frame (the 3D view with its
    // screen effects, and whatever was drawn over it since), top row first.
    // Call it before the window swaps.
    virtual std::optional<Image> capture() = 0;
    // Picture of an off-screen target as last drawn.
    virtual std::optional<Image> capture_target(const RenderTarget3D& target) = 0;

    const FrameStats& stats() const { return stats_; }

    // Size of the window view in pixels (set from the window each frame by the loop).
    void set_viewport_size(glm::ivec2 size) { viewport_size_ = size; }
    glm::ivec2 viewport_size() const { return viewport_size_; }

    // Copies of one surface and material in one area drawn as one call (off: one call each).
    bool batching = true;

    // Antialiasing and scale of the window's 3D picture.
    RenderSettings settings;

    // On a software rasteriser multisampling shades every sample, several times the cost of
    // the picture: there it gives way to edge smoothing, so the preset still smooths its edges
    // at the price of a single pass. A GPU draws the preset as it is.
    bool software_economy = true;
    // Whether the context draws on the processor rather than a GPU.
    bool software() const { return software_; }

    // Clock used for shader time (seconds); the loop may set it from game time.
    double shader_time = 0.0;

protected:
    FrameStats stats_;
    bool software_ = false;
    glm::ivec2 viewport_size_{1280, 720};
};

}  // namespace eng
