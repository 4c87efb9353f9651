/*
 * Builds the game from its command-line switches and then drives it frame by frame. _ready
 * prepares input, the city and the network, then hosts a dedicated server or hands over to
 * _dispatch, which joins a game, starts a solo run or opens the menu. start_game creates the
 * player, the cars and the gameplay nodes and finally raises game_started, which opens the main
 * part of _process. Nodes are owned by the tree as children, while members keep handles to them.
 * Several handles are used unchecked each frame, so their nodes must exist before that flag is
 * set.
 */
#include "main.h"

#include <cmath>

#include <fmt/format.h>

#include "activity.h"
#include "admin.h"
#include "airjobs.h"
#include "arsenal.h"
#include "bigmap.h"
#include "car.h"
#include "city.h"
#include "citysound.h"
#include "coast.h"
#include "collect.h"
#include "crew.h"
#include "events.h"
#include "extras.h"
#include "fights.h"
#include "heists.h"
#include "hud.h"
#include "jobs2.h"
#include "life.h"
#include "mega.h"
#include "menu.h"
#include "net.h"
#include "nights.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "os/log.h"
#include "os/switches.h"
#include "pause.h"
#include "phone.h"
#include "player.h"
#include "racers.h"
#include "scenery.h"
#include "scoreboard.h"
#include "sfx.h"
#include "shop.h"
#include "side.h"
#include "story2.h"
#include "story3.h"
#include "story4.h"
#include "territory.h"
#include "touch.h"
#include "tutorial.h"
#include "voice.h"
#include "weapons.h"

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

// Not the same gold as ui::GOLD: green is 0.82 here and 0.74 there.
constexpr eng::Color GOLD{1.0f, 0.82f, 0.3f};
constexpr eng::Color OK_GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color OK_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color BAD_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color JOIN_BLUE{0.7f, 0.9f, 1.0f};
constexpr eng::Color HOST_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color RADIO_BLUE{0.8f, 0.9f, 1.0f};

// substr shortens itself to what s holds, so a text shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

// Columns: action, two keys (0 for none), pad button (-1 for none), two pad axes (-1 for none) and
// the direction of each axis. "forward", for example, answers to W, the up arrow, the left stick
// pushed to negative Y and the right trigger.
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

// The day runs from 0 to 1 and starts at six in the morning. Hour 12 gives 6 / 24 + 1 = 1.25 and,
// without its whole part, 0.25; hour 0 gives 0.75. Subtracting the floor also wraps negative hours
// and hours above 24.
double main::hour_to_time_of_day(double hour) {
    double t = (hour - 6.0) / 24.0 + 1.0;
    t -= std::floor(t);
    // Adding 1 to a tiny negative number can round to exactly 1.0. The check keeps the result
    // below 1.
    return t >= 1.0 ? 0.0 : t;
}

main::main(std::vector<std::string> args) : eng::Node3D("Main"), args_(std::move(args)) {
    for (const char* k : START_STATS) stats[k] = 0;
}

main::~main() = default;

// Compares the whole argument, so "--solo=3" does not count as "--solo".
bool main::has_switch(std::string_view exact) const {
    for (const auto& a : args_)
        if (a == exact) return true;
    return false;
}

// The first match wins. A switch with nothing after its prefix returns an empty string, which
// differs from nullopt, the answer for a switch that was not given.
std::optional<std::string> main::switch_value(std::string_view prefix) const {
    for (const auto& a : args_)
        if (starts_with(a, prefix)) return a.substr(prefix.size());
    return std::nullopt;
}

// ---- creation step ------------------------------------------------------------------

template <class T>
T* main::_make(eng::Weak<T>& handle) {
    auto node = std::make_unique<T>();
    // Set before add_child, so whatever the node runs on entering the tree can already reach the
    // root. Types without such a member skip this line at compile time.
    if constexpr (requires { node->main; }) node->main = this;
    T* raw = node.get();
    add_child(std::move(node));
    // Filled after add_child: code that runs while the node enters the tree still finds this
    // handle as it was before.
    handle = raw;
    return raw;
}

// The order of the steps matters. The data folder is chosen before the saved quality is asked for,
// the actions exist before any node is made, and the world is built before the generator is
// randomized. The fingerprint and dedicated-server runs return early, so neither the player's name
// nor _dispatch is reached in them.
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
        // Built by hand instead of through _make because it needs the city as well as the root
        // before it enters the tree. No handle is kept; the tree owns it.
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
    // The draw count and generator state must be taken here, after the last world step and before
    // randomize, or they would no longer describe the world's build.
    world_draws = eng::rng().draws();
    world_rng_end = eng::rng();

    // 6. Everything random from here on differs from run to run.
    _mark("seed_clock");
    eng::rng().randomize();

    // Development: the world's fingerprint, to compare two runs or two machines.
    if (has_switch("--huella")) {
        eng::print_line("[huella] " + c->fingerprint(world_draws));
        // quit records a code and asks the tree to end, so the return is what keeps the network
        // and the menu from being built.
        quit(0);
        return;
    }

    // 7-8. The network layer and its port.
    _mark("net");
    auto* n = _make(net);
    n->set_name("Net");
    // Every matching argument is handled in turn, so the last valid port stays. The prefix is 9
    // characters long, hence the substr(9).
    for (const auto& a : args_) {
        if (!starts_with(a, "--puerto=")) continue;
        double p = switch_number(std::string_view(a).substr(9));
        // Text that is not a number comes back from switch_number as 0 and lands in the else
        // branch with the ports that are out of range. A fraction is cut off: 8080.7 becomes 8080.
        if (p >= 1 && p <= 65535) {
            n->PORT = static_cast<int>(p);
        } else {
            // Port 0 would let the system pick one while the console names 0.
            eng::printf_line("[red] puerto no válido «{}»: se usa el {}", a.substr(9), n->PORT);
        }
    }

    // 9. Dedicated server: no player, no display, no menu.
    if (has_switch("--servidor")) {
        _mark("server");
        dedicated_ = true;
        // An error is printed and the function returns all the same. start_game is not called on
        // this path, so _process stays with its daylight and prop steps.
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

// The default name is drawn after the generator was randomized, so it varies between runs. When a
// switch is repeated, the last one counts. "--hora=18" gives 12 / 24 = 0.5, and an hour that
// cannot be parsed is taken as 0, which is 0.75.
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

// Checked in order of priority: the search for a local server, a given address, a capture or
// self-check run, and last the menu. A join therefore wins over "--captura".
void main::_dispatch() {
    if (join_address == "auto") {
        _mark("join_lan");
        // The search is a coroutine that goes on over later frames, so _dispatch returns before
        // the game has started.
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
            // The name must change before the deletion, which builds its paths from SAVE_PATH, and
            // before start_game, which calls _load. Otherwise the ordinary save name would be the
            // one deleted.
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

// Waits for find_lan, called with 2.0, to fill found. If it stays empty, the join goes to
// online_server instead.
eng::Task main::_join_lan() {
    std::string found;
    co_await net->find_lan(2.0, found);
    eng::print_line("[red] servidor en la red de casa: " + (found.empty() ? std::string("no encontrado") : found));
    // start_game passes this list on to net->join, so after a search the join is made with no
    // backup addresses.
    join_backups.clear();
    std::string err = start_game("join", found.empty() ? online_server : found, player_name);
    if (!err.empty()) eng::print_line("[red] " + err);
}

// Removes the save and its two companions: with SAVE_PATH "prueba.json" these are "prueba.json",
// "prueba.json.bak" and "prueba.json.tmp".
void main::_delete_self_check_save() {
    for (const char* suffix : {"", ".bak", ".tmp"}) eng::remove_path(eng::user_path(SAVE_PATH + suffix));
}

// Reads the arguments itself because _ready calls it before join_address is filled. As in
// _read_name_and_hour the last "--unir=" counts, and an empty one is the same as none.
bool main::_self_check_run() const {
    if (!self_check() || has_switch("--servidor")) return false;
    // A join given on the command line wins over the self-check.
    std::string join;
    for (const auto& a : args_)
        if (starts_with(a, "--unir=")) join = a.substr(7);
    return join.empty();
}

// An existing action is kept and gets these bindings in addition. The guard covers add_action
// alone, so a second call would issue every bind again.
void main::_setup_inputs() {
    eng::Input& in = tree()->input();
    for (const ActionBinding& a : ACTIONS) {
        if (!in.has_action(a.action)) in.add_action(a.action);
        for (int k : a.keys)
            if (k) in.bind(a.action, eng::InputBinding::key(k));
        if (a.pad_button >= 0) in.bind(a.action, eng::InputBinding::joy_button(a.pad_button));
        // Axis i goes with direction i, reduced to -1 or 1. "back" thus binds the left stick's Y
        // axis and the left trigger, both in the positive direction.
        for (size_t i = 0; i < a.pad_axes.size(); ++i)
            if (a.pad_axes[i] >= 0)
                in.bind(a.action, eng::InputBinding::joy_axis(a.pad_axes[i], a.pad_dirs[i] < 0 ? -1 : 1));
    }
}

// ---- start of play -----------------------------------------------------------------

std::string main::start_game(const std::string& mode, const std::string& addr, const std::string& nm) {
    // Returns an empty string on success and the error text on failure. A call during a running
    // game changes nothing and also returns empty.
    if (game_started) return {};
    _mark("net_name");
    net->my_name = nm;
    std::string err;
    if (mode == "host")
        err = net->host(false);
    else if (mode == "join")
        err = net->join(addr, join_backups);
    // Leaves before any gameplay node is created, so after a failed host or join the caller can
    // try again with another address.
    if (!err.empty()) return err;

    _mark("sfx");
    {
        // Made without _make: the sfx handle is set before the node enters the tree, and no root
        // pointer is passed.
        auto s = std::make_unique<SfxScript>();
        sfx = s.get();
        add_child(std::move(s));
    }
    _mark("player");
    auto* p = _make(player);
    p->set_global_position(city->spawn_point);
    p->yaw = city->spawn_yaw;

    _mark("parked_cars");
    // A parked car's id is its index in parked_spots: 0, 1, 2 and so on. Reordering that list
    // would give the same cars other ids.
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
        // No handle is kept for the scoreboard; it is reached through the tree alone.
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
    // Comes after the nodes above and before those below, so loading can use the handles of the
    // former but not yet those of the latter.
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
    // Hands the weapon and territory data held by the root to their nodes. It has to follow both
    // _load and the _make calls that fill these two handles.
    weapons->from_data(weapons_data);
    terr->set_owned(terr_owned);
    _mark("daily");
    _daily();
    _mark("look");
    // Placed after _load, so a skin chosen in the menu has the last word; an empty choice leaves
    // skin as it is.
    if (!menu_skin.empty()) skin = menu_skin;
    if (job.is_null()) {
        _mark("new_job");
        new_job();
    }
    // From here on _process runs the full frame, which uses hud, sfx, life, terr, events and
    // weapons without a null check. A node used that way must be made above this line.
    game_started = true;
    _mark("started");
    p->pitch = -0.3;

    bool quiet_start = self_check() || capture_mode;
    if (!quiet_start) {
        _mark("intro");
        // The length and pitch are set to the tween's start values at once, so the camera is not
        // seen at its normal distance first.
        p->spring_length = 32.0;
        p->pitch = -0.6;
        // The callbacks hold a weak handle and test it, because the player could be freed during
        // the three seconds of the move.
        eng::Weak<PlayerScript> pw(p);
        // The camera closes in from 32 to 4.5 while the pitch rises from -0.6 to -0.3. Those end
        // values are the ones a quiet start sets directly, so both paths leave the same view.
        tree()->create_tween(p)
            ->tween_value([pw](double v) { if (pw) pw->spring_length = v; }, 32.0, 4.5, 3.0, eng::Ease::SineInOut)
            .parallel()
            .tween_value([pw](double v) { if (pw) pw->pitch = v; }, -0.6, -0.3, 3.0, eng::Ease::SineInOut);
        // 3.6 is a little longer than the 3.0 s camera move.
        hud->cinema(3.6);
        std::string sub = nm.empty() ? welcome() : fmt::format("{}, {}", welcome(), nm);
        hud->big_screen("DEVAZO VORUVU", sub, GOLD);
    } else {
        p->spring_length = 4.5;
    }

    // The callback may be unset, so it is tested before it is called.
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
    // The first tips depend on the two counters and not on the mode: one robbery or one stolen car
    // on record is enough to skip them.
    if (stat("robos") == 0 && stat("coches") == 0) {
        _mark("tips");
        _tutorial();
    }
    if (bot_mode) {
        p->set_position(p->position() + eng::Vec3(2.5f, 0.0f, 4.5f));
    }
    return {};
}

// The console gets every message. The HUD does not exist before start_game or on a dedicated
// server, so the on-screen part is skipped there.
void main::on_net_status(const std::string& text, bool ok) {
    eng::print_line(text);
    if (!hud) return;
    hud->show_msg(text, ok ? OK_GREEN : BAD_RED, 3.0);
    hud->add_chat(text, ok ? OK_BLUE : BAD_RED);
}

// Without a tree there is no queue to defer to, so the lock opens at once.
void main::release_input_lock() {
    if (!tree()) {
        chat_open = false;
        return;
    }
    // Deferred, so every handler later in this frame still sees the lock.
    tree()->call_deferred([h = eng::Weak<main>(this)] {
        // The root may be gone by the time the deferred call runs, hence the weak handle.
        if (auto* m = h.get()) m->chat_open = false;
    });
}

// ---- wanted level -----------------------------------------------------------------

void main::set_wanted(int n) {
    // The level is held between 0 and 5: 7 becomes 5 and -2 becomes 0. Each call also restarts the
    // escape timer, even when the level stays the same.
    wanted = n < 0 ? 0 : (n > 5 ? 5 : n);
    escape_t = 0.0;
}

// Uses find, so asking for an unknown key does not add it. A missing "dificultad" counts as 1, but
// a stored 0 is returned as 0.
int64_t main::stat(const std::string& key) const {
    auto it = stats.find(key);
    if (it != stats.end()) return it->second;
    return key == "dificultad" ? 1 : 0;
}

// ---- vehicles -------------------------------------------------------------------

main::CarScript* main::_spawn_car(const eng::Vec3& pos, float rot, bool police, int id, const std::string& tid) {
    // For a police car the type is fixed and tid is ignored. The car is not added to any list
    // here; the caller must store the returned pointer, as start_game does for the parked cars.
    auto c = std::make_unique<CarScript>();
    c->type_id = police ? "policia" : tid;
    c->is_police = police;
    c->car_id = id;
    c->main = this;
    auto* raw = c.get();
    add_child(std::move(c));
    // The global position is set once the car has its parent, while the fields above are set
    // before it enters the tree.
    raw->set_global_position(pos);
    raw->set_rotation(eng::Vec3(0.0f, rot, 0.0f));
    // A police car made before the player exists starts without a target.
    if (police && player) raw->ai_target = player->handle();
    return raw;
}

main::CarScript* main::spawn_traffic_car(const eng::Vec3& pos, float rot) {
    // Traffic cars all carry the same id, origin::traffic, so car_id cannot tell one from another.
    // Their type_id keeps the class default.
    auto c = std::make_unique<CarScript>();
    c->is_civil = true;
    c->car_id = vq::origin::traffic;
    c->main = this;
    auto* raw = c.get();
    add_child(std::move(c));
    raw->set_global_position(pos);
    raw->set_rotation(eng::Vec3(0.0f, rot, 0.0f));
    // The list holds handles that can turn empty when a car is freed, so loops over cars must test
    // each entry.
    cars.emplace_back(raw);
    return raw;
}

// Hooks and steps below are filled in by the activities that own them.
void main::on_car_stolen(CarScript*) {}
void main::on_car_left(CarScript*) {}
void main::on_player_down() {}
void main::on_punch(const eng::Vec3&) {}
void main::_setup_world() {}
void main::_update_daylight(double) {}
void main::apply_quality(int) {}
int main::_saved_quality() const { return 2; }
void main::new_job() {}
void main::_load() {}
void main::_save() {}
// The test is a case-sensitive search for "Female" anywhere in the skin's name; every other name,
// an empty one included, gets the masculine greeting.
bool main::is_female() const { return skin.find("Female") != std::string::npos; }
std::string main::welcome() const { return is_female() ? "Bienvenida" : "Bienvenido"; }
// Format: the skin, a bar, then the accessories separated by commas, such as "skin|a,b". The bar
// stays even without accessories.
std::string main::look_code() const {
    std::string s = skin + "|";
    for (size_t i = 0; i < accs.size(); ++i) s += (i ? "," : "") + accs[i];
    return s;
}
std::string main::objective_text() const { return {}; }
std::optional<eng::Vec3> main::job_target() const { return std::nullopt; }
void main::_update_robbery(double) {}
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
// A score of 0 also switches off the drift step in _process, so the idle timer does not run until
// a new score appears.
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
    // Collected anew on every call, leaving out activities that do not exist. The order below is
    // the order of the ticks, and so decides which activity writes the prompt last.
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

// Starts each frame from an empty prompt, so a hint from the frame before cannot linger. On foot
// it offers the first usable car in list order within 4.5 units, which need not be the nearest
// one.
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
        // Freed cars, cars driven by another peer and locked cars are passed over, so a usable one
        // further down the list can still be offered.
        if (!c || c->remote_driven || c->has_tag("locked")) continue;
        if (glm::distance(c->global_position(), at) > 4.5f) continue;
        prompt = c == my_car.get() ? fmt::format("Pulsa [F] para subir a tu {}", c->type_name())
                                   : fmt::format("Pulsa [F] para robar: {}", c->type_name());
        return;
    }
}

// Daylight and the city's props also advance before a game starts; everything else waits for
// game_started. The vehicle prompt is written first because it is the weakest hint and any later
// step may replace it.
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
        // Once the idle time passes 0.9 s the drift ends. Until then the score is shown only over
        // an empty prompt or one that begins with "[F]": it replaces the in-car hint, while "Pulsa
        // [F] para…" does not begin that way and stays.
        if (drift_score > 0.0) {
            drift_idle += delta;
            if (drift_idle > 0.9)
                _end_drift();
            else if (prompt.empty() || starts_with(prompt, "[F]"))
                prompt = fmt::format("DERRAPE  {}", static_cast<int64_t>(drift_score));
        }
        _mark("logros");
        // Counts down to one check per second. The timer is set back to 1.0 instead of being added
        // to, so a long frame causes a single check and not several.
        logro_t -= delta;
        if (logro_t <= 0.0) {
            logro_t = 1.0;
            _check_logros();
        }

        const eng::Input& in = tree()->input();
        // Null on foot. The radio key, the horn and the engine sound below all depend on it.
        CarScript* vehicle = player ? player->vehicle.get() : nullptr;
        _mark("radio_key");
        // R on foot belongs to the weapons' reload.
        if (vehicle && !chat_open && in.is_action_just_pressed("radio")) {
            // The modulo leads from the last station back to entry 0, which means off.
            radio_i = (radio_i + 1) % static_cast<int>(RADIOS.size());
            hud->radio_popup(radio_i == 0 ? "RADIO APAGADA" : RADIOS[radio_i]);
            hud->show_msg(fmt::format("Radio: {}", RADIOS[radio_i]), RADIO_BLUE, 1.8);
            sfx->play("click");
        }
        _mark("radio");
        // Called every frame. Outside a vehicle the station is 0 unless the phone plays music;
        // radio_i itself is kept, so the chosen station returns with the next car.
        sfx->radio(vehicle || (phone && phone->music_on) ? radio_i : 0);
        _mark("horn");
        // Falls every frame, also below zero, so the horn is ready whenever it is 0 or less. A
        // honk sets 0.5, which allows at most two per second, and reports its position to life as
        // an alarm.
        horn_cd -= delta;
        if (vehicle && !chat_open && horn_cd <= 0.0 && in.is_action_just_pressed("horn")) {
            horn_cd = 0.5;
            sfx->play_at("horn", player->global_position());
            life->alarm(player->global_position());
        }
        _mark("engine");
        // nullopt stands for no engine at all, which is different from a vehicle standing still at
        // speed 0.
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

// Coordinates are printed as x, y, z in brackets, and an absent point as the word null.
std::string main::_null_or(std::optional<eng::Vec3> p) {
    if (!p) return "null";
    return fmt::format("({}, {}, {})", p->x, p->y, p->z);
}

// Waits 2 seconds, then runs either one step chosen by number or the core tour followed by all
// steps in list order. The exit code is 0 after a completed run and 2 when the chosen number does
// not exist.
eng::Task main::_selftest() {
    co_await tree()->wait(2.0);
    std::optional<std::string> alone = switch_value("--solo=");
    // "--t11" is short for "--solo=11" and counts only if no "--solo=" was given.
    if (!alone && has_switch("--t11")) alone = "11";
    if (alone) {
        for (const auto& step : self_check_steps()) {
            // Numbers are compared as text, so "07" does not select step 7.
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
        // Clears the wanted level after step 11, so the steps that follow begin at 0.
        if (step.number == 11) set_wanted(0);
    }
    eng::print_line("[prueba] FIN OK");
    quit(0);
}

// Each part sets a state, lets the game run for a few seconds and then prints what came of it. The
// waits are needed because the effects arise in later frames. Nothing is judged here: the lines
// are output to be read.
eng::Task main::_core_tour() {
    // The items of the tour whose objects are in place; each prints what it finds.
    set_wanted(3);
    co_await tree()->wait(3.0);
    size_t chasing = 0;
    // Counts live handles only, as entries for freed cars may remain in the list.
    for (const auto& c : police_cars) chasing += c ? 1 : 0;
    eng::printf_line("[prueba] policias={}", chasing);
    set_wanted(5);
    co_await tree()->wait(2.0);
    bool heli_there = heli.handle().valid();
    eng::printf_line("[prueba] helicoptero={} alumbra={} objetivo encargo={}", heli_there, false,
                     _null_or(job_target()));

    // 0.8 of a day that starts at six is 0.8 * 24 + 6 = 25.2, or about 01:12 at night.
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
    // Cash machines are told apart from other robbery spots by a name that begins with "Cajero".
    for (const auto& spot : city->rob_spots) atms += starts_with(spot.name, "Cajero") ? 1 : 0;
    eng::printf_line("[prueba] cajeros={}", atms);
}

// The first code wins: later calls return at once, so an exit code already given cannot be
// overwritten. Without a tree the code is still recorded.
void main::quit(int code) {
    if (quit_code_) return;
    quit_code_ = code;
    if (tree()) tree()->quit(code);
}

void main::_bot(double) {}
void main::_capture() {}

}  // namespace vq
