/*
 * Sets up the career layer and drives its features. _ready() fills in missing stats keys, restores
 * the market, builds the combo display and records starting values, so that later changes are
 * measured from the loaded game. tick() then calls each feature in a fixed order, and
 * _unhandled_input() opens and closes the career menu. The features share main's stats, and quiet,
 * set once at the start, holds back random events and opening notices.
 */
#include "career/mega.h"

#include <algorithm>
#include <cmath>

#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "people/player.h"
#include "root/main.h"
#include "ui/basic.h"
#include "ui/containers.h"
#include "ui/control.h"
#include "ui/label.h"
#include "interface/ui.h"
#include "ui/ui.h"
#include "vehicles/car.h"

namespace vq {

namespace {
constexpr int K_J = 'j';
constexpr int K_CTRL = 0x400000E0;
constexpr eng::Color FIESTA_PINK{1.0f, 0.5f, 0.9f};
constexpr eng::Color COMBO_ORANGE{1.0f, 0.6f, 0.15f};
constexpr eng::Color COMBO_FILL{1.0f, 0.55f, 0.15f};
constexpr eng::Color BLACK{0, 0, 0, 1};
}  // namespace

int64_t mega::stat(const std::string& key) const { return main ? main->stat(key) : 0; }

void mega::_ready() {
    if (!main) return;
    // 1. Nothing starts on its own while the game checks itself or takes pictures.
    quiet = main->self_check() || main->capture_mode;
    // 2. Keys the career layer reads, with 0 where the save lacks them.
    for (const char* key : {"polis_pie", "heroe", "rachas", "racha_max", "reto_dia", "reto_ok", "sk_bonus",
                            "bolsa_ganado"})
        main->stats.try_emplace(key, 0);
    for (const SkillDef& s : SKILLS) main->stats.try_emplace(std::string("sk_") + s.id, 0);
    // 3. The market as it was left: holdings, and the prices of the last step.
    for (size_t i = 0; i < STOCKS.size(); ++i) main->stats.try_emplace("acc_" + std::to_string(i), 0);
    // Comes after the loop above, so the holdings have their keys by the time the prices are
    // restored.
    _restore_prices();
    // 4. Nothing already owned pops up.
    _build_hud();
    _snapshot();
    // The baseline is wallet plus bank: 300 in hand and 700 banked give 1000, and a deposit leaves
    // that sum unchanged. The wallet is capped before the addition and the sum may reach twice the
    // cap, so two full balances still fit.
    cash_last = SaveRecord::MAX_AMOUNT < main->money ? SaveRecord::MAX_AMOUNT : main->money;
    cash_last = main->add_capped(cash_last, main->bank, 0, 2 * SaveRecord::MAX_AMOUNT);
    xp_last = main->xp;
    robos_last = stat("robos");
    // 5. The day's challenges.
    _check_day();
    // 6. The dogs need city life's pedestrians, the map labels the arsenal made after us.
    if (tree()) {
        // Even a zero delay puts this off until after the present call, which gives nodes set up
        // later the chance to exist.
        tree()->after(0.0, [this] {
            _walkers();
            _map_extras();
        }, this);
        // 7-8. Start-of-play notices.
        if (!quiet && fiesta())
            tree()->after(9.0, [this] {
                // Checked again because nine seconds have passed since the notice was scheduled.
                if (main && main->hud)
                    main->hud->big_screen("¡FIESTA DE DEVAZO VORUVU!",
                                          "Este fin de semana todo lo que ganas vale un 25 % más", FIESTA_PINK);
            }, this);
        if (!quiet && stat("novedades_v") < NEWS_VERSION)
            tree()->after(4.5, [this] {
                // Seen meanwhile (the settings row) is seen.
                if (stat("novedades_v") < NEWS_VERSION) show_news();
            }, this);
        // 9. The roll of the player's body.
        eng::Input& in = tree()->input();
        // An action that already exists keeps its bindings; adding them again would double them.
        if (!in.has_action("roll")) {
            in.add_action("roll");
            in.bind("roll", eng::InputBinding::key(K_CTRL));
            in.bind("roll", eng::InputBinding::joy_button(eng::kPadRightStick));
        }
    }
    set_process_unhandled_input(true);
}

void mega::_build_hud() {
    auto* layer = make_child<eng::CanvasLayer>(6, "ComboLayer");
    combo_layer = layer;
    auto* col = layer->make_child<eng::VBoxContainer>("Combo");
    // The display lies over the game, so each of its controls ignores the mouse and does not take
    // clicks.
    col->mouse_filter = eng::MouseFilter::Ignore;
    // Both side anchors sit at the middle, so offsets of -220 and 220 give a centred column 440
    // wide at any screen width. The bar's minimum width below is that same 440 and should change
    // with it.
    col->set_anchor(eng::kLeft, 0.5f);
    col->set_anchor(eng::kRight, 0.5f);
    col->set_offset(eng::kLeft, -220.0f);
    col->set_offset(eng::kRight, 220.0f);
    col->set_offset(eng::kTop, 90.0f);
    col->set_offset(eng::kBottom, 190.0f);
    // Built hidden, so nothing shows before a combo does.
    col->set_visible(false);
    combo_box = col;
    auto label = [&](int px, eng::Color c, const char* name) {
        auto* l = col->make_child<eng::Label>("", name);
        l->mouse_filter = eng::MouseFilter::Ignore;
        l->set_horizontal_alignment(eng::HAlign::Center);
        l->add_theme_font_override("font", ui::font("big"));
        l->set_font_size(px);
        l->set_font_color(c);
        l->set_outline(6, BLACK);
        return l;
    };
    combo_title = label(44, COMBO_ORANGE, "ComboTitle");
    combo_sub = label(18, ui::TEXT, "ComboSub");
    auto* bar = col->make_child<eng::ColorRect>(eng::Color{0, 0, 0, 0.5f}, "ComboBar");
    bar->mouse_filter = eng::MouseFilter::Ignore;
    bar->set_custom_minimum_size({440.0f, 6.0f});
    auto* fill = bar->make_child<eng::ColorRect>(COMBO_FILL, "ComboFill");
    fill->mouse_filter = eng::MouseFilter::Ignore;
    fill->set_anchors_preset(eng::LayoutPreset::FullRect);
    combo_fill = fill;
}

void mega::_snapshot() {
    // Records the crime counters as they stand, so what the save already holds can be told from
    // what is done in this session.
    for (const char* key : CRIMES) snap[key] = stat(key);
}

void mega::tick(double delta) {
    _money_popups(delta);
    _combo(delta);
    _police_radio(delta);
    _cops(delta);
    _heli_sniper(delta);
    _lightning();
    _skills_apply();
    _stocks(delta);
    // Only the starting of events is held back here. _update_event() below runs regardless, so an
    // event already under way is still carried on when the setting is turned off.
    if (!quiet && stat("eventos_off") == 0) _events(delta);
    _armed_clerk();
    _update_event(delta);
    _anim_walkers(delta);
    _newspaper();
    _vehicle_hints();
    _emergency(delta);
    _version_ping();
    _shooting_stars(delta);
    _weather_events(delta);
    _dj(delta);
    _patrols(delta);
    _engine_fire(delta);
    _ped_talk(delta);
    _phone_calls(delta);
    _news_heli(delta);
    _fiesta_tick(delta);
    _ammo_boxes(delta);
    _rain_splash();
    _cleanup(delta);
    _five_stars(delta);
    _mask_tick();
    _tick_people(delta);
    _roll();
}

void mega::_five_stars(double delta) {
    if (!main) return;
    // Falling below five stars ends the run, and the next one starts from zero.
    if (main->wanted < 5) {
        t5 = 0.0;
        return;
    }
    t5 += delta;
    const int64_t whole = static_cast<int64_t>(t5);
    // The record is kept in whole seconds, so 12.9 counts as 12 and the stat is written at most
    // once for each second gained.
    if (whole > stat("t5_max")) {
        main->stats["t5_max"] = whole;
        // Reached only while the record is rising, so once it stands at 120 or more a later run
        // does not announce this again.
        if (whole == 120) main->announce("lleva 2 minutos con 5 estrellas y sigue libre");
    }
}

void mega::_roll() {
    // With the chat open the roll key is left to typing.
    if (!main || !tree() || main->chat_open) return;
    auto* p = main->player.get();
    if (!p || p->in_vehicle()) return;
    if (tree()->input().is_action_just_pressed("roll")) p->roll();
}

void mega::_unhandled_input(const eng::InputEvent& e) {
    // Key repeats are dropped, or holding J would open and close the menu over and over.
    if (e.type != eng::InputEventType::Key || !e.pressed || e.echo) return;
    if (e.physical_key() != K_J) return;
    if (!main || !main->game_started) return;
    if (auto* s = main->shop.get(); s && s->open_now()) {
        // The shop window is shared by several menus and the title tells them apart, so J closes
        // the career menu and leaves another one open. Renaming that menu means changing this text
        // too.
        if (s->title == "CARRERA CRIMINAL") s->close();
    } else if (!main->chat_open) {
        // Reopens on the tab held in tab.
        open_menu(tab);
    }
    // The key is marked as used even when another menu or the chat kept J from doing anything.
    if (tree()) tree()->set_input_as_handled();
}

}  // namespace vq
