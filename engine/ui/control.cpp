/*
 * Computes where a control sits on screen, which theme items it uses and what it draws. The
 * rectangle either follows from anchors and offsets in apply_anchors or is set directly, after
 * which the offsets are recomputed to match; both ways end in set_rect_raw, which reports size
 * changes. Minimum sizes and drawings are cached: setters mark them stale, and
 * combined_minimum_size and recorded_drawing rebuild them when next asked. A shared style epoch
 * makes both caches stale for all controls at once. Transforms, visibility and themes come from
 * walking up the parents, while focus and hover are kept in the tree's Gui.
 */
#include "ui/control.h"

#include <algorithm>
#include <cmath>

#include "core/scene_tree.h"
#include "ui/gui.h"

namespace eng {

namespace {
// Starts at 1 because controls remember epoch 0 at first, so a new control never takes its empty
// caches for current ones.
uint64_t g_epoch = 1;
}
uint64_t style_epoch() { return g_epoch; }
void bump_style_epoch() { ++g_epoch; }

// The interface finds its controls through this group.
Control::Control(std::string name) : Node(std::move(name)) {
    // Control::cast relies on this flag instead of a dynamic_cast.
    is_control_ = true;
    add_to_group("_ui_controls");
}
// Its children, freed after this, no longer see a control here.
Control::~Control() { is_control_ = false; }

Gui* Control::gui() const { return tree() ? &Gui::of(*tree()) : nullptr; }

Control* Control::parent_control() const { return Control::cast(parent()); }

CanvasLayer* Control::canvas_layer() const {
    // The nearest layer above wins when layers are nested.
    for (Node* n = parent(); n; n = n->parent())
        if (auto* l = dynamic_cast<CanvasLayer*>(n)) return l;
    return nullptr;
}

int Control::layer_index() const {
    CanvasLayer* l = canvas_layer();
    return l ? l->layer : 0;
}

void Control::_exit_tree() {
    // Focus is given up on the way out, so the interface does not go on naming a control that has
    // left the tree.
    if (Gui* g = gui()) {
        if (g->focus_slot() == this) g->release_focus();
    }
}

// ---- placement ----

void Control::set_rect_raw(const Rect2& r) {
    // A move alone triggers nothing: drawing is recorded in local space and the position enters
    // through local_transform. The new rectangle is stored before the hook and the signal run, so
    // both see the new size.
    bool resized_now = r.size != rect_.size;
    rect_ = r;
    if (resized_now) {
        // Wrapped text needs more height when narrower.
        if (_minimum_size_depends_on_width()) update_minimum_size();
        queue_redraw();
        _resized();
        resized.emit();
    }
}

// The inverse of apply_anchors: offset = edge - anchor * parent size. With a parent 800 wide,
// right anchor 1 and the right edge at 780, the right offset becomes -20.
void Control::update_offsets_from_rect() {
    offset_[kLeft] = rect_.position.x - anchor_[kLeft] * parent_size_.x;
    offset_[kTop] = rect_.position.y - anchor_[kTop] * parent_size_.y;
    offset_[kRight] = rect_.position.x + rect_.size.x - anchor_[kRight] * parent_size_.x;
    offset_[kBottom] = rect_.position.y + rect_.size.y - anchor_[kBottom] * parent_size_.y;
}

// Anchors are fractions of the parent, offsets are added in pixels: 800 wide with anchors 0 and 1
// and offsets 10 and -10 gives 10 to 790. Growth up to the minimum size is not written back to the
// offsets, so the rectangle returns to them once the minimum shrinks.
void Control::apply_anchors(Vec2 ps) {
    parent_size_ = ps;
    float l = anchor_[kLeft] * ps.x + offset_[kLeft];
    float t = anchor_[kTop] * ps.y + offset_[kTop];
    float r = anchor_[kRight] * ps.x + offset_[kRight];
    float b = anchor_[kBottom] * ps.y + offset_[kBottom];
    Vec2 mn = grown_size(Rect2(l, t, r - l, b - t));
    auto grow = [](float& lo, float& hi, float need, GrowDirection d) {
        // Also catches crossed edges, where hi - lo is negative.
        if (hi - lo >= need) return;
        switch (d) {
            case GrowDirection::End: hi = lo + need; break;
            case GrowDirection::Begin: lo = hi - need; break;
            case GrowDirection::Both: {
                // Grows evenly about the middle: 100 to 120 with a need of 60 has its middle at
                // 110 and becomes 80 to 140.
                float c = (lo + hi) * 0.5f;
                lo = c - need * 0.5f;
                hi = lo + need;
                break;
            }
        }
    };
    grow(l, r, mn.x, grow_horizontal);
    grow(t, b, mn.y, grow_vertical);
    set_rect_raw(Rect2(l, t, r - l, b - t));
}

void Control::fit_in_rect(const Rect2& r) {
    // The offsets below are computed against this size, so it has to be the parent's present one.
    // Without a parent control the last known size stays.
    if (Control* p = parent_control()) parent_size_ = p->size();
    // A child whose minimum exceeds the given rectangle sticks out of it to the right and below.
    set_rect_raw(Rect2(r.position, grown_size(r)));
    update_offsets_from_rect();
}

void Control::set_position(Vec2 p) {
    set_rect_raw(Rect2(p, rect_.size));
    update_offsets_from_rect();
}

// Goes through set_rect, so a size below the minimum is raised to it; set_position keeps the size
// and needs no such check.
void Control::set_size(Vec2 s) { set_rect(Rect2(rect_.position, s)); }

Vec2 Control::grown_size(const Rect2& r) {
    if (r.size.x == rect_.size.x || !_minimum_size_depends_on_width())
        return glm::max(r.size, combined_minimum_size());
    // Wrapped text needs the new width to know its height.
    Rect2 saved = rect_;
    // The width is swapped in by plain assignment so that no resize is reported, and _minimum_size
    // is called directly because the cached minimum belongs to the old width.
    rect_ = r;
    Vec2 mn = glm::max(custom_min_, _minimum_size());
    rect_ = saved;
    return glm::max(r.size, mn);
}

void Control::set_rect(const Rect2& r) {
    set_rect_raw(Rect2(r.position, grown_size(r)));
    update_offsets_from_rect();
}

// By default the rectangle stays and the offset is recomputed for the new anchor. With keep_offset
// the rectangle is not touched here; it moves at the next apply_anchors.
void Control::set_anchor(Side s, float v, bool keep_offset) {
    anchor_[s] = v;
    if (!keep_offset) update_offsets_from_rect();
}

void Control::set_offset(Side s, float v) {
    offset_[s] = v;
    // Takes effect at once, against the parent size last seen.
    apply_anchors(parent_size_);
}

namespace {
struct PresetAnchors {
    float l, t, r, b;
};
// Equal values on an axis pin the control to a point of the parent; 0 and 1 stretch it along with
// the parent.
PresetAnchors preset_anchors(LayoutPreset p) {
    switch (p) {
        case LayoutPreset::TopLeft: return {0, 0, 0, 0};
        case LayoutPreset::TopRight: return {1, 0, 1, 0};
        case LayoutPreset::BottomLeft: return {0, 1, 0, 1};
        case LayoutPreset::BottomRight: return {1, 1, 1, 1};
        case LayoutPreset::CenterLeft: return {0, 0.5f, 0, 0.5f};
        case LayoutPreset::CenterTop: return {0.5f, 0, 0.5f, 0};
        case LayoutPreset::CenterRight: return {1, 0.5f, 1, 0.5f};
        case LayoutPreset::CenterBottom: return {0.5f, 1, 0.5f, 1};
        case LayoutPreset::Center: return {0.5f, 0.5f, 0.5f, 0.5f};
        case LayoutPreset::LeftWide: return {0, 0, 0, 1};
        case LayoutPreset::TopWide: return {0, 0, 1, 0};
        case LayoutPreset::RightWide: return {1, 0, 1, 1};
        case LayoutPreset::BottomWide: return {0, 1, 1, 1};
        case LayoutPreset::VCenterWide: return {0.5f, 0, 0.5f, 1};
        case LayoutPreset::HCenterWide: return {0, 0.5f, 1, 0.5f};
        case LayoutPreset::FullRect: return {0, 0, 1, 1};
    }
    return {0, 0, 0, 0};
}
}  // namespace

void Control::set_anchors_preset(LayoutPreset p, bool keep_offsets) {
    PresetAnchors a = preset_anchors(p);
    set_anchor(kLeft, a.l, keep_offsets);
    set_anchor(kTop, a.t, keep_offsets);
    set_anchor(kRight, a.r, keep_offsets);
    set_anchor(kBottom, a.b, keep_offsets);
}

// Unlike set_anchors_preset, this moves the control to the preset's place. The anchors are written
// directly because the offsets are all replaced below.
void Control::set_anchors_and_offsets_preset(LayoutPreset p, float m) {
    PresetAnchors a = preset_anchors(p);
    anchor_[kLeft] = a.l;
    anchor_[kTop] = a.t;
    anchor_[kRight] = a.r;
    anchor_[kBottom] = a.b;
    Vec2 sz = glm::max(rect_.size, combined_minimum_size());
    // Per axis: stretched anchors keep the margin; a point anchor places the size around it.
    auto axis = [&](float lo, float hi, float size, float& off_lo, float& off_hi, GrowDirection& grow) {
        if (lo != hi) {
            off_lo = m;
            off_hi = -m;
        } else if (lo == 0.0f) {
            // The grow direction is set along with the offsets so that later growth leads away
            // from the anchored edge.
            off_lo = m;
            off_hi = m + size;
            grow = GrowDirection::End;
        } else if (lo == 1.0f) {
            // With margin 10 and size 100 the offsets are -110 and -10, ending 10 short of the
            // parent's far edge.
            off_lo = -m - size;
            off_hi = -m;
            grow = GrowDirection::Begin;
        } else {
            // The margin has no effect on a centred axis. Rounding down keeps the offset whole:
            // size 101 gives -50 and 51.
            off_lo = -std::floor(size * 0.5f);
            off_hi = off_lo + size;
            grow = GrowDirection::Both;
        }
    };
    axis(a.l, a.r, sz.x, offset_[kLeft], offset_[kRight], grow_horizontal);
    axis(a.t, a.b, sz.y, offset_[kTop], offset_[kBottom], grow_vertical);
    apply_anchors(parent_size_);
}

Vec2 Control::global_position() const { return xf_apply(global_transform(), Vec2(0.0f)); }

// Takes the box around all four transformed corners, since rotation can make any of them the
// outermost: a 100 by 50 control turned by a quarter measures 50 by 100.
Rect2 Control::global_rect() const {
    Mat3 g = global_transform();
    Vec2 c[4] = {xf_apply(g, {0, 0}), xf_apply(g, {rect_.size.x, 0}), xf_apply(g, rect_.size),
                 xf_apply(g, {0, rect_.size.y})};
    Vec2 lo = c[0], hi = c[0];
    for (auto& p : c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo, hi - lo};
}

void Control::set_custom_minimum_size(Vec2 s) {
    custom_min_ = s;
    update_minimum_size();
}

Vec2 Control::combined_minimum_size() const {
    // Children coming or going change what a container needs.
    if (min_dirty_ || min_epoch_ != g_epoch || min_children_ != child_count()) {
        // Cleared before measuring, so a stale mark set during _minimum_size survives and leads to
        // another measurement.
        min_dirty_ = false;
        min_epoch_ = g_epoch;
        min_children_ = child_count();
        min_cache_ = glm::max(custom_min_, _minimum_size());
    }
    return min_cache_;
}

void Control::update_minimum_size() {
    // What a control needs feeds what every control above it needs.
    for (Node* n = this; n; n = n->parent()) {
        auto* c = Control::cast(n);
        // The chain ends at the first node that is not a control. Nothing is measured here, and
        // the signal comes from this control alone, not from those above.
        if (!c) break;
        c->min_dirty_ = true;
    }
    minimum_size_changed.emit();
}

// ---- look ----

void Control::set_scale(Vec2 s) { scale_ = s; }
// Scale, pivot and rotation are read by local_transform on demand and leave the rectangle alone,
// so these setters ask for neither layout nor redraw.
void Control::set_pivot_offset(Vec2 p) { pivot_ = p; }
void Control::set_rotation(float r) { rotation_ = r; }
void Control::set_modulate(Color c) { modulate_ = c; }
void Control::set_self_modulate(Color c) { self_modulate_ = c; }
void Control::set_alpha(float a) { modulate_.a = a; }

void Control::set_visible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    // A container counts its visible children, so showing or hiding one changes what it needs.
    if (Control* p = parent_control()) p->update_minimum_size();
    if (!v) {
        // Relies on visible_ being cleared already: a focused control below this one then tests as
        // hidden and loses focus too.
        if (Gui* g = gui())
            if (Control* f = g->focus_owner(); f && (f == this || !f->is_visible_in_tree())) g->release_focus();
    }
}

// Goes all the way to the root, past layers; nodes that are neither control nor layer do not hide
// anything.
bool Control::is_visible_in_tree() const {
    for (const Node* n = this; n; n = n->parent()) {
        if (auto* c = Control::cast(n)) {
            if (!c->visible_) return false;
        } else if (auto* l = dynamic_cast<const CanvasLayer*>(n)) {
            if (!l->visible) return false;
        }
    }
    return true;
}

// Read from the right: the pivot moves to the origin, then scale, rotation and the move into
// place. At position 10 with pivot 50 and scale 2, local 50 stays at 60 while local 0 lands at
// -40.
Mat3 Control::local_transform() const {
    Mat3 m = xf_translate(rect_.position + pivot_);
    if (rotation_ != 0.0f) m = m * xf_rotate(rotation_);
    if (scale_ != Vec2(1.0f)) m = m * xf_scale(scale_);
    return m * xf_translate(-pivot_);
}

Mat3 Control::global_transform() const {
    Mat3 m = local_transform();
    for (Node* n = parent(); n; n = n->parent()) {
        if (auto* c = Control::cast(n)) {
            m = c->local_transform() * m;
        } else if (auto* l = dynamic_cast<CanvasLayer*>(n)) {
            m = xf_translate(l->offset) * m;
            // A layer starts afresh from the screen, so controls above it do not move what is
            // under it.
            break;
        }
    }
    return m;
}

Vec2 Control::to_local(Vec2 screen) const { return xf_apply(glm::inverse(global_transform()), screen); }

// ---- input ----

void Control::grab_focus() {
    if (Gui* g = gui()) g->set_focus(this);
}
void Control::release_focus() {
    // A control can drop its own focus but not that of another.
    if (Gui* g = gui(); g && g->focus_owner() == this) g->release_focus();
}
bool Control::has_focus() const {
    Gui* g = gui();
    return g && g->focus_owner() == this;
}
bool Control::is_hovered() const {
    Gui* g = gui();
    return g && g->hovered() == this;
}
void Control::accept_event() {
    if (Gui* g = gui()) g->accept_event();
}

// ---- theme ----

std::shared_ptr<Theme> Control::effective_theme() const {
    // The nearest theme is taken whole. Items it lacks are not sought in themes further up.
    for (const Node* n = this; n; n = n->parent())
        if (auto* c = Control::cast(n); c && c->theme) return c->theme;
    return Theme::fallback();
}

void Control::add_theme_stylebox_override(const std::string& n, const StyleBox& s) {
    box_overrides_[n] = s;
    update_minimum_size();
    queue_redraw();
}
// Colours do not affect size, so the minimum is left valid, unlike with the other overrides.
void Control::add_theme_color_override(const std::string& n, Color c) {
    color_overrides_[n] = c;
    queue_redraw();
}
void Control::add_theme_constant_override(const std::string& n, float v) {
    constant_overrides_[n] = v;
    update_minimum_size();
    queue_redraw();
}
void Control::add_theme_font_override(const std::string& n, std::shared_ptr<UiFont> f) {
    font_overrides_[n] = std::move(f);
    update_minimum_size();
    queue_redraw();
}
void Control::add_theme_font_size_override(const std::string& n, int size) {
    size_overrides_[n] = size;
    update_minimum_size();
    queue_redraw();
}
void Control::remove_theme_overrides() {
    box_overrides_.clear();
    color_overrides_.clear();
    constant_overrides_.clear();
    font_overrides_.clear();
    size_overrides_.clear();
    update_minimum_size();
    queue_redraw();
}

namespace {
// The types to look up in order: the variation, then the control's own type.
template <class F>
auto lookup(const Control& c, const Theme& t, F&& f) -> decltype(f(t, std::string())) {
    // The result type must test false when nothing was found, such as a null pointer or an empty
    // optional.
    if (!c.theme_type_variation.empty())
        if (auto r = f(t, c.theme_type_variation)) return r;
    return f(t, c.theme_type());
}
}  // namespace

// The nearer theme is asked for both types before the fallback theme is asked at all. A reference
// to an override is good until remove_theme_overrides clears it.
const StyleBox& Control::get_stylebox(const std::string& name) const {
    if (auto it = box_overrides_.find(name); it != box_overrides_.end()) return it->second;
    for (auto th : {effective_theme(), Theme::fallback()}) {
        const StyleBox* s = lookup(*this, *th, [&](const Theme& t, const std::string& ty) { return t.stylebox(ty, name); });
        if (s) return *s;
    }
    static const StyleBox kNone = StyleBox::none();
    return kNone;
}

// Looks at overrides and the theme in force but not at the fallback theme, so it can answer false
// where get_stylebox still finds a box.
bool Control::has_stylebox(const std::string& name) const {
    if (box_overrides_.count(name)) return true;
    auto th = effective_theme();
    return lookup(*this, *th, [&](const Theme& t, const std::string& ty) { return t.stylebox(ty, name); }) != nullptr;
}

Color Control::get_color(const std::string& name, Color fallback) const {
    if (auto it = color_overrides_.find(name); it != color_overrides_.end()) return it->second;
    for (auto th : {effective_theme(), Theme::fallback()})
        if (auto c = lookup(*this, *th, [&](const Theme& t, const std::string& ty) { return t.color(ty, name); }))
            return *c;
    return fallback;
}

float Control::get_constant(const std::string& name, float fallback) const {
    if (auto it = constant_overrides_.find(name); it != constant_overrides_.end()) return it->second;
    for (auto th : {effective_theme(), Theme::fallback()})
        if (auto c = lookup(*this, *th, [&](const Theme& t, const std::string& ty) { return t.constant(ty, name); }))
            return *c;
    return fallback;
}

std::shared_ptr<UiFont> Control::get_font(const std::string& name) const {
    // A null font override counts as unset.
    if (auto it = font_overrides_.find(name); it != font_overrides_.end() && it->second) return it->second;
    auto th = effective_theme();
    if (auto f = lookup(*this, *th, [&](const Theme& t, const std::string& ty) { return t.font(ty, name); })) return f;
    if (th->default_font) return th->default_font;
    return default_font();
}

int Control::get_font_size(const std::string& name) const {
    if (auto it = size_overrides_.find(name); it != size_overrides_.end()) return it->second;
    auto th = effective_theme();
    if (auto s = lookup(*this, *th, [&](const Theme& t, const std::string& ty) { return t.font_size(ty, name); }))
        return *s;
    // The size comes from the theme in force; the fallback theme is not consulted separately.
    return th->default_font_size;
}

// ---- drawing ----

void Control::queue_redraw() { redraw_ = true; }

const DrawList& Control::recorded_drawing() {
    // The epoch and the atlas generation are read before drawing. Should drawing itself change
    // either, the stored value is already old and the next call records again.
    uint64_t tv = g_epoch;
    if (tv != drawn_style_epoch_) redraw_ = true;
    // Text drawn before the glyph atlas started over points at stale pictures.
    int gen = ui_atlas_generation();
    if (gen != drawn_atlas_generation_) redraw_ = true;
    if (redraw_) {
        drawing_.clear();
        _draw(drawing_);
        if (on_draw) on_draw(*this, drawing_);
        // The drawing state is put back to neutral, so the next recording does not inherit what
        // _draw or on_draw left set.
        drawing_.transform = Mat3(1.0f);
        drawing_.modulate = Color(1, 1, 1, 1);
        drawing_.blend = BlendMode::Mix;
        drawing_.clip.reset();
        // Cleared after drawing, so a queue_redraw made inside _draw or on_draw does not cause
        // another round.
        redraw_ = false;
        drawn_style_epoch_ = tv;
        drawn_atlas_generation_ = gen;
    }
    return drawing_;
}

// Places direct child controls, hidden ones included, and does not descend further.
void Control::_layout_children() {
    for (auto& ch : children())
        if (auto* c = Control::cast(ch.get())) c->apply_anchors(rect_.size);
}

}  // namespace eng
