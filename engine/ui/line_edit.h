#pragma once
// A single-line text field. While it has the focus the window sends typed
// text; Enter submits, Escape cancels.
#include <string>

#include "ui/control.h"

namespace eng {

// Theme items: normal, focus (style boxes); font_color,
// font_placeholder_color, caret_color; font, font_size.
class LineEdit : public Control {
public:
    explicit LineEdit(std::string name = "LineEdit");

    const std::string& text() const { return text_; }
    // Cut to max_length; the caret goes to the end.
    void set_text(std::string t);
    std::string placeholder;
    // Characters (code points) at most; 0 for no limit.
    int max_length() const { return max_length_; }
    void set_max_length(int n);
    bool editable = true;
    // Code points before the caret.
    int caret() const { return caret_; }
    void set_caret(int c);
    // Types text at the caret as the keyboard would (respects max_length).
    void insert_text(const std::string& utf8);
    void delete_char_before();
    void delete_char_after();
    void clear() { set_text({}); }

    Signal<const std::string&> text_changed;
    Signal<const std::string&> text_submitted;
    // Escape while focused; the field gives up the focus after it.
    Signal<> text_cancelled;

    std::string theme_type() const override { return "LineEdit"; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;
    void _gui_input(const InputEvent& ev) override;
    void _focus_changed(bool focused) override;

private:
    int caret_from_x(float x) const;
    float caret_x(int caret) const;
    std::u32string chars() const;

    std::string text_;
    int max_length_ = 0;
    int caret_ = 0;
    float scroll_ = 0.0f;
};

}  // namespace eng
