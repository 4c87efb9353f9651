#include "ui/containers.h"

#include <algorithm>
#include <cmath>

namespace eng {

std::vector<Control*> Container::layout_children() const {
    std::vector<Control*> out;
    for (size_t i = 0; i < child_count(); ++i)
        if (auto* c = Control::cast(child(i)); c && c->visible() && !c->is_queued_for_deletion())
            out.push_back(c);
    return out;
}

void Container::fit_child(Control* c, const Rect2& r) {
    Vec2 mn = c->combined_minimum_size();
    Rect2 out = r;
    auto axis = [&](uint8_t flags, float& pos, float& size, float min) {
        if (flags & kSizeFill) return;
        float s = std::min(min, size);
        if (flags & kSizeShrinkCenter)
            pos += std::floor((size - s) * 0.5f);
        else if (flags & kSizeShrinkEnd)
            pos += size - s;
        size = s;
    };
    axis(c->size_flags_horizontal, out.position.x, out.size.x, mn.x);
    axis(c->size_flags_vertical, out.position.y, out.size.y, mn.y);
    c->fit_in_rect(out);
}

// ---- boxes ----

Vec2 BoxContainer::_minimum_size() const {
    float sep = get_constant("separation", 4.0f);
    Vec2 m(0.0f);
    int n = 0;
    for (Control* c : layout_children()) {
        Vec2 cm = c->combined_minimum_size();
        if (vertical_) {
            m.y += cm.y;
            m.x = std::max(m.x, cm.x);
        } else {
            m.x += cm.x;
            m.y = std::max(m.y, cm.y);
        }
        ++n;
    }
    if (n > 1) (vertical_ ? m.y : m.x) += sep * (n - 1);
    return m;
}

void BoxContainer::_layout_children() {
    std::vector<Control*> kids = layout_children();
    if (kids.empty()) return;
    float sep = get_constant("separation", 4.0f);
    int ax = vertical_ ? 1 : 0, cross = 1 - ax;
    float total = size()[ax];
    std::vector<float> len(kids.size());
    std::vector<bool> grows(kids.size());
    float used = sep * static_cast<float>(kids.size() - 1);
    float ratio_sum = 0.0f;
    for (size_t i = 0; i < kids.size(); ++i) {
        len[i] = kids[i]->combined_minimum_size()[ax];
        used += len[i];
        uint8_t f = vertical_ ? kids[i]->size_flags_vertical : kids[i]->size_flags_horizontal;
        grows[i] = (f & kSizeExpand) != 0;
        if (grows[i]) ratio_sum += kids[i]->size_flags_stretch_ratio;
    }
    float extra = std::max(0.0f, total - used);
    if (ratio_sum > 0.0f) {
        // Share the room by stretch ratio; a child whose share is under its
        // minimum keeps the minimum and drops out of the sharing.
        std::vector<bool> fixed(kids.size(), false);
        float room = extra;
        for (size_t i = 0; i < kids.size(); ++i)
            if (grows[i]) room += len[i];
        bool again = true;
        while (again) {
            again = false;
            float rs = 0.0f;
            for (size_t i = 0; i < kids.size(); ++i)
                if (grows[i] && !fixed[i]) rs += kids[i]->size_flags_stretch_ratio;
            if (rs <= 0.0f) break;
            for (size_t i = 0; i < kids.size(); ++i) {
                if (!grows[i] || fixed[i]) continue;
                float share = room * kids[i]->size_flags_stretch_ratio / rs;
                float mn = kids[i]->combined_minimum_size()[ax];
                if (share < mn) {
                    fixed[i] = true;
                    len[i] = mn;
                    room -= mn;
                    again = true;
                    break;
                }
            }
            if (!again)
                for (size_t i = 0; i < kids.size(); ++i)
                    if (grows[i] && !fixed[i]) len[i] = room * kids[i]->size_flags_stretch_ratio / rs;
        }
        extra = 0.0f;
    }
    float pos = 0.0f;
    if (alignment == BoxAlign::Center) pos = std::floor(extra * 0.5f);
    if (alignment == BoxAlign::End) pos = extra;
    for (size_t i = 0; i < kids.size(); ++i) {
        float l = std::round(len[i]);
        Rect2 r;
        r.position[ax] = std::round(pos);
        r.size[ax] = l;
        r.position[cross] = 0.0f;
        r.size[cross] = size()[cross];
        fit_child(kids[i], r);
        pos += len[i] + sep;
    }
}

// ---- grid ----

namespace {
struct GridSizes {
    std::vector<float> cols, rows;
    std::vector<bool> col_expand, row_expand;
};
GridSizes grid_sizes(const std::vector<Control*>& kids, int columns) {
    GridSizes g;
    int cols = std::max(1, columns);
    int rows = (static_cast<int>(kids.size()) + cols - 1) / cols;
    g.cols.assign(std::min<size_t>(cols, kids.size()), 0.0f);
    g.col_expand.assign(g.cols.size(), false);
    g.rows.assign(rows, 0.0f);
    g.row_expand.assign(rows, false);
    for (size_t i = 0; i < kids.size(); ++i) {
        size_t c = i % cols, r = i / cols;
        Vec2 m = kids[i]->combined_minimum_size();
        g.cols[c] = std::max(g.cols[c], m.x);
        g.rows[r] = std::max(g.rows[r], m.y);
        if (kids[i]->size_flags_horizontal & kSizeExpand) g.col_expand[c] = true;
        if (kids[i]->size_flags_vertical & kSizeExpand) g.row_expand[r] = true;
    }
    return g;
}
}  // namespace

Vec2 GridContainer::_minimum_size() const {
    auto kids = layout_children();
    GridSizes g = grid_sizes(kids, columns);
    float hs = get_constant("h_separation", 4.0f), vs = get_constant("v_separation", 4.0f);
    Vec2 m(0.0f);
    for (float c : g.cols) m.x += c;
    for (float r : g.rows) m.y += r;
    if (g.cols.size() > 1) m.x += hs * (g.cols.size() - 1);
    if (g.rows.size() > 1) m.y += vs * (g.rows.size() - 1);
    return m;
}

void GridContainer::_layout_children() {
    auto kids = layout_children();
    if (kids.empty()) return;
    GridSizes g = grid_sizes(kids, columns);
    float hs = get_constant("h_separation", 4.0f), vs = get_constant("v_separation", 4.0f);
    auto spread = [](std::vector<float>& s, const std::vector<bool>& ex, float room) {
        int n = static_cast<int>(std::count(ex.begin(), ex.end(), true));
        if (n == 0 || room <= 0.0f) return;
        for (size_t i = 0; i < s.size(); ++i)
            if (ex[i]) s[i] += room / n;
    };
    Vec2 mn = _minimum_size();
    spread(g.cols, g.col_expand, size().x - mn.x);
    spread(g.rows, g.row_expand, size().y - mn.y);
    int cols = std::max(1, columns);
    std::vector<float> x(g.cols.size()), y(g.rows.size());
    for (size_t i = 1; i < x.size(); ++i) x[i] = x[i - 1] + g.cols[i - 1] + hs;
    for (size_t i = 1; i < y.size(); ++i) y[i] = y[i - 1] + g.rows[i - 1] + vs;
    for (size_t i = 0; i < kids.size(); ++i) {
        size_t c = i % cols, r = i / cols;
        fit_child(kids[i], Rect2(std::round(x[c]), std::round(y[r]), std::round(g.cols[c]), std::round(g.rows[r])));
    }
}

// ---- flow ----

float FlowContainer::rows_height(float width, int* rows_out) const {
    float hs = get_constant("h_separation", 4.0f), vs = get_constant("v_separation", 4.0f);
    float x = 0.0f, h = 0.0f, row_h = 0.0f;
    int rows = 0;
    for (Control* c : layout_children()) {
        Vec2 m = c->combined_minimum_size();
        if (x > 0.0f && x + m.x > width) {
            h += row_h + vs;
            x = 0.0f;
            row_h = 0.0f;
        }
        if (x == 0.0f) ++rows;
        x += m.x + hs;
        row_h = std::max(row_h, m.y);
    }
    if (rows_out) *rows_out = rows;
    return rows ? h + row_h : 0.0f;
}

Vec2 FlowContainer::_minimum_size() const {
    float widest = 0.0f;
    for (Control* c : layout_children()) widest = std::max(widest, c->combined_minimum_size().x);
    float w = std::max(size().x, widest);
    return {widest, rows_height(w, nullptr)};
}

void FlowContainer::_layout_children() {
    float hs = get_constant("h_separation", 4.0f), vs = get_constant("v_separation", 4.0f);
    float width = size().x;
    auto kids = layout_children();
    // Rows first, then each row placed by the alignment.
    std::vector<std::vector<Control*>> rows;
    float x = 0.0f;
    for (Control* c : kids) {
        float w = c->combined_minimum_size().x;
        if (rows.empty() || (x > 0.0f && x + w > width)) {
            rows.emplace_back();
            x = 0.0f;
        }
        rows.back().push_back(c);
        x += w + hs;
    }
    rows_ = static_cast<int>(rows.size());
    float y = 0.0f;
    for (auto& row : rows) {
        float row_w = -hs, row_h = 0.0f;
        for (Control* c : row) {
            Vec2 m = c->combined_minimum_size();
            row_w += m.x + hs;
            row_h = std::max(row_h, m.y);
        }
        float px = 0.0f;
        if (alignment == BoxAlign::Center) px = std::floor((width - row_w) * 0.5f);
        if (alignment == BoxAlign::End) px = width - row_w;
        for (Control* c : row) {
            Vec2 m = c->combined_minimum_size();
            fit_child(c, Rect2(std::round(px), std::round(y), m.x, row_h));
            px += m.x + hs;
        }
        y += row_h + vs;
    }
}

// ---- centre ----

Vec2 CenterContainer::_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : layout_children()) m = glm::max(m, c->combined_minimum_size());
    return m;
}

void CenterContainer::_layout_children() {
    for (Control* c : layout_children()) {
        Vec2 m = c->combined_minimum_size();
        c->fit_in_rect(Rect2(glm::floor((size() - m) * 0.5f), m));
    }
}

// ---- panel container ----

Vec2 PanelContainer::_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : layout_children()) m = glm::max(m, c->combined_minimum_size());
    return m + get_stylebox("panel").minimum_size();
}

void PanelContainer::_layout_children() {
    Rect2 inner = get_stylebox("panel").content_rect(Rect2(Vec2(0.0f), size()));
    for (Control* c : layout_children()) fit_child(c, inner);
}

void PanelContainer::_draw(DrawList& dl) { dl.style_box(get_stylebox("panel"), Rect2(Vec2(0.0f), size())); }

// ---- scroll ----

namespace {
// The bar, a child drawn over the content; input goes to the container.
class ScrollBarView : public Control {
public:
    ScrollBarView() : Control("ScrollBar") { mouse_filter = MouseFilter::Ignore; }
    void _draw(DrawList& dl) override {
        auto* sc = dynamic_cast<ScrollContainer*>(parent());
        if (!sc) return;
        dl.style_box(sc->get_stylebox("scroll"), Rect2(Vec2(0.0f), size()));
        Rect2 g = sc->grabber_rect();
        g.position -= position();
        const char* name = sc->dragging() ? "grabber_pressed" : (sc->is_hovered() ? "grabber_highlight" : "grabber");
        const StyleBox& track = sc->get_stylebox("scroll");
        Rect2 inner(g.position + Vec2(track.margin(kLeft), 0.0f),
                    Vec2(std::max(1.0f, g.size.x - track.margin(kLeft) - track.margin(kRight)), g.size.y));
        dl.style_box(sc->get_stylebox(name), inner);
    }
};
}  // namespace

ScrollContainer::ScrollContainer(std::string name) : Container(std::move(name)) {
    clip_contents = true;
    mouse_filter = MouseFilter::Stop;
    bar_ = Weak<Control>(make_child<ScrollBarView>());
}

Control* ScrollContainer::content() const {
    for (Control* c : layout_children())
        if (c != bar_.get()) return c;
    return nullptr;
}

Vec2 ScrollContainer::_minimum_size() const {
    // Only the width is needed; the height scrolls.
    Control* c = content();
    float w = c ? c->combined_minimum_size().x : 0.0f;
    return {w + get_constant("scroll_width", 10.0f), 0.0f};
}

float ScrollContainer::max_scroll() const { return std::max(0.0f, content_h_ - size().y); }
bool ScrollContainer::scrollbar_visible() const { return content_h_ > size().y + 0.5f; }

void ScrollContainer::set_scroll_vertical(float v) {
    float nv = std::clamp(std::round(v), 0.0f, max_scroll());
    if (nv == scroll_) return;
    scroll_ = nv;
    if (Control* c = content()) c->set_position(Vec2(c->position().x, -scroll_));
    queue_redraw();
}

void ScrollContainer::_layout_children() {
    if (Control* b = bar_.get()) {
        if (child(child_count() - 1) != b) move_child(b, child_count() - 1);
        float bw = get_constant("scroll_width", 10.0f);
        b->fit_in_rect(Rect2(size().x - bw, 0.0f, bw, size().y));
    }
    Control* c = content();
    if (!c) {
        content_h_ = 0.0f;
        return;
    }
    float bar = get_constant("scroll_width", 10.0f);
    // The content is as wide as the window minus the bar (when one is needed) and as tall as it needs.
    float h = c->combined_minimum_size().y;
    bool need_bar = h > size().y + 0.5f;
    float w = std::max(0.0f, size().x - (need_bar ? bar : 0.0f));
    h = std::max(h, size().y);
    content_h_ = c->combined_minimum_size().y;
    scroll_ = std::clamp(scroll_, 0.0f, max_scroll());
    c->fit_in_rect(Rect2(0.0f, -scroll_, w, h));
    content_h_ = std::max(content_h_, c->size().y);
    scroll_ = std::clamp(scroll_, 0.0f, max_scroll());
    if (Control* b = bar_.get()) {
        b->set_visible(scrollbar_visible());
        b->queue_redraw();
    }
}

Rect2 ScrollContainer::grabber_rect() const {
    float bar = get_constant("scroll_width", 10.0f);
    float track_h = size().y;
    float gh = std::max(bar * 2.0f, track_h * size().y / std::max(1.0f, content_h_));
    float gy = max_scroll() > 0.0f ? (track_h - gh) * scroll_ / max_scroll() : 0.0f;
    return {size().x - bar, gy, bar, gh};
}

void ScrollContainer::_draw(DrawList&) {}

void ScrollContainer::_gui_input(const InputEvent& ev) {
    if (ev.type == InputEventType::MouseWheel) {
        if (!scrollbar_visible()) return;
        accept_event();
        set_scroll_vertical(scroll_ - ev.wheel * wheel_step);
        return;
    }
    if (ev.type == InputEventType::MouseButton && ev.button == 1) {
        if (ev.pressed && scrollbar_visible() && ev.position.x >= size().x - get_constant("scroll_width", 10.0f)) {
            accept_event();
            Rect2 g = grabber_rect();
            if (!g.has_point(ev.position)) {
                // A click on the track pages toward it.
                set_scroll_vertical(scroll_ + (ev.position.y < g.position.y ? -size().y : size().y));
                return;
            }
            dragging_ = true;
            drag_from_ = ev.position.y;
            drag_scroll_ = scroll_;
            queue_redraw();
        } else if (!ev.pressed && dragging_) {
            accept_event();
            dragging_ = false;
            queue_redraw();
        }
        return;
    }
    if (ev.type == InputEventType::MouseMotion && dragging_) {
        accept_event();
        Rect2 g = grabber_rect();
        float travel = std::max(1.0f, size().y - g.size.y);
        set_scroll_vertical(drag_scroll_ + (ev.position.y - drag_from_) * max_scroll() / travel);
    }
}

// ---- tabs ----

TabContainer::TabContainer(std::string name) : Container(std::move(name)) { mouse_filter = MouseFilter::Stop; }

std::vector<Control*> TabContainer::pages() const {
    std::vector<Control*> out;
    for (size_t i = 0; i < child_count(); ++i)
        if (auto* c = Control::cast(child(i)); c && !c->is_queued_for_deletion()) out.push_back(c);
    return out;
}

void TabContainer::set_current_tab(int i) {
    auto p = pages();
    if (p.empty()) return;
    i = std::clamp(i, 0, static_cast<int>(p.size()) - 1);
    bool changed = i != current_;
    current_ = i;
    for (int k = 0; k < static_cast<int>(p.size()); ++k) p[k]->set_visible(k == current_);
    queue_redraw();
    if (changed) tab_changed.emit(current_);
}

void TabContainer::set_tab_title(int i, const std::string& t) {
    if (i < 0) return;
    if (static_cast<int>(titles_.size()) <= i) titles_.resize(i + 1);
    titles_[i] = t;
    update_minimum_size();
    queue_redraw();
}

std::string TabContainer::tab_title(int i) const {
    if (i >= 0 && i < static_cast<int>(titles_.size()) && !titles_[i].empty()) return titles_[i];
    auto p = pages();
    return i >= 0 && i < static_cast<int>(p.size()) ? p[i]->name() : std::string();
}

float TabContainer::tab_height() const {
    return get_font()->line_height(get_font_size()) + get_stylebox("tab_selected").minimum_size().y;
}

std::vector<Rect2> TabContainer::tab_rects() const {
    std::vector<Rect2> out;
    float x = 0.0f, h = tab_height();
    const StyleBox& sb = get_stylebox("tab_selected");
    for (int i = 0; i < tab_count(); ++i) {
        float w = get_font()->measure(tab_title(i), get_font_size()) + sb.minimum_size().x;
        out.emplace_back(x, 0.0f, w, h);
        x += w;
    }
    return out;
}

Vec2 TabContainer::_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : pages()) m = glm::max(m, c->combined_minimum_size());
    m += get_stylebox("panel").minimum_size();
    float tabs_w = 0.0f;
    for (const Rect2& r : tab_rects()) tabs_w = std::max(tabs_w, r.end().x);
    return {std::max(m.x, tabs_w), m.y + tab_height()};
}

void TabContainer::_layout_children() {
    auto p = pages();
    if (p.empty()) return;
    current_ = std::clamp(current_, 0, static_cast<int>(p.size()) - 1);
    float th = tab_height();
    Rect2 body(0.0f, th, size().x, std::max(0.0f, size().y - th));
    Rect2 inner = get_stylebox("panel").content_rect(body);
    for (int k = 0; k < static_cast<int>(p.size()); ++k) {
        p[k]->set_visible(k == current_);
        if (k == current_) fit_child(p[k], inner);
    }
}

void TabContainer::_draw(DrawList& dl) {
    float th = tab_height();
    dl.style_box(get_stylebox("panel"), Rect2(0.0f, th, size().x, std::max(0.0f, size().y - th)));
    auto rects = tab_rects();
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        bool sel = i == current_;
        const StyleBox& sb = get_stylebox(sel ? "tab_selected" : (i == hover_tab_ ? "tab_hovered" : "tab_unselected"));
        dl.style_box(sb, rects[i]);
        Rect2 c = sb.content_rect(rects[i]);
        dl.text(tab_title(i), c.position, get_font(), get_font_size(),
                get_color(sel ? "font_selected_color" : "font_unselected_color", Color(1, 1, 1, 1)));
    }
}

void TabContainer::_gui_input(const InputEvent& ev) {
    auto rects = tab_rects();
    auto tab_at = [&](Vec2 p) {
        for (int i = 0; i < static_cast<int>(rects.size()); ++i)
            if (rects[i].has_point(p)) return i;
        return -1;
    };
    if (ev.type == InputEventType::MouseMotion) {
        int h = tab_at(ev.position);
        if (h != hover_tab_) {
            hover_tab_ = h;
            queue_redraw();
        }
    } else if (ev.type == InputEventType::MouseButton && ev.pressed && ev.button == 1) {
        int t = tab_at(ev.position);
        if (t >= 0) {
            accept_event();
            set_current_tab(t);
        }
    }
}

}  // namespace eng
