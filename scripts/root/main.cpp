#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "root/activity.h"
#include "online/admin.h"
#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "interface/bigmap.h"
#include "vehicles/car.h"
#include "people/character.h"
#include "world/city.h"
#include "world/citysound.h"
#include "world/coast.h"
#include "activities/collect.h"
#include "activities/crew.h"
#include "activities/events.h"
#include "activities/extras.h"
#include "activities/fights.h"
#include "activities/heists.h"
#include "interface/hud.h"
#include "activities/jobs2.h"
#include "world/life.h"
#include "career/mega.h"
#include "interface/menu.h"
#include "online/net.h"
#include "world/look.h"
#include "activities/nights.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "render/environment.h"
#include "render/graphics_preset.h"
#include "render/mesh.h"
#include "render/material.h"
#include "render/particles.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/json.h"
#include "os/log.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "interface/pause.h"
#include "ui/control.h"
#include "ui/ui.h"
#include "interface/phone.h"
#include "people/player.h"
#include "activities/racers.h"
#include "world/scenery.h"
#include "interface/scoreboard.h"
#include "sound/sfx.h"
#include "interface/shop.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "career/territory.h"
#include "interface/touch.h"
#include "activities/tutorial.h"
#include "online/voice.h"
#include "combat/weapons.h"

namespace vq {

namespace {
// SDL key codes of the physical keys the root binds.
constexpr int K_UP = 0x40000052, K_DOWN = 0x40000051, K_LEFT = 0x40000050, K_RIGHT = 0x4000004F;
constexpr int K_SHIFT = 0x400000E1, K_ESCAPE = 27, K_SPACE = ' ';
// Standard gamepad buttons and axes.
constexpr int PAD_A = eng::kPadA, PAD_B = eng::kPadB, PAD_X = eng::kPadX, PAD_Y = eng::kPadY,
              PAD_START = eng::kPadStart, PAD_LSTICK = eng::kPadLeftStick, PAD_LSHOULDER = eng::kPadLeftShoulder,
              PAD_RSHOULDER = eng::kPadRightShoulder;
constexpr int AX_LX = eng::kAxisLeftX, AX_LY = eng::kAxisLeftY, AX_LT = eng::kAxisTriggerLeft,
              AX_RT = eng::kAxisTriggerRight;


}  // namespace

const std::array<ActionBinding, 12> main::ACTIONS{{
    {"forward", {'w', K_UP}, -1, {AX_LY, AX_RT}, {-1.0f, 1.0f}},
    {"back", {'s', K_DOWN}, -1, {AX_LY, AX_LT}, {1.0f, 1.0f}},
    {"left", {'a', K_LEFT}, -1, {AX_LX, -1}, {-1.0f, 0.0f}},
    {"right", {'d', K_RIGHT}, -1, {AX_LX, -1}, {1.0f, 0.0f}},
    {"jump", {K_SPACE, 0}, PAD_A, {-1, -1}, {0, 0}},
    {"sprint", {K_SHIFT, 0}, PAD_LSTICK, {-1, -1}, {0, 0}},
    {"interact", {'e', 0}, PAD_X, {-1, -1}, {0, 0}},
    {"vehicle", {'f', 0}, PAD_Y, {-1, -1}, {0, 0}},
    {"pause", {K_ESCAPE, 0}, PAD_START, {-1, -1}, {0, 0}},
    {"horn", {'h', 0}, PAD_LSHOULDER, {-1, -1}, {0, 0}},
    {"radio", {'r', 0}, PAD_RSHOULDER, {-1, -1}, {0, 0}},
    {"punch", {'q', 0}, PAD_B, {-1, -1}, {0, 0}},
}};

// ---- switches ---------------------------------------------------------------------

double main::switch_number(std::string_view text) { return eng::parse_number(text).value_or(0.0); }

double main::hour_to_time_of_day(double hour) {
    double t = (hour - 6.0) / 24.0 + 1.0;
    t -= std::floor(t);
    return t >= 1.0 ? 0.0 : t;
}

main::main(std::vector<std::string> args) : eng::Node3D("Main"), args_(std::move(args)) {
    for (const char* k : START_STATS) stats[k] = 0;
}

main::~main() = default;

bool main::has_switch(std::string_view exact) const {
    for (const auto& a : args_)
        if (a == exact) return true;
    return false;
}

std::optional<std::string> main::switch_value(std::string_view prefix) const {
    for (const auto& a : args_)
        if (std::string_view(a).starts_with(prefix)) return a.substr(prefix.size());
    return std::nullopt;
}

// ---- creation step ------------------------------------------------------------------

void main::_ready() {
    // 1. Switches that change everything after them.
    _mark("switches");
    capture_mode = has_switch("--captura");
    bot_mode = has_switch("--bot");
    if (_self_check_run()) {
        // Every per-user file of a self-check run (save, settings, keys, photos)
        // lives apart, so a check never touches a player's real files.
        eng::set_user_data_dir(eng::user_path("prueba"));
    }
    if ((capture_mode || bot_mode) && !_self_check_run()) {
        // A development run never plays on the player's real save.
        SAVE_PATH = capture_mode ? "captura.json" : "bot.json";
        _delete_self_check_save();
    }

    // 2. Input actions: the root's, then the weapons'.
    _mark("inputs");
    _setup_inputs();
    _mark("weapon_inputs");
    WeaponsScript::setup_input(tree()->input());

    // 3-4. Lighting and the saved graphics preset.
    _mark("setup_world");
    _setup_world();
    _mark("quality");
    apply_quality(_saved_quality());

    // The humanoid's model and clips have no fallback, and shop clerks stand in
    // the city the next step builds: without them the game stops here.
    if (std::string err = CharScript::preload(); !err.empty()) {
        eng::print_error("[personajes] " + err);
        quit(1);
        return;
    }

    // 5. The world, under the fixed seed: nothing else may draw from the global
    // generator until it is built, so every run and every peer gets the same city.
    _mark("seed_city");
    eng::rng().set_seed(CITY_SEED);
    auto* c = _make(city);
    _mark("city.build");
    c->build();
    _mark("city.build_ramps");
    c->build_ramps();
    _mark("city.build_atms");
    c->build_atms();
    _mark("city.build_props");
    c->build_props();
    {
        auto s = std::make_unique<SceneryScript>();
        s->city = c;
        s->main = this;
        auto* sp = s.get();
        add_child(std::move(s));
        _mark("scenery.build");
        sp->build();
    }
    auto* co = _make(coast);
    _mark("coast.build");
    co->build(c);
    world_draws = eng::rng().draws();
    world_rng_end = eng::rng();

    // 6. Everything random from here on differs from run to run.
    _mark("seed_clock");
    eng::rng().randomize();

    // Development: the world's fingerprint, to compare two runs or two machines.
    if (has_switch("--huella")) {
        eng::print_line("[huella] " + c->fingerprint(world_draws));
        quit(0);
        return;
    }

    // 7-8. The network layer and its port.
    _mark("net");
    auto* n = _make(net);
    n->set_name("Net");
    for (const auto& a : args_) {
        if (!std::string_view(a).starts_with("--puerto=")) continue;
        double p = switch_number(std::string_view(a).substr(9));
        if (p >= 1 && p <= 65535) {
            n->PORT = static_cast<int>(p);
        } else {
            // Port 0 would let the system pick one while the console names 0.
            eng::printf_line("[red] puerto no válido «{}»: se usa el {}", a.substr(9), n->PORT);
        }
    }

    // Where the server listens and announces, for a server kept to one machine.
    for (const auto& a : args_) {
        if (std::string_view(a).starts_with("--escuchar=")) NetScript::bind_address = a.substr(11);
        // Names a proxied server is reached by, comma separated: admin logins may name them.
        if (std::string_view(a).starts_with("--publico="))
            for (size_t at = 10; at <= a.size();) {
                size_t comma = std::min(a.find(',', at), a.size());
                if (comma > at) NetScript::public_names.push_back(a.substr(at, comma - at));
                at = comma + 1;
            }
        if (std::string_view(a).starts_with("--anuncio=") && !NetScript::announce_only_to(a.substr(10)))
            eng::printf_line("[red] anuncio no válido «{}»", a.substr(10));
    }

    // 9. Dedicated server: no player, no display, no menu.
    if (has_switch("--servidor")) {
        _mark("server");
        dedicated_ = true;
        std::string err = n->host(true);
        if (!err.empty())
            eng::print_line(err);
        else
            eng::printf_line("[servidor] Vorsa Quelmo escuchando en el puerto {}", n->PORT);
        return;
    }

    // 10. Name and hour.
    _read_name_and_hour();

    // 11. Dispatch.
    _dispatch();
}

void main::_read_name_and_hour() {
    _mark("name_hour");
    player_name = fmt::format("Jugador{}", eng::rng().range(100, 999));
    for (const auto& a : args_) {
        std::string_view s = a;
        if (std::string_view(s).starts_with("--unir="))
            join_address = a.substr(7);
        else if (std::string_view(s).starts_with("--nombre="))
            player_name = a.substr(9);
        else if (std::string_view(s).starts_with("--hora="))
            time_of_day = hour_to_time_of_day(switch_number(s.substr(7)));
    }
}

void main::_dispatch() {
    if (join_address == "auto") {
        _mark("join_lan");
        tree()->start(_join_lan(), this);
        return;
    }
    if (!join_address.empty()) {
        _mark("join");
        std::string err = start_game("join", join_address, player_name);
        if (!err.empty()) _menu_after_failed_join(join_address, err);
        return;
    }
    if (capture_mode || self_check()) {
        _mark(self_check() ? "self_check" : "capture");
        if (self_check()) {
            SAVE_PATH = "prueba.json";
            _delete_self_check_save();
        }
        start_game("solo", "", player_name);
        if (self_check()) _start_self_check();
        return;
    }
    _mark("menu");
    _make(menu);
}

void main::_menu_after_failed_join(const std::string& address, const std::string& err) {
    eng::print_line("[red] " + err);
    _mark("menu");
    MenuScript* m = _make(menu);
    if (m->addr_field) m->addr_field->set_text(address);
    if (m->status) m->status->set_text(err);
}

eng::Task main::_join_lan() {
    std::string found;
    co_await net->find_lan(2.0, found);
    eng::print_line("[red] servidor en la red de casa: " + (found.empty() ? std::string("no encontrado") : found));
    join_backups.clear();
    std::string err = start_game("join", found.empty() ? online_server : found, player_name);
    if (!err.empty()) eng::print_line("[red] " + err);
}

void main::_delete_self_check_save() {
    for (const char* suffix : {"", ".bak", ".tmp"}) eng::remove_path(eng::user_path(SAVE_PATH + suffix));
}

bool main::_self_check_run() const {
    if (!self_check() || has_switch("--servidor")) return false;
    // A join given on the command line wins over the self-check.
    std::string join;
    for (const auto& a : args_)
        if (std::string_view(a).starts_with("--unir=")) join = a.substr(7);
    return join.empty();
}

void main::_setup_inputs() {
    eng::Input& in = tree()->input();
    for (const ActionBinding& a : ACTIONS) {
        if (!in.has_action(a.action)) in.add_action(a.action);
        for (int k : a.keys)
            if (k) in.bind(a.action, eng::InputBinding::key(k));
        if (a.pad_button >= 0) in.bind(a.action, eng::InputBinding::joy_button(a.pad_button));
        for (size_t i = 0; i < a.pad_axes.size(); ++i)
            if (a.pad_axes[i] >= 0)
                in.bind(a.action, eng::InputBinding::joy_axis(a.pad_axes[i], a.pad_dirs[i] < 0 ? -1 : 1));
    }
}

void main::quit(int code) {
    if (quit_code_) return;
    quit_code_ = code;
    if (tree()) tree()->quit(code);
}


}  // namespace vq
