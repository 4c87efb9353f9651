/*
 * Builds a play session and then drives it frame by frame. start_game opens or joins the network
 * session first, adds the player, cars, interface and activities to the tree, restores saved data
 * into them, and then sets game_started. _process reads that flag: before it is set only daylight
 * and city props advance, and afterwards the gameplay steps run in a fixed order. Those steps
 * share the prompt line, the car list and the player's vehicle, so their order decides what ends
 * up on screen.
 */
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
constexpr eng::Color GOLD{1.0f, 0.82f, 0.3f};
constexpr eng::Color OK_GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color OK_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color BAD_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color JOIN_BLUE{0.7f, 0.9f, 1.0f};
constexpr eng::Color HOST_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color RADIO_BLUE{0.8f, 0.9f, 1.0f};
}  // namespace

// ---- start of play -----------------------------------------------------------------

std::string main::start_game(const std::string& mode, const std::string& addr, const std::string& nm) {
    // A repeated call returns the same empty string as a success and builds nothing twice.
    if (game_started) return {};
    _mark("net_name");
    net->my_name = nm;
    std::string err;
    // A mode other than "host" or "join" leaves err empty, so play goes on without opening a
    // connection.
    if (mode == "host")
        err = net->host(false);
    else if (mode == "join")
        err = net->join(addr, join_backups);
    // This return comes before any node is built and while game_started is still false, so the
    // caller can try again, for example with another address.
    if (!err.empty()) return err;

    _mark("sfx");
    {
        auto s = std::make_unique<SfxScript>();
        // The raw pointer is taken before the move, because add_child takes over ownership and
        // leaves s empty.
        sfx = s.get();
        add_child(std::move(s));
    }
    _mark("player");
    auto* p = _make(player);
    p->set_global_position(city->spawn_point);
    p->yaw = city->spawn_yaw;

    _mark("parked_cars");
    // The index in parked_spots becomes the car's id, so reordering that list changes which id
    // each parked car gets.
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
    // weapons and terr must already exist here: both are used without a null check, and both were
    // made above.
    weapons->from_data(weapons_data);
    terr->set_owned(terr_owned);
    _mark("daily");
    _daily();
    _mark("look");
    // The look names a texture file: only one of the game's looks is taken.
    if (CharScript::is_skin(menu_skin)) skin = menu_skin;
    // An errand that is already set is kept. new_job reads the rank and the city, so it runs after
    // the load step.
    if (job.is_null()) {
        _mark("new_job");
        new_job();
    }
    // From now on _process runs the gameplay steps, which use terr, events, weapons, hud, sfx and
    // life without null checks. Setting the flag before those nodes are made would dereference
    // null.
    game_started = true;
    _mark("started");
    p->pitch = -0.3;

    bool quiet_start = self_check() || capture_mode;
    if (!quiet_start) {
        _mark("intro");
        p->spring_length = 32.0;
        p->pitch = -0.6;
        // The tween lasts three seconds, so its callbacks hold a weak handle and do nothing once
        // the player is gone.
        eng::Weak<PlayerScript> pw(p);
        // Length and pitch change together, from 32 to 4.5 and from -0.6 to -0.3. They end on the
        // values a quiet start sets directly, so both paths leave the camera alike.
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
    // stat gives 0 for a missing key, so a save without these two counters also gets the tips.
    if (stat("robos") == 0 && stat("coches") == 0) {
        _mark("tips");
        _tutorial();
    }
    if (bot_mode) {
        p->set_position(p->position() + eng::Vec3(2.5f, 0.0f, 4.5f));
        if (p->model) p->model->set_rotation(p->model->rotation() + eng::Vec3(0.0f, 3.14159265f, 0.0f));
    }
    return {};
}

// The text goes to the log in every case. Until start_game has made the HUD, which happens after
// the host or join call, that is the only place it appears.
void main::on_net_status(const std::string& text, bool ok) {
    eng::print_line(text);
    if (!hud) return;
    hud->show_msg(text, ok ? OK_GREEN : BAD_RED, 3.0);
    hud->add_chat(text, ok ? OK_BLUE : BAD_RED);
}

// Ends the lock that chat_open puts on the radio and horn keys. Without a tree there is nothing to
// defer to, so the flag drops at once.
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
    // Keeps the level within 0 to 5: -2 becomes 0 and 7 becomes 5.
    wanted = n < 0 ? 0 : (n > 5 ? 5 : n);
    // The timer restarts on every call, even when the level stays the same.
    escape_t = 0.0;
}

// A missing key reads as 0, except "dificultad", which reads as 1. A caller cannot tell a missing
// counter from one stored as 0.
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
    // A police car spawned before the player exists gets no target from this method.
    if (police && player) raw->ai_target = player->handle();
    return raw;
}

// Unlike _spawn_car, this one registers the car in cars itself. The id is one shared traffic
// value, so it does not tell two traffic cars apart.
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
void main::_physics_process(double delta) {
    // The root runs first in the step; its children move after it, so this
    // advances loose bodies by the step the vehicles are about to take.
    if (auto* c = city.get()) c->world().step(static_cast<float>(delta));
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

// Starts each frame from an empty prompt, which the later steps may replace.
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
        // The first car in list order within 4.5 units wins, not the nearest: with cars at 4.0 and
        // 1.0 listed in that order, the prompt names the one at 4.0.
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
        // drift_idle grows each frame while there is a score, and the drift closes once it passes
        // 0.9 seconds. Until then the score replaces an empty prompt or one that begins with
        // "[F]", such as the line for leaving the car; "Pulsa [F] para robar" begins differently
        // and stays.
        if (drift_score > 0.0) {
            drift_idle += delta;
            if (drift_idle > 0.9)
                _end_drift();
            else if (prompt.empty() || std::string_view(prompt).starts_with("[F]"))
                prompt = fmt::format("DERRAPE  {}", static_cast<int64_t>(drift_score));
        }
        _mark("logros");
        logro_t -= delta;
        if (logro_t <= 0.0) {
            // The timer is set, not added to, so a long frame leads to one check and not to
            // several in a row.
            logro_t = 1.0;
            _check_logros();
        }

        const eng::Input& in = tree()->input();
        CarScript* vehicle = player ? player->vehicle.get() : nullptr;
        _mark("radio_key");
        // R on foot belongs to the weapons' reload.
        if (vehicle && !chat_open && in.is_action_just_pressed("radio")) {
            // The remainder wraps the last station back to index 0, which stands for the radio
            // being off.
            radio_i = (radio_i + 1) % static_cast<int>(RADIOS.size());
            hud->radio_popup(radio_i == 0 ? "RADIO APAGADA" : RADIOS[radio_i]);
            hud->show_msg(fmt::format("Radio: {}", RADIOS[radio_i]), RADIO_BLUE, 1.8);
            sfx->play("click");
        }
        _mark("radio");
        // On foot the chosen station keeps playing only while the phone's music is on; otherwise 0
        // is passed and radio_i is left as it was.
        sfx->radio(vehicle || (phone && phone->music_on) ? radio_i : 0);
        _mark("horn");
        horn_cd -= delta;
        // The countdown may run far below zero, since only the comparison with zero counts. A
        // press sets it to 0.5, which limits the horn to two uses a second.
        if (vehicle && !chat_open && horn_cd <= 0.0 && in.is_action_just_pressed("horn")) {
            horn_cd = 0.5;
            sfx->play_at("horn", player->global_position());
            life->alarm(player->global_position());
        }
        _mark("engine");
        // No value means there is no vehicle, which differs from a standing car whose speed is 0.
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

}  // namespace vq
