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

constexpr eng::Color GOLD{1.0f, 0.82f, 0.3f};
constexpr eng::Color OK_GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color OK_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color BAD_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color JOIN_BLUE{0.7f, 0.9f, 1.0f};
constexpr eng::Color HOST_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color RADIO_BLUE{0.8f, 0.9f, 1.0f};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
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
        if (starts_with(a, prefix)) return a.substr(prefix.size());
    return std::nullopt;
}

// ---- creation step ------------------------------------------------------------------

template <class T>
T* main::_make(eng::Weak<T>& handle) {
    auto node = std::make_unique<T>();
    if constexpr (requires { node->main; }) node->main = this;
    T* raw = node.get();
    add_child(std::move(node));
    handle = raw;
    return raw;
}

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

    // 2. Input actions: the root's, then the weapons'.
    _mark("inputs");
    _setup_inputs();
    _mark("weapon_inputs");
    WeaponsScript::setup_actions();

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
        if (!starts_with(a, "--puerto=")) continue;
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
        if (starts_with(a, "--escuchar=")) NetScript::bind_address = a.substr(11);
        if (starts_with(a, "--anuncio=") && !NetScript::announce_only_to(a.substr(10)))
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
        if (starts_with(s, "--unir="))
            join_address = a.substr(7);
        else if (starts_with(s, "--nombre="))
            player_name = a.substr(9);
        else if (starts_with(s, "--hora="))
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
        if (!err.empty()) eng::print_line("[red] " + err);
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
        if (starts_with(a, "--unir=")) join = a.substr(7);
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

// ---- start of play -----------------------------------------------------------------

std::string main::start_game(const std::string& mode, const std::string& addr, const std::string& nm) {
    if (game_started) return {};
    _mark("net_name");
    net->my_name = nm;
    std::string err;
    if (mode == "host")
        err = net->host(false);
    else if (mode == "join")
        err = net->join(addr, join_backups);
    if (!err.empty()) return err;

    _mark("sfx");
    {
        auto s = std::make_unique<SfxScript>();
        sfx = s.get();
        add_child(std::move(s));
    }
    _mark("player");
    auto* p = _make(player);
    p->set_global_position(city->spawn_point);
    p->yaw = city->spawn_yaw;

    _mark("parked_cars");
    for (size_t i = 0; i < city->parked_spots.size(); ++i) {
        const auto& spot = city->parked_spots[i];
        cars.emplace_back(_spawn_car(spot.pos, spot.rot, false, static_cast<int>(i)));
    }

    _mark("life");
    _make(life);
    _mark("hud");
    _make(hud);
    _mark("shop");
    _make(shop);
    _mark("terr");
    _make(terr);
    _mark("events");
    _make(events);
    _mark("weapons");
    _make(weapons);
    _mark("scoreboard");
    {
        auto sb = std::make_unique<ScoreScript>();
        sb->main = this;
        add_child(std::move(sb));
    }
    _mark("bigmap");
    _make(bigmap);
    _mark("beacon");
    _make_beacon();
    _mark("pause_menu");
    _make(pause_menu);
    _mark("voice");
    _make(voice);
    _mark("admin");
    _make(admin);
    _mark("phone");
    _make(phone);
    _mark("citysound");
    _make(citysound);

    _mark("load");
    _load();

    _mark("touch");
    _make(touch);
    _mark("extras");
    _make(extras);
    _mark("side");
    _make(side);
    _mark("mega");
    _make(mega);
    _mark("crew");
    _make(crew);
    _mark("arsenal");
    _make(arsenal);
    _mark("heists");
    _make(heists);
    _mark("fights");
    _make(fights);
    _mark("jobs2");
    _make(jobs2);
    _mark("nights");
    _make(nights);
    _mark("story2");
    _make(story2);
    _mark("airjobs");
    _make(airjobs);
    _mark("racers");
    _make(racers);
    _mark("collect");
    _make(collect);
    _mark("story3");
    _make(story3);
    _mark("story4");
    _make(story4);
    _mark("tutorial");
    _make(tutorial);

    _mark("restore");
    weapons->from_data(weapons_data);
    terr->set_owned(terr_owned);
    _mark("daily");
    _daily();
    _mark("look");
    if (!menu_skin.empty()) skin = menu_skin;
    if (job.is_null()) {
        _mark("new_job");
        new_job();
    }
    game_started = true;
    _mark("started");
    p->pitch = -0.3;

    bool quiet_start = self_check() || capture_mode;
    if (!quiet_start) {
        _mark("intro");
        p->spring_length = 32.0;
        p->pitch = -0.6;
        eng::Weak<PlayerScript> pw(p);
        tree()->create_tween(p)
            ->tween_value([pw](double v) { if (pw) pw->spring_length = v; }, 32.0, 4.5, 3.0, eng::Ease::SineInOut)
            .parallel()
            .tween_value([pw](double v) { if (pw) pw->pitch = v; }, -0.6, -0.3, 3.0, eng::Ease::SineInOut);
        hud->cinema(3.6);
        std::string sub = nm.empty() ? welcome() : fmt::format("{}, {}", welcome(), nm);
        hud->big_screen("DEVAZO VORUVU", sub, GOLD);
    } else {
        p->spring_length = 4.5;
    }

    if (capture_mouse) capture_mouse(true);
    _mark("mode_message");
    if (mode == "join") {
        hud->show_msg(fmt::format("Conectando a {}…", addr), JOIN_BLUE, 3.0);
    } else if (mode == "host") {
        hud->show_msg("Partida creada · tus amigos entran con tu IP", HOST_BLUE, 4.0);
        hud->add_chat(fmt::format("Servidor abierto en el puerto {}", net->PORT), HOST_BLUE);
    } else {
        hud->show_msg(fmt::format("{} a Devazo Voruvu", welcome()), eng::Color{}, 4.0);
    }
    if (stat("robos") == 0 && stat("coches") == 0) {
        _mark("tips");
        _tutorial();
    }
    if (bot_mode) {
        p->set_position(p->position() + eng::Vec3(2.5f, 0.0f, 4.5f));
    }
    return {};
}

void main::on_net_status(const std::string& text, bool ok) {
    eng::print_line(text);
    if (!hud) return;
    hud->show_msg(text, ok ? OK_GREEN : BAD_RED, 3.0);
    hud->add_chat(text, ok ? OK_BLUE : BAD_RED);
}

void main::release_input_lock() {
    if (!tree()) {
        chat_open = false;
        return;
    }
    // Deferred, so every handler later in this frame still sees the lock.
    tree()->call_deferred([h = eng::Weak<main>(this)] {
        if (auto* m = h.get()) m->chat_open = false;
    });
}

// ---- wanted level -----------------------------------------------------------------

void main::set_wanted(int n) {
    wanted = n < 0 ? 0 : (n > 5 ? 5 : n);
    escape_t = 0.0;
}

int64_t main::stat(const std::string& key) const {
    auto it = stats.find(key);
    if (it != stats.end()) return it->second;
    return key == "dificultad" ? 1 : 0;
}

// ---- vehicles -------------------------------------------------------------------

main::CarScript* main::_spawn_car(const eng::Vec3& pos, float rot, bool police, int id, const std::string& tid) {
    auto c = std::make_unique<CarScript>();
    c->type_id = police ? "policia" : tid;
    c->is_police = police;
    c->car_id = id;
    c->main = this;
    auto* raw = c.get();
    add_child(std::move(c));
    raw->set_global_position(pos);
    raw->set_rotation(eng::Vec3(0.0f, rot, 0.0f));
    if (police && player) raw->ai_target = player->handle();
    return raw;
}

main::CarScript* main::spawn_traffic_car(const eng::Vec3& pos, float rot) {
    auto c = std::make_unique<CarScript>();
    c->is_civil = true;
    c->car_id = vq::origin::traffic;
    c->main = this;
    auto* raw = c.get();
    add_child(std::move(c));
    raw->set_global_position(pos);
    raw->set_rotation(eng::Vec3(0.0f, rot, 0.0f));
    cars.emplace_back(raw);
    return raw;
}

// Hooks and steps below are filled in by the activities that own them.
void main::on_car_left(CarScript*) {}
void main::on_player_down() {}
void main::on_punch(const eng::Vec3&) {}
void main::on_stunt(double) {}
void main::on_drift(double, double) {}
void main::add_skid(const eng::Vec3&, float) {}
void main::on_player_crash(double) {}

void main::_physics_process(double delta) {
    // The root runs first in the step; its children move after it, so this
    // advances loose bodies by the step the vehicles are about to take.
    if (auto* c = city.get()) c->world().step(static_cast<float>(delta));
}
std::string main::objective_text() const { return {}; }
std::optional<eng::Vec3> main::job_target() const { return std::nullopt; }
void main::_update_heist(double) {}
void main::_update_taxi(double) {}
void main::_update_pois(double) {}
void main::_update_pickpocket(double) {}
void main::_update_police(double) {}
void main::_update_beacon() {}
void main::_update_business(double) {}
void main::_update_roadblock(double) {}
void main::_update_race(double) {}
void main::_update_gps(double) {}
void main::_end_drift() {
    drift_score = 0.0;
    drift_idle = 0.0;
}
void main::_check_logros() {}
void main::_daily() {}
void main::_tutorial() {}
void main::_make_beacon() {
    auto b = std::make_unique<eng::Node3D>("Beacon");
    beacon = b.get();
    add_child(std::move(b));
}

// ---- frame loop -------------------------------------------------------------------

std::vector<activity*> main::activity_ticks() const {
    std::vector<activity*> out;
    auto add = [&](activity* a) {
        if (a) out.push_back(a);
    };
    add(side.get());
    add(mega.get());
    add(crew.get());
    add(arsenal.get());
    add(heists.get());
    add(fights.get());
    add(jobs2.get());
    add(nights.get());
    add(story2.get());
    add(airjobs.get());
    add(racers.get());
    add(collect.get());
    add(story3.get());
    add(story4.get());
    add(tutorial.get());
    return out;
}

void main::_vehicle_prompt() {
    prompt.clear();
    auto* p = player.get();
    if (!p) return;
    if (p->in_vehicle()) {
        prompt = "[F] bajar del coche · [Espacio] freno de mano";
        return;
    }
    const eng::Vec3 at = p->global_position();
    for (const auto& w : cars) {
        CarScript* c = w.get();
        if (!c || c->remote_driven || c->has_tag("locked")) continue;
        if (glm::distance(c->global_position(), at) > 4.5f) continue;
        prompt = c == my_car.get() ? fmt::format("Pulsa [F] para subir a tu {}", c->type_name())
                                   : fmt::format("Pulsa [F] para robar: {}", c->type_name());
        return;
    }
}

void main::_process(double delta) {
    _mark("daylight");
    _update_daylight(delta);
    if (city) {
        _mark("props");
        city->update_props(delta);
    }
    if (game_started) {
        run_t += delta;
        _mark("vehicle_prompt");
        _vehicle_prompt();
        // Later steps may overwrite the prompt: the last writer of the frame wins.
        _mark("robbery");
        _update_robbery(delta);
        _mark("heist");
        _update_heist(delta);
        _mark("taxi");
        _update_taxi(delta);
        _mark("places");
        _update_pois(delta);
        for (activity* a : activity_ticks()) {
            _mark(a->name());
            a->tick(delta);
        }
        if (coast) {
            _mark("Coast");
            coast->tick(delta);
        }
        _mark("pickpocket");
        _update_pickpocket(delta);
        _mark("terr");
        terr->update(delta);
        _mark("events");
        events->update(delta);
        _mark("weapons");
        weapons->update(delta);
        _mark("police");
        _update_police(delta);
        _mark("beacon");
        _update_beacon();
        _mark("business");
        _update_business(delta);
        _mark("roadblock");
        _update_roadblock(delta);
        _mark("race");
        _update_race(delta);
        _mark("gps");
        _update_gps(delta);
        _mark("drift");
        if (drift_score > 0.0) {
            drift_idle += delta;
            if (drift_idle > 0.9)
                _end_drift();
            else if (prompt.empty() || starts_with(prompt, "[F]"))
                prompt = fmt::format("DERRAPE  {}", static_cast<int64_t>(drift_score));
        }
        _mark("logros");
        logro_t -= delta;
        if (logro_t <= 0.0) {
            logro_t = 1.0;
            _check_logros();
        }

        const eng::Input& in = tree()->input();
        CarScript* vehicle = player ? player->vehicle.get() : nullptr;
        _mark("radio_key");
        // R on foot belongs to the weapons' reload.
        if (vehicle && !chat_open && in.is_action_just_pressed("radio")) {
            radio_i = (radio_i + 1) % static_cast<int>(RADIOS.size());
            hud->radio_popup(radio_i == 0 ? "RADIO APAGADA" : RADIOS[radio_i]);
            hud->show_msg(fmt::format("Radio: {}", RADIOS[radio_i]), RADIO_BLUE, 1.8);
            sfx->play("click");
        }
        _mark("radio");
        sfx->radio(vehicle || (phone && phone->music_on) ? radio_i : 0);
        _mark("horn");
        horn_cd -= delta;
        if (vehicle && !chat_open && horn_cd <= 0.0 && in.is_action_just_pressed("horn")) {
            horn_cd = 0.5;
            sfx->play_at("horn", player->global_position());
            life->alarm(player->global_position());
        }
        _mark("engine");
        sfx->engine(vehicle ? std::optional<double>(vehicle->speed) : std::nullopt);
        if (bot_mode) {
            _mark("bot");
            _bot(delta);
        }
        if (capture_mode) {
            _mark("capture");
            _capture();
        }
    }
}

// ---- self-check driver ------------------------------------------------------------

void main::_start_self_check() { tree()->start(_selftest(), this); }

std::vector<main::SelfCheckStep> main::self_check_steps() const {
    // Steps join this list, in the driver's order, as their activities are built.
    return {};
}

std::string main::_null_or(std::optional<eng::Vec3> p) {
    if (!p) return "null";
    return fmt::format("({}, {}, {})", p->x, p->y, p->z);
}

eng::Task main::_selftest() {
    co_await tree()->wait(2.0);
    std::optional<std::string> alone = switch_value("--solo=");
    if (!alone && has_switch("--t11")) alone = "11";
    if (alone) {
        for (const auto& step : self_check_steps()) {
            if (std::to_string(step.number) != *alone) continue;
            co_await (this->*step.run)();
            eng::print_line("[prueba] FIN OK");
            quit(0);
            co_return;
        }
        eng::printf_line("[prueba] no hay ninguna prueba con el número «{}»", *alone);
        quit(2);
        co_return;
    }
    co_await _core_tour();
    for (const auto& step : self_check_steps()) {
        co_await (this->*step.run)();
        if (step.number == 11) set_wanted(0);
    }
    eng::print_line("[prueba] FIN OK");
    quit(0);
}

eng::Task main::_core_tour() {
    // The items of the tour whose objects are in place; each prints what it finds.
    set_wanted(3);
    co_await tree()->wait(3.0);
    size_t chasing = 0;
    for (const auto& c : police_cars) chasing += c ? 1 : 0;
    eng::printf_line("[prueba] policias={}", chasing);
    set_wanted(5);
    co_await tree()->wait(2.0);
    bool heli_there = heli.handle().valid();
    eng::printf_line("[prueba] helicoptero={} alumbra={} objetivo encargo={}", heli_there, false,
                     _null_or(job_target()));

    time_of_day = 0.8;
    co_await tree()->wait(1.0);
    eng::printf_line("[prueba] noche={}", is_night);

    std::string types;
    for (const auto& c : cars)
        if (c) types += (types.empty() ? "" : ", ") + c->type_id;
    eng::printf_line("[prueba] tipos de coche: [{}]", types);

    set_wanted(0);
    eng::printf_line("[prueba] premio diario: racha={}", streak);

    int atms = 0;
    for (const auto& spot : city->rob_spots) atms += starts_with(spot.name, "Cajero") ? 1 : 0;
    eng::printf_line("[prueba] cajeros={}", atms);
}

void main::quit(int code) {
    if (quit_code_) return;
    quit_code_ = code;
    if (tree()) tree()->quit(code);
}

void main::_bot(double) {}
void main::_capture() {}

// =====================================================================================
// Money, experience, ranks and errands
// =====================================================================================

namespace {
constexpr eng::Color RANK_GOLD{1.0f, 0.85f, 0.3f};
constexpr eng::Color DISCOUNT_GREEN{0.6f, 1.0f, 0.7f};
constexpr eng::Color BROKE_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color NEW_JOB_BLUE{0.6f, 0.9f, 1.0f};
constexpr eng::Color JOB_DONE_BLUE{0.5f, 0.9f, 1.0f};
constexpr eng::Color RECOVERED_ORANGE{1.0f, 0.8f, 0.4f};

int64_t add_capped(int64_t a, int64_t b, int64_t lo, int64_t hi) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? hi : lo;
    return std::clamp(sum, lo, hi);
}
}  // namespace

std::string main::fmt(int64_t n) {
    // The magnitude as unsigned, so the most negative value has one too.
    uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string digits = std::to_string(mag);
    std::string out = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

int main::rank() const {
    int r = 0;
    for (size_t i = 0; i < RANKS.size(); ++i)
        if (xp >= RANKS[i].xp) r = static_cast<int>(i);
    return r;
}

std::string main::rank_name() const { return RANKS[static_cast<size_t>(rank())].name; }

int64_t main::next_rank_xp() const {
    size_t next = static_cast<size_t>(rank()) + 1;
    return next < RANKS.size() ? RANKS[next].xp : -1;
}

void main::add_xp(int64_t n) {
    int before = rank();
    xp = add_capped(xp, n, 0, SaveRecord::MAX_AMOUNT);
    if (rank() > before) {
        // Several ranks at once: only the one reached is announced.
        if (hud) {
            hud->show_msg(fmt::format("¡Nuevo rango: {}!", rank_name()), RANK_GOLD, 4.0);
            hud->add_chat(fmt::format("Has subido a {}", rank_name()), RANK_GOLD);
        }
        if (sfx) sfx->play("levelup");
    }
    _save();
}

bool main::has_up(const std::string& id) const {
    auto it = upgrades.find(id);
    return it != upgrades.end() && it->second;
}

bool main::spend(int64_t price) {
    // A negative price would pay the player.
    price = std::max<int64_t>(price, 0);
    if (mega && price > 0) {
        int64_t discounted = std::max<int64_t>(mega->discount(price), 0);
        if (discounted < price && hud)
            hud->add_feed(fmt::format("Labia: descuento de {} €", fmt(price - discounted)), DISCOUNT_GREEN);
        price = discounted;
    }
    int64_t cash = std::max<int64_t>(money, 0);
    int64_t saved = std::max<int64_t>(bank, 0);
    if (cash + saved < price) {
        if (hud) hud->show_msg("No te llega el dinero", BROKE_RED, 2.0);
        return false;
    }
    int64_t from_cash = std::min(cash, price);
    money = cash - from_cash;
    bank = saved - (price - from_cash);
    if (sfx) sfx->play("cash", -10.0);
    _save();
    return true;
}

void main::new_job() {
    nlohmann::json j = nlohmann::json::object();
    bool rob = eng::rng().randf() < 0.6;
    if (rob) {
        std::vector<size_t> open;
        if (city)
            for (size_t i = 0; i < city->rob_spots.size(); ++i)
                if (city->rob_spots[i].rank <= rank()) open.push_back(i);
        if (!open.empty()) {
            size_t i = open[eng::rng().index(static_cast<uint32_t>(open.size()))];
            const RobSpot& spot = city->rob_spots[i];
            j["type"] = "rob";
            j["spot"] = i;
            j["bonus"] = spot.max / 2 + 300;
            j["text"] = fmt::format("Atraca {}", spot.name);
        } else {
            // Without a city (no spot to rob) the errand is a car one.
            rob = false;
        }
    }
    if (!rob) {
        j["type"] = "car";
        j["bonus"] = 900 + 300 * rank();
        j["text"] = "Lleva un coche robado al desguace";
    }
    job = std::move(j);
    if (hud)
        hud->add_chat(fmt::format("Nuevo encargo: {} (+{} €)", job["text"].get<std::string>(),
                                  fmt(eng::json_int(job, "bonus"))),
                      NEW_JOB_BLUE);
}

void main::_job_done() {
    int64_t bonus = std::clamp<int64_t>(eng::json_int(job, "bonus"), 0, SaveRecord::MAX_AMOUNT);
    // The errand bonus does not count toward "ganado".
    money = add_capped(money, bonus, 0, SaveRecord::MAX_AMOUNT);
    add_xp(200);
    if (hud) hud->show_msg(fmt::format("Encargo cumplido: +{} €", fmt(bonus)), JOB_DONE_BLUE, 3.5);
    new_job();
    _save();
}

// =====================================================================================
// Save file
// =====================================================================================

namespace {
using Json = nlohmann::json;

// A number as a whole number within [lo, hi], the fraction cut off; none for
// anything that is not a finite number.
std::optional<int64_t> whole(const Json& v, int64_t lo, int64_t hi) {
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        return u > static_cast<uint64_t>(hi) ? hi : std::max(static_cast<int64_t>(u), lo);
    }
    if (v.is_number_integer()) return std::clamp(v.get<int64_t>(), lo, hi);
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        d = std::trunc(d);
        if (d <= static_cast<double>(lo)) return lo;
        if (d >= static_cast<double>(hi)) return hi;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

const Json* member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

void read_whole(const Json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi) {
    if (const Json* v = member(obj, key))
        if (auto n = whole(*v, lo, hi)) out = *n;
}

// Entries of an object whose value is true.
void read_flags(const Json& obj, const char* key, std::map<std::string, bool>& out) {
    const Json* v = member(obj, key);
    if (!v || !v->is_object()) return;
    out.clear();
    for (auto it = v->begin(); it != v->end(); ++it)
        if (it->is_boolean() && it->get<bool>()) out[it.key()] = true;
}

// A stored vehicle: an object naming its type; anything else is an empty place.
Json garage_car(const Json& v) {
    if (v.is_object() && v.contains("type") && v["type"].is_string() && !v["type"].get<std::string>().empty())
        return v;
    return nullptr;
}

// An errand with the fields its readers rely on, or null.
Json errand(const Json& v) {
    if (!v.is_object()) return nullptr;
    std::string type = eng::json_str(v, "type");
    if (type != "rob" && type != "car") return nullptr;
    const Json* text = member(v, "text");
    const Json* bonus = member(v, "bonus");
    if (!text || !text->is_string() || !bonus) return nullptr;
    auto b = whole(*bonus, 0, SaveRecord::MAX_AMOUNT);
    if (!b) return nullptr;
    // Other keys ride along as stored.
    Json out = v;
    out["bonus"] = *b;
    if (type == "rob") {
        const Json* spot = member(v, "spot");
        std::optional<int64_t> s = spot ? eng::json_as_int(*spot) : std::nullopt;
        if (!s || *s < 0 || *s > std::numeric_limits<int32_t>::max()) return nullptr;
        out["spot"] = *s;
    }
    return out;
}

Json or_empty(const Json& v) { return v.is_object() ? v : Json::object(); }
}  // namespace

void to_json(Json& j, const SaveRecord& r) {
    Json biz = Json::object();
    for (const auto& [k, v] : r.biz) biz[k] = v;
    Json records = Json::object();
    for (const auto& [k, v] : r.records) records[k] = v;
    j = Json{
        {"money", r.money},
        {"bank", r.bank},
        {"xp", r.xp},
        {"upgrades", r.upgrades.empty() ? Json::object() : Json(r.upgrades)},
        {"skin", r.skin},
        {"accs", r.accs.empty() ? Json::array() : Json(r.accs)},
        {"job", or_empty(r.job)},
        {"stats", r.stats.empty() ? Json::object() : Json(r.stats)},
        {"biz", biz},
        {"logros", r.logros.empty() ? Json::object() : Json(r.logros)},
        {"garage", or_empty(r.garage)},
        {"records", records},
        {"last_day", r.last_day},
        {"streak", r.streak},
        {"territorios", r.territorios.empty() ? Json::array() : Json(r.territorios)},
        {"armas", or_empty(r.armas)},
        {"garajes", Json::array({or_empty(r.garajes[0]), or_empty(r.garajes[1])})},
    };
}

void from_json(const Json& j, SaveRecord& r) {
    if (!j.is_object()) return;
    read_whole(j, "money", r.money, 0, SaveRecord::MAX_AMOUNT);
    read_whole(j, "bank", r.bank, 0, SaveRecord::MAX_AMOUNT);
    read_whole(j, "xp", r.xp, 0, SaveRecord::MAX_AMOUNT);
    read_flags(j, "upgrades", r.upgrades);
    if (const Json* v = member(j, "skin"); v && v->is_string() && !v->get<std::string>().empty())
        r.skin = v->get<std::string>();
    if (const Json* v = member(j, "accs"); v && v->is_array()) {
        r.accs.clear();
        for (const Json& a : *v)
            if (a.is_string() && std::find(r.accs.begin(), r.accs.end(), a.get<std::string>()) == r.accs.end())
                r.accs.push_back(a.get<std::string>());
    }
    if (const Json* v = member(j, "job")) r.job = errand(*v);
    if (const Json* v = member(j, "stats"); v && v->is_object()) {
        for (auto it = v->begin(); it != v->end(); ++it)
            if (auto n = whole(*it, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT)) r.stats[it.key()] = *n;
    }
    if (const Json* v = member(j, "biz"); v && v->is_object()) {
        r.biz.clear();
        for (auto it = v->begin(); it != v->end(); ++it)
            if (it->is_object()) r.biz[it.key()] = *it;
    }
    read_flags(j, "logros", r.logros);
    if (const Json* v = member(j, "garage")) r.garage = garage_car(*v);
    if (const Json* v = member(j, "records"); v && v->is_object()) {
        r.records.clear();
        for (auto it = v->begin(); it != v->end(); ++it)
            if (it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() > 0.0)
                r.records[it.key()] = it->get<double>();
    }
    read_whole(j, "last_day", r.last_day, 0, SaveRecord::MAX_STAT);
    read_whole(j, "streak", r.streak, 0, SaveRecord::MAX_STAT);
    if (const Json* v = member(j, "territorios"); v && v->is_array()) {
        r.territorios.clear();
        for (const Json& d : *v) {
            auto n = whole(d, -1, SaveRecord::DISTRICTS);
            if (!d.is_number() || !n || *n < 0 || *n >= SaveRecord::DISTRICTS) continue;
            int i = static_cast<int>(*n);
            if (std::find(r.territorios.begin(), r.territorios.end(), i) == r.territorios.end())
                r.territorios.push_back(i);
        }
    }
    if (const Json* v = member(j, "armas"); v && v->is_object()) r.armas = *v;
    if (const Json* v = member(j, "garajes"); v && v->is_array()) {
        for (size_t i = 0; i < r.garajes.size(); ++i) r.garajes[i] = i < v->size() ? garage_car((*v)[i]) : nullptr;
    }
}

std::optional<nlohmann::json> main::_json(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

SaveRecord main::save_record() const {
    SaveRecord r;
    r.money = money;
    r.bank = bank;
    r.xp = xp;
    r.upgrades = upgrades;
    r.skin = skin;
    r.accs = accs;
    r.job = job;
    r.stats = stats;
    r.biz = biz;
    r.logros = logros;
    r.garage = garage;
    r.records = records;
    r.last_day = last_day;
    r.streak = streak;
    r.territorios = terr ? terr->owned : terr_owned;
    r.armas = weapons ? weapons->to_data() : weapons_data;
    r.garajes = garajes;
    return r;
}

void main::apply_save_record(const SaveRecord& r) {
    money = r.money;
    bank = r.bank;
    xp = r.xp;
    upgrades = r.upgrades;
    skin = r.skin;
    accs = r.accs;
    job = r.job;
    // A rob errand names a spot of this city; one it does not have is dropped,
    // and a new errand is drawn at the start of play.
    if (job.is_object() && eng::json_str(job, "type") == "rob") {
        int64_t spot = eng::json_int(job, "spot", -1);
        if (!city || spot < 0 || spot >= static_cast<int64_t>(city->rob_spots.size())) job = nullptr;
    }
    // Keys the root does not know stay, for the objects that own them.
    for (const auto& [k, v] : r.stats) stats[k] = v;
    biz = r.biz;
    logros = r.logros;
    garage = r.garage;
    records = r.records;
    last_day = r.last_day;
    streak = r.streak;
    terr_owned = r.territorios;
    weapons_data = r.armas;
    garajes = r.garajes;
}

void main::_save() {
    const std::string path = eng::user_path(SAVE_PATH);
    const std::string text = eng::json_dump(Json(save_record()));

    // 1-2. The record goes to the ".tmp" companion, flushed and synced; when that
    // fails the save stays as it was.
    if (std::string err = eng::write_temp_safely(path, text); !err.empty()) {
        eng::print_line("[partida] no se ha podido guardar: " + err);
        return;
    }
    // 3. The backup, at most once a minute, only from an old save that parses.
    if (eng::path_exists(path)) {
        uint64_t now = eng::clock().ms_since_start();
        if (!last_backup_ms_ || now - *last_backup_ms_ > 60'000) {
            last_backup_ms_ = now;
            auto old = eng::read_file_text(path);
            auto parsed = old ? _json(*old) : std::nullopt;
            if (parsed && parsed->is_object()) {
                if (std::string err = eng::write_file_safely(path + ".bak", *old); !err.empty())
                    eng::print_line("[partida] no se ha podido copiar la partida: " + err);
            }
        }
    }
    // 4. The companion replaces the save.
    if (std::string err = eng::replace_with_temp(path); !err.empty())
        eng::print_line("[partida] no se ha podido guardar: " + err);
}

void main::_set_aside_damaged(const std::string& path) {
    if (!eng::path_exists(path)) return;
    // A name no earlier damaged copy holds, so none is ever overwritten.
    std::string to = path + ".dañada";
    for (int i = 2; eng::path_exists(to); ++i) to = path + ".dañada" + std::to_string(i);
    if (std::string err = eng::move_path(path, to); !err.empty())
        eng::print_line("[partida] no se puede apartar la partida dañada: " + err);
    else
        eng::print_line("[partida] partida dañada guardada aparte como " + to);
}

void main::_load() {
    const std::string path = eng::user_path(SAVE_PATH);
    const std::string bak = path + ".bak";
    const bool have_save = eng::path_exists(path);
    const bool have_bak = eng::path_exists(bak);
    if (!have_save && !have_bak) return;

    auto read_object = [](const std::string& p) -> std::optional<Json> {
        auto text = eng::read_file_text(p);
        auto j = text ? _json(*text) : std::nullopt;
        if (j && j->is_object()) return j;
        return std::nullopt;
    };
    std::optional<Json> obj = have_save ? read_object(path) : std::nullopt;
    bool recovered = false;
    if (!obj && have_bak) {
        obj = read_object(bak);
        recovered = obj.has_value();
    }
    if (!obj) {
        // A new game. The damaged files are set aside before its first save
        // could replace them.
        _set_aside_damaged(path);
        _set_aside_damaged(bak);
        return;
    }
    SaveRecord rec;
    rec.skin = skin;
    from_json(*obj, rec);
    apply_save_record(rec);

    if (recovered && tree()) {
        tree()->after(
            6.0,
            [h = eng::Weak<main>(this)] {
                main* m = h.get();
                if (m && m->hud)
                    m->hud->add_chat("Tu partida estaba dañada: se ha recuperado la copia de seguridad",
                                     RECOVERED_ORANGE);
            },
            this);
    }
}


// =====================================================================================
// Shop robbery
// =====================================================================================

namespace {
constexpr eng::Color ALARM_ORANGE{1.0f, 0.45f, 0.3f};
constexpr eng::Color LOOT_GOLD{1.0f, 0.82f, 0.25f};
constexpr eng::Color STOLEN_BLUE{0.8f, 0.9f, 1.0f};
constexpr eng::Color WITNESS_YELLOW{1.0f, 0.8f, 0.3f};
constexpr double ROB_REACH = 3.5;
constexpr double CLERK_DUCK = 1.1;
constexpr double CLERK_DOWN_SECONDS = 25.0;
}  // namespace

void main::_update_robbery(double delta) {
    // 1. A heist's hacking or drilling takes the interact key for itself.
    if (heists && heists->active()) {
        const nlohmann::json step = heists->_step();
        const std::string kind = eng::json_str(step, "t");
        if (kind == "hack" || kind == "drill") {
            rob_progress = 0.0;
            rob_ratio = 0.0;
            return;
        }
    }
    if (!city) return;
    auto& spots = city->rob_spots;

    // 2. Cooldowns, markers, clerks, and the spot the player stands at.
    PlayerScript* p = player.get();
    const bool on_foot = p && !p->in_vehicle();
    const eng::Vec3 at = p ? p->global_position() : eng::Vec3(0.0f);
    int mine = -1;
    for (size_t i = 0; i < spots.size(); ++i) {
        RobSpot& s = spots[i];
        s.cooldown = std::max(0.0, s.cooldown - delta);
        const bool available = s.cooldown <= 0.0;
        if (auto* m = s.marker.get()) m->set_visible(available);
        if (auto* b = s.blip.get()) b->set_visible(available);
        if (auto* clerk = s.clerk.get()) {
            const bool robbed = rob_last == static_cast<int>(i) && rob_progress > 0.0;
            const bool down = robbed || s.cooldown > s.cd - CLERK_DOWN_SECONDS;
            const double base = clerk->tag("base_y");
            const double goal = down ? base - CLERK_DUCK : base;
            eng::Vec3 cp = clerk->position();
            const double k = std::min(1.0, 6.0 * delta);
            cp.y = static_cast<float>(cp.y + (goal - cp.y) * k);
            clerk->set_position(cp);
        }
        if (!on_foot || !available) continue;
        const double d = glm::distance(glm::vec2(at.x, at.z), glm::vec2(s.pos.x, s.pos.z));
        if (d <= ROB_REACH) mine = static_cast<int>(i);
    }

    // 3. No spot: nothing held.
    rob_last = mine;
    if (mine < 0) {
        rob_progress = 0.0;
        rob_ratio = 0.0;
        return;
    }
    RobSpot& s = spots[static_cast<size_t>(mine)];

    // 4. Rank gate.
    if (rank() < s.rank) {
        rob_progress = 0.0;
        rob_ratio = 0.0;
        const size_t need = std::min(static_cast<size_t>(std::max(s.rank, 0)), RANKS.size() - 1);
        prompt = fmt::format("Necesitas rango {} para atracar {}", RANKS[need].name, s.name);
        return;
    }

    // 5. Hold time.
    const double hold = s.time * (has_up("ganzua") ? 0.65 : 1.0);

    // 6-7. Holding the key.
    const bool held = tree() && tree()->input().is_action_pressed("interact") && !chat_open;
    if (!held) {
        rob_progress = 0.0;
        rob_ratio = 0.0;
        prompt = fmt::format("Mantén [E] para atracar {}", s.name);
        return;
    }
    if (rob_progress <= 0.0) {
        if (hud) hud->show_msg("¡Atraco en curso! Salta la alarma…", ALARM_ORANGE, 2.0);
        // The alarm rings the spot's full time, whatever the tools shorten.
        if (sfx) sfx->play_at("alarm", s.pos + eng::Vec3(0, 3, 0), s.time + 6.0, -2.0);
        if (life) life->alarm(s.pos);
    }
    rob_progress += delta;
    rob_ratio = hold > 0.0 ? std::min(1.0, rob_progress / hold) : 1.0;
    prompt = fmt::format("Atracando {}…", s.name);
    if (rob_progress < hold) return;

    // Success.
    int64_t loot = eng::rng().range(std::min(s.min, s.max), std::max(s.min, s.max));
    if (has_up("bolsa")) loot = static_cast<int64_t>(static_cast<double>(loot) * 1.5);
    money = add_capped(money, loot, 0, SaveRecord::MAX_AMOUNT);
    s.cooldown = s.cd;
    rob_progress = 0.0;
    rob_ratio = 0.0;
    set_wanted(wanted + s.stars);
    _cash_burst(s.till ? *s.till : s.pos + eng::Vec3(0, 1.2f, 0));
    if (hud)
        hud->big_screen("ATRACO COMPLETADO", fmt::format("+{} €  ·  ¡Huye antes de que llegue la policía!", fmt(loot)),
                        LOOT_GOLD);
    if (sfx) sfx->play("cash");
    const bool cash_machine = starts_with(s.name, "Cajero");
    const int stars = s.stars;
    add_xp(120 * static_cast<int64_t>(stars));
    stats["robos"] = stat("robos") + 1;
    stats["ganado"] = add_capped(stat("ganado"), loot, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    if (cash_machine) stats["cajeros"] = stat("cajeros") + 1;
    if (job.is_object() && eng::json_str(job, "type") == "rob" && eng::json_int(job, "spot", -1) == mine) _job_done();
    if (net) net->send_rob(mine, loot);
    _save();
}

void main::on_car_stolen(CarScript* c) {
    if (!c) return;
    if (hud) hud->show_msg(c->type_name(), STOLEN_BLUE, 1.5);
    if (c == my_car.get()) return;
    if (mega) mega->car_alarm(c);
    if (wanted == 0 && eng::rng().randf() < 0.35) {
        set_wanted(1);
        if (hud) hud->show_msg("Un testigo ha llamado a la policía", WITNESS_YELLOW, 2.5);
    }
}

// =====================================================================================
// Banners, feats and the player's look
// =====================================================================================

void main::dramatic(const std::string& title, const std::string& sub, eng::Color col) {
    if (hud) {
        hud->big_screen(title, sub, col);
        hud->cinema(4.5);
    }
    const bool online = net && net->can_send();
    if (online || self_check() || capture_mode || !tree()) {
        _desaturate();
        return;
    }
    // A banner during another keeps the first one's end: slow motion never
    // outlasts 1.4 real seconds from the first.
    tree()->time_scale().set_for(eng::TimeSource::Banner, 0.35, 1.4);
    _desaturate();
}

void main::_apply_pulse() {
    if (!pulse_saturation) return;
    // Every environment beside the root's own one follows the pulse too.
    auto apply_to = [this](eng::Node* n) {
        bool any = false;
        if (!n) return any;
        for (auto& ch : n->children())
            if (auto* e = dynamic_cast<eng::WorldEnvironment*>(ch.get()); e && e->environment) {
                e->environment->adjustments_enabled = true;
                e->environment->saturation = static_cast<float>(*pulse_saturation);
                any = true;
            }
        return any;
    };
    if (!apply_to(this) && tree()) apply_to(tree()->root());
}

void main::_desaturate() {
    if (!tree()) return;
    if (pulse_tween_) pulse_tween_->kill();
    double from = 1.0;
    if (pulse_saturation) {
        from = *pulse_saturation;
    } else {
        for (auto& ch : children())
            if (auto* e = dynamic_cast<eng::WorldEnvironment*>(ch.get()); e && e->environment)
                from = e->environment->saturation;
    }
    pulse_saturation = from;
    eng::Weak<main> self(this);
    auto set = [self](double v) {
        if (main* m = self.get()) {
            m->pulse_saturation = v;
            m->_apply_pulse();
        }
    };
    pulse_tween_ = tree()->create_tween(this);
    pulse_tween_->set_ignore_time_scale(true)
        .tween_value(set, from, 0.05, 0.4)
        .tween_interval(1.6)
        .tween_value(set, 0.05, 1.18, 1.2)
        .tween_callback([self] {
            if (main* m = self.get()) m->pulse_saturation.reset();
        });
}

void main::_cash_burst(const eng::Vec3& pos) {
    if (!tree()) return;
    static const std::shared_ptr<eng::Mesh> quad = eng::Mesh::plane({0.28f, 0.13f});
    static const std::shared_ptr<eng::StandardMaterial> note = [] {
        auto m = std::make_shared<eng::StandardMaterial>(eng::Color(0.45f, 0.8f, 0.45f));
        m->cull = eng::CullMode::Disabled;
        m->emission_enabled = true;
        m->emission = eng::Color(0.3f, 0.7f, 0.3f);
        m->emission_energy = 0.4f;
        return m;
    }();
    auto* e = make_child<eng::Particles3D>();
    e->set_name("CashBurst");
    e->one_shot = true;
    e->amount = 40;
    e->explosiveness = 0.9f;
    e->lifetime = 2.2;
    e->direction = eng::Vec3(0, 1, 0);
    e->spread = 35.0f;  // half of the cone
    e->initial_velocity_min = 2.5f;
    e->initial_velocity_max = 5.0f;
    e->gravity = eng::Vec3(0, -2.5f, 0);
    e->angular_velocity_min = -360.0f;
    e->angular_velocity_max = 360.0f;
    e->damping = 1.0f;
    e->damping_max = 2.0f;
    e->draw_mesh = quad;
    e->material_override = note;
    e->set_global_position(pos);
    e->emitting = true;
    eng::Weak<eng::Particles3D> h(e);
    tree()->after(
        3.0,
        [h] {
            if (auto* p = h.get()) p->queue_free();
        },
        this);
}

void main::announce(const std::string& text) {
    if (net && net->can_send()) net->send_feat(text);
}

void main::_remember_skin() {
    const std::string path = eng::user_path("ajustes.json");
    // Ordered, so the start menu's "name", "addr", "skin" keep their order in the file.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (auto text = eng::read_file_text(path)) {
        auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) j = std::move(parsed);
    }
    j["skin"] = skin;
    // A settings file that cannot be written only loses the remembered skin.
    (void)eng::write_file_safely(path, j.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

bool main::is_female() const { return skin.find("Female") != std::string::npos; }

std::string main::welcome() const { return is_female() ? "Bienvenida" : "Bienvenido"; }

std::string main::look_code() const {
    std::string s = skin + "|";
    for (size_t i = 0; i < accs.size(); ++i) s += (i ? "," : "") + accs[i];
    return s;
}

// =====================================================================================
// Lighting, day-night cycle and graphics presets
// =====================================================================================

namespace {

constexpr double DAY_SECONDS = 600.0;
constexpr double TAU = 6.283185307179586;

eng::Color mixc(const eng::Color& a, const eng::Color& b, double f) {
    const float t = static_cast<float>(f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
float mixf(double a, double b, double f) { return static_cast<float>(a + (b - a) * f); }

}  // namespace

void main::_setup_world() {
    auto* we = make_child<eng::WorldEnvironment>();
    we->set_name("WorldEnvironment");
    env = we;
    eng::Environment& e = *we->environment;
    e.background = eng::Background::Sky;
    e.sky = eng::ShaderMaterial::load("sky");
    e.sky_radiance_size = 256;
    e.ambient_source = eng::AmbientSource::Sky;
    e.reflection_source = eng::ReflectionSource::Sky;
    e.tonemapper = eng::ToneMapper::AgX;
    e.exposure = 0.95f;
    e.white = 12.0f;
    e.adjustments_enabled = true;
    e.color_correction = look::grade();
    e.fog_enabled = true;
    e.fog_sky_affect = 0.1f;
    e.fog_sun_scatter = 0.15f;
    e.fog_aerial_perspective = 0.2f;
    e.ssao_intensity = 1.9f;
    e.ssao_radius = 1.6f;
    e.ssao_detail = 0.6f;
    e.ssao_light_affect = 0.25f;
    e.ssao_ao_channel_affect = 0.4f;
    e.ssil_radius = 6.0f;
    e.ssil_intensity = 0.9f;
    e.ssr_fade_in = 0.12f;
    e.ssr_fade_out = 2.2f;
    e.ssr_depth_tolerance = 0.3f;
    e.ssr_max_steps = 48;
    e.glow_enabled = true;
    e.glow_blend = eng::GlowBlend::SoftLight;
    e.volumetric_fog_albedo = eng::Color(0.85f, 0.9f, 1.0f);
    e.volumetric_fog_anisotropy = 0.6f;
    e.volumetric_fog_length = 140.0f;

    auto* s = make_child<eng::DirectionalLight3D>("Sun");
    sun = s;
    s->shadow = true;
    s->shadow_blur = 1.0f;
    s->angular_size = 0.5f;
    s->shadow_bias = 0.03f;
    s->shadow_normal_bias = 1.2f;
    s->shadow_blend_splits = true;
    s->shadow_fade_start = 0.85f;
    s->volumetric_fog_energy = 1.6f;

    cam_attr = we->camera_attributes;
    eng::CameraAttributes& c = *cam_attr;
    c.auto_exposure_enabled = true;
    c.auto_exposure_scale = 0.32f;
    c.auto_exposure_speed = 0.8f;
    c.auto_exposure_min_sensitivity = 100.0f;
    c.auto_exposure_max_sensitivity = 180.0f;
    c.dof_blur_far_distance = 260.0f;
    c.dof_blur_far_transition = 180.0f;
    c.dof_blur_amount = 0.04f;

    // Beneath the interface, and no control, so it never takes the mouse.
    auto* layer = make_child<eng::CanvasLayer>(-10, "PostLayer");
    auto* fx = layer->make_child<eng::ScreenEffect>(eng::ShaderMaterial::load("post"));
    post_layer = fx;

    _update_daylight(0.0);
}

void main::_update_daylight(double delta) {
    time_of_day = std::fmod(time_of_day + delta / DAY_SECONDS, 1.0);
    if (time_of_day < 0.0) time_of_day += 1.0;
    const double e = std::sin(TAU * time_of_day);
    const double d = std::clamp(2.5 * e + 0.25, 0.0, 1.0);
    const double g = e <= -0.15 ? 0.0 : std::clamp(1.0 - 3.5 * std::abs(e), 0.0, 1.0);
    const double hour = std::fmod(time_of_day * 24.0 + 6.0, 24.0);

    eng::Environment* en = env && env->environment ? env->environment.get() : nullptr;
    eng::DirectionalLight3D* s = sun.get();

    eng::Color sun_col(0.55f, 0.65f, 1.0f);
    double sun_energy = 0.3;
    eng::Vec3 sun_rot(static_cast<float>(-55.0 * TAU / 360.0), 2.2f, 0.0f);
    if (e > 0.0) {
        sun_rot = {static_cast<float>(-(8.0 + 70.0 * e) * TAU / 360.0), static_cast<float>(TAU * time_of_day + 0.6),
                   0.0f};
        sun_col = mixc({1.0f, 0.94f, 0.84f}, {1.0f, 0.58f, 0.3f}, g);
        sun_energy = (1.7 + (1.1 - 1.7) * g) * std::clamp(6.0 * e, 0.2, 1.0);
    }
    if (d < 0.3) sun_col = mixc(sun_col, {0.5f, 0.62f, 1.0f}, 0.3);

    const eng::Color top =
        mixc(mixc({0.01f, 0.02f, 0.07f}, {0.08f, 0.3f, 0.82f}, d), {0.22f, 0.28f, 0.55f}, 0.7 * g);
    const eng::Color horizon =
        mixc(mixc({0.16f, 0.11f, 0.12f}, {0.6f, 0.76f, 0.92f}, d), {1.0f, 0.55f, 0.32f}, g);
    const eng::Color ground = mixc({0.05f, 0.05f, 0.06f}, {0.25f, 0.22f, 0.18f}, d);

    // The career layer's eclipse dims the sun and the sky.
    const double eclipse = mega ? mega->eclipse_mult : 1.0;
    sun_energy *= eclipse;
    if (s) {
        s->set_rotation(sun_rot);
        s->color = sun_col;
        s->energy = static_cast<float>(sun_energy);
    }
    if (en) {
        en->ambient_sky_contribution = mixf(0.2, 0.55, d);
        en->ambient_color = mixc(mixc({0.2f, 0.24f, 0.4f}, {0.66f, 0.72f, 0.84f}, d), {0.85f, 0.6f, 0.5f}, 0.4 * g);
        en->ambient_energy = mixf(0.95, 0.6, d);
        if (en->sky) {
            en->sky->set_param("top_color", top);
            en->sky->set_param("horizon_color", horizon);
            en->sky->set_param("ground_color", ground);
            en->sky->set_param("night", static_cast<float>(1.0 - d));
            en->sky->set_param("golden", static_cast<float>(g));
        }
        en->background_energy = mixf(0.55, 0.72, d) * mixf(0.25, 1.0, eclipse);
        eng::Color fog = mixc(horizon, {0.68f, 0.78f, 0.9f}, 0.6 * d * (1.0 - g));
        fog = mixc(fog, {0.25f, 0.32f, 0.55f}, 0.35 * (1.0 - d));
        en->fog_color = fog;
        const double mist = std::clamp(1.0 - std::abs(hour - 6.5) / 1.5, 0.0, 1.0);
        const double extra_fog = mega ? mega->fog_extra : 0.0;
        en->fog_density =
            static_cast<float>(0.0009 + (0.0008 - 0.0009) * d + 0.0006 * g + 0.0045 * mist + extra_fog);
        en->glow_intensity = mixf(1.1, 0.6, d);
        en->saturation = static_cast<float>(1.18 + (1.2 - 1.18) * d + 0.1 * g);
        en->contrast = static_cast<float>(1.14 + (1.16 - 1.14) * d + 0.04 * g);
        en->brightness = mixf(1.0, 0.97, d);
        en->glow_bloom = static_cast<float>(0.06 + (0.03 - 0.06) * d + 0.03 * g);
        en->glow_hdr_threshold = mixf(1.0, 1.1, d);
        en->glow_strength = mixf(1.15, 1.0, d);
        // The colour pulse owns the saturation while it runs.
        if (pulse_saturation) {
            en->adjustments_enabled = true;
            en->saturation = static_cast<float>(*pulse_saturation);
        }
    }

    const bool wet = life && life->raining;
    const bool night = e < 0.05;
    if (sfx && game_started) {
        sfx->ambience(night);
        sfx->rain(wet);
    }
    if (night != is_night) {
        is_night = night;
        if (life) life->set_night(night);
    }
}

void main::apply_quality(int q) {
    quality = std::clamp(q, 0, 3);
    if (!env || !env->environment) return;
    eng::apply_graphics_preset(eng::graphics_preset(quality), env->environment.get(), cam_attr.get(), sun.get(),
                               &render_settings, post_layer.get(), eng::has_feature("mobile"));
}

int main::_saved_quality() const {
    const std::string path = eng::user_path("ajustes_juego.json");
    if (auto text = eng::read_file_text(path)) {
        if (auto obj = eng::json_parse_object(*text, "ajustes_juego.json"))
            return static_cast<int>(std::clamp<int64_t>(eng::json_int(*obj, "calidad", 2), 0, 3));
    }
    return eng::has_feature("mobile") ? 0 : 2;
}

}  // namespace vq
