#pragma once
// Text controls: a label in one face, and rich text with bold and colour markup.
#include <string>

#include "ui/control.h"

namespace eng {

// Theme items: font, font_size, font_color, font_outline_color,
// font_shadow_color, outline_size, shadow_offset_x, shadow_offset_y, line_spacing.
class Label : public Control {
public:
    explicit Label(std::string text = {}, std::string name = "Label");

    const std::string& text() const { return text_; }
    void set_text(std::string t);
    HAlign horizontal_alignment() const { return halign_; }
    void set_horizontal_alignment(HAlign a);
    VAlign vertical_alignment() const { return valign_; }
    void set_vertical_alignment(VAlign a);
    // Breaks lines at blanks to fit the control's width.
    bool autowrap() const { return autowrap_; }
    void set_autowrap(bool on);
    // Shows the text upper-cased (accented letters too).
    bool uppercase() const { return uppercase_; }
    void set_uppercase(bool on);

    // Shorthands for the usual overrides.
    void set_font_color(Color c) { add_theme_color_override("font_color", c); }
    void set_font_size(int px) { add_theme_font_size_override("font_size", px); }
    void set_outline(int px, Color c = {0, 0, 0, 1});
    void set_shadow(Color c, Vec2 offset);

    // The laid-out text at the current width.
    TextBlock layout() const;
    int line_count() const { return static_cast<int>(layout().lines.size()); }

    std::string theme_type() const override { return "Label"; }
    bool _minimum_size_depends_on_width() const override { return autowrap_; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;

private:
    std::string text_;
    HAlign halign_ = HAlign::Left;
    VAlign valign_ = VAlign::Top;
    bool autowrap_ = false;
    bool uppercase_ = false;
};

// Text with "[b]" and "[color=#rrggbb]" (see parse_markup); other brackets
// show as written. Theme items: normal_font, bold_font, normal_font_size,
// default_color, outline_size, font_outline_color, line_separation.
class RichTextLabel : public Control {
public:
    explicit RichTextLabel(std::string markup = {}, std::string name = "RichTextLabel");

    const std::string& text() const { return markup_; }
    void set_text(std::string markup);
    void append_text(const std::string& markup);
    void clear() { set_text({}); }
    // The text without markup.
    std::string parsed_text() const;
    // Grows to show all its text (else its height is its own).
    bool fit_content = false;
    bool autowrap = true;
    HAlign alignment = HAlign::Left;
    void set_fit_content(bool on) {
        fit_content = on;
        update_minimum_size();
    }

    TextBlock layout() const;

    std::string theme_type() const override { return "RichTextLabel"; }
    bool _minimum_size_depends_on_width() const override { return fit_content && autowrap; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;

private:
    std::string markup_;
};

}  // namespace eng
