#pragma once
// On-screen touch controls (overlay layer 9): a stick on the left for moving,
// a free area for turning the camera and 21 round buttons that hold an input
// action or send the keys a keyboard would. Hidden while any menu is open.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/input_event.h"
#include "core/math.h"
#include "ui/basic.h"
#include "ui/control.h"

namespace vq {

class main;

// One round button of the pad.
struct TouchButton {
    std::string name;
    std::string label;
    eng::KeyCode key = 0;  // 0: an action button
    std::string action;    // the action held instead of a key
    bool hold = false;     // held while the finger stays down, else a tap
    float fx = 0, fy = 0, fr = 0;
    eng::Vec2 pos{0.0f};  // centre in pixels, from the layout
    float r = 0;          // radius in pixels
    int touch = -1;       // the finger holding it
    bool shown = false;   // its visibility of the last frame
};

class touch : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 9;
    // Camera turn per pixel of drag, times the player's sensitivity.
    static constexpr double LOOK_SENS = 0.0055;
    static constexpr float STICK_R = 0.13f;      // of the window's height
    static constexpr float STICK_DEAD = 0.08f;   // a share at or below this presses nothing
    static constexpr float HIT = 1.15f;          // of a button's radius
    static constexpr float STICK_AREA_X = 0.42f;
    static constexpr float STICK_AREA_TOP = 0.25f;
    static constexpr double PITCH_MIN = -1.2, PITCH_MAX = 0.35;
    static constexpr int BUZZ_MS = 12;
    // Marks the pad's key events.
    static constexpr int DEVICE = 77;

    touch();

    vq::main* main = nullptr;

    // On a mobile device or with "--tactil"; fixed at creation.
    bool active = false;
    // Empty while inactive.
    std::vector<TouchButton> buttons;

    // The stick: the finger holding it, its origin and its vector (length at most 1).
    int stick_touch = -1;
    eng::Vec2 stick_origin{0.0f};
    eng::Vec2 stick_vec{0.0f};
    // The finger turning the camera.
    int look_touch = -1;

    // The pad shows this frame.
    bool shown = false;
    // The "usar" button glows: the interaction prompt offers [E].
    bool glow = false;
    // Redraws asked for and vibrations given (tests read them).
    int redraws = 0;
    int buzzes = 0;

    eng::Weak<eng::DrawingSurface> surface;

    bool menu_open() const;
    bool _shown(const TouchButton& b) const;
    TouchButton* button(const std::string& name);
    // A key event as the keyboard would give it, fed into the input stream.
    void _key(eng::KeyCode k, bool down);
    // Centres and radii from the window's size.
    void _layout();

    void _ready() override;
    void _process(double delta) override;
    void _input(const eng::InputEvent& ev) override;

private:
    void _down(TouchButton& b);
    void _up(TouchButton& b);
    // Frees the stick, the look finger, every held button and the pad's actions.
    void _release();
    void _drive_stick();
    void _draw(eng::DrawList& d);
    eng::Vec2 laid_for_{0.0f};
    eng::Vec2 look_last_{0.0f};
    std::array<bool, 4> stick_pressed_{};
    bool dirty_ = true;
};

}  // namespace vq
