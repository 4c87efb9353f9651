#include "render/renderer.h"
#include "render/window.h"

namespace eng {

std::unique_ptr<Renderer> Renderer::create_gl(Window&, std::string* error) {
    if (error) *error = "sin backend GL";
    return nullptr;
}

}  // namespace eng
