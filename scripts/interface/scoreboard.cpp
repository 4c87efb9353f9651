/*
 * Builds a hidden panel with two rich-text columns once, then in _process() compares the TAB key
 * with the root's visibility and acts only when they differ. On the change to shown, fill()
 * rebuilds both texts, so the figures are a snapshot from the moment of opening and stay fixed
 * while the key is held. The text builders are static and work only from the rows handed to them.
 */
#include "interface/scoreboard.h"

#include <fmt/format.h>

#include "core/input_event.h"
#include "core/scene_tree.h"
#include "interface/ui.h"
#include "online/net.h"
#include "root/main.h"
#include "ui/containers.h"
#include "ui/label.h"

namespace vq {

namespace {
constexpr eng::Color PANEL_BG{0.04f, 0.05f, 0.08f, 0.88f};
constexpr eng::Color BORDER{1.0f, 0.6f, 0.15f};
constexpr const char* LEFT_HEAD = "#ffb347";
constexpr const char* RIGHT_HEAD = "#ffd84a";
constexpr const char* OWN_GREEN = "#7fffa0";
constexpr const char* STAR_RED = "#ff6b5b";
constexpr const char* INVITE_GREY = "#99aaaa";
constexpr const char* MARKS[3][2] = {{"●1", "#ffd84a"}, {"●2", "#d8dde6"}, {"●3", "#d98a4a"}};

// The text goes in unescaped, so a player's name has to pass through plain() before it gets here.
std::string coloured(const std::string& text, const char* color) {
    return fmt::format("[color={}]{}[/color]", color, text);
}

// Two minimum widths and the gap take 390 + 30 + 390 = 810 of the panel's 860, which leaves 50 for
// its side margins of 18 each.
eng::RichTextLabel* column(eng::Control* parent, const char* name) {
    auto* c = parent->make_child<eng::RichTextLabel>("", name);
    c->mouse_filter = eng::MouseFilter::Ignore;
    c->set_custom_minimum_size({scoreboard::COLUMN_W, scoreboard::COLUMN_H});
    c->size_flags_horizontal = eng::kSizeExpandFill;
    c->set_fit_content(true);
    c->add_theme_font_size_override("normal_font_size", scoreboard::TEXT_SIZE);
    c->add_theme_font_size_override("bold_font_size", scoreboard::TEXT_SIZE);
    c->add_theme_color_override("default_color", ui::TEXT);
    return c;
}
}  // namespace

scoreboard::scoreboard() : eng::CanvasLayer(LAYER, "Scoreboard") {
    set_process(true);

    auto* r = make_child<eng::Control>("Root");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    r->theme = ui::theme();
    r->hide();
    root = r;

    // Centred across the screen, its top at 15 % of the height, growing down with its rows.
    auto* p = r->make_child<eng::PanelContainer>("Panel");
    p->mouse_filter = eng::MouseFilter::Ignore;
    p->add_theme_stylebox_override("panel",
                                   eng::StyleBox::flat(PANEL_BG, 10.0f).set_border(2.0f, BORDER).set_margin_all(18.0f));
    p->set_anchor(eng::kLeft, 0.5f);
    p->set_anchor(eng::kRight, 0.5f);
    p->set_anchor(eng::kTop, TOP);
    p->set_anchor(eng::kBottom, TOP);
    // With both side anchors at the middle, offsets of -430 and +430 give the same 860 width on
    // any screen.
    p->set_offset(eng::kLeft, -WIDTH / 2);
    p->set_offset(eng::kRight, WIDTH / 2);
    panel = p;

    auto* row = p->make_child<eng::HBoxContainer>("Columns");
    row->mouse_filter = eng::MouseFilter::Ignore;
    row->add_theme_constant_override("separation", static_cast<int>(COLUMN_GAP));
    left = column(row, "Left");
    right = column(row, "Right");
}

bool scoreboard::is_open() const {
    const eng::Control* r = root.get();
    return r && r->visible();
}

std::string scoreboard::plain(std::string_view s) {
    std::string out(s);
    // A tag cannot begin without its opening bracket, so the closing one may stay: "[b]Ana"
    // becomes "(b]Ana".
    for (char& c : out)
        if (c == '[') c = '(';
    return out;
}

std::string scoreboard::mark(int place) {
    // The range test also guards the table index: 1 reads MARKS[0], while 4 falls through to "4.".
    if (place >= 1 && place <= 3) return coloured(MARKS[place - 1][0], MARKS[place - 1][1]);
    return fmt::format("{}.", place);
}

// Places follow the order of the rows as given; nothing is sorted here, and equal earnings still
// get successive places.
std::string scoreboard::left_text(const std::vector<ScoreRow>& rows) {
    std::string t = coloured(fmt::format("[b]{}[/b]", LEFT_TITLE), LEFT_HEAD);
    int place = 0;
    for (const ScoreRow& r : rows) {
        std::string name = fmt::format("[b]{}[/b]", plain(r.name));
        if (r.own) name = coloured(name, OWN_GREEN);
        t += fmt::format("\n{} {}  ·  {}  ·  {} €", mark(++place), name, plain(r.rank), vq::main::fmt(r.ganado));
        if (r.wanted > 0) {
            std::string stars;
            // One star for each wanted level, so 3 gives three stars.
            for (int i = 0; i < r.wanted; ++i) stars += "★";
            t += "  " + coloured(stars, STAR_RED);
        }
    }
    return t;
}

std::string scoreboard::right_text(const std::vector<TopEntry>& top) {
    std::string t = coloured(fmt::format("[b]{}[/b]", RIGHT_TITLE), RIGHT_HEAD);
    if (top.empty()) return t + "\n" + coloured(INVITE, INVITE_GREY);
    int place = 0;
    for (const TopEntry& e : top)
        t += fmt::format("\n{} [b]{}[/b]  ·  {} €", mark(++place), plain(e.name), vq::main::fmt(e.ganado));
    return t;
}

void scoreboard::fill() {
    // Without a main or a network layer both builders get empty lists: the left column is then
    // just its heading, the right one adds the invitation.
    vq::net* n = main ? main->net.get() : nullptr;
    if (auto* l = left.get()) l->set_text(left_text(n ? n->scoreboard_rows() : std::vector<ScoreRow>{}));
    if (auto* r = right.get()) r->set_text(right_text(n ? n->top : std::vector<TopEntry>{}));
}

void scoreboard::_process(double) {
    eng::Control* r = root.get();
    if (!r || !tree()) return;
    // An open chat keeps TAB from showing the board. The shop raises the same flag, so opening it
    // also hides a board already held open.
    const bool want = tree()->input().is_key_pressed(eng::kKeyTab) && !(main && main->chat_open);
    if (want == r->visible()) return;
    if (want) {
        // Filled before it is shown, so the text of the previous opening does not appear.
        fill();
        r->show();
    } else {
        r->hide();
    }
}

}  // namespace vq
