#pragma once
// A hidden window with a GL renderer for drawing tests, and the folder pictures
// people look at are kept in.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/image.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "render/window.h"
#include "ui/ui_renderer.h"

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

// One hidden, fixed-size window with the 3D and interface renderers, shared by
// the tests of a process that draw the interface.
struct OffscreenGlUi {
    std::unique_ptr<eng::Window> window;
    std::unique_ptr<eng::Renderer> renderer;
    std::unique_ptr<eng::UiRenderer> ui;  // empty without GL; `error` says why
    std::string error;
};

inline OffscreenGlUi& shared_offscreen_gl_ui(int width, int height) {
    static OffscreenGlUi g = [&] {
        // The node registry must outlive this static: the renderer owns a node.
        { eng::Node first_node; }
        OffscreenGlUi out;
        eng::WindowOptions o;
        o.width = width;
        o.height = height;
        o.hidden = true;
        o.vsync = false;
        o.resizable = false;
        out.window = eng::Window::open(o, &out.error);
        if (out.window) out.renderer = eng::Renderer::create_gl(*out.window, &out.error);
        if (out.renderer) out.ui = eng::UiRenderer::create_gl(*out.window, &out.error);
        return out;
    }();
    return g;
}

// The 3D view with the interface over it, drawn twice so uploads made on the first
// frame show, and read back.
inline std::optional<eng::Image> draw_with_interface(OffscreenGlUi& gl, eng::SceneTree& tree, int width,
                                                     int height) {
    gl.renderer->set_viewport_size({width, height});
    std::optional<eng::Image> shot;
    for (int i = 0; i < 2; ++i) {
        gl.renderer->draw(tree);
        gl.ui->draw(tree);
        shot = gl.ui->capture();
        if (!shot) break;
    }
    return shot;
}

// Writes `img` as `name` into the artefact folder; the save error or "".
inline std::string keep_picture(const eng::Image& img, const std::string& name) {
    const std::string dir = VQ_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    return img.save_png(dir + "/" + name);
}

// What drawing fixtures share: a scene, the renderer drawing it, its environment
// and camera (set up by the fixture), and small builders.
class GlDrawTest : public ::testing::Test {
protected:
    eng::Image frame() {
        r->draw(tree);
        auto img = r->capture();
        EXPECT_TRUE(img.has_value());
        return img ? *img : eng::Image();
    }

    eng::MeshInstance3D* box(const eng::Vec3& pos, std::shared_ptr<eng::Material> m, eng::Vec3 size = {1, 1, 1}) {
        auto* b = tree.root()->make_child<eng::MeshInstance3D>(eng::Mesh::box(size), std::move(m));
        b->set_position(pos);
        return b;
    }
    static std::shared_ptr<eng::StandardMaterial> unlit(eng::Color c) {
        auto m = std::make_shared<eng::StandardMaterial>(c);
        m->unshaded = true;
        return m;
    }

    eng::SceneTree tree;
    eng::Renderer* r = nullptr;
    eng::Environment* env = nullptr;
    eng::Camera3D* camera = nullptr;
};

}  // namespace testing_support
