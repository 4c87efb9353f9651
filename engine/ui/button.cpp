#include "ui/button.h"

#include <algorithm>
#include <cmath>

#include "core/scene_tree.h"
#include "ui/gui.h"

namespace eng {

BaseButton::BaseButton(std::string name) : Control(std::move(name)) { focus_mode = FocusMode::All; }

void BaseButton::set_disabled(bool d) {
    if (d == disabled_) return;
    disabled_ = d;
    if (d) held_ = false;
    queue_redraw();
}

void BaseButton::set_pressed(bool on, bool silent) {
    if (!toggle_mode || on == toggled_) return;
    toggled_ = on;
    queue_redraw();
    if (!silent) toggled.emit(on);
}

ButtonDrawMode BaseButton::draw_mode() const {
    if (disabled_) return ButtonDrawMode::Disabled;
    bool down = held_ || toggled_;
    if (down) return is_hovered() && !held_ ? ButtonDrawMode::HoverPressed : ButtonDrawMode::Pressed;
    return is_hovered() ? ButtonDrawMode::Hover : ButtonDrawMode::Normal;
}

void BaseButton::click() {
    if (disabled_) return;
    Weak<BaseButton> self(this);
    if (toggle_mode) {
        toggled_ = !toggled_;
        queue_redraw();
        toggled.emit(toggled_);
    }
    if (self) pressed.emit();
}

void BaseButton::_gui_input(const InputEvent& ev) {
    if (ev.type == InputEventType::MouseButton && ev.button == 1) {
        accept_event();
        if (disabled_) return;
        if (ev.pressed) {
            held_ = true;
            queue_redraw();
            button_down.emit();
        } else if (held_) {
            held_ = false;
            queue_redraw();
            Weak<BaseButton> self(this);
            button_up.emit();
            // Only a release over the button counts as a click.
            if (self && _has_point(ev.position)) click();
        }
        return;
    }
    if (ev.type == InputEventType::Key && ev.pressed && !ev.echo && has_focus() &&
        (ev.key == kKeyReturn || ev.key == kKeyKpEnter || ev.key == kKeySpace)) {
        accept_event();
        click();
    }
}

// ---- Button ----

Button::Button(std::string text, std::string name) : BaseButton(std::move(name)), text_(std::move(text)) {}

void Button::set_text(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    update_minimum_size();
    queue_redraw();
}

const StyleBox& Button::current_style() const {
    switch (draw_mode()) {
        case ButtonDrawMode::Disabled: return get_stylebox("disabled");
        case ButtonDrawMode::Pressed: return get_stylebox("pressed");
        case ButtonDrawMode::HoverPressed:
            return has_stylebox("hover_pressed") ? get_stylebox("hover_pressed") : get_stylebox("pressed");
        case ButtonDrawMode::Hover: return get_stylebox("hover");
        default: return get_stylebox("normal");
    }
}

Color Button::current_font_color() const {
    Color base = get_color("font_color", Color(1, 1, 1, 1));
    switch (draw_mode()) {
        case ButtonDrawMode::Disabled: return get_color("font_disabled_color", base);
        case ButtonDrawMode::Pressed:
        case ButtonDrawMode::HoverPressed: return get_color("font_pressed_color", base);
        case ButtonDrawMode::Hover: return get_color("font_hover_color", base);
        default: return base;
    }
}

TextBlock Button::text_layout() const {
    TextLayoutOptions o;
    o.align = alignment;
    return layout_text(text_, get_font(), get_font_size(), o, Color(1, 1, 1, 1));
}

Vec2 Button::_minimum_size() const {
    Vec2 t = text_.empty() ? Vec2(0.0f) : text_layout().size;
    float icon = _icon_width();
    if (icon > 0.0f) {
        t.x += icon + (text_.empty() ? 0.0f : get_constant("h_separation", 4.0f));
        t.y = std::max(t.y, icon);
    }
    Vec2 m(0.0f);
    for (const char* s : {"normal", "hover", "pressed", "disabled"}) m = glm::max(m, get_stylebox(s).minimum_size());
    return t + m;
}

void Button::_draw(DrawList& dl) {
    const StyleBox& sb = current_style();
    Rect2 r(Vec2(0.0f), size());
    dl.style_box(sb, r);
    if (has_focus() && draw_mode() != ButtonDrawMode::Disabled) dl.style_box(get_stylebox("focus"), r);
    if (text_.empty()) return;
    Rect2 c = sb.content_rect(r);
    float icon = _icon_width();
    if (icon > 0.0f) {
        float sep = get_constant("h_separation", 4.0f);
        c.position.x += icon + sep;
        c.size.x = std::max(0.0f, c.size.x - icon - sep);
    }
    TextBlock b = text_layout();
    float x = c.position.x;
    if (alignment == HAlign::Center) x += std::floor((c.size.x - b.size.x) * 0.5f);
    if (alignment == HAlign::Right) x += c.size.x - b.size.x;
    float y = c.position.y + std::floor((c.size.y - b.size.y) * 0.5f);
    TextDrawStyle st;
    st.color = current_font_color();
    st.outline = static_cast<int>(get_constant("outline_size", 0.0f));
    st.outline_color = get_color("font_outline_color", Color(0, 0, 0, 1));
    // Lines are aligned inside the block; the block is placed in the content box.
    dl.text(b, Vec2(x, y), st);
}

// ---- CheckBox ----

CheckBox::CheckBox(std::string text, std::string name) : Button(std::move(text), std::move(name)) {
    toggle_mode = true;
    alignment = HAlign::Left;
}

float CheckBox::_icon_width() const { return get_constant("check_size", std::round(get_font_size() * 0.9f)); }

void CheckBox::_draw(DrawList& dl) {
    Button::_draw(dl);
    const StyleBox& sb = current_style();
    Rect2 c = sb.content_rect(Rect2(Vec2(0.0f), size()));
    float s = _icon_width();
    Rect2 box(Vec2(c.position.x, c.position.y + std::floor((c.size.y - s) * 0.5f)), Vec2(s));
    Color col = get_color("check_color", Color(1, 1, 1, 1));
    if (disabled()) col.a *= 0.5f;
    StyleBox frame;
    frame.draw_center = false;
    frame.corner_radius = 3;
    frame.corner_detail = 3;
    frame.set_border(2, col);
    dl.style_box(frame, box);
    if (button_pressed()) {
        StyleBox fill = StyleBox::flat(col, 2);
        fill.corner_detail = 3;
        dl.style_box(fill, box.grown(-4));
    }
}

// ---- OptionButton ----

namespace {
// The open list: a full-screen catcher that closes on a click outside, with the items in a box.
class OptionPopup : public Control {
public:
    explicit OptionPopup(OptionButton* owner) : Control("OptionPopup"), owner_(owner) {}
    Weak<OptionButton> owner_;
    Rect2 list_rect;
    float row_h = 24;
    int hover = -1;

    void _draw(DrawList& dl) override {
        OptionButton* o = owner_.get();
        if (!o) return;
        const StyleBox& sb = o->get_stylebox("popup");
        dl.style_box(sb, list_rect);
        Rect2 c = sb.content_rect(list_rect);
        auto font = o->get_font();
        int px = o->get_font_size();
        for (int i = 0; i < o->item_count(); ++i) {
            Rect2 row(c.position + Vec2(0, row_h * i), Vec2(c.size.x, row_h));
            if (i == hover || i == o->selected())
                dl.rect(row, i == hover ? Color(1, 1, 1, 0.12f) : Color(1, 1, 1, 0.06f));
            TextBlock b = layout_text(o->item_text(i), font, px);
            dl.text(b, row.position + Vec2(4.0f, std::floor((row_h - b.size.y) * 0.5f)),
                    TextDrawStyle{o->get_color("font_color", Color(1, 1, 1, 1))});
        }
    }
    int row_at(Vec2 p) const {
        OptionButton* o = owner_.get();
        if (!o || !list_rect.has_point(p)) return -1;
        Rect2 c = o->get_stylebox("popup").content_rect(list_rect);
        int i = static_cast<int>(std::floor((p.y - c.position.y) / row_h));
        return i >= 0 && i < o->item_count() ? i : -1;
    }
    void _gui_input(const InputEvent& ev) override {
        accept_event();
        OptionButton* o = owner_.get();
        if (ev.type == InputEventType::MouseMotion) {
            int h = row_at(ev.position);
            if (h != hover) {
                hover = h;
                queue_redraw();
            }
        } else if (ev.type == InputEventType::MouseButton && !ev.pressed && ev.button == 1) {
            int i = row_at(ev.position);
            if (o) {
                if (i >= 0) o->select(i, true);
                o->close();
            }
        } else if (ev.type == InputEventType::Key && ev.pressed && ev.key == kKeyEscape) {
            if (o) o->close();
        }
    }
};
}  // namespace

OptionButton::OptionButton(std::string name) : Button({}, std::move(name)) {
    alignment = HAlign::Left;
    pressed.connect([this] { open(); });
}

OptionButton::~OptionButton() {
    if (Node* p = popup_.get()) p->queue_free();
}

void OptionButton::add_item(const std::string& text, int id) {
    items_.push_back({text, id < 0 ? static_cast<int>(items_.size()) : id});
    if (selected_ < 0) select(0);
    update_minimum_size();
}

void OptionButton::clear_items() {
    items_.clear();
    selected_ = -1;
    set_text({});
}

std::string OptionButton::item_text(int i) const { return i >= 0 && i < item_count() ? items_[i].text : std::string(); }
int OptionButton::item_id(int i) const { return i >= 0 && i < item_count() ? items_[i].id : -1; }

void OptionButton::select(int index, bool emit) {
    if (index < -1 || index >= item_count()) return;
    selected_ = index;
    set_text(item_text(index));
    queue_redraw();
    if (emit) item_selected.emit(index);
}

void OptionButton::open() {
    if (is_open() || !tree() || items_.empty()) return;
    auto layer = std::make_unique<CanvasLayer>(1 << 20, "OptionLayer");
    auto* popup = layer->make_child<OptionPopup>(this);
    popup->set_anchors_preset(LayoutPreset::FullRect);
    popup->focus_mode = FocusMode::All;
    const StyleBox& sb = get_stylebox("popup");
    popup->row_h = std::ceil(get_font()->line_height(get_font_size()) + 6.0f);
    Rect2 g = global_rect();
    popup->list_rect = Rect2(Vec2(g.position.x, g.end().y + 2.0f),
                             Vec2(std::max(g.size.x, 80.0f), popup->row_h * item_count()) + sb.minimum_size());
    popup_ = Weak<Node>(tree()->root()->add_child(std::move(layer)));
    popup->grab_focus();
}

void OptionButton::close() {
    if (Node* p = popup_.get()) p->queue_free();
    popup_.reset();
}

Vec2 OptionButton::_minimum_size() const {
    Vec2 m = Button::_minimum_size();
    float widest = 0.0f;
    for (auto& it : items_) widest = std::max(widest, get_font()->measure(it.text, get_font_size()));
    float arrow = std::round(get_font_size() * 0.8f);
    m.x = std::max(m.x, widest + get_stylebox("normal").minimum_size().x) + arrow;
    return m;
}

void OptionButton::_draw(DrawList& dl) {
    Button::_draw(dl);
    // A small arrow at the right edge.
    float a = std::round(get_font_size() * 0.35f);
    const StyleBox& sb = current_style();
    Rect2 c = sb.content_rect(Rect2(Vec2(0.0f), size()));
    Vec2 mid(c.end().x - a, c.center().y);
    dl.polygon({mid + Vec2(-a, -a * 0.5f), mid + Vec2(a, -a * 0.5f), mid + Vec2(0, a * 0.5f)}, current_font_color());
}

}  // namespace eng
