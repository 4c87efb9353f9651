#pragma once
// The game window with its GL context (OpenGL 3.3 core on desktop, GLES 3 on
// phones), opened only when a display is wanted. It turns the window
// library's events into InputEvents.
#include <memory>
#include <string>
#include <vector>

#include "core/input_event.h"
#include "core/math.h"

namespace eng {

struct WindowOptions {
    std::string title = "Vorsa Quelmo";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool resizable = true;
    bool hidden = false;   // off-screen drawing and tests
    bool vsync = true;
    bool gles = false;     // ask for GLES 3 (always on phones)
    int msaa_samples = 0;
};

class Window {
public:
    // Empty with the reason in *error when no window or context can be made.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error = nullptr);
    // True when a display can be opened at all.
    static bool display_available();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Appends the events that arrived since the last call.
    void poll_events(std::vector<InputEvent>& out);
    void swap_buffers();
    void make_current();

    glm::ivec2 size() const;           // drawable pixels
    bool is_gles() const { return gles_; }
    std::string gl_version() const;

    void set_title(const std::string& title);
    void set_fullscreen(bool on);
    void set_vsync(bool on);

    // Captured: hidden cursor, relative motion, kept inside the window.
    void set_mouse_captured(bool on);
    bool mouse_captured() const { return mouse_captured_; }
    // Text events (Text) only while on; keyboards on phones follow it.
    void set_text_input(bool on);
    bool text_input() const { return text_input_; }

    // Gamepad rumble (0..1 strengths) for a duration, on every pad that can.
    void vibrate(float weak, float strong, int milliseconds);
    int gamepad_count() const;

    struct Impl;

private:
    Window() = default;
    std::unique_ptr<Impl> impl_;
    bool gles_ = false;
    bool mouse_captured_ = false;
    bool text_input_ = false;
};

}  // namespace eng
