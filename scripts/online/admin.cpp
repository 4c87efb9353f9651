/*
 * Builds a tabbed panel of cheats, world controls and player commands, toggled with F10. The
 * constructor makes the widgets once and hides the panel; open() fills the place and player lists
 * and takes input away from the game, and close() gives it back. Actions on this player change the
 * game through main, while those on other players, and time and rain when online, go out through
 * admin_cmd(). _process() applies the lasting flags even with the panel closed, but refreshes the
 * player list only while it is open.
 */
#include "online/admin.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "core/input.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "combat/weapons.h"
#include "interface/hud.h"
#include "interface/ui.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "online/voice.h"
#include "os/files.h"
#include "os/log.h"
#include "os/system_open.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/ui.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {
constexpr eng::Color LIGHT_BLUE{0.55f, 0.8f, 1.0f};
constexpr eng::Color WHITE{1.0f, 1.0f, 1.0f};
constexpr eng::Color NOTE_GREY{0.62f, 0.64f, 0.7f};
constexpr eng::Color BUTTON_BASE{0.2f, 0.36f, 0.62f};
// Function key codes are taken as consecutive, so F1 plus 9 is F10.
constexpr eng::KeyCode KEY_F10 = eng::kKeyF1 + 9;
constexpr float BUTTON_H = 38.0f;

eng::Label* label(eng::Node* parent, const std::string& text, int px, eng::Color col, const char* name = "Label") {
    auto* l = parent->make_child<eng::Label>(text, name);
    l->set_font_size(px);
    l->set_font_color(col);
    l->mouse_filter = eng::MouseFilter::Ignore;
    return l;
}

eng::Label* title(eng::Node* parent, const std::string& text) { return label(parent, text, 20, admin::GOLD, "Title"); }

eng::HBoxContainer* row(eng::Node* parent) {
    auto* r = parent->make_child<eng::HBoxContainer>("Row");
    r->add_theme_constant_override("separation", 8);
    return r;
}

// A name on a line of the list: on one line, never read as markup.
std::string shown_name(const std::string& n) {
    std::string s = eng::clean_text(n, 20);
    // A player called "[ADMIN]" is listed as "(ADMIN]", so a name can't imitate the tag that
    // _rebuild_players() appends for real admins.
    std::replace(s.begin(), s.end(), '[', '(');
    return s;
}

}  // namespace

// Nothing here reads the running game. Lists that depend on it stay empty until open() fills them;
// the car list comes from the fixed car::TYPES table.
admin::admin() : eng::CanvasLayer(LAYER, "Admin") {
    set_process(true);
    set_process_unhandled_input(true);

    auto* top = make_child<eng::Control>("Top");
    top->set_anchors_preset(eng::LayoutPreset::FullRect);
    top->mouse_filter = eng::MouseFilter::Ignore;
    top->theme = ui::theme();

    // The talking indicator, top centre, outside the panel.
    auto* tl = label(top, "", 22, WHITE, "Talking");
    tl->set_outline(5, {0, 0, 0, 0.85f});
    tl->set_horizontal_alignment(eng::HAlign::Center);
    // Both side anchors sit at the middle, so the offsets of -200 and 200 give a strip 400 wide
    // that stays centred whatever the window width.
    tl->set_anchor(eng::kLeft, 0.5f);
    tl->set_anchor(eng::kRight, 0.5f);
    tl->set_offset(eng::kLeft, -200.0f);
    tl->set_offset(eng::kRight, 200.0f);
    tl->set_offset(eng::kTop, 12.0f);
    tl->set_offset(eng::kBottom, 44.0f);
    tl->hide();
    talk_label = tl;

    auto* r = top->make_child<eng::CenterContainer>("Root");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    // open() and close() show and hide only this node. The talking label hangs under Top instead,
    // so it can appear while the panel is closed.
    r->hide();
    root = r;

    auto* box = r->make_child<eng::PanelContainer>("Box");
    box->add_theme_stylebox_override("panel", ui::box(ui::BG, 16, ui::darken(GOLD, 0.15f), 2, 18, {22, 16, 22, 18}));
    box->set_custom_minimum_size({760, 560});
    auto* col = box->make_child<eng::VBoxContainer>("Column");
    col->add_theme_constant_override("separation", 6);
    auto* t = label(col, "★ MENÚ DE ADMIN", 30, GOLD, "Heading");
    t->add_theme_font_override("font", ui::font("big"));
    info_l = label(col, "", 16, ui::MUTED, "Info");

    auto* tc = col->make_child<eng::TabContainer>("Tabs");
    tc->size_flags_vertical = eng::kSizeExpandFill;
    tabs = tc;
    // The tab's name goes to the scroll container, the direct child of the tabs; callers get the
    // column inside it and add their rows there.
    auto page = [tc](const char* name) {
        auto* sc = tc->make_child<eng::ScrollContainer>(name);
        auto* v = sc->make_child<eng::VBoxContainer>("Page");
        v->size_flags_horizontal = eng::kSizeExpandFill;
        v->add_theme_constant_override("separation", 6);
        return v;
    };
    _build_me(page("Yo"));
    _build_world(page("Mundo"));
    auto* pl = page("Jugadores");
    title(pl, "Conectados");
    auto* pb = pl->make_child<eng::VBoxContainer>("Players");
    pb->add_theme_constant_override("separation", 4);
    players_box = pb;
    _build_server(page("Servidor"));
}

void admin::_click() {
    if (main && main->sfx) main->sfx->play("click");
}

// The action is moved into the handler and so lives as long as the connection. The click sound
// follows it even when the action returned early, for instance because there is no player.
eng::Button* admin::_button(eng::Node* parent, const std::string& text, std::function<void()> action) {
    auto* b = parent->make_child<eng::Button>(text);
    b->focus_mode = eng::FocusMode::None;
    b->set_custom_minimum_size({0, BUTTON_H});
    b->size_flags_horizontal = eng::kSizeExpandFill;
    ui::button_styles(*b, BUTTON_BASE);
    b->pressed.connect([this, action = std::move(action)] {
        action();
        _click();
    });
    return b;
}

// Works like _button(), but the button stays down and the action receives the new state, so one
// handler covers both switching on and off.
eng::Button* admin::_toggle(eng::Node* parent, const std::string& text, std::function<void(bool)> action) {
    auto* b = parent->make_child<eng::Button>(text);
    b->toggle_mode = true;
    b->focus_mode = eng::FocusMode::None;
    b->set_custom_minimum_size({0, BUTTON_H});
    b->size_flags_horizontal = eng::kSizeExpandFill;
    ui::button_styles(*b, BUTTON_BASE);
    b->toggled.connect([this, action = std::move(action)](bool on) {
        action(on);
        _click();
    });
    return b;
}

void admin::_build_me(eng::Control* p) {
    title(p, "Personaje");
    _toggle(p, "Modo dios (no recibes daño)", [this](bool on) { god = on; });
    // Stars are cleared on either change of the switch. While it is on, _process() clears them
    // again whenever they appear, so "5 estrellas" has no lasting effect then.
    _toggle(p, "La policía no te persigue", [this](bool on) {
        no_police = on;
        if (main) main->set_wanted(0);
    });
    auto* r1 = row(p);
    _button(r1, "Curar + chaleco", [this] {
        if (!main || !main->player) return;
        main->player->health = 100.0;
        if (main->weapons) main->weapons->armor = 100.0;
    });
    _button(r1, "Quitar estrellas", [this] {
        if (main) main->set_wanted(0);
    });
    _button(r1, "5 estrellas", [this] {
        if (main) main->set_wanted(5);
    });
    auto* r2 = row(p);
    _button(r2, "+100.000 €", [this] {
        if (main) main->money += 100'000;
    });
    _button(r2, "+10.000 XP", [this] {
        if (main) main->add_xp(10000);
    });
    _button(r2, "Todas las armas", [this] {
        if (!main || !main->weapons) return;
        // Replaces the entry of every weapon in the table, including those already owned, so
        // leftover ammunition counts are overwritten rather than added to.
        for (const auto& g : weapons::WEAPONS) main->weapons->owned[g.id] = {g.mag, 999};
        if (main->hud) main->hud->add_feed("Todas las armas con munición", GOLD);
    });
    title(p, "Coches");
    auto* co = p->make_child<eng::OptionButton>("Cars");
    // Items are added in the order of car::TYPES, and the spawn button uses the selected index
    // directly in that table. Sorting or filtering this list would spawn the wrong car.
    for (const auto& vt : car::TYPES) co->add_item(std::string(vt.name));
    co->select(0);
    co->set_custom_minimum_size({0, BUTTON_H});
    co->focus_mode = eng::FocusMode::None;
    car_opt = co;
    auto* r3 = row(p);
    _button(r3, "Sacar coche aquí", [this] {
        eng::OptionButton* o = car_opt.get();
        // -1 stands for a list that no longer exists; together with the range check below it makes
        // the button do nothing instead of reading outside the table.
        const int i = o ? o->selected() : -1;
        if (i >= 0 && static_cast<size_t>(i) < car::TYPES.size()) _spawn_car(std::string(car::TYPES[i].id), false);
    });
    _button(r3, "Sacar patrulla", [this] { _spawn_car("berlina", true); });
    _button(r3, "Reparar mi coche", [this] {
        if (main && main->player)
            if (car* c = main->player->vehicle.get()) c->repair();
    });
    title(p, "Ir a un sitio");
    auto* po = p->make_child<eng::OptionButton>("Places");
    po->set_custom_minimum_size({0, BUTTON_H});
    po->focus_mode = eng::FocusMode::None;
    place_opt = po;
    _button(p, "Teletransportarme", [this] {
        eng::OptionButton* o = place_opt.get();
        const int i = o ? o->selected() : -1;
        // Item i of the list belongs to places[i], a pairing that _fill_places() maintains.
        if (i >= 0 && static_cast<size_t>(i) < places.size()) teleport(places[i]);
    });
}

void admin::_build_world(eng::Control* p) {
    title(p, "Hora (para todos si es online)");
    auto* r = row(p);
    // Hours are on a 24-hour clock with fractions, so 19.5 is half past seven in the evening. Each
    // button copies its hour, because the loop variable is gone by the time it is pressed.
    for (auto [name, hour] : {std::pair{"Amanecer", 7.0}, {"Mediodía", 13.0}, {"Atardecer", 19.5}, {"Noche", 1.0}})
        _button(r, name, [this, h = hour] { _set_time(h); });
    title(p, "Tiempo");
    auto* r2 = row(p);
    _button(r2, "Que llueva", [this] { _rain(true); });
    _button(r2, "Que pare", [this] { _rain(false); });
    title(p, "Policía");
    _button(p, "Quitar todas las patrullas", [this] {
        if (!main) return;
        // The car the player is sitting in is not freed, even if it is a patrol car, but it leaves
        // police_cars with the others when the list is cleared.
        car* mine = main->player ? main->player->vehicle.get() : nullptr;
        for (auto& h : main->police_cars)
            if (car* c = h.get(); c && c != mine) c->queue_free();
        main->police_cars.clear();
        main->set_wanted(0);
    });
}

void admin::_build_server(eng::Control* p) {
    title(p, "Aviso para todos (pantalla grande)");
    auto* le = p->make_child<eng::LineEdit>("Announce");
    le->placeholder = "Escribe el aviso…";
    le->set_custom_minimum_size({0, BUTTON_H});
    announce_in = le;
    _button(p, "Enviar aviso", [this] {
        eng::LineEdit* in = announce_in.get();
        if (!in || !main || !main->net) return;
        std::string t = in->text();
        const size_t a = t.find_first_not_of(" \t");
        if (a == std::string::npos) return;
        // Cuts blanks from both ends: for "  hola " a is 2 and the last letter is at 5, so 5 - 2 +
        // 1 = 4 characters are kept. Text of blanks alone has already returned above, unsent and
        // still in the box.
        t = t.substr(a, t.find_last_not_of(" \t") - a + 1);
        main->net->admin_cmd("announce", 0, t);
        in->clear();
    });
    title(p, "Voz");
    _toggle(p, "Megáfono: tu voz se oye en todo el mapa", [this](bool on) {
        if (main && main->voice) main->voice->global = on;
    });
    for (const char* line : {"La clave de admin está en tu PC (admin_clave.txt).",
                             "Si juegas desde otro PC, copia ese archivo a la misma",
                             "carpeta del juego allí. Nunca la pases a nadie."})
        label(p, line, 15, NOTE_GREY, "Note");
    _button(p, "Abrir la carpeta de la clave", [] {
        // key_path() names the file itself, so its parent is taken to open the folder. A failure
        // is only written to the log.
        const std::string dir = std::filesystem::path(net::key_path()).parent_path().string();
        std::string err = eng::open_with_system(dir);
        if (!err.empty()) eng::print_line("[admin] no se pudo abrir la carpeta: " + err);
    });
}

// Refills the list and places together, one entry in each per spot, so that their indexes match.
// Both are emptied before the city is checked, so without a city no old destination can still be
// chosen.
void admin::_fill_places() {
    eng::OptionButton* o = place_opt.get();
    if (!o) return;
    o->clear_items();
    places.clear();
    if (!main || !main->city) return;
    for (const auto& poi : main->city->pois) {
        o->add_item(poi.name);
        // Aims 6 units towards -Z from the point, so the player arrives next to it: a point at z =
        // 20 gives z = 14. Robbery spots below use 5 units.
        places.push_back(poi.pos + eng::Vec3(0.0f, 0.0f, -6.0f));
    }
    for (const auto& s : main->city->rob_spots) {
        o->add_item("Atraco: " + (s.name.empty() ? std::string("?") : s.name));
        places.push_back(s.pos + eng::Vec3(0.0f, 0.0f, -5.0f));
    }
    if (!places.empty()) o->select(0);
}

// Calling this while already open does nothing. chat_open serves as the input lock here, the same
// flag that stops F10 from opening the panel during a chat.
void admin::open() {
    if (open_) return;
    open_ = true;
    if (eng::Control* r = root.get()) r->show();
    if (main) main->chat_open = true;
    if (eng::SceneTree* t = tree()) {
        eng::Gui::of(*t).set_mouse_captured(false);
        // Sets the lock again once the current calls are done, in case something clears it in the
        // meantime. The weak handle covers a panel destroyed before then, and the open_ test one
        // that was closed again.
        t->call_deferred([h = eng::Weak<admin>(this)] {
            if (h && h->open_ && h->main) h->main->chat_open = true;
        });
    }
    _fill_places();
    _rebuild_players();
    // The list has just been built, so the first periodic rebuild is put a full interval away.
    refresh_t = REFRESH_EVERY;
    _click();
}

// Returns at once if the panel is not open, so a stray call neither releases an input lock held by
// something else nor captures the mouse.
void admin::close() {
    if (!open_) return;
    open_ = false;
    if (eng::Control* r = root.get()) r->hide();
    if (main) main->release_input_lock();
    if (eng::SceneTree* t = tree()) eng::Gui::of(*t).set_mouse_captured(true);
}

// Changes the weather in this game directly and sends nothing; the panel's buttons go through
// _rain(), which decides between the two. Any storm ends whether rain is turned on or off.
void admin::set_rain(bool on) {
    if (!main) return;
    if (life* l = main->life.get()) {
        l->raining = on;
        l->storm = false;
        l->weather_t = 300.0;
    }
    if (main->hud) main->hud->add_chat(on ? "Empieza a llover en Devazo Voruvu" : "Deja de llover", LIGHT_BLUE);
}

car* admin::_spawn_car(const std::string& tid, bool police) {
    if (!main || !main->player) return nullptr;
    player* p = main->player.get();
    const float yaw = static_cast<float>(p->yaw);
    // Forward is -Z at yaw 0: the vector is then (0, 0, -1), and a quarter turn gives (-1, 0, 0).
    // The car appears 6 units that way, facing as the player does and raised 0.6 above the
    // player's position.
    const eng::Vec3 ahead(-std::sin(yaw), 0.0f, -std::cos(yaw));
    const eng::Vec3 at = p->global_position() + ahead * 6.0f + eng::Vec3(0.0f, 0.6f, 0.0f);
    car* c = main->_spawn_car(at, yaw, police, -1, tid);
    if (!c) return nullptr;
    // A patrol car made here starts without a target.
    if (police) c->ai_target = {};
    main->cars.emplace_back(c);
    const VehicleType* vt = car::find_type(tid);
    if (main->hud) main->hud->add_feed("Coche nuevo: " + std::string(vt ? vt->name : tid), GOLD);
    return c;
}

// Online, the converted time is sent as a command and the local clock is left alone here; offline
// it is set directly. The hour is converted first, so both paths carry the same unit.
void admin::_set_time(double hour) {
    if (!main) return;
    const double t = vq::main::hour_to_time_of_day(hour);
    if (main->net && main->net->online)
        main->net->admin_cmd("time", 0, t);
    else
        main->time_of_day = t;
}

void admin::_rain(bool on) {
    if (main && main->net && main->net->online)
        main->net->admin_cmd("rain", 0, on);
    else
        set_rain(on);
}

// Throws away all rows and makes them again from the current names, so no row has to be updated in
// place. Pointers to widgets inside the box must not be kept across a call.
void admin::_rebuild_players() {
    eng::VBoxContainer* box = players_box.get();
    if (!box) return;
    while (box->child_count() > 0) box->remove_child(box->child(box->child_count() - 1));
    net* n = main ? main->net.get() : nullptr;
    if (!n || !n->online || n->names.empty()) {
        label(box, "No hay nadie más conectado.", 17, ui::MUTED, "Nobody");
        return;
    }
    for (const auto& [id, name] : n->names) {
        const bool is_admin = n->admins.count(id) > 0;
        std::string line = shown_name(name);
        if (is_admin) line += "  [ADMIN]";
        if (n->muted.count(id)) line += "  (silenciado)";
        label(box, line, 18, is_admin ? GOLD : WHITE, "Name");
        // The handlers keep only the peer id, not a pointer or iterator, since the player may
        // leave between the building of the row and the press.
        const int pid = id;
        auto* r1 = row(box);
        _button(r1, "Ir", [this, pid] {
            net* m = main ? main->net.get() : nullptr;
            // The player is looked up at the moment of the press. Without a net the iterator is an
            // empty one, which is not compared because the test below checks m first.
            auto it = m ? m->remotes.find(pid) : decltype(m->remotes.end()){};
            if (!m || it == m->remotes.end()) return;
            if (remote_player* r = it->second.get()) teleport(r->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
        });
        _button(r1, "Traer", [this, pid] {
            // Sends a spot 2 units to the side along X, so that the two players don't end up in
            // the same place.
            if (main && main->player && main->net)
                main->net->admin_cmd("bring", pid, main->player->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
        });
        _button(r1, "Curar", [this, pid] {
            if (main && main->net) main->net->admin_cmd("heal", pid);
        });
        _button(r1, "+10.000 €", [this, pid] {
            if (main && main->net) main->net->admin_cmd("money", pid, 10000);
        });
        auto* r2 = row(box);
        _button(r2, "Quitar estrellas", [this, pid] {
            if (main && main->net) main->net->admin_cmd("clear", pid);
        });
        _toggle(r2, "Congelar", [this, pid](bool on) {
            if (main && main->net) main->net->admin_cmd("freeze", pid, on);
        });
        _button(r2, "Silenciar", [this, pid] {
            if (main && main->net) main->net->admin_cmd("mute", pid);
            // _process() does the rebuild half a second later, which leaves time for the muted set
            // to change and avoids removing this button while its own handler is running. Kicking
            // works the same way with 0.8 seconds.
            rebuild_in_ = 0.5;
        });
        _button(r2, "Expulsar", [this, pid] {
            if (main && main->net) main->net->admin_cmd("kick", pid);
            rebuild_in_ = 0.8;
        });
    }
}

// Returns the name lines as shown, tags included. Only labels directly in the box count, so the
// button rows are skipped; with nobody connected the result holds the single "No hay nadie más"
// line.
std::vector<std::string> admin::player_lines() const {
    std::vector<std::string> out;
    if (eng::VBoxContainer* box = players_box.get())
        for (const auto& c : box->children())
            if (auto* l = dynamic_cast<eng::Label*>(c.get())) out.push_back(l->text());
    return out;
}

void admin::_unhandled_input(const eng::InputEvent& ev) {
    eng::SceneTree* t = tree();
    if (!t || ev.type != eng::InputEventType::Key || !ev.pressed) return;
    if (ev.physical_key() == KEY_F10) {
        // Key repeats are dropped, otherwise holding F10 would open and close the panel over and
        // over.
        if (ev.echo) return;
        if (open_)
            close();
        else if (main && main->game_started && !main->chat_open && main->net && main->net->is_admin())
            open();
        t->set_input_as_handled();
        return;
    }
    // The press is marked as handled after closing, so that the same key doesn't go on to pause
    // the game.
    if (open_ && ui::is_pause_press(t->input(), ev)) {
        close();
        t->set_input_as_handled();
    }
}

// The order matters: the talking indicator needs no player, the lasting flags need one but not an
// open panel, and everything after the open_ test runs only while the panel is showing.
void admin::_process(double delta) {
    if (!main) return;
    // 1. The talking indicator.
    if (eng::Label* tl = talk_label.get()) {
        voice* v = main->voice.get();
        const bool on = v && v->talking;
        tl->set_visible(on);
        if (on) {
            tl->set_text(v->global ? "📢  MEGÁFONO" : "🎙  HABLANDO");
            // Opacity follows the voice: a level of 0.05 adds 0.2 to the base of 0.6, giving 0.8,
            // and from 0.1 upwards the label is fully opaque.
            const float extra = std::clamp(static_cast<float>(v->level * 4.0), 0.0f, 0.4f);
            tl->set_modulate({1.0f, 1.0f, 1.0f, 0.6f + extra});
        }
    }
    player* p = main->player.get();
    if (!p) return;
    // 2-3. No police, frozen.
    if (no_police && main->wanted > 0) main->set_wanted(0);
    // Repeated every frame while frozen is set, because movement set elsewhere would otherwise
    // carry on. A car keeps its speed in a separate field, so that is zeroed along with its
    // velocity.
    if (frozen) {
        p->velocity = eng::Vec3(0.0f);
        if (car* c = p->vehicle.get()) {
            c->velocity = eng::Vec3(0.0f);
            c->speed = 0.0;
        }
    }
    if (!open_) return;
    // 4. The info line and the list.
    net* n = main->net.get();
    // Without a net the count falls back to 1, the local player.
    if (eng::Label* l = info_l.get())
        l->set_text(fmt::format("{} · {} jugadores · {}", n && n->online ? "Online" : "Solitario",
                                n ? n->player_count() : 1, god ? "dios" : "normal"));
    // Zero means that no early rebuild is pending. The countdown stands still while the panel is
    // closed and resumes when it is opened again.
    if (rebuild_in_ > 0.0) {
        rebuild_in_ -= delta;
        if (rebuild_in_ <= 0.0) {
            rebuild_in_ = 0.0;
            _rebuild_players();
        }
    }
    // Periodic rebuild, independent of the early one above, so that players who join or leave show
    // up without any button being pressed.
    refresh_t -= delta;
    if (refresh_t <= 0.0) {
        refresh_t = REFRESH_EVERY;
        _rebuild_players();
    }
}

}  // namespace vq
