#pragma once
// Input events as the engine sees them, independent of the window library.
// The window turns its events into these; input actions and the UI read them.
#include <cstdint>
#include <string>

#include "core/math.h"

namespace eng {

enum class InputEventType : uint8_t {
    Key,
    MouseButton,
    MouseMotion,
    MouseWheel,
    JoyButton,
    JoyAxis,
    TouchPress,   // pressed true/false in `pressed`
    TouchDrag,
    Text,         // typed text (UTF-8) for text fields
    Quit,
    WindowResized,
};

// Key codes follow SDL2's keycodes (printable keys are their lower-case ASCII).
using KeyCode = int32_t;

// Keys that are not printable, with their SDL2 codes.
enum : KeyCode {
    kKeyBackspace = 8, kKeyTab = 9, kKeyReturn = 13, kKeyEscape = 27, kKeySpace = 32, kKeyDelete = 127,
    kKeyF1 = 0x4000003A, kKeyHome = 0x4000004A, kKeyEnd = 0x4000004D,
    kKeyRight = 0x4000004F, kKeyLeft = 0x40000050, kKeyDown = 0x40000051, kKeyUp = 0x40000052,
    kKeyKpEnter = 0x40000058, kKeyLCtrl = 0x400000E0, kKeyLShift = 0x400000E1,
    kKeyRCtrl = 0x400000E4, kKeyRShift = 0x400000E5,
};
// Modifier bits in InputEvent::modifiers (SDL2's).
enum : uint16_t { kModShift = 0x0003, kModCtrl = 0x00C0, kModAlt = 0x0300 };

struct InputEvent {
    InputEventType type = InputEventType::Key;
    bool pressed = false;
    bool echo = false;       // key repeat
    bool synthetic = false;  // made by code, not by a device
    KeyCode key = 0;
    // The key at that place on a US layout (what bindings and game keys test);
    // 0 when unknown, then `key` stands for it.
    KeyCode physical = 0;
    uint16_t modifiers = 0;
    int button = 0;          // mouse button (1 left, 2 middle, 3 right) or gamepad button
    int axis = 0;            // gamepad axis
    float axis_value = 0.0f; // -1..1
    int touch_index = 0;
    int device = 0;          // gamepad instance (JoyButton, JoyAxis); free for synthetic events
    Vec2 position{0.0f};     // pixels
    Vec2 relative{0.0f};     // motion since the last event
    float wheel = 0.0f;      // +1 up
    std::string text;

    KeyCode physical_key() const { return physical ? physical : key; }
};

// Gamepad buttons and axes as the window reports them (standard pad layout).
enum GamepadButton : int {
    kPadA = 0, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
    kPadLeftShoulder, kPadRightShoulder, kPadUp, kPadDown, kPadLeft, kPadRight,
};
// Mouse buttons as InputEvent::button and bindings give them; a wheel notch
// presses and releases a button of its own at once.
enum MouseButtonCode : int {
    kMouseLeft = 1, kMouseMiddle = 2, kMouseRight = 3, kMouseWheelUp = 0x100, kMouseWheelDown = 0x101,
};
enum GamepadAxis : int { kAxisLeftX = 0, kAxisLeftY, kAxisRightX, kAxisRightY, kAxisTriggerLeft, kAxisTriggerRight };

}  // namespace eng
