/*
 * Builds one panel at construction and refills it on each show_place(), which stores the new
 * title, rows and tabs, discards the old nodes and makes fresh ones. A filling while the menu is
 * already open skips the entrance effects, so a row's action can call show_place() again to
 * refresh the page in place. The list's height is set in a deferred call, once the new rows can be
 * measured. Opening sets main's chat_open and frees the mouse; close() asks main to release that
 * lock and captures the mouse again.
 */
#include "interface/shop.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/input.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/ui.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/ui.h"

namespace vq {

namespace {

constexpr eng::Color DIM{0.0f, 0.0f, 0.02f, 0.62f};
constexpr eng::Color CLOSE_BASE{0.22f, 0.24f, 0.3f};
constexpr eng::Color TAB_BASE{0.16f, 0.18f, 0.24f};
constexpr eng::Color CARD_OFF_EDGE{0.3f, 0.3f, 0.35f};
constexpr eng::Color NAME_OFF{0.75f, 0.77f, 0.82f};
constexpr eng::Color WHITE{1, 1, 1, 1};
constexpr float PANEL_GAP = 32.0f;
// The largest part of the viewport's height the list may take before it scrolls: 396 of 720.
constexpr float SCROLL_SHARE = 0.55f;
constexpr double DIM_FADE = 0.2;
constexpr double CARD_FADE = 0.18;
// Seconds of delay per row index: the first card starts at once, the sixth after 0.15.
constexpr double CARD_STAGGER = 0.03;

// Disabled wins over hot, so a card that cannot be used gets the faintest fill whatever the
// pointer does. The accent appears only on the 4 px left edge.
eng::StyleBox card_box(eng::Color accent, bool enabled, bool hot) {
    float a = !enabled ? 0.02f : (hot ? 0.09f : 0.045f);
    eng::StyleBox b = ui::box({1, 1, 1, a}, 12, ui::CLEAR, 0, 0, {14, 10, 12, 10});
    b.border_width[eng::kLeft] = 4;
    b.border_color = enabled ? accent : CARD_OFF_EDGE;
    return b;
}

eng::StyleBox panel_box(eng::Color accent) {
    return ui::box(ui::BG, 18, ui::darken(accent, 0.15f), 2, 22, {26, 20, 26, 22});
}

eng::Label* text_label(eng::Node* parent, const std::string& text, int px, const char* name) {
    auto* l = parent->make_child<eng::Label>(text, name);
    l->set_font_size(px);
    l->set_autowrap(true);
    l->mouse_filter = eng::MouseFilter::Ignore;
    return l;
}

// Alpha through the control's tint, as long as the control lives.
void fade(eng::Control* c, float from, float to, double seconds, double after = 0.0) {
    // Outside the tree there is nothing to run a tween, so the control keeps the alpha it has.
    if (!c->is_inside_tree()) return;
    // Set now rather than by the tween, because a delayed card would otherwise stand at its old
    // alpha until its turn came.
    c->set_alpha(from);
    // A refill can remove the card in mid-fade; the weak handle then turns the remaining steps
    // into nothing.
    eng::Weak<eng::Control> h(c);
    auto tw = c->tree()->create_tween(c);
    // The fade keeps its real duration even when the game's time is slowed.
    tw->set_ignore_time_scale(true);
    tw->tween_value(
          [h](float a) {
              if (h) h->set_alpha(a);
          },
          from, to, seconds)
        .delay(after);
}

}  // namespace

shop::shop() : eng::CanvasLayer(LAYER, "Shop") {
    // Visibility and open_ change together, in show_place() and close().
    visible = false;
    set_process_input(true);

    auto* root = make_child<eng::Control>("Root");
    root->set_anchors_preset(eng::LayoutPreset::FullRect);
    root->mouse_filter = eng::MouseFilter::Ignore;
    root->theme = ui::theme();

    // Takes every click that misses the panel, so nothing behind the menu reacts.
    auto* d = root->make_child<eng::ColorRect>(DIM, "Dim");
    d->set_anchors_preset(eng::LayoutPreset::FullRect);
    d->mouse_filter = eng::MouseFilter::Stop;
    dim = d;

    auto* centre = root->make_child<eng::CenterContainer>("Centre");
    centre->set_anchors_preset(eng::LayoutPreset::FullRect);
    centre->mouse_filter = eng::MouseFilter::Ignore;

    auto* p = centre->make_child<eng::PanelContainer>("Panel");
    // This is still the default accent; show_place() repaints the panel, title and line for each
    // title.
    p->add_theme_stylebox_override("panel", panel_box(accent));
    panel = p;

    auto* col = p->make_child<eng::VBoxContainer>("Column");
    col->add_theme_constant_override("separation", 10);
    col->mouse_filter = eng::MouseFilter::Ignore;

    auto* t = col->make_child<eng::Label>("", "Title");
    t->add_theme_font_override("font", ui::font("big"));
    t->set_font_size(38);
    t->set_font_color(accent);
    t->set_outline(6, {0, 0, 0, 0.8f});
    t->set_autowrap(true);
    t->mouse_filter = eng::MouseFilter::Ignore;
    title_l = t;

    auto* line = col->make_child<eng::ColorRect>(eng::Color{accent.r, accent.g, accent.b, 0.85f}, "AccentLine");
    line->set_custom_minimum_size({0, 3});
    line->mouse_filter = eng::MouseFilter::Ignore;
    accent_line = line;

    auto* inf = text_label(col, "", 17, "Info");
    inf->set_font_color(ui::MUTED);
    inf->hide();
    info_l = inf;

    auto* tr = col->make_child<eng::FlowContainer>("Tabs");
    tr->add_theme_constant_override("h_separation", 6);
    tr->add_theme_constant_override("v_separation", 6);
    tr->hide();
    tab_row = tr;

    auto* sc = col->make_child<eng::ScrollContainer>("Scroll");
    scroll = sc;
    auto* l = sc->make_child<eng::VBoxContainer>("List");
    l->add_theme_constant_override("separation", 8);
    l->mouse_filter = eng::MouseFilter::Ignore;
    list = l;

    auto* cb = col->make_child<eng::Button>(CLOSE_TEXT, "Close");
    cb->set_custom_minimum_size({0, 46});
    ui::button_styles(*cb, CLOSE_BASE);
    cb->pressed.connect([this] { close(); });
    close_button = cb;

    // A sibling of the centred panel and not part of the list, so nodes waiting here count neither
    // in row_count() nor in the list's measured height.
    auto* spent = root->make_child<eng::Control>("Spent");
    spent->hide();
    spent_ = spent;
}

// Rows and tabs arrive by value and are moved into the members, so they stay readable until the
// next filling, even after close().
void shop::show_place(const std::string& t, const std::string& inf, std::vector<PlaceItem> rows,
                      std::vector<PlaceTab> tab_list) {
    // Read before open_ changes below; the cards and the deferred layout both need to know whether
    // this call opened the menu.
    const bool opening = !open_;
    title = t;
    info = inf;
    items = std::move(rows);
    tabs = std::move(tab_list);

    // 1. The accent of this title.
    accent = ui::accent_for(title);
    // 2. The panel's width for this screen.
    float screen_w = tree() ? eng::Gui::of(*tree()).viewport_size().x : 1280.0f;
    if (eng::PanelContainer* p = panel.get()) {
        // A new title can bring a new accent, so the style is replaced on every filling, not only
        // on opening.
        p->add_theme_stylebox_override("panel", panel_box(accent));
        // A 1280 wide viewport gives min(760, 1248) = 760, a 400 wide one gives 368, and anything
        // under 32 stops at 0. Without a tree the width is taken as 1280.
        p->set_custom_minimum_size({std::max(0.0f, std::min(MAX_WIDTH, screen_w - PANEL_GAP)), 0.0f});
    }
    if (eng::ColorRect* line = accent_line.get()) line->set_color({accent.r, accent.g, accent.b, 0.85f});

    // 3. Title and information line.
    if (eng::Label* tl = title_l.get()) {
        tl->set_text(title);
        tl->set_font_color(accent);
    }
    if (eng::Label* il = info_l.get()) {
        il->set_text(info);
        il->set_visible(!info.empty());
    }

    // 4. What the last filling left.
    _clear_rows();

    // 5. Tabs.
    if (eng::FlowContainer* tr = tab_row.get()) tr->set_visible(!tabs.empty());
    for (const PlaceTab& tab : tabs) _add_tab(tab);

    // 6, 7. The cards, fading in one after another only on opening.
    for (size_t i = 0; i < items.size(); ++i) _add_card(i, opening);

    // 9. Opening.
    if (opening) {
        open_ = true;
        visible = true;
        // This flag is the shared input lock: the scoreboard stays closed and the touch pad hides
        // while it is set.
        if (main) main->chat_open = true;
        if (tree()) {
            eng::Gui::of(*tree()).set_mouse_captured(false);
            // A close earlier in this frame releases the lock at its end; this opening keeps it.
            tree()->call_deferred([h = eng::Weak<shop>(this)] {
                if (h && h->open_ && h->main) h->main->chat_open = true;
            });
        }
        // Only the dark backdrop fades here; the panel's own entrance waits for the deferred
        // layout.
        if (eng::ColorRect* d = dim.get()) fade(d, 0.0f, 1.0f, DIM_FADE);
    }

    // 8 (and the entrance of 9) once the frame's layout has placed everything.
    if (tree()) {
        // The shop may be gone by the time this runs, hence the weak handle; opening is captured
        // by value because open_ is already true by then.
        tree()->call_deferred([h = eng::Weak<shop>(this), opening] {
            if (h) h->_end_of_frame_layout(opening);
        });
    }
}

// Gives the scroll area the list's natural height up to the limit. In a viewport 720 high, rows
// needing 250 get 250 and no empty space, rows needing 900 get 396 and scroll.
void shop::_end_of_frame_layout(bool opening) {
    eng::ScrollContainer* sc = scroll.get();
    eng::VBoxContainer* l = list.get();
    if (!sc || !l || !tree()) return;
    eng::Gui& gui = eng::Gui::of(*tree());
    float need = l->combined_minimum_size().y;
    sc->set_custom_minimum_size({0.0f, std::min(need, SCROLL_SHARE * gui.viewport_size().y)});
    // Applies the new height at once, so the scroll reset and the entrance below work on the final
    // layout.
    gui.update();
    // Every filling begins at its first row, a refresh of an open page included.
    sc->set_scroll_vertical(0.0f);
    // open_ is tested again because close() may have run between the request and this call.
    if (opening && open_) ui::pop_in(panel.get(), 0.92f);
}

void shop::_clear_rows() {
    // The highlighted card is about to go, so the highlight is dropped while its handle still
    // leads to it.
    _set_hot(nullptr);
    cards_.clear();
    eng::Control* spent = spent_.get();
    for (eng::Node* holder : {static_cast<eng::Node*>(list.get()), static_cast<eng::Node*>(tab_row.get())}) {
        if (!holder) continue;
        // Taking the last child each time leaves the others in place, and the loop ends when the
        // holder is empty.
        while (holder->child_count() > 0) {
            eng::Node* c = holder->child(holder->child_count() - 1);
            // Ownership comes back with the node: left in this variable it is destroyed at the end
            // of the pass, handed to spent_ it survives until the queued deletion.
            std::unique_ptr<eng::Node> owned = holder->remove_child(c);
            // The button being pressed may be one of these: it lives until the end of the frame.
            if (!is_inside_tree() || !spent) continue;  // no frame to wait for: gone now
            spent->add_child(std::move(owned))->queue_free();
        }
    }
}

void shop::_click() {
    if (main && main->sfx) main->sfx->play("click");
}

void shop::_add_tab(const PlaceTab& tab) {
    auto* b = tab_row->make_child<eng::Button>(tab.text, "Tab");
    b->add_theme_font_size_override("font_size", 16);
    b->set_custom_minimum_size({0, 38});
    if (tab.active) {
        // The active tab is filled with the title's accent, which sets it apart from the neutral
        // colour of the others.
        eng::Color base = ui::darken(accent, 0.25f);
        ui::button_styles(*b, base);
        // Cannot be pressed, yet looks like any live tab.
        b->add_theme_stylebox_override("disabled", b->get_stylebox("normal"));
        b->add_theme_color_override("font_disabled_color", WHITE);
        b->set_disabled(true);
        // Returns before any handler is connected, so an active tab's cb is not used.
        return;
    }
    ui::button_styles(*b, TAB_BASE);
    // Copied because the action may call show_place(), which replaces the tabs vector while the
    // handler is still running.
    std::function<void()> cb = tab.cb;
    b->pressed.connect([this, cb] {
        _click();
        if (cb) cb();
    });
}

// Makes the card for items[index] and its entry in cards_. Called in item order on an emptied
// list, so the same index fits items, cards_ and the list's children.
void shop::_add_card(size_t index, bool fade_in) {
    const PlaceItem& it = items[index];
    auto* card = list->make_child<eng::PanelContainer>("Card");
    card->add_theme_stylebox_override("panel", card_box(accent, it.enabled, false));

    auto* row = card->make_child<eng::HBoxContainer>("Row");
    row->add_theme_constant_override("separation", 12);
    row->mouse_filter = eng::MouseFilter::Ignore;

    auto* texts = row->make_child<eng::VBoxContainer>("Texts");
    // The texts take all spare width, which pushes price and button to the card's right edge.
    texts->size_flags_horizontal = eng::kSizeExpandFill;
    texts->size_flags_vertical = eng::kSizeShrinkCenter;
    texts->add_theme_constant_override("separation", 2);
    texts->mouse_filter = eng::MouseFilter::Ignore;
    auto* name = text_label(texts, it.name, 20, "Name");
    if (!it.enabled) name->set_font_color(NAME_OFF);
    if (!it.desc.empty()) text_label(texts, it.desc, 15, "Desc")->set_font_color(ui::MUTED);

    if (it.price >= 0) {
        auto* chip = row->make_child<eng::PanelContainer>("Price");
        chip->add_theme_stylebox_override("panel", ui::box({0, 0, 0, 0.45f}, 20, ui::darken(ui::GOLD, 0.25f), 1, 0,
                                                           {12, 4, 12, 4}));
        chip->size_flags_vertical = eng::kSizeShrinkCenter;
        chip->mouse_filter = eng::MouseFilter::Ignore;
        auto* pl = chip->make_child<eng::Label>(
            it.price == 0 ? std::string("Gratis") : fmt::format("{} €", vq::main::fmt(it.price)), "Amount");
        pl->set_font_size(18);
        pl->set_font_color(ui::GOLD);
        pl->mouse_filter = eng::MouseFilter::Ignore;
    }

    // Recorded for information rows too, with an empty button handle; skipping them would shift
    // the indices of the rows after them.
    Card entry{card, {}, it.enabled};
    // A button is left out only when the label is NO_BUTTON and the row is disabled. "Comprar"
    // with enabled false still gets a button, one that cannot be pressed.
    if (it.label != NO_BUTTON || it.enabled) {
        auto* b = row->make_child<eng::Button>(it.label, "Action");
        b->set_custom_minimum_size({140, 46});
        b->size_flags_vertical = eng::kSizeShrinkCenter;
        ui::button_styles(*b, ui::button_color(it.label));
        b->set_disabled(!it.enabled);
        // A copy for the same reason as in _add_tab(): the action may refill the menu and replace
        // items.
        std::function<void()> cb = it.cb;
        eng::Weak<eng::Button> bh(b);
        b->pressed.connect([this, cb, bh] {
            _click();
            // Runs before the action, since the action may move this very button to spent_.
            if (bh) ui::punch(bh.get(), 0.08f);
            if (cb) cb();
        });
        entry.button = b;
    }
    cards_.push_back(entry);

    if (fade_in) fade(card, 0.0f, 1.0f, CARD_FADE, CARD_STAGGER * static_cast<double>(index));
}

eng::Button* shop::row_button(size_t row) const { return row < cards_.size() ? cards_[row].button.get() : nullptr; }

eng::PanelContainer* shop::hot_card() const { return hot_.get(); }

// Counts the nodes in the list, which matches the items because _clear_rows() takes the old cards
// out at once.
size_t shop::row_count() const { return list ? list->child_count() : 0; }

void shop::_set_hot(eng::PanelContainer* c) {
    // Leaves early while the pointer stays on one card, so styles are replaced only on a change.
    if (hot_.get() == c) return;
    // The old card can be restyled as enabled without a lookup, because _process() passes only
    // enabled cards.
    if (eng::PanelContainer* old = hot_.get()) old->add_theme_stylebox_override("panel", card_box(accent, true, false));
    hot_ = c;
    if (c) c->add_theme_stylebox_override("panel", card_box(accent, true, true));
}

void shop::_process(double) {
    if (!open_ || !tree()) return;
    // The card under the pointer, whichever of its parts the pointer is on.
    eng::PanelContainer* over = nullptr;
    eng::Control* l = list.get();
    // Climbs from the hovered control until it reaches a direct child of the list. From a button
    // the path is Action, Row, Card; a pointer elsewhere runs out of parents and leaves over null.
    for (eng::Node* n = eng::Gui::of(*tree()).hovered(); n && l; n = n->parent()) {
        if (n->parent() == l) {
            // A disabled card finds no match here, so moving onto it clears the highlight.
            for (const Card& c : cards_)
                if (c.card.get() == n && c.enabled) over = c.card.get();
            break;
        }
    }
    _set_hot(over);
}

void shop::_input(const eng::InputEvent& ev) {
    // While the menu is closed the key passes on untouched.
    if (!open_ || !tree() || !ui::is_pause_press(tree()->input(), ev)) return;
    // Taken here, in the first pass, so the pause menu never sees it.
    tree()->set_input_as_handled();
    close();
}

void shop::close() {
    // A second call does nothing, so it cannot release a lock or capture a mouse that something
    // else now holds.
    if (!open_) return;
    open_ = false;
    visible = false;
    _set_hot(nullptr);
    if (main) main->release_input_lock();
    if (tree()) eng::Gui::of(*tree()).set_mouse_captured(true);
}

}  // namespace vq
