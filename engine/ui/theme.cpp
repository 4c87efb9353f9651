/*
 * Keeps looks in two-level maps, one table per kind of value, keyed by type and then by item name,
 * and answers lookups by walking from a type up its chain of bases. The setters write one entry,
 * raise version_ and call bump_style_epoch(), so a new setter has to do both as well. The typed
 * lookups share find() and differ in how they hand out the result: a pointer into the table, an
 * optional copy or a shared font. fallback() fills the built-in look through the same setters.
 */
#include "ui/theme.h"

#include "ui/control.h"

namespace eng {

// Setting an existing key replaces the box in place, so a pointer handed out earlier by stylebox()
// then shows the new values.
void Theme::set_stylebox(const std::string& type, const std::string& name, const StyleBox& box) {
    boxes_[type][name] = box;
    ++version_;
    bump_style_epoch();
}
void Theme::set_color(const std::string& type, const std::string& name, Color c) {
    colors_[type][name] = c;
    ++version_;
    bump_style_epoch();
}
void Theme::set_constant(const std::string& type, const std::string& name, float v) {
    constants_[type][name] = v;
    ++version_;
    bump_style_epoch();
}
void Theme::set_font(const std::string& type, const std::string& name, std::shared_ptr<UiFont> f) {
    fonts_[type][name] = std::move(f);
    ++version_;
    bump_style_epoch();
}
void Theme::set_font_size(const std::string& type, const std::string& name, int size) {
    sizes_[type][name] = size;
    ++version_;
    bump_style_epoch();
}
// A type named as its own base is not stored, though the version still moves. A later call with
// another base replaces the earlier one, so a type has one base at a time.
void Theme::set_base_type(const std::string& type, const std::string& base) {
    if (type != base) bases_[type] = base;
    ++version_;
    bump_style_epoch();
}
// The empty string stands for "no base" and is what ends the walk in find().
std::string Theme::base_type(const std::string& type) const {
    auto it = bases_.find(type);
    return it == bases_.end() ? std::string() : it->second;
}

// The nearest entry wins. In the fallback theme "CheckBox"/"focus" has no entry of its own and is
// found one step up on "Button", while "CheckBox"/"normal" is found at once.
template <class T>
const T* Theme::find(const Table<T>& t, const std::string& type, const std::string& name) const {
    std::string ty = type;
    // At most eight types are asked. This bounds a loop such as A to B to A, which set_base_type()
    // accepts; entries further up a longer chain are not found.
    for (int depth = 0; depth < 8 && !ty.empty(); ++depth) {
        auto it = t.find(ty);
        if (it != t.end()) {
            // A type may have entries under other names but not this one, and then the search
            // still goes on to its base.
            auto jt = it->second.find(name);
            if (jt != it->second.end()) return &jt->second;
        }
        ty = base_type(ty);
    }
    return nullptr;
}

// The pointer leads into the theme's own map, so the theme must outlive its use. Adding other
// entries does not move it, because std::map keeps its nodes in place.
const StyleBox* Theme::stylebox(const std::string& type, const std::string& name) const {
    return find(boxes_, type, name);
}
std::optional<Color> Theme::color(const std::string& type, const std::string& name) const {
    const Color* c = find(colors_, type, name);
    return c ? std::optional<Color>(*c) : std::nullopt;
}
std::optional<float> Theme::constant(const std::string& type, const std::string& name) const {
    const float* c = find(constants_, type, name);
    return c ? std::optional<float>(*c) : std::nullopt;
}
// A null font stored under a key also ends the search. The caller sees the same null as for no
// entry, even if a base type has a font.
std::shared_ptr<UiFont> Theme::font(const std::string& type, const std::string& name) const {
    const auto* f = find(fonts_, type, name);
    return f ? *f : nullptr;
}
std::optional<int> Theme::font_size(const std::string& type, const std::string& name) const {
    const int* s = find(sizes_, type, name);
    return s ? std::optional<int>(*s) : std::nullopt;
}

// The static is built once, on the first call, and every caller shares that object, so a setter
// used on the result changes the look for all of them. The first call also bumps the style epoch,
// through the setters below.
std::shared_ptr<Theme> Theme::fallback() {
    static std::shared_ptr<Theme> t = [] {
        auto th = std::make_shared<Theme>();
        // This t is the theme being filled. It hides the outer static of the same name, which has
        // no value until the lambda returns.
        Theme& t = *th;
        const Color text(0.9f, 0.9f, 0.92f), dim(0.55f, 0.56f, 0.6f);
        auto box = [](Color bg, float r, float m) {
            StyleBox s = StyleBox::flat(bg, r);
            s.corner_detail = 4;
            s.set_margin_all(m);
            return s;
        };
        // The links hold for all tables at once: a VBoxContainer asked for "separation" gets
        // BoxContainer's 4, and an HSeparator gets Separator's thickness and colour.
        t.set_base_type("CheckBox", "Button");
        t.set_base_type("OptionButton", "Button");
        t.set_base_type("VBoxContainer", "BoxContainer");
        t.set_base_type("HBoxContainer", "BoxContainer");
        t.set_base_type("HFlowContainer", "FlowContainer");
        t.set_base_type("HSeparator", "Separator");
        t.set_base_type("VSeparator", "Separator");
        t.set_base_type("HSlider", "Slider");

        t.set_stylebox("Button", "normal", box(Color(0.22f, 0.24f, 0.3f), 3, 6));
        t.set_stylebox("Button", "hover", box(Color(0.3f, 0.32f, 0.4f), 3, 6));
        t.set_stylebox("Button", "pressed", box(Color(0.15f, 0.16f, 0.2f), 3, 6));
        t.set_stylebox("Button", "disabled", box(Color(0.2f, 0.2f, 0.22f, 0.6f), 3, 6));
        // A frame without a fill: the centre is off and the background fully transparent, which
        // leaves the one-pixel border.
        StyleBox focus = StyleBox::none();
        focus.empty = false;
        focus.draw_center = false;
        focus.bg = Color(0, 0, 0, 0);
        focus.set_border(1, Color(0.9f, 0.9f, 1.0f, 0.6f));
        focus.corner_radius = 3;
        t.set_stylebox("Button", "focus", focus);
        t.set_color("Button", "font_color", text);
        t.set_color("Button", "font_hover_color", Color(1, 1, 1));
        t.set_color("Button", "font_pressed_color", Color(1, 1, 1));
        t.set_color("Button", "font_disabled_color", dim);
        t.set_color("Label", "font_color", text);
        t.set_color("Label", "font_outline_color", Color(0, 0, 0, 1));
        t.set_color("RichTextLabel", "default_color", text);
        t.set_stylebox("LineEdit", "normal", box(Color(0.1f, 0.1f, 0.12f), 3, 6));
        // Fill, radius and margin repeat those of "normal", so that focus adds just the border.
        t.set_stylebox("LineEdit", "focus", box(Color(0.1f, 0.1f, 0.12f), 3, 6).set_border(1, Color(0.7f, 0.7f, 0.9f)));
        t.set_color("LineEdit", "font_color", text);
        t.set_color("LineEdit", "font_placeholder_color", dim);
        t.set_color("LineEdit", "caret_color", text);
        t.set_color("LineEdit", "selection_color", Color(0.4f, 0.5f, 0.9f, 0.4f));
        t.set_stylebox("Panel", "panel", box(Color(0.12f, 0.13f, 0.16f, 0.95f), 4, 0));
        // No base links PanelContainer to Panel, so it needs its own entry. The two differ in the
        // margin, 8 here and 0 there.
        t.set_stylebox("PanelContainer", "panel", box(Color(0.12f, 0.13f, 0.16f, 0.95f), 4, 8));
        t.set_stylebox("ProgressBar", "background", box(Color(0.1f, 0.1f, 0.1f, 0.8f), 2, 0));
        t.set_stylebox("ProgressBar", "fill", box(Color(0.4f, 0.6f, 0.9f), 2, 0));
        // set_margins() has to come after box(), which has already set all margins to 0.
        t.set_stylebox("Slider", "slider", box(Color(0.1f, 0.1f, 0.12f), 2, 0).set_margins(0, 3, 0, 3));
        t.set_stylebox("Slider", "grabber_area", box(Color(0.4f, 0.6f, 0.9f), 2, 0).set_margins(0, 3, 0, 3));
        t.set_stylebox("Slider", "grabber_area_highlight", box(Color(0.5f, 0.7f, 1.0f), 2, 0).set_margins(0, 3, 0, 3));
        t.set_color("Slider", "grabber_color", Color(0.95f, 0.95f, 1.0f));
        t.set_constant("Slider", "grabber_radius", 8);
        t.set_stylebox("ScrollContainer", "scroll", box(Color(1, 1, 1, 0.05f), 3, 0));
        t.set_stylebox("ScrollContainer", "grabber", box(Color(1, 1, 1, 0.3f), 3, 0));
        t.set_stylebox("ScrollContainer", "grabber_highlight", box(Color(1, 1, 1, 0.5f), 3, 0));
        t.set_stylebox("ScrollContainer", "grabber_pressed", box(Color(1, 1, 1, 0.6f), 3, 0));
        t.set_constant("ScrollContainer", "scroll_width", 10);
        t.set_stylebox("TabContainer", "panel", box(Color(0.12f, 0.13f, 0.16f, 0.95f), 0, 8));
        t.set_stylebox("TabContainer", "tab_selected", box(Color(0.12f, 0.13f, 0.16f, 0.95f), 3, 8));
        t.set_stylebox("TabContainer", "tab_unselected", box(Color(0.08f, 0.08f, 0.1f, 0.9f), 3, 8));
        t.set_stylebox("TabContainer", "tab_hovered", box(Color(0.16f, 0.17f, 0.21f, 0.95f), 3, 8));
        t.set_color("TabContainer", "font_selected_color", Color(1, 1, 1));
        t.set_color("TabContainer", "font_unselected_color", dim);
        t.set_constant("BoxContainer", "separation", 4);
        t.set_constant("GridContainer", "h_separation", 4);
        t.set_constant("GridContainer", "v_separation", 4);
        t.set_constant("FlowContainer", "h_separation", 4);
        t.set_constant("FlowContainer", "v_separation", 4);
        t.set_constant("Separator", "separation", 4);
        t.set_constant("Separator", "thickness", 1);
        t.set_color("Separator", "color", Color(1, 1, 1, 0.15f));
        // Own entries for these four states keep the lookup from reaching Button's filled boxes.
        // "focus" and the font colours are not set here and still come from Button.
        t.set_stylebox("CheckBox", "normal", StyleBox::none().set_margin_all(4));
        t.set_stylebox("CheckBox", "hover", StyleBox::none().set_margin_all(4));
        t.set_stylebox("CheckBox", "pressed", StyleBox::none().set_margin_all(4));
        t.set_stylebox("CheckBox", "disabled", StyleBox::none().set_margin_all(4));
        t.set_color("CheckBox", "check_color", Color(0.95f, 0.95f, 1.0f));
        // The popup is all that OptionButton adds; its state boxes and font colours are Button's.
        t.set_stylebox("OptionButton", "popup", box(Color(0.1f, 0.11f, 0.14f, 0.98f), 4, 4));
        return th;
    }();
    return t;
}

}  // namespace eng
