#pragma once
// A hidden window with a GL renderer for drawing tests, and the folder pictures
// people look at are kept in.

#include <filesystem>
#include <memory>
#include <string>

#include "render/image.h"
#include "render/renderer.h"
#include "render/window.h"

namespace testing_support {

struct OffscreenGl {
    std::unique_ptr<eng::Window> window;
    std::unique_ptr<eng::Renderer> renderer;  // empty without GL; `error` says why
    std::string error;
};

inline OffscreenGl open_offscreen_gl(int width, int height) {
    OffscreenGl out;
    eng::WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = false;
    out.window = eng::Window::open(o, &out.error);
    if (out.window) out.renderer = eng::Renderer::create_gl(*out.window, &out.error);
    return out;
}

// Writes `img` as `name` into the artefact folder; the save error or "".
inline std::string keep_picture(const eng::Image& img, const std::string& name) {
    const std::string dir = VQ_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    return img.save_png(dir + "/" + name);
}

}  // namespace testing_support
