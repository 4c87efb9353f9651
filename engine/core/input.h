#pragma once
// Named input actions bound at run time to keys, mouse buttons, gamepad
// buttons and gamepad axis directions, fed from InputEvents. Code may press
// and release an action too; such a press holds until code releases it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/input_event.h"
#include "core/math.h"

namespace eng {

struct InputBinding {
    enum class Kind : uint8_t { Key, MouseButton, JoyButton, JoyAxis };
    Kind kind = Kind::Key;
    int code = 0;       // key code, mouse button, gamepad button or axis
    int direction = 1;  // axis bindings: +1 or -1
    bool operator==(const InputBinding&) const = default;

    static InputBinding key(KeyCode k) { return {Kind::Key, k, 1}; }
    static InputBinding mouse_button(int b) { return {Kind::MouseButton, b, 1}; }
    static InputBinding joy_button(int b) { return {Kind::JoyButton, b, 1}; }
    static InputBinding joy_axis(int axis, int direction) { return {Kind::JoyAxis, axis, direction < 0 ? -1 : 1}; }
};

class Input {
public:
    // ---- the action map ----
    void add_action(const std::string& action, float deadzone = 0.5f);
    void erase_action(const std::string& action);
    bool has_action(std::string_view action) const;
    // Adds a binding (the action is made when missing); a binding already there is not doubled.
    void bind(const std::string& action, InputBinding binding);
    void unbind(const std::string& action, InputBinding binding);
    void clear_bindings(const std::string& action);
    std::vector<InputBinding> bindings(std::string_view action) const;
    std::vector<std::string> actions() const;

    // ---- state ----
    bool is_action_pressed(std::string_view action) const;
    // Pressed or released during this frame (or, inside a physics step, since the previous step).
    bool is_action_just_pressed(std::string_view action) const;
    bool is_action_just_released(std::string_view action) const;
    // 0..1: 1 for buttons, the axis deflection for axes.
    float action_strength(std::string_view action) const;
    // strength(positive) - strength(negative).
    float axis(std::string_view negative, std::string_view positive) const;

    // Presses from code hold until action_release.
    void action_press(const std::string& action, float strength = 1.0f);
    void action_release(const std::string& action);
    // Lets go of everything held by devices (focus lost); presses from code stay.
    void release_devices();

    bool is_key_pressed(KeyCode key) const;
    bool is_mouse_button_pressed(int button) const;
    bool is_joy_button_pressed(int button) const;
    float joy_axis(int axis) const;
    Vec2 mouse_position() const { return mouse_position_; }

    // Feeds one device event.
    void parse(const InputEvent& ev);

    // Called by the loop: a new frame starts / a physics step starts and ends.
    void begin_frame() { ++frame_; }
    void begin_physics_step() {
        ++physics_tick_;
        in_physics_ = true;
    }
    void end_physics_step() { in_physics_ = false; }

private:
    struct Source {
        InputBinding binding;
        bool from_code = false;
        float strength = 0.0f;
    };
    struct Action {
        float deadzone = 0.5f;
        std::vector<InputBinding> bindings;
        std::vector<Source> held;  // what holds it down now
        bool pressed = false;
        float strength = 0.0f;
        uint64_t pressed_frame = UINT64_MAX, pressed_tick = UINT64_MAX;
        uint64_t released_frame = UINT64_MAX, released_tick = UINT64_MAX;
    };
    void set_source(Action& a, const Source& s, bool down);
    void refresh(Action& a);
    void device_binding(InputBinding b, bool down, float strength);
    const Action* find(std::string_view action) const;

    std::map<std::string, Action, std::less<>> actions_;
    std::vector<KeyCode> keys_down_;
    std::vector<int> mouse_down_;
    std::vector<int> joy_down_;
    std::map<int, float> joy_axes_;
    Vec2 mouse_position_{0.0f};
    uint64_t frame_ = 0;
    uint64_t physics_tick_ = 0;
    bool in_physics_ = false;
};

}  // namespace eng
