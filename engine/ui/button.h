#pragma once
// Buttons: the press logic shared by every button, the text button with a
// style per state, the check box and the option selector.
#include <string>
#include <vector>

#include "ui/control.h"

namespace eng {

enum class ButtonDrawMode : uint8_t { Normal, Hover, Pressed, Disabled, HoverPressed };

class BaseButton : public Control {
public:
    explicit BaseButton(std::string name = "BaseButton");

    bool disabled() const { return disabled_; }
    void set_disabled(bool d);
    // A toggle button stays pressed after a click until the next one.
    bool toggle_mode = false;
    bool button_pressed() const { return toggled_; }
    // Sets the toggle state; `toggled` is emitted when it changes (unless silent).
    void set_pressed(bool on, bool silent = false);
    ButtonDrawMode draw_mode() const;
    bool is_held() const { return held_; }

    Signal<> pressed;
    Signal<bool> toggled;
    Signal<> button_down;
    Signal<> button_up;

    // Presses the button as a click would (disabled buttons ignore it).
    void click();

    void _gui_input(const InputEvent& ev) override;
    void _hover_changed(bool) override { queue_redraw(); }

private:
    bool disabled_ = false;
    bool toggled_ = false;
    bool held_ = false;
};

// Theme items: normal, hover, pressed, disabled, focus (style boxes);
// font_color, font_hover_color, font_pressed_color, font_disabled_color,
// font_outline_color; outline_size, h_separation; font, font_size.
class Button : public BaseButton {
public:
    explicit Button(std::string text = {}, std::string name = "Button");
    const std::string& text() const { return text_; }
    void set_text(std::string t);
    HAlign alignment = HAlign::Center;
    // Style box for the current state.
    const StyleBox& current_style() const;
    Color current_font_color() const;

    std::string theme_type() const override { return "Button"; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;

protected:
    // Space left of the text (check boxes put their box there).
    virtual float _icon_width() const { return 0.0f; }
    TextBlock text_layout() const;

private:
    std::string text_;
};

// Theme items: as Button, plus check_color and check_size.
class CheckBox : public Button {
public:
    explicit CheckBox(std::string text = {}, std::string name = "CheckBox");
    std::string theme_type() const override { return "CheckBox"; }
    void _draw(DrawList& dl) override;

protected:
    float _icon_width() const override;
};

// Shows the chosen item; a click opens the list above everything else.
// Theme items: as Button, plus popup (the list's box).
class OptionButton : public Button {
public:
    explicit OptionButton(std::string name = "OptionButton");
    ~OptionButton() override;
    void add_item(const std::string& text, int id = -1);
    void clear_items();
    int item_count() const { return static_cast<int>(items_.size()); }
    std::string item_text(int index) const;
    int item_id(int index) const;
    int selected() const { return selected_; }
    int selected_id() const { return item_id(selected_); }
    // Chooses an item (emits item_selected only when asked).
    void select(int index, bool emit = false);
    bool is_open() const { return popup_.get() != nullptr; }
    void open();
    void close();

    Signal<int> item_selected;

    std::string theme_type() const override { return "OptionButton"; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;

private:
    struct Item {
        std::string text;
        int id;
    };
    std::vector<Item> items_;
    int selected_ = -1;
    Weak<Node> popup_;
};

}  // namespace eng
