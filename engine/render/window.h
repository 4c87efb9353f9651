#pragma once
// The game window with its GL context (OpenGL 3.3 core on desktop, GLES 3 on
// phones), opened only when a display is wanted. It turns the window
// library's events into InputEvents and holds frames to a cap when its swap
// does not wait for the display.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_pacer.h"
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
    // Frames per second at most when the swap does not wait for the display:
    // 0 = the display's refresh rate (60 when unknown), negative = no cap.
    int max_fps = 0;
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

    static constexpr double kDefaultFps = 60.0;

    // Appends the events that arrived since the last call.
    void poll_events(std::vector<InputEvent>& out);
    // One frame: `draw` then present() while the window is shown; while it is
    // minimised or hidden nothing is drawn and skip_frame() waits instead.
    void frame(const std::function<void()>& draw);
    // Shows the drawn frame, then sleeps out the rest of the frame's period at
    // the cap, unless the swap itself waited for the display.
    void present();
    // For a frame that draws nothing (the window is minimised or hidden):
    // sleeps until the next frame's turn at the cap, or at 60 with no cap.
    void skip_frame();
    // Shows the drawn frame at once, with no cap (benchmarks time their frames).
    void swap_buffers();
    void make_current();

    glm::ivec2 size() const;           // drawable pixels
    bool is_gles() const { return gles_; }
    std::string gl_version() const;

    void set_title(const std::string& title);
    void set_fullscreen(bool on);
    void set_vsync(bool on);

    // False while the window is minimised or hidden: nothing it draws is seen.
    // A window opened hidden for off-screen drawing counts as shown.
    bool shown() const;
    // The frame cap setting (see WindowOptions::max_fps), what it comes to in
    // frames per second (0 = none), and the display's refresh rate (0 = unknown).
    void set_max_fps(int fps);
    int max_fps() const { return max_fps_; }
    double frame_cap() const;
    double refresh_rate() const;
    // The clock that paces frames; tests give it a fake one.
    FramePacer& pacer();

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
    void update_frame_cap();

    bool gles_ = false;
    int max_fps_ = 0;
    bool mouse_captured_ = false;
    bool text_input_ = false;
};

}  // namespace eng
