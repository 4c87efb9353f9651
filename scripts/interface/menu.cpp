/*
 * Builds the start screen in code, fills it from the settings file and hands the player's choices
 * to the root. The constructor only makes the controls; `_ready` loads the values, because `main`
 * is still null during construction and the deferred calls need the tree. Name and address live in
 * their text fields until `_start` reads them, while the look is kept in `chosen_look`, which
 * `_pick_look` sets. `_start` cleans the input and calls `start_game`: an error text leaves the
 * menu up for another try, an empty one saves the settings and frees the menu.
 */
#include "interface/menu.h"

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "core/tween.h"
#include "root/main.h"
#include "os/files.h"
#include "os/json.h"
#include "os/random.h"
#include "os/safe_write.h"
#include "render/texture.h"
#include "interface/ui.h"
#include "ui/ui.h"

namespace vq {

namespace {

constexpr eng::Color BLACK{0, 0, 0, 1};
constexpr eng::Color NEAR_WHITE{0.96f, 0.96f, 0.98f};
constexpr eng::Color AMBER{1.0f, 0.72f, 0.3f};
constexpr eng::Color LIGHT_RED{1.0f, 0.45f, 0.42f};
constexpr eng::Color GREEN{0.16f, 0.55f, 0.26f};
// Darker colours lose their lip and hover against the panel.
constexpr eng::Color SLATE{0.2f, 0.24f, 0.32f};
constexpr float PANEL_WIDTH = 560.0f;

// `mode` goes unchanged through `_start` to `start_game`, so its spelling must match what that
// call accepts; `text` is only what the button shows.
struct StartRow {
    const char* text;
    const char* mode;
    eng::Color color;
};
// One button is made per row and stored in `start_buttons`, which has three places in the header:
// a fourth row needs a larger array there.
constexpr std::array<StartRow, 3> STARTS{{
    {"JUGAR ONLINE", "join", GREEN},
    {"CREAR PARTIDA EN ESTE PC", "host", SLATE},
    {"UN JUGADOR", "solo", SLATE},
}};

// The number has three digits, so the result is 10 characters long, such as Jugador417, and fits
// within `NAME_LIMIT`.
std::string random_name() { return fmt::format("Jugador{}", eng::rng().range(100, 999)); }

eng::Label* caption(eng::Node* parent, const std::string& text) {
    auto* l = parent->make_child<eng::Label>(text);
    l->set_font_color(ui::MUTED);
    l->set_font_size(18);
    return l;
}

// A settings value as text of at most `limit` characters: strings as they are,
// anything else as JSON (the reader's caps keep that short and shallow).
std::optional<std::string> text_of(const eng::Json& obj, const char* key, int limit) {
    // A missing key and a null both give no value, so the caller keeps its default. An empty
    // string is still a value. A number is dumped, so a name stored as 42 comes back as the text
    // "42".
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return eng::cut_text(it->get_ref<const std::string&>(), static_cast<size_t>(limit));
    return eng::cut_text(eng::json_dump(*it), static_cast<size_t>(limit));
}

}  // namespace

menu::menu() : eng::CanvasLayer(30, "Menu") {
    auto* root = make_child<eng::Control>("Root");
    root->set_anchors_preset(eng::LayoutPreset::FullRect);
    root->mouse_filter = eng::MouseFilter::Ignore;
    root->theme = ui::theme();

    // Dark on the left where the panel sits, clear toward the right over the city.
    eng::Gradient g{{0.0f, {0.01f, 0.012f, 0.02f, 0.92f}},
                    {0.45f, {0.01f, 0.012f, 0.02f, 0.7f}},
                    {1.0f, {0.01f, 0.012f, 0.02f, 0.0f}}};
    auto* shade = root->make_child<eng::TextureRect>(eng::make_gradient_texture(g, 256, 4), "Shade");
    shade->set_anchors_preset(eng::LayoutPreset::FullRect);
    shade->mouse_filter = eng::MouseFilter::Ignore;

    auto* p = root->make_child<eng::PanelContainer>("Panel");
    // Both vertical anchors sit at mid-height, so the offsets of -330 and 330 make a panel 660
    // high centred on the screen. Across, it runs from 48 to 608.
    p->set_anchor(eng::kTop, 0.5f);
    p->set_anchor(eng::kBottom, 0.5f);
    p->set_offset(eng::kLeft, 48.0f);
    p->set_offset(eng::kRight, 48.0f + PANEL_WIDTH);
    p->set_offset(eng::kTop, -330.0f);
    p->set_offset(eng::kBottom, 330.0f);
    p->grow_vertical = eng::GrowDirection::Both;
    panel = p;

    auto* col = p->make_child<eng::VBoxContainer>("Column");
    col->add_theme_constant_override("separation", 8);

    auto* title = col->make_child<eng::HBoxContainer>("Title");
    title->add_theme_constant_override("separation", 18);
    // Each word is its own label because the two have different colours.
    for (auto [word, colour] : {std::pair{"VORSA", ui::GOLD}, std::pair{"QUELMO", NEAR_WHITE}}) {
        auto* w = title->make_child<eng::Label>(word);
        w->add_theme_font_override("font", ui::font("big"));
        w->set_font_size(80);
        w->set_font_color(colour);
        w->set_outline(14, BLACK);
        w->set_shadow({0, 0, 0, 0.6f}, {4, 5});
    }

    auto* sub = col->make_child<eng::Label>(
        fmt::format("Devazo Voruvu · atracos, persecuciones y bandas  ·  v{}", vq::main::GAME_VERSION), "Subtitle");
    sub->set_font_color(AMBER);
    sub->set_font_size(17);
    sub->set_autowrap(true);

    caption(col, "Tu nombre");
    auto* nf = col->make_child<eng::LineEdit>("Name");
    nf->set_max_length(NAME_LIMIT);
    name_field = nf;

    caption(col, "Servidor");
    auto* af = col->make_child<eng::LineEdit>("Server");
    addr_field = af;

    caption(col, "Tu personaje");
    auto* looks = col->make_child<eng::HBoxContainer>("Looks");
    looks->add_theme_constant_override("separation", 8);
    for (size_t i = 0; i < LOOKS.size(); ++i) {
        const LookRow& row = LOOKS[i];
        auto* b = looks->make_child<eng::Button>(row.text);
        b->toggle_mode = true;
        b->size_flags_horizontal = eng::kSizeExpandFill;
        b->add_theme_font_size_override("font_size", 17);
        ui::button_styles(*b, row.color);
        // The handler outlives this pass of the loop, so it captures its own copy of the id
        // instead of the local `row`.
        std::string id = row.id;
        b->pressed.connect([this, id] { _pick_look(id); });
        look_buttons[i] = b;
    }

    for (size_t i = 0; i < STARTS.size(); ++i) {
        const StartRow& row = STARTS[i];
        auto* b = col->make_child<eng::Button>(row.text);
        b->add_theme_font_override("font", ui::font("big"));
        b->add_theme_font_size_override("font_size", 26);
        b->set_custom_minimum_size({0, 58});
        ui::button_styles(*b, row.color);
        std::string mode = row.mode;
        b->pressed.connect([this, mode] { _start(mode); });
        b->mouse_entered.connect([b] { ui::punch(b, 0.03f); });
        start_buttons[i] = b;
    }

    // Empty until a start fails; `_start` then puts the error text here.
    auto* st = col->make_child<eng::Label>("", "Status");
    st->set_font_color(LIGHT_RED);
    st->set_font_size(18);
    st->set_autowrap(true);
    status = st;

    auto* tl = col->make_child<eng::Label>("", "Tip");
    tl->set_font_color(ui::MUTED);
    tl->set_font_size(16);
    tl->set_autowrap(true);
    tl->set_horizontal_alignment(eng::HAlign::Center);
    tip_label = tl;
}

void menu::_ready() {
    _load_prefs();
    _next_tip();
    eng::Gui::of(*tree()).set_mouse_captured(false);
    // The pivot comes from the laid-out size, known at the end of the frame.
    tree()->call_deferred([h = eng::Weak<eng::PanelContainer>(panel)] {
        if (h) ui::pop_in(h.get(), 0.85f);
    });
}

// Without a root the built-in constant stands in, so there is an address to show either way.
std::string menu::default_server() const { return main ? main->online_server : vq::main::ONLINE_SERVER; }

// The comparison is exact: blanks, letter case or another port make it a different address. Both
// callers therefore pass trimmed text.
bool menu::is_old_server(std::string_view address) {
    for (const char* old : OLD_SERVERS)
        if (address == old) return true;
    return false;
}

std::string menu::trimmed(std::string_view s) {
    // Only ASCII blanks count, so the bytes of accented letters are left alone. "  Ana \n" becomes
    // "Ana", and text made only of blanks becomes empty, which `_start` treats as not filled in.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// The id is stored without a check against `LOOKS`, since it may come from the settings file. An
// unknown one is kept and handed on at the start, but then no button is lit and all four are
// dimmed.
void menu::_pick_look(const std::string& id) {
    chosen_look = id;
    for (size_t i = 0; i < LOOKS.size(); ++i) {
        eng::Button* b = look_buttons[i].get();
        if (!b) continue;
        bool mine = id == LOOKS[i].id;
        // A click flips a toggle button by itself, even the one already chosen. Writing the state
        // to every button keeps just the chosen look pressed.
        b->set_pressed(mine, true);
        b->set_alpha(mine ? 1.0f : 0.55f);
        if (mine) ui::punch(b, 0.08f);
    }
}

void menu::_next_tip() {
    // Each run books the next one at its end, so returning here outside the tree also ends the
    // chain.
    if (!is_inside_tree()) return;
    // The step is at least 1 and far below the 14 tips, so the same tip does not come twice in a
    // row. From tip 13 a draw of 0 gives 14 % 14 = 0; from the initial -1 it gives tip 0.
    tip = (tip + 1 + static_cast<int>(eng::rng().range(0, 2))) % static_cast<int>(TIPS.size());
    if (eng::Label* l = tip_label.get()) {
        l->set_text(std::string("Consejo: ") + TIPS[static_cast<size_t>(tip)]);
        l->set_alpha(0.0f);
        eng::Weak<eng::Label> h = l;
        tree()->create_tween(l)->tween_value(
            [h](float a) {
                if (h) h->set_alpha(a);
            },
            0.0f, 1.0f, 0.5);
    }
    tree()->after(5.0, [this] { _next_tip(); }, this);
}

void menu::_load_prefs() {
    eng::LineEdit* nf = name_field.get();
    eng::LineEdit* af = addr_field.get();
    auto defer_pick = [this](std::string id) {
        if (!tree()) {
            _pick_look(id);
            return;
        }
        // The pick waits for the end of the frame, and `chosen_look` stays empty until then. The
        // weak handle covers a menu that is gone by that time.
        tree()->call_deferred([h = eng::Weak<menu>(this), id] {
            if (h) h->_pick_look(id);
        });
    };

    // The defaults go in first, so a file that is missing, unreadable or lacking some keys still
    // leaves a complete form.
    if (nf) nf->set_text(random_name());
    defer_pick("criminalMaleA");
    if (af) af->set_text(default_server());

    auto j = eng::json_read_file(eng::user_path(PREFS), true);
    if (!j) return;
    if (auto name = text_of(*j, "name", NAME_LIMIT); name && nf) nf->set_text(*name);
    // The saved look is queued behind the default one and relies on that order to win. An empty id
    // is ignored, so the default stays.
    if (auto skin = text_of(*j, "skin", LOOK_LIMIT); skin && !skin->empty()) defer_pick(*skin);
    // Trimming is only for the comparison; the field shows the text as saved, and `_start` trims
    // it again.
    if (auto addr = text_of(*j, "addr", ADDR_LIMIT); addr && af)
        af->set_text(is_old_server(trimmed(*addr)) ? default_server() : *addr);
}

void menu::_save_prefs(const std::string& name, const std::string& address) {
    // The three keys first, in the order a player reading the file expects;
    // keys of other builds or tools stay after them. A damaged file is set
    // aside before it is replaced.
    (void)eng::json_update_file(eng::user_path(PREFS), [&](eng::OrderedJson& old) {
        eng::OrderedJson j;
        j["name"] = name;
        j["addr"] = address;
        j["skin"] = chosen_look;
        // Keys already written above are skipped, so old values cannot overwrite new ones. An old
        // file with "lang" and "name" ends up as name, addr, skin, lang.
        for (auto it = old.begin(); it != old.end(); ++it)
            if (!j.contains(it.key())) j[it.key()] = std::move(it.value());
        old = std::move(j);
    });
}

void menu::_start(const std::string& mode) {
    if (!main) return;
    std::string name = trimmed(name_field ? name_field->text() : std::string());
    if (name.empty()) name = random_name();
    std::string address = trimmed(addr_field ? addr_field->text() : std::string());
    // The replaced address is also the one saved below, so a retired server disappears from the
    // file after the next successful start.
    if (address.empty() || is_old_server(address)) address = default_server();

    main->join_backups.clear();
    // Set before `start_game`, so the look is in place when the game begins.
    main->menu_skin = chosen_look;
    std::string err = main->start_game(mode, address, name);
    // A text means the start failed. Returning here leaves the settings file untouched and the
    // fields as typed, so the player can correct them.
    if (!err.empty()) {
        if (status) status->set_text(err);
        return;
    }
    _save_prefs(name, address);
    queue_free();
}

}  // namespace vq
