/*
 * Keeps a number inside a range and shows it as a slider or a progress bar. New values pass
 * through snapped(), which applies the limits and the step. Changing a limit or the step applies
 * the current value again, so that can emit value_changed as well. The slider turns pointer, wheel
 * and key input into set_value calls, and both controls draw from ratio().
 */
#include "ui/range.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace eng {

// Steps count from min, not from zero, and rounding can pass max, hence the second clamp: with
// 0..10 and step 4, 10 rounds to 12 and comes back to 10. NaN and infinities become min; a max
// below min acts as min.
double Range::snapped(double v) const {
    if (!std::isfinite(v)) v = min_;
    v = std::clamp(v, min_, std::max(min_, max_));
    if (step_ > 0.0) {
        v = min_ + std::round((v - min_) / step_) * step_;
        v = std::clamp(v, min_, std::max(min_, max_));
    }
    return v;
}

void Range::set_min(double v) {
    min_ = v;
    set_value(value_);
    // Needed even if the value stays the same, because its place along the range may have moved.
    queue_redraw();
}
void Range::set_max(double v) {
    max_ = v;
    set_value(value_);
    queue_redraw();
}
void Range::set_step(double s) {
    step_ = s > 0.0 ? s : 0.0;
    set_value(value_);
}

void Range::set_value(double v) {
    double nv = snapped(v);
    // Also ends the loop when slots set two ranges to each other's value.
    if (nv == value_) return;
    value_ = nv;
    queue_redraw();
    value_changed.emit(value_);
}

void Range::set_value_no_signal(double v) {
    value_ = snapped(v);
    queue_redraw();
}

double Range::ratio() const {
    if (max_ <= min_) return 0.0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0);
}

// ---- slider ----

HSlider::HSlider(std::string name) : Range(std::move(name)) {
    focus_mode = FocusMode::All;
    size_flags_vertical = kSizeShrinkCenter;
}

Vec2 HSlider::_minimum_size() const {
    float r = get_constant("grabber_radius", 8.0f);
    Vec2 track = get_stylebox("slider").minimum_size();
    return {std::max(4 * r, track.x), std::max(2 * r, track.y)};
}

void HSlider::_draw(DrawList& dl) {
    float r = get_constant("grabber_radius", 8.0f);
    const StyleBox& track = get_stylebox("slider");
    float th = std::max(4.0f, track.minimum_size().y);
    float w = size().x;
    // The track is inset by the grabber's radius on both sides, which leaves the circle room at
    // either end.
    Rect2 tr(Vec2(r, std::floor((size().y - th) * 0.5f)), Vec2(std::max(0.0f, w - 2 * r), th));
    dl.style_box(track, tr);
    float gx = tr.position.x + tr.size.x * static_cast<float>(ratio());
    const StyleBox& area = get_stylebox(is_hovered() || dragging_ || has_focus() ? "grabber_area_highlight" : "grabber_area");
    if (gx > tr.position.x) dl.style_box(area, Rect2(tr.position, Vec2(gx - tr.position.x, th)));
    Color gc = get_color("grabber_color", Color(1, 1, 1, 1));
    if (!editable) gc.a *= 0.5f;
    dl.circle(Vec2(gx, size().y * 0.5f), r, gc);
}

// The inverse of the mapping in _draw: at width 116 and radius 8 the track is 100 wide, so x = 58
// gives ratio 0.5. The lower bound of 1 avoids dividing by zero in a very narrow control.
void HSlider::value_from_x(float x) {
    float r = get_constant("grabber_radius", 8.0f);
    float w = std::max(1.0f, size().x - 2 * r);
    set_ratio(std::clamp((x - r) / w, 0.0f, 1.0f));
}

void HSlider::_gui_input(const InputEvent& ev) {
    if (!editable) return;
    if (ev.type == InputEventType::MouseButton && ev.button == 1) {
        accept_event();
        dragging_ = ev.pressed;
        if (ev.pressed) value_from_x(ev.position.x);
        queue_redraw();
    } else if (ev.type == InputEventType::MouseMotion && dragging_) {
        accept_event();
        value_from_x(ev.position.x);
    } else if (ev.type == InputEventType::MouseWheel) {
        accept_event();
        // Without a step, one notch moves a twentieth of the range: 5 for 0..100.
        double st = step() > 0 ? step() : (max_value() - min_value()) / 20.0;
        set_value(value() + (ev.wheel > 0 ? st : -st));
    } else if (ev.type == InputEventType::Key && ev.pressed && (ev.key == kKeyLeft || ev.key == kKeyRight)) {
        accept_event();
        double st = step() > 0 ? step() : (max_value() - min_value()) / 20.0;
        set_value(value() + (ev.key == kKeyRight ? st : -st));
    }
}

// ---- progress bar ----

ProgressBar::ProgressBar(std::string name) : Range(std::move(name)) {
    mouse_filter = MouseFilter::Ignore;
    set_step(0.0);
}

Vec2 ProgressBar::_minimum_size() const {
    Vec2 m = glm::max(get_stylebox("background").minimum_size(), get_stylebox("fill").minimum_size());
    if (show_percentage) m.y = std::max(m.y, get_font()->line_height(get_font_size()));
    return m;
}

void ProgressBar::_draw(DrawList& dl) {
    Rect2 r(Vec2(0.0f), size());
    dl.style_box(get_stylebox("background"), r);
    float w = std::round(r.size.x * static_cast<float>(ratio()));
    if (w > 0.0f) dl.style_box(get_stylebox("fill"), Rect2(Vec2(0.0f), Vec2(w, r.size.y)));
    if (show_percentage) {
        // The cast drops the fraction, so 99.9 shows as 99% and 100% appears only when full.
        std::string t = fmt::format("{}%", static_cast<int>(ratio() * 100.0));
        TextLayoutOptions o;
        o.align = HAlign::Center;
        o.box_width = r.size.x;
        TextBlock b = layout_text(t, get_font(), get_font_size(), o);
        dl.text(b, Vec2(0.0f, std::floor((r.size.y - b.size.y) * 0.5f)),
                TextDrawStyle{get_color("font_color", Color(1, 1, 1, 1))});
    }
}

}  // namespace eng
