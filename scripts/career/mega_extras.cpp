// Weather events, shooting stars, the radio DJ, drone deliveries, ammunition
// boxes, rain splashes, the periodic clean-up and the version ping.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/particles.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace vq {

namespace {
constexpr double FOG_MAX = 0.022;
constexpr double ECLIPSE_MIN = 0.12;
constexpr int MAP_LAYER = 2;
constexpr eng::Color WX_GREY{0.8f, 0.85f, 0.9f};
constexpr eng::Color ECLIPSE_GOLD{0.9f, 0.85f, 0.6f};
constexpr eng::Color DJ_PINK{1.0f, 0.6f, 0.9f};
constexpr eng::Color DRONE_BLUE{0.5f, 0.9f, 1.0f};
constexpr eng::Color AMMO_YELLOW{1.0f, 0.85f, 0.4f};

double toward(double v, double goal, double step) {
    return v < goal ? std::min(goal, v + step) : std::max(goal, v - step);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::shared_ptr<eng::StandardMaterial> glow_mat(const eng::Color& albedo, const eng::Color& glow, float energy) {
    auto m = std::make_shared<eng::StandardMaterial>(albedo);
    m->emission_enabled = true;
    m->emission = glow;
    m->emission_energy = energy;
    return m;
}
}  // namespace

// ---- weather events ---------------------------------------------------------------------

void mega::start_weather(const std::string& kind) {
    // Sets wx and tells the player; the fog or darkness itself comes in gradually through
    // _weather_events. An unknown kind leaves wx as it was.
    if (!main) return;
    if (kind == "niebla") {
        wx = WeatherEvent{kind, 150.0};
        if (main->hud) main->hud->add_feed("Niebla densa sobre Devazo Voruvu: la policía te pierde antes", WX_GREY);
    } else if (kind == "eclipse") {
        wx = WeatherEvent{kind, 70.0};
        if (main->hud) main->hud->big_screen("ECLIPSE", "El sol desaparece unos minutos", ECLIPSE_GOLD);
        main->stats["eclipses"] = stat("eclipses") + 1;
    }
}

void mega::_weather_events(double delta) {
    if (!main) return;
    // This also runs during an event, so the 700 to 1300 seconds count from the start of one to
    // the start of the next.
    wx_t -= delta;
    if (!wx) {
        fog_extra = toward(fog_extra, 0.0, 0.002 * delta);
        eclipse_mult = toward(eclipse_mult, 1.0, 0.3 * delta);
        // Held back while quiet or with events off: it starts in the first frame allowed.
        if (wx_t <= 0.0 && !quiet && stat("eventos_off") == 0) {
            wx_t = eng::rng().uniform(700.0, 1300.0);
            // By day one draw in five on average is an eclipse; at night it is always fog.
            const bool eclipse = !main->is_night && eng::rng().chance(0.2);
            start_weather(eclipse ? "eclipse" : "niebla");
        }
        return;
    }
    wx->t -= delta;
    if (wx->kind == "niebla")
        fog_extra = toward(fog_extra, FOG_MAX, 0.004 * delta);
    else
        eclipse_mult = toward(eclipse_mult, ECLIPSE_MIN, 0.15 * delta);
    if (wx->t <= 0.0) {
        if (main->hud) main->hud->add_feed(wx->kind == "niebla" ? "La niebla se disipa" : "El sol vuelve a brillar", WX_GREY);
        // The values are still near their limits at this point and fade back over the following
        // calls, now that wx is empty.
        wx.reset();
    }
}

// ---- shooting stars -----------------------------------------------------------------------

void mega::_shooting_stars(double delta) {
    // star_t runs down only on dry nights outside saver mode and keeps its value the rest of the
    // time.
    if (!main || saver() || !main->is_night) return;
    if (const auto* l = main->life.get(); l && l->raining) return;
    star_t -= delta;
    if (star_t > 0.0) return;
    star_t = eng::rng().uniform(15.0, 45.0);
    const player* p = main->player.get();
    if (!p) return;
    eng::Random& r = eng::rng();
    const eng::Vec3 from = p->global_position() + eng::Vec3(static_cast<float>(r.uniform(-300.0, 300.0)),
                                                            static_cast<float>(r.uniform(220.0, 300.0)),
                                                            static_cast<float>(r.uniform(-300.0, 300.0)));
    // The y part lies between -0.35 and -0.1, so the star always falls and the vector is never
    // zero when it is normalized.
    eng::Vec3 dir(static_cast<float>(r.uniform(-1.0, 1.0)), static_cast<float>(r.uniform(-0.35, -0.1)),
                  static_cast<float>(r.uniform(-1.0, 1.0)));
    dir = glm::normalize(dir);
    auto mat = std::make_shared<eng::StandardMaterial>(eng::Color{0.9f, 0.95f, 1.0f, 0.9f});
    mat->unshaded = true;
    mat->transparent = true;
    auto* star = main->make_child<eng::MeshInstance3D>(eng::Mesh::box({0.6f, 0.6f, 22.0f}), mat);
    star->cast_shadow = false;
    star->set_global_position(from);
    // The box is 22 units long on z, so turning it to face dir lays the streak along its flight.
    star->look_at(from + dir);
    if (!tree()) return;
    const eng::Weak<eng::MeshInstance3D> w(star);
    auto tw = tree()->create_tween(star);
    // Flight and fade share the same 1.1 seconds. One after the other, the star would stop in the
    // sky and only then fade.
    tw->set_parallel(true);
    tw->tween_value([w](eng::Vec3 v) {
        if (auto* s = w.get()) s->set_global_position(v);
    }, from, from + dir * 160.0f, 1.1);
    tw->tween_value([mat](float a) { mat->albedo_color.a = a; }, 0.9f, 0.0f, 1.1);
    tw->on_finished([w] {
        if (auto* s = w.get()) s->queue_free();
    });
}

// ---- the radio DJ ---------------------------------------------------------------------------

void mega::_dj(double delta) {
    // dj_t stands still unless the player is in a vehicle and radio_i is not 0.
    if (!main || main->radio_i == 0) return;
    const player* p = main->player.get();
    if (!p || !p->in_vehicle()) return;
    dj_t -= delta;
    if (dj_t > 0.0) return;
    dj_t = eng::rng().uniform(80.0, 150.0);
    const int64_t robos = stat("robos"), patrullas = stat("patrullas");
    // News is the difference from the counters at the last talk: 12 robberies then and 15 now give
    // 3. The first talk has no snapshot and gives 0, so old totals from a save are not read out as
    // news.
    const int64_t more_robos = dj_snap ? robos - dj_snap->first : 0;
    const int64_t more_patrols = dj_snap ? patrullas - dj_snap->second : 0;
    std::vector<std::string> lines;
    if (more_robos > 0)
        lines.push_back(fmt::format("{} atracos más desde la última canción. Esta ciudad no descansa.", more_robos));
    if (more_patrols > 0)
        lines.push_back(fmt::format("La policía ha perdido {} patrullas hoy. Alguien se lo está pasando en grande.",
                                    more_patrols));
    if (main->wanted >= 3) lines.push_back("Nos dicen que hay una persecución ahora mismo. ¡Subid el volumen!");
    if (main->is_night) lines.push_back("Buenas noches, Devazo Voruvu. Seguimos contigo hasta que salga el sol.");
    const std::string gun = deal("arma");
    const GunDef* g = weapons::gun_def(gun);
    lines.push_back(fmt::format("Hoy en la armería: {} con un 30 % de descuento. Díselo a tus amigos.",
                                g ? g->name : gun.c_str()));
    const std::string car_id = deal("coche");
    const VehicleType* t = car::find_type(car_id);
    lines.push_back(fmt::format("El concesionario rebaja hoy el {}. Corre antes de que vuele.",
                                lower(t ? std::string(t->name) : car_id)));
    lines.push_back("Estás escuchando la radio de Devazo Voruvu: la música que suena a sirenas.");
    // Three of the lines are added without a condition, so there is always one to draw.
    const std::string& line = lines[eng::rng().index(static_cast<uint32_t>(lines.size()))];
    if (main->hud) main->hud->add_feed("[RADIO] DJ: " + line, DJ_PINK);
    // Taken whichever line was drawn, so news that was not read out this time is not offered at
    // the next talk.
    dj_snap = std::make_pair(robos, patrullas);
}

// ---- drone deliveries -----------------------------------------------------------------------

void mega::drone_drop(const std::string& kind) {
    if (!main || !main->player) return;
    // Other kinds are refused before the drone is built, which lets the last branch of deliver
    // stand for the vest without testing for it.
    if (kind != "ammo" && kind != "kits" && kind != "gren" && kind != "vest") return;
    // The goal is fixed when the order is made. The goods are credited after 3 seconds wherever
    // the player has gone by then.
    const eng::Vec3 goal = main->player->global_position() + eng::Vec3(0.0f, 2.5f, 0.0f);
    auto* drone = main->make_child<eng::Node3D>("Dron");
    auto dark = std::make_shared<eng::StandardMaterial>(eng::Color{0.12f, 0.12f, 0.14f, 1.0f});
    drone->make_child<eng::MeshInstance3D>(eng::Mesh::box({0.7f, 0.2f, 0.7f}), dark);
    for (float sx : {-0.35f, 0.35f})
        for (float sz : {-0.35f, 0.35f}) {
            auto* rotor = drone->make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(0.25f, 0.25f, 0.02f, 16), dark);
            rotor->set_position({sx, 0.12f, sz});
        }
    auto* led = drone->make_child<eng::OmniLight3D>("Luz");
    led->color = {0.2f, 1.0f, 0.3f, 1.0f};
    led->energy = 1.0f;
    led->range = 2.5f;
    led->set_position({0.0f, -0.2f, 0.0f});
    const eng::Vec3 start = goal + eng::Vec3(30.0f, 40.0f, 30.0f);
    drone->set_global_position(start);
    if (main->hud) main->hud->add_feed("Dron en camino…", DRONE_BLUE);
    const eng::Weak<eng::Node3D> w(drone);
    auto move = [w](eng::Vec3 v) {
        if (auto* d = w.get()) d->set_global_position(v);
    };
    // Runs in the middle of the flight, or at once when there is no tree to animate in. It saves
    // at the end, so the save holds both the goods and the raised delivery count.
    auto deliver = [this, kind] {
        if (!main) return;
        auto* wp = main->weapons.get();
        if (kind == "ammo") {
            if (wp)
                for (auto& [id, gun] : wp->owned)
                    if (const GunDef* def = weapons::gun_def(id); def && id != "rpg")
                        gun.res = weapons::add_res(gun.res, def->ammo[0]);
        } else if (kind == "kits") {
            main->stats["botiquines"] = stat("botiquines") + 3;
        } else if (kind == "gren") {
            main->stats["granadas"] = stat("granadas") + 3;
        } else if (wp) {
            wp->armor = stat("chaleco_pesado") > 0 ? 200.0 : 100.0;
        }
        if (main->sfx) main->sfx->play("reload", -4.0);
        if (main->hud) main->hud->show_msg("¡Entrega del dron recibida!", DRONE_BLUE, 2.0);
        main->stats["drones"] = stat("drones") + 1;
        main->_save();
    };
    if (!tree()) {
        deliver();
        drone->queue_free();
        return;
    }
    // Bound to the career layer, not the drone: the delivery is owed even if the drone goes.
    auto tw = tree()->create_tween(this);
    // The steps follow one another: 3 seconds in, the delivery, 3 seconds out, then the drone is
    // freed. move checks its weak reference, so a drone that is already gone does not stop the
    // delivery.
    tw->tween_value(move, start, goal, 3.0, eng::Ease::QuadOut);
    tw->tween_callback(deliver);
    tw->tween_value(move, goal, goal + eng::Vec3(-30.0f, 45.0f, -30.0f), 3.0);
    tw->tween_callback([w] {
        if (auto* d = w.get()) d->queue_free();
    });
}

// ---- ammunition boxes -----------------------------------------------------------------------

void mega::_ammo_boxes(double delta) {
    // One box at a time: while a box lies in the street this only tests for the pickup and
    // returns, so ammo_t goes on once the box is taken.
    if (!main || !main->player) return;
    auto* wp = main->weapons.get();
    player* p = main->player.get();
    if (auto* box = ammo_box.get()) {
        const eng::Vec3 d = box->global_position() - p->global_position();
        // Height has its own limit, so a player on a roof straight above the box does not pick it
        // up.
        if (p->in_vehicle() || std::hypot(d.x, d.z) > 2.0f || std::abs(d.y) > 2.5f) return;
        int64_t added = 0;
        if (wp)
            for (auto& [id, gun] : wp->owned)
                if (const GunDef* def = weapons::gun_def(id); def && id != "rpg") {
                    const int64_t before = gun.res;
                    gun.res = weapons::add_res(gun.res, def->ammo[0]);
                    // Adds the real rise of the reserve, so the message stays right if add_res
                    // grants less than asked.
                    added += gun.res - before;
                }
        if (main->hud)
            main->hud->show_msg(added > 0 ? fmt::format("Caja de munición: +{} balas", added)
                                          : std::string("Caja de munición vacía… (no tienes armas)"),
                                AMMO_YELLOW, 2.0);
        if (main->sfx) main->sfx->play("reload", -4.0);
        box->queue_free();
        // queue_free does not remove the node at once, so the reference is dropped here to keep
        // the next call from paying for the same box again.
        ammo_box.reset();
        return;
    }
    ammo_t -= delta;
    // Without a weapon the timer runs down but is not redrawn, so once it has expired a box is
    // tried for as soon as the player owns a gun.
    if (ammo_t > 0.0 || !wp || wp->owned.empty()) return;
    ammo_t = eng::rng().uniform(200.0, 320.0);
    const eng::Vec3 spot = _near_spot(p->global_position());
    if (spot == eng::Vec3(0.0f)) return;
    auto mat = glow_mat({0.3f, 0.35f, 0.2f, 1.0f}, {1.0f, 0.9f, 0.3f, 1.0f}, 0.25f);
    auto* box = main->make_child<eng::MeshInstance3D>(eng::Mesh::box({0.8f, 0.45f, 0.5f}), mat);
    box->set_name("CajaMunicion");
    box->set_global_position({spot.x, 0.3f, spot.z});
    auto* label = box->make_child<eng::Label3D>("MUNICIÓN");
    label->set_position({0.0f, 1.2f, 0.0f});
    label->billboard = eng::Billboard::Enabled;
    label->modulate = AMMO_YELLOW;
    auto* mark = box->make_child<eng::MeshInstance3D>(eng::Mesh::box({5.0f, 1.0f, 5.0f}), mat);
    // Taken off all layers and put back on the map layer alone, so a camera that leaves that layer
    // out does not show the slab hanging at height 89.
    mark->layers = 0;
    mark->set_layer_mask_value(MAP_LAYER, true);
    mark->set_global_position({spot.x, 89.0f, spot.z});
    ammo_box = box;
    if (main->hud)
        main->hud->add_feed("Hay una caja de munición cerca (punto amarillo en el minimapa)", AMMO_YELLOW);
}

// ---- rain splashes ----------------------------------------------------------------------------

void mega::_rain_splash() {
    // The emitter is made at the first rain and then kept; later calls just switch it on and off
    // and move it along with the player.
    if (!main) return;
    const life* l = main->life.get();
    const bool on = l && l->raining && !saver();
    auto* s = splash.get();
    if (!s) {
        if (!on) return;
        s = main->make_child<eng::Particles3D>();
        s->set_name("Salpicaduras");
        s->amount = 140;
        s->lifetime = 0.35;
        s->emission_box = {14.0f, 0.0f, 14.0f};
        s->direction = {0.0f, 1.0f, 0.0f};
        s->spread = 35.0f;
        s->initial_velocity_min = 0.8f;
        s->initial_velocity_max = 1.6f;
        s->gravity = {0.0f, -6.0f, 0.0f};
        s->scale_curve = {{0.0f, 0.3f}, {0.4f, 1.0f}, {1.0f, 0.0f}};
        s->cast_shadow = false;
        auto mat = std::make_shared<eng::StandardMaterial>(eng::Color{0.8f, 0.88f, 1.0f, 0.45f});
        mat->unshaded = true;
        mat->transparent = true;
        mat->cull = eng::CullMode::Disabled;
        auto quad = eng::Mesh::plane({0.12f, 0.12f});
        s->draw_mesh = quad;
        s->material_override = mat;
        splash = s;
    }
    s->emitting = on;
    if (!on) return;
    const player* p = main->player.get();
    if (!p) return;
    const eng::Vec3 pp = p->global_position();
    // On foot the splashes sit 0.9 below the player's position, so they follow him onto a roof: a
    // height of 6.9 gives 6.0. They never go below 0.05, which is also the fixed height in a
    // vehicle.
    const float y = p->in_vehicle() ? 0.05f : std::max(0.05f, pp.y - 0.9f);
    s->set_global_position({pp.x, y, pp.z});
}

// ---- clean-up and the version ping --------------------------------------------------------------

void mega::_cleanup(double delta) {
    // Sweeps dead and queued entries out of the lists every 10 seconds, without freeing any node
    // itself. Between sweeps the lists can hold dead references, so loops over them must test each
    // one, as bolt does.
    clean_t -= delta;
    if (clean_t > 0.0 || !main) return;
    clean_t = 10.0;
    auto gone_car = [](const eng::Weak<car>& w) {
        const car* c = w.get();
        return !c || c->is_queued_for_deletion();
    };
    std::erase_if(main->cars, gone_car);
    std::erase_if(main->police_cars, gone_car);
    auto gone = [](const eng::NodeHandle& h) {
        const eng::Node* n = h.get();
        return !n || n->is_queued_for_deletion();
    };
    std::erase_if(npcs, gone);
    std::erase_if(ped_dogs, gone);
    // talk_cd stores the run_t at which each wait ends, so an entry whose time has passed can go.
    std::erase_if(talk_cd, [this](const auto& kv) { return kv.second <= main->run_t; });
}

// Sends the version at the first call that can send, and again when there are more remotes than at
// the last such call. Going from 2 to 3 sends; falling back to 2 does not, but it lowers
// peers_seen, so the next arrival is told as well.
void mega::_version_ping() {
    if (!main || !main->net || !main->net->can_send()) return;
    const size_t others = main->net->remotes.size();
    if (!ver_sent || others > peers_seen) {
        ver_sent = true;
        main->net->send_feat(fmt::format("usa la versión {}", main::GAME_VERSION));
    }
    peers_seen = others;
}

}  // namespace vq
