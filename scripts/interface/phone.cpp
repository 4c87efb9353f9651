/*
 * Builds the phone's frame once out of widgets, slides it in and out, and fills its one page
 * column with cards or app icons. A key press or an outside call ends in open or close, which take
 * and give back the game's input lock and the mouse and then start a slide. A page begins with
 * _clear_page and adds its cards with _item, so a card's action can redraw its own page by
 * building it again. The widget members are weak handles into the tree, so they are tested before
 * use. The home_ flag decides what the home bar does and whether the icons fade in.
 */
#include "interface/phone.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/ease.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "interface/ui.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/ui.h"

namespace vq {

namespace {

constexpr eng::KeyCode KEY_K = 'k';
constexpr eng::Color BODY{0.04f, 0.045f, 0.06f, 0.98f};
constexpr eng::Color BODY_EDGE{0.2f, 0.22f, 0.28f};
constexpr eng::Color SCREEN_TOP{0.09f, 0.11f, 0.2f};
constexpr eng::Color SCREEN_BOTTOM{0.03f, 0.035f, 0.07f};
constexpr eng::Color CARD_BG{0.12f, 0.135f, 0.18f, 0.95f};
constexpr eng::Color CASH_GREEN{0.55f, 1.0f, 0.55f};
constexpr double ICON_FADE = 0.18;
constexpr double ICON_STEP = 0.03;

eng::Label* text_label(eng::Node* parent, const std::string& text, int px, const char* name) {
    auto* l = parent->make_child<eng::Label>(text, name);
    l->set_font_size(px);
    l->mouse_filter = eng::MouseFilter::Ignore;
    return l;
}

}  // namespace

// The frame, the veil and the bars are made here once and afterwards only shown, hidden, moved or
// given new text; only the page's children are replaced. The root fills the window but ignores the
// mouse, so it does not catch clicks outside the frame.
phone::phone() : eng::CanvasLayer(LAYER, "Phone") {
    set_process(true);
    set_process_input(true);

    auto* root = make_child<eng::Control>("Root");
    root->set_anchors_preset(eng::LayoutPreset::FullRect);
    root->mouse_filter = eng::MouseFilter::Ignore;
    root->theme = ui::theme();

    // The taxi's veil covers the whole window, the frame included.
    auto* v = root->make_child<eng::ColorRect>(eng::Color{0, 0, 0, 1}, "Veil");
    v->set_anchors_preset(eng::LayoutPreset::FullRect);
    v->mouse_filter = eng::MouseFilter::Ignore;
    v->set_alpha(0.0f);
    v->hide();
    veil = v;

    // Anchored to the bottom right corner, so it follows the window's size.
    auto* f = root->make_child<eng::PanelContainer>("Frame");
    f->add_theme_stylebox_override("panel", ui::box(BODY, 34, BODY_EDGE, 2, 18, {12, 12, 12, 12}));
    // All four anchors sit on the bottom right corner, so the offsets are plain distances from it.
    // The left edge lands 380 px in from the right and the right edge at -380 + 340 = -40 px. Top
    // and bottom come from _place.
    for (eng::Side s : {eng::kLeft, eng::kRight, eng::kTop, eng::kBottom}) f->set_anchor(s, 1.0f);
    f->set_offset(eng::kLeft, -FROM_RIGHT);
    f->set_offset(eng::kRight, -FROM_RIGHT + WIDTH);
    f->set_custom_minimum_size({WIDTH, HEIGHT});
    // Unlike the root, the frame keeps its clicks, so a press between two cards does not fall
    // through to what lies under the phone.
    f->mouse_filter = eng::MouseFilter::Stop;
    f->hide();
    frame = f;

    auto* screen = f->make_child<eng::PanelContainer>("Screen");
    screen->add_theme_stylebox_override("panel", ui::box(ui::CLEAR, 24, ui::CLEAR, 0, 0, {12, 8, 12, 8}));
    screen->on_draw = [](eng::Control& c, eng::DrawList& dl) {
        const eng::Vec2 s = c.size();
        dl.polygon({{0, 0}, {s.x, 0}, {s.x, s.y}, {0, s.y}}, {SCREEN_TOP, SCREEN_TOP, SCREEN_BOTTOM, SCREEN_BOTTOM});
    };
    auto* col = screen->make_child<eng::VBoxContainer>("Column");
    col->add_theme_constant_override("separation", 6);
    col->mouse_filter = eng::MouseFilter::Ignore;

    // 1. Status bar.
    auto* status = col->make_child<eng::HBoxContainer>("Status");
    status->mouse_filter = eng::MouseFilter::Ignore;
    auto* cl = text_label(status, "00:00", 16, "Clock");
    cl->size_flags_horizontal = eng::kSizeExpandFill;
    clock = cl;
    auto* sig = text_label(status, SIGNAL, 16, "Signal");
    sig->set_horizontal_alignment(eng::HAlign::Right);

    // 2. Header.
    auto* header = col->make_child<eng::HBoxContainer>("Header");
    header->mouse_filter = eng::MouseFilter::Ignore;
    auto* tl = text_label(header, "", 20, "Title");
    tl->set_font_color(ui::GOLD);
    tl->size_flags_horizontal = eng::kSizeExpandFill;
    title_l = tl;
    auto* cash = text_label(header, "", 16, "Cash");
    cash->set_font_color(CASH_GREEN);
    cash->set_horizontal_alignment(eng::HAlign::Right);
    cash_l = cash;

    // 3. The page.
    auto* sc = col->make_child<eng::ScrollContainer>("Scroll");
    sc->size_flags_vertical = eng::kSizeExpandFill;
    // Leaves 620 - 150 = 470 px for the page, with the rest for the bars and margins. A page with
    // more cards than fit is scrolled.
    sc->set_custom_minimum_size({0, HEIGHT - 150.0f});
    scroll = sc;
    auto* pg = sc->make_child<eng::VBoxContainer>("Page");
    pg->size_flags_horizontal = eng::kSizeExpandFill;
    pg->add_theme_constant_override("separation", 8);
    page = pg;

    // 4. Home bar: the home page, or on it the way out for a player without keys.
    auto* hb = col->make_child<eng::Button>("━━━", "HomeBar");
    hb->add_theme_stylebox_override("normal", eng::StyleBox::none());
    hb->add_theme_stylebox_override("hover", eng::StyleBox::none());
    hb->add_theme_stylebox_override("pressed", eng::StyleBox::none());
    hb->add_theme_color_override("font_color", ui::MUTED);
    hb->set_custom_minimum_size({0, 30});
    // home_ is read at the press and not when the bar is built, so one bar leads from an app page
    // to the home page and from there out of the phone.
    hb->pressed.connect([this] {
        _click();
        if (home_)
            close();
        else
            _home();
    });
    home_bar = hb;

    auto* spent = root->make_child<eng::Control>("Spent");
    spent->mouse_filter = eng::MouseFilter::Ignore;
    spent->hide();
    spent_ = spent;

    // Starts where a closed phone rests, so the first slide has a true starting point in top_.
    _place(CLOSED_GAP);
}

// ---- frame and slides ------------------------------------------------------------------

void phone::_place(float top) {
    // Top and bottom move together, which keeps the height at 620. Offsets count down from the
    // window's bottom edge: open, a top of -640 puts the bottom at -20, a gap of 20 px under the
    // phone; closed, a top of 20 puts all of it out of view.
    top_ = top;
    if (eng::PanelContainer* f = frame.get()) {
        f->set_offset(eng::kTop, top);
        f->set_offset(eng::kBottom, top + HEIGHT);
    }
}

void phone::_slide(float to, double seconds, bool opening) {
    // The running slide is stopped first, or two tweens would write the same offsets and the old
    // one could still hide the frame. The new one starts from top_, so K pressed halfway turns the
    // phone round without a jump.
    if (slide_) slide_->kill();
    eng::SceneTree* t = tree();
    // Without a tree no tween can run, so the frame goes straight to the end state of the slide,
    // hidden if it was closing.
    if (!t) {
        _place(to);
        if (!opening)
            if (eng::PanelContainer* f = frame.get()) f->hide();
        return;
    }
    const float from = top_;
    slide_ = t->create_tween(this);
    // Photo mode and the pause stop game time; the phone moves on real time.
    slide_->set_ignore_time_scale(true);
    slide_->tween_value([this](float y) { _place(y); }, from, to, seconds,
                        opening ? eng::Ease::BackOut : eng::Ease::QuadIn);
    if (!opening)
        slide_->tween_callback([h = eng::Weak<phone>(this)] {
            // Asked at the end of the slide and not at its start: a phone opened again in the
            // meantime has to stay on show.
            if (!h || h->open_now) return;
            if (eng::PanelContainer* f = h->frame.get()) f->hide();
        });
}

void phone::open() {
    if (open_now) return;
    // Set before the rest, because the deferred call below and the slide's callback both read it.
    // A second call while the phone is open changes nothing.
    open_now = true;
    if (main) main->chat_open = true;
    if (eng::PanelContainer* f = frame.get()) f->show();
    eng::SceneTree* t = tree();
    if (t) {
        eng::Gui::of(*t).set_mouse_captured(false);
        // A lock released earlier in this frame comes free at its end; the phone keeps it.
        t->call_deferred([h = eng::Weak<phone>(this)] {
            if (h && h->open_now && h->main) h->main->chat_open = true;
        });
    }
    // Built anew at each opening, so the phone comes up on the home page whatever page it was
    // closed on.
    _home();
    _slide(-OPEN_TOP, OPEN_TIME, true);
    if (main && main->sfx) main->sfx->play(main->sfx->has("hover") ? "hover" : "click", -8.0);
}

void phone::close() {
    if (!open_now) return;
    // Dropped first, so a deferred call left over from open() finds it false and does not take the
    // lock back. The frame stays visible until _slide hides it at the end.
    open_now = false;
    if (main) main->release_input_lock();
    if (eng::SceneTree* t = tree()) eng::Gui::of(*t).set_mouse_captured(true);
    _slide(CLOSED_GAP, CLOSE_TIME, false);
}

bool phone::on_key_k() {
    if (!main || !main->game_started) return false;
    // Tested before chat_open, because the phone sets that flag itself; the other way round K
    // could never close it. With the phone closed, a set chat_open means something else holds the
    // input, and the key is left alone.
    if (open_now) {
        close();
        return true;
    }
    if (main->chat_open) return false;
    open();
    return true;
}

bool phone::on_pause_action() {
    if (!open_now) return false;
    close();
    return true;
}

void phone::_input(const eng::InputEvent& ev) {
    eng::SceneTree* t = tree();
    if (!t) return;
    bool took = false;
    // Repeats of a held key are left out, or holding K would open and close the phone over and
    // over.
    if (ev.type == eng::InputEventType::Key && ev.pressed && !ev.echo && ev.physical_key() == KEY_K)
        took = on_key_k();
    else if (ui::is_pause_press(t->input(), ev))
        took = on_pause_action();
    // Marked only when the phone acted, so the Esc that closes it does not go on to open the pause
    // menu, while a press it had no use for stays free for others.
    if (took) t->set_input_as_handled();
}

void phone::_refresh_header() {
    if (!main) return;
    if (eng::Label* l = clock.get()) {
        // A day's fraction counts from 06:00: 0 gives 06:00, 0.3 gives 7.2 + 6 = 13.2 h, shown as
        // 13:12, and 0.75 gives 24 h, which wraps to 00:00. The added 24 keeps a negative fraction
        // in range, so -0.5 reads 18:00.
        const double hours = std::fmod(std::fmod(main->time_of_day, 1.0) * 24.0 + 6.0 + 24.0, 24.0);
        // A hair over, so 13:12 written as 13.19999 h still reads 13:12.
        const int total = std::clamp(static_cast<int>(std::floor(hours * 60.0 + 1e-6)), 0, 24 * 60 - 1);
        l->set_text(fmt::format("{:02d}:{:02d}", total / 60, total % 60));
    }
    if (eng::Label* l = cash_l.get()) l->set_text(vq::main::fmt(main->money) + " €");
}

void phone::_process(double delta) {
    eng::PanelContainer* f = frame.get();
    // Goes by what is visible and not by open_now, so the clock and the cash stay right while the
    // phone slides out.
    if (!f || !f->visible()) return;
    _refresh_header();
    if (!home_) return;
    eng::SceneTree* t = tree();
    // Real time, as for the slide, so the icons also appear while game time stands still. One
    // frame counts for at most 0.1 s, so after a long hitch the fade is still seen.
    home_t_ += std::min(t ? t->real_delta() : delta, 0.1);
    for (size_t i = 0; i < icons.size(); ++i)
        if (eng::Control* c = icons[i].get()) {
            const double k = (home_t_ - ICON_STEP * static_cast<double>(i)) / ICON_FADE;
            c->set_alpha(static_cast<float>(std::clamp(k, 0.0, 1.0)));
        }
}

void phone::_click() {
    if (main && main->sfx) main->sfx->play("click");
}

void phone::_banner(const std::string& text, eng::Color col, double seconds) {
    if (main && main->hud) main->hud->show_msg(text, col, seconds);
}

// ---- cards ------------------------------------------------------------------------------

void phone::_clear_page(const std::string& title) {
    // Off for whatever page comes next; _home turns it on again after this call. An app page
    // therefore needs no code of its own to count as one.
    home_ = false;
    icons.clear();
    cards.clear();
    page_title = title;
    if (eng::Label* l = title_l.get()) l->set_text(title);
    eng::VBoxContainer* pg = page.get();
    eng::Control* spent = spent_.get();
    if (pg)
        while (pg->child_count() > 0) {
            std::unique_ptr<eng::Node> owned = pg->remove_child(pg->child(pg->child_count() - 1));
            // The button being pressed may be among them: it lives until the end of the frame.
            if (is_inside_tree() && spent) spent->add_child(std::move(owned))->queue_free();
        }
    // Back to the top, or a page opened from far down a long list would start scrolled. The header
    // follows at once, so a page redrawn after a purchase already shows the cash that is left.
    if (eng::ScrollContainer* s = scroll.get()) s->set_scroll_vertical(0.0f);
    _refresh_header();
}

void phone::_item(const std::string& title, const std::string& desc, const std::string& label,
                  std::function<void()> action, bool enabled) {
    // The record goes into cards in the order of the page, and it is what card() and press()
    // search. A disabled card still shows its button, so the player sees what is on offer.
    Card rec{title, desc, label, enabled, {}};
    if (eng::VBoxContainer* pg = page.get()) {
        auto* c = pg->make_child<eng::PanelContainer>("Card");
        c->add_theme_stylebox_override("panel", ui::box(CARD_BG, 14, ui::CLEAR, 0, 0, {12, 10, 12, 10}));
        c->size_flags_horizontal = eng::kSizeExpandFill;
        auto* col = c->make_child<eng::VBoxContainer>("Column");
        col->add_theme_constant_override("separation", 4);
        col->mouse_filter = eng::MouseFilter::Ignore;
        auto* t = text_label(col, title, 17, "Title");
        t->set_font_color(ui::TEXT);
        t->set_autowrap(true);
        if (!desc.empty()) {
            auto* d = text_label(col, desc, 14, "Desc");
            d->set_font_color(ui::MUTED);
            d->set_autowrap(true);
        }
        if (!label.empty()) {
            auto* b = col->make_child<eng::Button>(label, "Button");
            b->set_custom_minimum_size({0, 36});
            ui::button_styles(*b, ui::button_color(label));
            b->set_disabled(!enabled);
            // The handler owns the action, so it lives as long as the button. The action may
            // rebuild the page from inside this call, so nothing of the card is touched after it.
            // A null action leaves just the click sound.
            b->pressed.connect([this, action = std::move(action)] {
                _click();
                if (action) action();
            });
            rec.button = b;
        }
    }
    cards.push_back(std::move(rec));
}

// Only the start of a title is compared, so a card whose ending changes can still be found. The
// first match wins, and an empty argument gives the first card. The pointer holds until the cards
// change, which a press can cause.
const phone::Card* phone::card(std::string_view title_start) const {
    for (const Card& c : cards)
        if (std::string_view(c.title).substr(0, title_start.size()) == title_start) return &c;
    return nullptr;
}

bool phone::press(std::string_view title_start) {
    const Card* c = card(title_start);
    eng::Button* b = c ? c->button.get() : nullptr;
    if (!b || b->disabled()) return false;
    // The record is not used after this, because the action may have cleared the cards. True means
    // that the button was pressed, not that its action went through: a payment can still be
    // refused.
    b->click();
    return true;
}

// ---- home page -----------------------------------------------------------------------------

void phone::_home() {
    _clear_page("Inicio");
    // Has to come after _clear_page, which turns it off. The fade's clock starts again at zero
    // with it, so the icons come in anew on each visit.
    home_ = true;
    home_t_ = 0.0;
    eng::VBoxContainer* pg = page.get();
    if (!pg) return;
    auto* grid = pg->make_child<eng::GridContainer>(3, "Apps");
    grid->add_theme_constant_override("h_separation", 10);
    grid->add_theme_constant_override("v_separation", 12);
    grid->size_flags_horizontal = eng::kSizeExpandFill;
    for (const PhoneApp& a : APPS) {
        auto* cell = grid->make_child<eng::VBoxContainer>(a.id);
        cell->size_flags_horizontal = eng::kSizeExpandFill;
        cell->add_theme_constant_override("separation", 2);
        // Starts invisible and is raised by _process. The cell's place in icons, the same as in
        // APPS, sets its delay.
        cell->set_alpha(0.0f);
        auto* b = cell->make_child<eng::Button>(a.glyph, "Icon");
        b->set_custom_minimum_size({0, 62});
        b->add_theme_font_size_override("font_size", 28);
        b->add_theme_stylebox_override("normal", ui::box(a.color, 16));
        b->add_theme_stylebox_override("hover", ui::box(ui::lighten(a.color, 0.2f), 16));
        b->add_theme_stylebox_override("pressed", ui::box(ui::lighten(a.color, 0.3f), 16));
        b->add_theme_color_override("font_color", {1, 1, 1, 1});
        const std::string id = a.id;
        b->pressed.connect([this, id] { _app(id); });
        auto* l = text_label(cell, a.title, 13, "Name");
        l->set_horizontal_alignment(eng::HAlign::Center);
        l->set_font_color(ui::TEXT);
        icons.emplace_back(cell);
    }
    auto* hint = text_label(pg, HOME_HINT, 14, "Hint");
    hint->set_font_color(ui::MUTED);
    hint->set_horizontal_alignment(eng::HAlign::Center);
}

}  // namespace vq
