#pragma once
// The interface of one scene tree: the layout pass, the frame's drawing of
// every layer in order, and the routing of input to controls (the stage
// between the nodes' _input pass and their _unhandled_input). The window
// follows its wishes for mouse capture and text input through two hooks.
#include <functional>
#include <vector>

#include "core/input_event.h"
#include "ui/control.h"

namespace eng {

class SceneTree;

class Gui {
public:
    // Made and hooked into the tree on first use.
    static Gui& of(SceneTree& tree);
    explicit Gui(SceneTree& tree);
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    SceneTree& tree() const { return tree_; }

    Vec2 viewport_size() const { return viewport_; }
    // The screen's size in pixels; controls anchored to it follow at the next layout.
    void set_viewport_size(Vec2 size);

    // Places every control (anchors, containers, minimum sizes) and sends the
    // resize notifications.
    void update();
    // Layout, then the drawing of every visible layer, lowest layer first.
    const DrawList& draw();

    // The controls' stage of input routing; true when a control took the event.
    bool input(const InputEvent& ev);

    // ---- focus and hover ----
    Control* focus_owner() const { return focus_.get(); }
    // The focus owner even while it waits to be freed (its handle reads as gone then).
    Control* focus_slot() const;
    void set_focus(Control* c);
    void release_focus();
    Control* hovered() const { return hover_.get(); }
    // The control a mouse event at this screen point goes to (null: none).
    Control* control_at(Vec2 screen) const;
    // Every control in drawing order (lowest layer first, parents before children).
    std::vector<Control*> controls_in_order() const;

    // ---- the window's mouse pointer and text input ----
    void set_mouse_captured(bool on);
    bool mouse_captured() const { return mouse_captured_; }
    void set_text_input(bool on);
    bool text_input() const { return text_input_; }
    std::function<void(bool)> on_mouse_captured;
    std::function<void(bool)> on_text_input;

    // Inside a control's _gui_input: marks the event as taken.
    void accept_event() { accepted_ = true; }

private:
    std::vector<Control*> roots() const;
    bool deliver(Control* target, const InputEvent& ev, bool filter_stops);
    void set_hover(Control* c);
    void draw_control(Control* c, const Mat3& xf, Color mod, const std::optional<Rect2>& clip);
    void layout(Control* c);
    bool focus_next(bool backwards);

    SceneTree& tree_;
    Vec2 viewport_{1280.0f, 720.0f};
    Weak<Control> focus_, hover_, grab_;
    bool mouse_captured_ = false;
    bool text_input_ = false;
    bool accepted_ = false;
    DrawList frame_;
};

}  // namespace eng
