/*
 * Two text controls: one draws a plain string in a single style, the other parses markup into runs
 * that can differ in font. Each uses its layout() both to measure and to draw, and keeps no result
 * between calls. Setters that change the text's extent update the minimum size as well as
 * redrawing; alignment needs only the redraw.
 */
#include "ui/label.h"

#include <cmath>

namespace eng {

Label::Label(std::string text, std::string name) : Control(std::move(name)), text_(std::move(text)) {
    // Hit testing passes over the label itself, so a click on a button's caption reaches the
    // button.
    mouse_filter = MouseFilter::Ignore;
}

void Label::set_text(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    update_minimum_size();
    queue_redraw();
}
void Label::set_horizontal_alignment(HAlign a) {
    halign_ = a;
    queue_redraw();
}
void Label::set_vertical_alignment(VAlign a) {
    valign_ = a;
    queue_redraw();
}
void Label::set_autowrap(bool on) {
    autowrap_ = on;
    update_minimum_size();
    queue_redraw();
}
void Label::set_uppercase(bool on) {
    uppercase_ = on;
    update_minimum_size();
    queue_redraw();
}
// Stored as theme overrides under the names _draw() reads, not as fields.
void Label::set_outline(int px, Color c) {
    add_theme_constant_override("outline_size", static_cast<float>(px));
    add_theme_color_override("font_outline_color", c);
}
void Label::set_shadow(Color c, Vec2 offset) {
    add_theme_color_override("font_shadow_color", c);
    add_theme_constant_override("shadow_offset_x", offset.x);
    add_theme_constant_override("shadow_offset_y", offset.y);
}

TextBlock Label::layout() const {
    TextLayoutOptions o;
    o.align = halign_;
    o.uppercase = uppercase_;
    o.box_width = size().x;
    o.line_spacing = get_constant("line_spacing", 0.0f);
    // A label not yet sized wraps at its custom minimum: size 0 and minimum 200 give 200. With
    // neither, the next line keeps the width positive.
    if (autowrap_) o.wrap_width = std::max(size().x, custom_minimum_size().x);
    if (autowrap_ && o.wrap_width <= 0.0f) o.wrap_width = 1.0f;
    return layout_text(text_, get_font(), get_font_size(), o, Color(1, 1, 1, 1));
}

Vec2 Label::_minimum_size() const {
    TextBlock b = layout();
    float outline = get_constant("outline_size", 0.0f);
    Vec2 s = b.size;
    // A wrapped label can be as narrow as its parent makes it.
    if (autowrap_) s.x = 0.0f;
    // An empty label still takes one line, so it does not jump when text arrives: 24 px for a
    // BoxFont at size 20.
    if (text_.empty()) s.y = get_font()->line_height(get_font_size());
    (void)outline;
    return s;
}

void Label::_draw(DrawList& dl) {
    if (text_.empty()) return;
    TextBlock b = layout();
    float y = 0.0f;
    // Rounded to a whole pixel: (25 - 20) * 0.5 = 2.5 becomes 2. Text taller than the box gives a
    // negative y and sticks out at both ends.
    if (valign_ == VAlign::Center) y = std::floor((size().y - b.size.y) * 0.5f);
    if (valign_ == VAlign::Bottom) y = size().y - b.size.y;
    TextDrawStyle st;
    st.color = get_color("font_color", Color(1, 1, 1, 1));
    st.outline = static_cast<int>(get_constant("outline_size", 0.0f));
    st.outline_color = get_color("font_outline_color", Color(0, 0, 0, 1));
    st.shadow_color = get_color("font_shadow_color", Color(0, 0, 0, 0));
    st.shadow_offset = Vec2(get_constant("shadow_offset_x", 1.0f), get_constant("shadow_offset_y", 1.0f));
    dl.text(b, Vec2(0.0f, y), st);
}

// ---- rich text ----

RichTextLabel::RichTextLabel(std::string markup, std::string name)
    : Control(std::move(name)), markup_(std::move(markup)) {
    // The control can receive mouse events, yet they climb on to its parent unless a handler
    // accepts them.
    mouse_filter = MouseFilter::Pass;
}

void RichTextLabel::set_text(std::string markup) {
    if (markup == markup_) return;
    markup_ = std::move(markup);
    update_minimum_size();
    queue_redraw();
}

// The pieces are joined before parsing, so a tag opened in one may be closed in a later one.
void RichTextLabel::append_text(const std::string& markup) { set_text(markup_ + markup); }

std::string RichTextLabel::parsed_text() const { return strip_markup(markup_); }

TextBlock RichTextLabel::layout() const {
    std::shared_ptr<UiFont> font = get_font("normal_font");
    int px = get_font_size("normal_font_size");
    std::vector<TextRun> runs = parse_markup(markup_, font, px, get_color("default_color", Color(1, 1, 1, 1)));
    std::shared_ptr<UiFont> bold;
    // Bold runs change font only if the theme names one; otherwise they keep what parse_markup()
    // gave them.
    if (auto th = effective_theme(); th->font(theme_type(), "bold_font")) bold = get_font("bold_font");
    for (TextRun& r : runs)
        if (r.bold && bold) r.font = bold;
    TextLayoutOptions o;
    o.align = alignment;
    o.box_width = size().x;
    o.line_spacing = get_constant("line_separation", 0.0f);
    if (autowrap) o.wrap_width = std::max({size().x, custom_minimum_size().x, 1.0f});
    return layout_text(std::move(runs), o);
}

Vec2 RichTextLabel::_minimum_size() const {
    // Without fit_content the text asks for no room, so the size must come from elsewhere.
    if (!fit_content) return Vec2(0.0f);
    TextBlock b = layout();
    // When wrapping, the height follows from the current width, while the width itself is left to
    // the parent.
    return Vec2(autowrap ? 0.0f : b.size.x, b.size.y);
}

void RichTextLabel::_draw(DrawList& dl) {
    if (markup_.empty()) return;
    TextDrawStyle st;
    st.outline = static_cast<int>(get_constant("outline_size", 0.0f));
    st.outline_color = get_color("font_outline_color", Color(0, 0, 0, 1));
    dl.text(layout(), Vec2(0.0f), st);
}

}  // namespace eng
