/*
 * Lays out the controls of one scene tree, gathers their recorded drawings into one list and
 * routes input to them. Layout, drawing and hit testing all start from roots(), which sorts the
 * topmost controls by layer and then by tree order. Drawing follows that order and hit testing
 * runs it backwards, so the control seen on top is the one the mouse reaches. Focus, hover and the
 * mouse grab are weak references, because a handler may free a control.
 */
#include "ui/gui.h"

#include <algorithm>

#include "core/scene_tree.h"

namespace eng {

// The tree owns the Gui through gui_state, so the raw pointer in both hooks is good only while the
// tree keeps that state. The final cast relies on nothing else being stored there.
Gui& Gui::of(SceneTree& tree) {
    if (!tree.gui_state) {
        auto g = std::make_shared<Gui>(tree);
        Gui* raw = g.get();
        tree.gui_state = g;
        tree.gui_input = [raw](const InputEvent& ev) { return raw->input(ev); };
        tree.gui_update = [raw] { raw->update(); };
    }
    return *static_cast<Gui*>(tree.gui_state.get());
}

Gui::Gui(SceneTree& tree) : tree_(tree) {}

void Gui::set_viewport_size(Vec2 size) {
    // Keeps the size positive: a window reported as 0 by 0 is laid out as 1 by 1.
    size = glm::max(size, Vec2(1.0f));
    viewport_ = size;
}

namespace {
template <class F>
void walk_nodes(Node* n, F&& f) {
    f(n);
    for (size_t i = 0; i < n->child_count(); ++i) walk_nodes(n->child(i), f);
}
}  // namespace

std::vector<Control*> Gui::roots() const {
    // Controls whose parent is not a control start a tree of their own.
    struct Root {
        Control* c;
        int layer;
        std::vector<size_t> path;  // child indices from the tree's root: tree order
    };
    std::vector<Root> found;
    for (Node* n : tree_.get_nodes_in_group("_ui_controls")) {
        auto* c = static_cast<Control*>(n);
        if (c->is_queued_for_deletion() || c->parent_control()) continue;
        Root r{c, c->layer_index(), {}};
        // Climbs to the tree's root, noting each node's place among its siblings. The deepest
        // index comes first, hence the reversal: the second child of the root's first child is
        // pushed as 1, 0 and becomes 0, 1.
        for (Node* m = c; m->parent(); m = m->parent()) {
            const auto& sib = m->parent()->children();
            size_t i = 0;
            while (i < sib.size() && sib[i].get() != m) ++i;
            r.path.push_back(i);
        }
        std::reverse(r.path.begin(), r.path.end());
        found.push_back(std::move(r));
    }
    // Vectors compare element by element and a prefix sorts first: {0, 1} comes before {0, 1, 0},
    // and both before {1}. A control nested under a plain node thus follows its ancestors within a
    // layer.
    std::sort(found.begin(), found.end(), [](const Root& a, const Root& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.path < b.path;
    });
    std::vector<Control*> out;
    out.reserve(found.size());
    for (auto& r : found) out.push_back(r.c);
    return out;
}

// Parents go first, because a container sizes its children before they can place their own.
// Controls below a plain node are not reached here; they are roots themselves.
void Gui::layout(Control* c) {
    c->_layout_children();
    for (size_t i = 0; i < c->child_count(); ++i)
        if (auto* ch = Control::cast(c->child(i))) layout(ch);
}

void Gui::update() {
    for (Control* r : roots()) {
        // roots() has already filtered these, but laying out an earlier root can run handlers that
        // queue a later one for deletion.
        if (r->is_queued_for_deletion()) continue;
        r->apply_anchors(viewport_);
        layout(r);
    }
    // Uses focus_slot() so that a control waiting to be freed is still told that it lost the
    // focus.
    if (Control* f = focus_slot(); f && (f->is_queued_for_deletion() || !f->is_visible_in_tree())) release_focus();
}

std::vector<Control*> Gui::controls_in_order() const {
    std::vector<Control*> out;
    std::function<void(Control*)> add = [&](Control* c) {
        out.push_back(c);
        for (size_t i = 0; i < c->child_count(); ++i)
            if (auto* ch = Control::cast(c->child(i))) add(ch);
    };
    for (Control* r : roots()) add(r);
    return out;
}

// modulate passes down to the children, self_modulate tints only this control. With modulate alpha
// 0.5 on parent and child, the child draws at 0.25. A tint alpha of 0 therefore ends the whole
// branch, while an own alpha of 0 skips just this control's drawing.
void Gui::draw_control(Control* c, const Mat3& parent_xf, Color mod, const std::optional<Rect2>& clip) {
    if (!c->visible() || c->is_queued_for_deletion()) return;
    Mat3 xf = parent_xf * c->local_transform();
    Color m = c->modulate();
    Color tint(mod.r * m.r, mod.g * m.g, mod.b * m.b, mod.a * m.a);
    if (tint.a <= 0.0f) return;
    Color sm = c->self_modulate();
    Color own(tint.r * sm.r, tint.g * sm.g, tint.b * sm.b, tint.a * sm.a);
    const DrawList& rec = c->recorded_drawing();
    if (!rec.empty() && own.a > 0.0f) frame_.append(rec, xf, own, clip);
    std::optional<Rect2> child_clip = clip;
    // The narrower clip is for the children; the control's own drawing was added with the clip it
    // inherited.
    if (c->_clips_children()) {
        Rect2 g = c->global_rect();
        child_clip = clip ? clip->intersection(g) : g;
    }
    for (size_t i = 0; i < c->child_count(); ++i)
        if (auto* ch = Control::cast(c->child(i))) draw_control(ch, xf, tint, child_clip);
}

const DrawList& Gui::draw() {
    update();
    // The list is reused, so the reference returned by an earlier call shows the new frame from
    // here on.
    frame_.clear();
    for (Control* r : roots()) {
        CanvasLayer* layer = r->canvas_layer();
        if (layer && !layer->visible) continue;
        Mat3 base = layer ? xf_translate(layer->offset) : Mat3(1.0f);
        // Controls under a plain node take the node's place no further.
        if (!r->is_visible_in_tree()) continue;
        draw_control(r, base, Color(1, 1, 1, 1), std::nullopt);
    }
    return frame_;
}

Control* Gui::control_at(Vec2 screen) const {
    Control* found = nullptr;
    std::function<bool(Control*, const Mat3&, const std::optional<Rect2>&)> test =
        [&](Control* c, const Mat3& parent_xf, const std::optional<Rect2>& clip) -> bool {
        if (!c->visible() || c->is_queued_for_deletion()) return false;
        Mat3 xf = parent_xf * c->local_transform();
        // Takes the point into the control's own space: for an unscaled control at (100, 50),
        // screen (110, 60) becomes (10, 10). The clip is compared with the screen point instead.
        Vec2 local = xf_apply(glm::inverse(xf), screen);
        bool inside = c->_has_point(local) && (!clip || clip->has_point(screen));
        std::optional<Rect2> child_clip = clip;
        if (c->_clips_children()) {
            Rect2 g = c->global_rect();
            child_clip = clip ? clip->intersection(g) : g;
            // No child shows outside a clipping parent, so a miss ends the branch. Without
            // clipping the children are still tried, as they may stick out.
            if (!inside) return false;
        }
        // Children draw over their parent: they are tried first, last child first.
        for (size_t i = c->child_count(); i-- > 0;)
            if (auto* ch = Control::cast(c->child(i)))
                if (test(ch, xf, child_clip)) return true;
        // Ignore hides only the control itself from the mouse; its children have already had their
        // turn, and the search goes on to what lies behind.
        if (inside && c->mouse_filter != MouseFilter::Ignore) {
            found = c;
            return true;
        }
        return false;
    };
    std::vector<Control*> rs = roots();
    for (size_t i = rs.size(); i-- > 0;) {
        Control* r = rs[i];
        CanvasLayer* layer = r->canvas_layer();
        if (layer && !layer->visible) continue;
        if (!r->is_visible_in_tree()) continue;
        Mat3 base = layer ? xf_translate(layer->offset) : Mat3(1.0f);
        if (test(r, base, std::nullopt)) return found;
    }
    return nullptr;
}

Control* Gui::focus_slot() const {
    NodeHandle h = focus_.handle();
    return h.id ? static_cast<Control*>(detail::node_slot_lookup(h.id, h.generation)) : nullptr;
}

void Gui::set_focus(Control* c) {
    Control* old = focus_slot();
    if (c == old) return;
    // Stored before the callbacks, so a handler that asks for the owner sees the new one, and
    // setting the same control again returns at once.
    focus_ = Weak<Control>(c);
    if (old) {
        old->_focus_changed(false);
        old->queue_redraw();
        old->focus_exited.emit();
    }
    if (c) {
        c->_focus_changed(true);
        c->queue_redraw();
        c->focus_entered.emit();
    }
}

void Gui::release_focus() { set_focus(nullptr); }

void Gui::set_hover(Control* c) {
    // Read through get(), unlike the focus, so a control waiting to be freed is not told that the
    // mouse left.
    Control* old = hover_.get();
    if (c == old) return;
    hover_ = Weak<Control>(c);
    if (old) {
        old->_hover_changed(false);
        old->queue_redraw();
        old->mouse_exited.emit();
    }
    if (c) {
        c->_hover_changed(true);
        c->queue_redraw();
        c->mouse_entered.emit();
    }
}

void Gui::set_mouse_captured(bool on) {
    mouse_captured_ = on;
    // input() drops mouse events while captured, so a hover left here would stay lit.
    if (on) set_hover(nullptr);
    if (on_mouse_captured) on_mouse_captured(on);
}

void Gui::set_text_input(bool on) {
    if (on == text_input_) return;
    text_input_ = on;
    if (on_text_input) on_text_input(on);
}

bool Gui::deliver(Control* target, const InputEvent& ev, bool filter_stops) {
    // Mouse events stop at the first control whose filter is Stop; the wheel
    // climbs on to a scroll area above and counts as taken if it met a Stop
    // control; keys climb until a control takes them.
    bool wheel = ev.type == InputEventType::MouseWheel;
    bool met_stop = false;
    Weak<Control> cur(target);
    while (Control* c = cur.get()) {
        // Each control gets a fresh copy, because the position is rewritten in its own
        // coordinates.
        InputEvent local = ev;
        if (ev.type == InputEventType::MouseButton || ev.type == InputEventType::MouseMotion || wheel)
            local.position = c->to_local(ev.position);
        // Cleared for each control; accept_event() may set it from _gui_input() or from a
        // gui_input listener.
        accepted_ = false;
        // Either call below may free the control, so it is checked through this reference before
        // being touched again.
        Weak<Control> keep(c);
        c->_gui_input(local);
        if (keep.get()) keep->gui_input.emit(local);
        if (accepted_) return true;
        if (!keep.get()) return true;  // freed by its own handler: the event was its
        if (filter_stops && c->mouse_filter == MouseFilter::Stop) {
            if (!wheel) return true;
            met_stop = true;
        }
        Control* p = c->parent_control();
        while (p && filter_stops && p->mouse_filter == MouseFilter::Ignore) p = p->parent_control();
        cur = Weak<Control>(p);
    }
    return met_stop;
}

bool Gui::focus_next(bool backwards) {
    std::vector<Control*> all;
    for (Control* c : controls_in_order())
        if (c->focus_mode == FocusMode::All && c->is_visible_in_tree()) all.push_back(c);
    if (all.empty()) return false;
    auto it = std::find(all.begin(), all.end(), focus_.get());
    // Wraps around: with three controls, forwards from index 2 gives 3 % 3 = 0, and backwards from
    // 0 gives (0 + 3 - 1) % 3 = 2. Adding the size first keeps the sum from going below zero. With
    // no focused control in the list it starts at the first, or at the last when going backwards.
    size_t i = it == all.end() ? (backwards ? all.size() - 1 : 0)
                               : (backwards ? (it - all.begin() + all.size() - 1) % all.size()
                                            : (it - all.begin() + 1) % all.size());
    set_focus(all[i]);
    return true;
}

bool Gui::input(const InputEvent& ev) {
    switch (ev.type) {
        case InputEventType::WindowResized:
            set_viewport_size(ev.position);
            return false;
        case InputEventType::MouseMotion: {
            if (mouse_captured_) return false;
            // While a press is held, motion goes to the control that received it, even outside its
            // bounds, and the hover stays unchanged.
            if (Control* g = grab_.get()) return deliver(g, ev, true);
            Control* over = control_at(ev.position);
            set_hover(over);
            return over ? deliver(over, ev, true) : false;
        }
        case InputEventType::MouseButton: {
            if (mouse_captured_) return false;
            if (!ev.pressed) {
                Control* g = grab_.get();
                // The release of whichever button ends the grab, and goes to the pressed control
                // wherever the pointer is. The hover was frozen meanwhile, so it is worked out
                // again after delivery.
                grab_.reset();
                if (!g) return false;
                bool taken = deliver(g, ev, true);
                set_hover(control_at(ev.position));
                return taken;
            }
            Control* over = control_at(ev.position);
            if (!over) {
                if (ev.button == 1) release_focus();
                return false;
            }
            // Focus and grab are set before delivery, so the press handler already finds itself
            // focused.
            if (ev.button == 1 && over->focus_mode != FocusMode::None) set_focus(over);
            grab_ = Weak<Control>(over);
            return deliver(over, ev, true);
        }
        case InputEventType::MouseWheel: {
            if (mouse_captured_) return false;
            Control* over = control_at(ev.position);
            return over ? deliver(over, ev, true) : false;
        }
        case InputEventType::Key:
        case InputEventType::Text: {
            Control* f = focus_.get();
            if (!f) return false;
            // Tab moves the focus only if no control up the chain took it, so a control can keep
            // Tab for itself.
            if (deliver(f, ev, false)) return true;
            if (ev.type == InputEventType::Key && ev.pressed && ev.key == kKeyTab)
                return focus_next((ev.modifiers & kModShift) != 0);
            return false;
        }
        default:
            return false;
    }
}

}  // namespace eng
