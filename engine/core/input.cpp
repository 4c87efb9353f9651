/*
 * Turns device events and presses from code into one list per action of the sources holding it
 * down. parse() updates the raw key, button and axis state, then device_binding() finds the
 * actions bound to that input and set_source() adds or removes the source. refresh() derives
 * pressed, strength and the press and release stamps from the list, so it has to run after each
 * change to it. The "just" queries compare those stamps with the frame and physics counters, which
 * the loop must keep advancing.
 */
#include "core/input.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Input::add_action(const std::string& action, float deadzone) {
    // An action that already exists keeps its bindings and whatever holds it; only the dead zone
    // changes, and axes are measured against it from their next event on.
    auto [it, made] = actions_.try_emplace(action);
    it->second.deadzone = std::clamp(deadzone, 0.0f, 1.0f);
}

void Input::erase_action(const std::string& action) { actions_.erase(action); }

bool Input::has_action(std::string_view action) const { return find(action) != nullptr; }

void Input::bind(const std::string& action, InputBinding binding) {
    Action& a = actions_[action];
    if (std::find(a.bindings.begin(), a.bindings.end(), binding) == a.bindings.end()) a.bindings.push_back(binding);
}

void Input::unbind(const std::string& action, InputBinding binding) {
    auto it = actions_.find(action);
    if (it == actions_.end()) return;
    Action& a = it->second;
    a.bindings.erase(std::remove(a.bindings.begin(), a.bindings.end(), binding), a.bindings.end());
    // The source has to go with its binding: device_binding() skips actions that lack the binding,
    // so the later key release would never arrive and the action would stay pressed.
    a.held.erase(std::remove_if(a.held.begin(), a.held.end(),
                                [&](const Source& s) { return !s.from_code && s.binding == binding; }),
                 a.held.end());
    refresh(a);
}

void Input::clear_bindings(const std::string& action) {
    auto it = actions_.find(action);
    if (it == actions_.end()) return;
    Action& a = it->second;
    a.bindings.clear();
    // Only device sources go; a press from code has no binding to lose and still waits for
    // action_release().
    a.held.erase(std::remove_if(a.held.begin(), a.held.end(), [](const Source& s) { return !s.from_code; }),
                 a.held.end());
    refresh(a);
}

std::vector<InputBinding> Input::bindings(std::string_view action) const {
    const Action* a = find(action);
    return a ? a->bindings : std::vector<InputBinding>{};
}

std::vector<std::string> Input::actions() const {
    std::vector<std::string> out;
    for (auto& [name, a] : actions_) out.push_back(name);
    return out;
}

const Input::Action* Input::find(std::string_view action) const {
    auto it = actions_.find(action);
    return it == actions_.end() ? nullptr : &it->second;
}

bool Input::is_action_pressed(std::string_view action) const {
    const Action* a = find(action);
    return a && a->pressed;
}

bool Input::is_action_just_pressed(std::string_view action) const {
    const Action* a = find(action);
    if (!a) return false;
    // A frame may hold several physics steps or none, so each side has its own stamp: a step sees
    // an edge once by tick, while frame code sees it by frame.
    return in_physics_ ? a->pressed_tick == physics_tick_ : a->pressed_frame == frame_;
}

bool Input::is_action_just_released(std::string_view action) const {
    const Action* a = find(action);
    if (!a) return false;
    return in_physics_ ? a->released_tick == physics_tick_ : a->released_frame == frame_;
}

float Input::action_strength(std::string_view action) const {
    const Action* a = find(action);
    return a ? a->strength : 0.0f;
}

float Input::axis(std::string_view negative, std::string_view positive) const {
    // Runs from -1 to 1; both sides held fully cancel out to 0.
    return action_strength(positive) - action_strength(negative);
}

void Input::action_press(const std::string& action, float strength) {
    Source s;
    s.from_code = true;
    s.strength = std::clamp(strength, 0.0f, 1.0f);
    // Makes the action when it is missing. A strength of 0 still counts as pressed, because
    // pressed depends on having a source and not on its strength.
    set_source(actions_[action], s, true);
}

void Input::action_release(const std::string& action) {
    auto it = actions_.find(action);
    if (it == actions_.end()) return;
    Source s;
    s.from_code = true;
    // The action stays pressed if a device still holds it.
    set_source(it->second, s, false);
}

void Input::release_devices() {
    keys_down_.clear();
    mouse_down_.clear();
    joy_down_.clear();
    joy_axes_.clear();
    // An input still physically down counts again only after a new event reports it, since nothing
    // here remembers it.
    for (auto& [name, a] : actions_) {
        a.held.erase(std::remove_if(a.held.begin(), a.held.end(), [](const Source& s) { return !s.from_code; }),
                     a.held.end());
        refresh(a);
    }
}

bool Input::is_key_pressed(KeyCode key) const {
    return std::find(keys_down_.begin(), keys_down_.end(), key) != keys_down_.end();
}

bool Input::is_mouse_button_pressed(int button) const {
    return std::find(mouse_down_.begin(), mouse_down_.end(), button) != mouse_down_.end();
}

bool Input::is_joy_button_pressed(int button) const {
    return std::find(joy_down_.begin(), joy_down_.end(), button) != joy_down_.end();
}

float Input::joy_axis(int axis) const {
    auto it = joy_axes_.find(axis);
    return it == joy_axes_.end() ? 0.0f : it->second;
}

void Input::set_source(Action& a, const Source& s, bool down) {
    // Code is a single source whatever its binding says, so a second action_press() replaces the
    // strength and one release ends it. Device sources are told apart by binding, which lets two
    // keys hold one action.
    auto same = [&](const Source& h) { return h.from_code == s.from_code && (s.from_code || h.binding == s.binding); };
    auto it = std::find_if(a.held.begin(), a.held.end(), same);
    if (down) {
        if (it == a.held.end())
            a.held.push_back(s);
        else
            it->strength = s.strength;
    } else if (it != a.held.end()) {
        a.held.erase(it);
    }
    refresh(a);
}

void Input::refresh(Action& a) {
    bool was = a.pressed;
    a.pressed = !a.held.empty();
    a.strength = 0.0f;
    // The strongest source wins rather than the sum: a stick at 0.6 with a key held gives 1.
    for (const Source& s : a.held) a.strength = std::max(a.strength, s.strength);
    // A step that runs inside a physics step counts for that step; otherwise for the next one.
    uint64_t tick = in_physics_ ? physics_tick_ : physics_tick_ + 1;
    // Stamps change only when the whole action does, so a second key on a held action is no new
    // press. Between steps with physics_tick_ at 7, a press is stamped 8, the value
    // begin_physics_step() moves to next.
    if (a.pressed && !was) {
        a.pressed_frame = frame_;
        a.pressed_tick = tick;
    } else if (!a.pressed && was) {
        a.released_frame = frame_;
        a.released_tick = tick;
    }
}

void Input::device_binding(InputBinding b, bool down, float strength) {
    for (auto& [name, a] : actions_) {
        if (std::find(a.bindings.begin(), a.bindings.end(), b) == a.bindings.end()) continue;
        bool on = down;
        // For axes the dead zone decides, not down: at 0.5, a deflection of 0.4 is off and 0.5 is
        // on with its strength unscaled. The test above zero matters when the dead zone is 0,
        // where a centred axis would otherwise count as held.
        if (b.kind == InputBinding::Kind::JoyAxis) on = strength > 0.0f && strength >= a.deadzone;
        Source s;
        s.binding = b;
        s.strength = strength;
        set_source(a, s, on);
    }
}

// Keeps at most one entry per code, so repeated downs are undone by a single up.
template <class T>
static void set_down(std::vector<T>& v, T code, bool down) {
    auto it = std::find(v.begin(), v.end(), code);
    if (down && it == v.end()) v.push_back(code);
    if (!down && it != v.end()) v.erase(it);
}

void Input::parse(const InputEvent& ev) {
    switch (ev.type) {
        case InputEventType::Key:
            // Leaves before touching any state, so an echo can't press an action again after
            // release_devices().
            if (ev.echo) return;
            // Bindings follow the key's place, so they work on any layout.
            set_down(keys_down_, ev.physical_key(), ev.pressed);
            device_binding(InputBinding::key(ev.physical_key()), ev.pressed, 1.0f);
            break;
        case InputEventType::MouseButton:
            mouse_position_ = ev.position;
            set_down(mouse_down_, ev.button, ev.pressed);
            device_binding(InputBinding::mouse_button(ev.button), ev.pressed, 1.0f);
            break;
        case InputEventType::MouseMotion:
            mouse_position_ = ev.position;
            break;
        case InputEventType::MouseWheel:
            // A notch is a press of one frame: just pressed, never held.
            if (ev.wheel != 0.0f && std::isfinite(ev.wheel)) {
                const InputBinding b = InputBinding::mouse_button(ev.wheel > 0.0f ? kMouseWheelUp : kMouseWheelDown);
                // Both calls fall in the same frame and tick, so an action held by nothing else
                // reports just pressed and just released together.
                device_binding(b, true, 1.0f);
                device_binding(b, false, 1.0f);
            }
            break;
        case InputEventType::JoyButton:
            set_down(joy_down_, ev.button, ev.pressed);
            device_binding(InputBinding::joy_button(ev.button), ev.pressed, 1.0f);
            break;
        case InputEventType::JoyAxis: {
            float v = std::isfinite(ev.axis_value) ? std::clamp(ev.axis_value, -1.0f, 1.0f) : 0.0f;
            joy_axes_[ev.axis] = v;
            // Both directions hear of each move. When a stick jumps from 0.8 to -0.6 in one event,
            // the positive side gets 0 and lets go while the negative side gets 0.6.
            device_binding(InputBinding::joy_axis(ev.axis, 1), v > 0.0f, std::max(0.0f, v));
            device_binding(InputBinding::joy_axis(ev.axis, -1), v < 0.0f, std::max(0.0f, -v));
            break;
        }
        default:
            break;
    }
}

}  // namespace eng
