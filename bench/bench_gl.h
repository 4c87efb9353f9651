#pragma once
// A hidden window with a GL renderer for the drawing benchmarks.

#include <cstdio>
#include <memory>
#include <string>

#include "render/renderer.h"
#include "render/window.h"

struct BenchGl {
    std::unique_ptr<eng::Window> window;
    std::unique_ptr<eng::Renderer> renderer;  // empty when there is nothing to draw with
};

// Says on stdout why nothing can be drawn; a bench then ends quietly.
inline BenchGl open_bench_gl(int width, int height) {
    BenchGl out;
    eng::WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = false;
    std::string err;
    out.window = eng::Window::open(o, &err);
    if (!out.window) {
        std::printf("no window: %s\n", err.c_str());
        return out;
    }
    out.renderer = eng::Renderer::create_gl(*out.window, &err);
    if (!out.renderer) std::printf("no renderer: %s\n", err.c_str());
    return out;
}
