#pragma once
// Draws the interface's frame drawing over the 3D picture in the window's GL
// context (desktop GL 3.3 core or GLES 3). Call after the 3D renderer's draw
// and before swapping.
#include <memory>
#include <optional>
#include <string>

#include "core/math.h"
#include "render/image.h"
#include "ui/draw_list.h"

namespace eng {

class SceneTree;
class Window;

class UiRenderer {
public:
    virtual ~UiRenderer() = default;
    // Null with the reason in *error when the context cannot draw.
    static std::unique_ptr<UiRenderer> create_gl(Window& window, std::string* error = nullptr);

    // Lays out and draws every layer of the tree's interface at the window's size.
    virtual void draw(SceneTree& tree) = 0;
    // Draws a list onto the window's back buffer at the given size.
    virtual void draw_list(const DrawList& list, glm::ivec2 viewport) = 0;
    // The back buffer as it is now (3D picture and interface), top row first.
    virtual std::optional<Image> capture() = 0;

    // Draw calls and triangles of the last draw.
    uint32_t draw_calls = 0;
    size_t triangles = 0;
    // Seconds fed to shader rectangles as u_time.
    double shader_time = 0.0;
};

}  // namespace eng
