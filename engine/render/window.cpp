/*
 * Opens an SDL window with its OpenGL context, paces its frames and turns SDL events into
 * InputEvent values. The gl functions at the top record which context is current, and the windows
 * use that record to avoid needless switches. Polling events also updates the window's own state:
 * whether it is shown, which decides if frame() draws, and the display's refresh rate, which feeds
 * the frame cap given to the pacer. Events therefore have to be polled regularly for drawing to
 * stop and resume.
 */
#include "render/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "render/gl/gl_context.h"

namespace eng {

namespace gl {
namespace {
// The id of the context made current last, 0 for none. It is one value for the whole program, not
// one per thread.
uint64_t g_generation = 0;
uint64_t g_counter = 0;
}  // namespace
uint64_t context_generation() { return g_generation; }
// Increments before answering, so ids start at 1 and 0 stays free to mean no context.
uint64_t new_context_id() { return ++g_counter; }
// Only records the id. The caller has to make the context current through SDL as well, or the
// record and the driver disagree.
void set_current_context(uint64_t id) { g_generation = id; }
}  // namespace gl

namespace {
// The key code a US layout gives this place on the keyboard; keys that are the
// same on every layout take the current layout's code.
KeyCode physical_key(SDL_Scancode sc) {
    // SDL numbers the letter places consecutively, so the offset from A carries over: the place of
    // Q is 16 after A and gives 'q', even on a layout that prints another letter there.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'a' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    // SDL puts 0 after 9, so it can't share the arithmetic of the range above.
    if (sc == SDL_SCANCODE_0) return '0';
    return SDL_GetKeyFromScancode(sc);
}

// Sanitizer builds only. The leak check runs at exit, after the window has let
// the GL driver go: a driver no longer mapped leaves what its own globals held
// looking leaked, in frames nobody can name. Kept mapped, the check sees it.
void keep_gl_driver_mapped() {
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            // The driver, and the vendor libraries the GL dispatch loads and unloads around it.
            const bool gl = name.ends_with("_dri.so") || name.find("libEGL_mesa") != std::string::npos ||
                            name.find("libGLX_mesa") != std::string::npos || name.find("libglapi") != std::string::npos ||
                            name.find("libgallium") != std::string::npos;
            if (gl) static_cast<std::vector<std::string>*>(out)->push_back(name);
            // Zero tells dl_iterate_phdr to go on to the next library; another value would end the
            // walk.
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD opens only what is already loaded, and RTLD_NODELETE marks it to stay mapped
    // after its other users close it. The handle is dropped on purpose, as nothing here needs to
    // close it.
    for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
}  // namespace

// The SDL side of a window, kept out of the header. It holds raw handles and frees nothing by
// itself; ~Window() releases them in order.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::map<SDL_JoystickID, SDL_GameController*> pads;
    // Gives each finger now touching a small index, since SDL's own finger ids can be arbitrary
    // numbers.
    std::map<SDL_FingerID, int> fingers;
    // True when the gamepad subsystem started, so that the destructor stops only what was started.
    bool pads_on = false;
    uint64_t context_id = 0;
    bool shown = true;
    double refresh = 0.0;
    FramePacer pacer;
};

namespace {
// The refresh rate of the display the window is on now; 0 when it doesn't say.
double display_refresh(SDL_Window* window) {
    int index = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    // SDL reports a rate of 0 when the display doesn't specify one, which is treated like a failed
    // query.
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0) return 0.0;
    return mode.refresh_rate;
}
}  // namespace

// SDL counts starts and stops of a subsystem, so this pair leaves the video of an already open
// window running.
bool Window::display_available() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    bool ok = SDL_GetNumVideoDisplays() > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

// Builds the window in the order SDL demands: video, context attributes, window, context, then the
// settings that need a current context. On failure it answers null with the reason in *error, if
// given.
std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error) *error = why;
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL video: ") + SDL_GetError());
    // From here on the destructor balances the video start, so the failure paths below only have
    // to drop w. It skips its work when impl_ is null, hence impl_ is filled at once.
    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<Impl>();
    // Gamepads are optional: a failure here is only noted and the window still opens.
    w->impl_->pads_on = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

    bool gles = options.gles;
#ifdef __ANDROID__
    gles = true;
#endif
    // Attributes last from one window to the next, so a reset keeps an earlier window's
    // multisampling from leaking into this one. They must all be set before the window is created.
    SDL_GL_ResetAttributes();
    // Asks for OpenGL ES 3.0 or desktop OpenGL 3.3 core; Android always takes the first.
    if (gles) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (options.msaa_samples > 1) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, options.msaa_samples);
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->impl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        std::max(1, options.width), std::max(1, options.height), flags);
    if (!w->impl_->window) {
        // The message is copied before w goes, because the destructor calls SDL again and that may
        // replace the error text.
        std::string why = std::string("SDL window: ") + SDL_GetError();
        w.reset();
        return fail(why);
    }
    w->impl_->context = SDL_GL_CreateContext(w->impl_->window);
    if (!w->impl_->context) {
        std::string why = std::string("GL context: ") + SDL_GetError();
        w.reset();
        return fail(why);
    }
    keep_gl_driver_mapped();
    SDL_GL_MakeCurrent(w->impl_->window, w->impl_->context);
    w->gles_ = gles;
    w->impl_->context_id = gl::new_context_id();
    // Recorded together with the SDL call above, so make_current() can trust the id from the
    // start.
    gl::set_current_context(w->impl_->context_id);
    // The swap interval belongs to the current context, so this can't come before
    // SDL_GL_MakeCurrent().
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    w->max_fps_ = options.max_fps;
    // The rate depends on the display the window landed on, so it is read after creation; the cap
    // is then worked out from it and max_fps_.
    w->impl_->refresh = display_refresh(w->impl_->window);
    w->update_frame_cap();
    // Text events only while a text field asks for them.
    SDL_StopTextInput();
    return w;
}

// Releases in reverse order of need: pads before their subsystem, the context before its window,
// and video last.
Window::~Window() {
    if (!impl_) return;
    for (auto& [id, pad] : impl_->pads) SDL_GameControllerClose(pad);
    if (impl_->context) {
        SDL_GL_DeleteContext(impl_->context);
        // The record is cleared only if it names this window's context; another window's context
        // may be the current one and must stay recorded.
        if (gl::context_generation() == impl_->context_id) gl::set_current_context(0);
    }
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->pads_on) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Skips the SDL call when the record already names this context. Code that switches contexts
// without updating the record would make this skip wrongly.
void Window::make_current() {
    if (gl::context_generation() == impl_->context_id) return;
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    gl::set_current_context(impl_->context_id);
}
void Window::swap_buffers() { SDL_GL_SwapWindow(impl_->window); }

// The swap is passed to the pacer to run; calling swap_buffers() directly bypasses the pacing.
void Window::present() {
    impl_->pacer.present([this] { swap_buffers(); });
}

// While the window is hidden or minimised, draw is not called and nothing is swapped. An empty
// draw is allowed and still presents.
void Window::frame(const std::function<void()>& draw) {
    if (!impl_->shown) {
        skip_frame();
        return;
    }
    if (draw) draw();
    present();
}

// Uses the fixed default rate, not frame_cap(), which can be 0 and so would give no interval to
// wait.
void Window::skip_frame() { impl_->pacer.wait_turn(kDefaultFps); }

bool Window::shown() const { return impl_->shown; }
double Window::refresh_rate() const { return impl_->refresh; }
FramePacer& Window::pacer() { return impl_->pacer; }

// A negative limit gives 0, a positive one is used as it stands, and 0 follows the display: a 144
// Hz screen gives 144, and one that reports no rate gives kDefaultFps.
double Window::frame_cap() const {
    if (max_fps_ < 0) return 0.0;
    if (max_fps_ > 0) return max_fps_;
    return impl_->refresh > 0.0 ? impl_->refresh : kDefaultFps;
}

void Window::set_max_fps(int fps) {
    max_fps_ = fps;
    update_frame_cap();
}

void Window::update_frame_cap() { impl_->pacer.set_rate(frame_cap()); }

// Size in pixels, which can exceed the window's own units on a high-density display: an 800x600
// window at scale 2 answers 1600x1200.
glm::ivec2 Window::size() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return {w, h};
}

// Needs a current context; glGetString() gives null without one, and that becomes an empty string.
std::string Window::gl_version() const {
    const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return v ? v : "";
}

void Window::set_title(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }
void Window::set_fullscreen(bool on) { SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }
// Acts on whichever context is current, so with several windows this one has to be made current
// first.
void Window::set_vsync(bool on) { SDL_GL_SetSwapInterval(on ? 1 : 0); }

void Window::set_mouse_captured(bool on) {
    mouse_captured_ = on;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void Window::set_text_input(bool on) {
    text_input_ = on;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

int Window::gamepad_count() const { return static_cast<int>(impl_->pads.size()); }

void Window::vibrate(float weak, float strong, int milliseconds) {
    // Maps 0..1 onto the 16-bit range, with 0.5 giving 32767 after truncation. Clamping comes
    // first because converting an out-of-range float to an integer is undefined.
    auto to16 = [](float v) { return static_cast<Uint16>(clampf(v, 0.0f, 1.0f) * 65535.0f); };
    for (auto& [id, pad] : impl_->pads)
        SDL_GameControllerRumble(pad, to16(weak), to16(strong), static_cast<Uint32>(std::max(0, milliseconds)));
}

// Drains the SDL queue and appends to out without clearing it. In the switch, break leads to the
// push at the bottom, while continue drops the event after any change to the window's state.
void Window::poll_events(std::vector<InputEvent>& out) {
    SDL_Event e;
    glm::ivec2 win(1, 1);
    // Window units, not pixels; touch positions are scaled by this so they match the units of
    // mouse positions.
    SDL_GetWindowSize(impl_->window, &win.x, &win.y);
    while (SDL_PollEvent(&e)) {
        InputEvent ev;
        switch (e.type) {
        case SDL_QUIT:
            ev.type = InputEventType::Quit;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_MINIMIZED:
                impl_->shown = false;
                continue;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_EXPOSED:
                impl_->shown = true;
                continue;
            case SDL_WINDOWEVENT_MOVED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                // Another display may refresh at another rate.
                impl_->refresh = display_refresh(impl_->window);
                // Comes after the new rate is stored, since the cap is computed from it.
                update_frame_cap();
                continue;
            // This break leaves only the inner switch and goes on to the resize event below. SDL
            // sends this for changes made by the program as well as by the user.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                break;
            default:
                continue;
            }
            ev.type = InputEventType::WindowResized;
            ev.position = Vec2(size());
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.type = InputEventType::Key;
            ev.pressed = e.type == SDL_KEYDOWN;
            ev.echo = e.key.repeat != 0;
            ev.key = e.key.keysym.sym;
            ev.physical = physical_key(e.key.keysym.scancode);
            ev.modifiers = e.key.keysym.mod;
            break;
        case SDL_TEXTINPUT:
            ev.type = InputEventType::Text;
            ev.text = e.text.text;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            ev.type = InputEventType::MouseButton;
            ev.pressed = e.type == SDL_MOUSEBUTTONDOWN;
            ev.button = e.button.button;
            ev.position = Vec2(e.button.x, e.button.y);
            break;
        case SDL_MOUSEMOTION:
            ev.type = InputEventType::MouseMotion;
            ev.position = Vec2(e.motion.x, e.motion.y);
            ev.relative = Vec2(e.motion.xrel, e.motion.yrel);
            break;
        case SDL_MOUSEWHEEL: {
            ev.type = InputEventType::MouseWheel;
            ev.wheel = static_cast<float>(e.wheel.y);
            int mx = 0, my = 0;
            // The position is asked for separately, so it is where the pointer is now, at the time
            // of polling.
            SDL_GetMouseState(&mx, &my);
            ev.position = Vec2(mx, my);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // An added event carries a device index, while removal, button and axis events carry
            // the instance id. The pad is therefore stored under its instance id, or later lookups
            // would miss it. A pad that fails to open is ignored.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
                impl_->pads[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
            continue;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = impl_->pads.find(e.cdevice.which); it != impl_->pads.end()) {
                SDL_GameControllerClose(it->second);
                impl_->pads.erase(it);
            }
            continue;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            ev.type = InputEventType::JoyButton;
            ev.pressed = e.type == SDL_CONTROLLERBUTTONDOWN;
            ev.button = e.cbutton.button;
            ev.device = e.cbutton.which;
            break;
        case SDL_CONTROLLERAXISMOTION:
            ev.type = InputEventType::JoyAxis;
            ev.axis = e.caxis.axis;
            // The raw range is -32768..32767, so the lowest value divides to slightly under -1 and
            // the clamp brings it back.
            ev.axis_value = clampf(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
            ev.device = e.caxis.which;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            auto& fingers = impl_->fingers;
            auto it = fingers.find(e.tfinger.fingerId);
            int index;
            if (it != fingers.end()) {
                index = it->second;
            } else {
                // Takes the lowest index no other finger holds: with 0 and 1 down, lifting 0 frees
                // it for the next touch while the other finger remains 1.
                index = 0;
                while (std::any_of(fingers.begin(), fingers.end(), [&](auto& p) { return p.second == index; })) ++index;
                fingers[e.tfinger.fingerId] = index;
            }
            ev.touch_index = index;
            // SDL gives touch coordinates as fractions of the window, so 0.5 on a width of 800
            // becomes 400.
            ev.position = Vec2(e.tfinger.x * win.x, e.tfinger.y * win.y);
            if (e.type == SDL_FINGERMOTION) {
                ev.type = InputEventType::TouchDrag;
                ev.relative = Vec2(e.tfinger.dx * win.x, e.tfinger.dy * win.y);
            } else {
                ev.type = InputEventType::TouchPress;
                ev.pressed = e.type == SDL_FINGERDOWN;
                // The index is freed only after it was copied into the event, so the release still
                // names its finger.
                if (!ev.pressed) fingers.erase(e.tfinger.fingerId);
            }
            break;
        }
        default:
            continue;
        }
        out.push_back(std::move(ev));
    }
}

}  // namespace eng
