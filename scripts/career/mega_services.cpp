// The city's answer to damage and bad driving: fire engines and ambulances on call,
// the engine fire under the player, and police cars patrolling among the traffic.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "combat/fx.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "audio/audio_player.h"
#include "interface/hud.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/particles.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {
constexpr eng::Color SALMON{1.0f, 0.6f, 0.5f};
constexpr eng::Color PALE_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color HEALED_GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color FIRE_RED{1.0f, 0.4f, 0.2f};
constexpr eng::Color OFFENCE_ORANGE{1.0f, 0.6f, 0.4f};
constexpr eng::Color RADIO_BLUE{0.55f, 0.75f, 1.0f};

// Times here are in seconds and distances in world units. Only the search for new work waits for
// this interval; running calls are stepped on every call of _emergency.
constexpr double CHECK_EVERY = 3.0;
constexpr double FIRE_REACH = 160.0;
constexpr double HURT_REACH = 120.0;
constexpr double WORK_REACH = 13.0;
constexpr double WORK_TIME = 3.0;
constexpr double AFTER_WORK = 20.0;
constexpr double LEAVE_RANGE = 40.0;
constexpr double HEAL_REACH = 5.0;
constexpr int64_t HEAL_PRICE = 150;
// An engine burns while health is above 0 and below this value. Reaching it again puts the fire
// out.
constexpr double BURN_BELOW = 12.0;
constexpr double BURN_TIME = 8.0;
constexpr double BLAST_HURT = 70.0;
constexpr double PATROL_EVERY = 4.0;
// Kept above the 200 at which _spawn_patrol places its farthest car, so a new patrol is not
// removed at once for being too far away.
constexpr double PATROL_GONE = 260.0;
constexpr double WATCH_RANGE = 38.0;
constexpr double OFFENCE_CD = 10.0;
constexpr double SPEED_LIMIT_KMH = 140.0;
constexpr double RED_MIN_SPEED = 6.0;
constexpr double CROSSING_REACH = 4.0;

// Height is left out, so a raised or airborne position still measures by its place on the map.
float flat_dist(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Crossings of the road grid whose horizontal distance to `at` lies in [lo, hi].
std::vector<Crossing> crossings_between(const eng::Vec3& at, float lo, float hi) {
    std::vector<Crossing> out;
    // Both ends are included because BLOCKS blocks in a row have BLOCKS + 1 crossings.
    for (int i = 0; i <= city::BLOCKS; ++i)
        for (int j = 0; j <= city::BLOCKS; ++j) {
            const float d = flat_dist(city::intersection({i, j}), at);
            if (d >= lo && d <= hi) out.push_back({i, j});
        }
    return out;
}

// The is_civil flag separates a patrol from a chasing police car. _activate clears it, after which
// this test fails for that car. A null pointer also gives false.
bool on_patrol(const car* c) { return c && !c->is_queued_for_deletion() && c->is_police && c->is_civil; }

// Every particle emitter under n, but for the vehicle's own exhaust, flame and tyre smoke.
void stop_emitters(eng::Node* n, const car& wreck) {
    // Walks the whole subtree, since an effect may sit several nodes deep. Emitters are switched
    // off, not deleted, so particles already in the air can fade out.
    for (const auto& ch : n->children()) {
        eng::Node* c = ch.get();
        // Skipping one of the vehicle's own emitters also skips whatever hangs below it.
        if (c == wreck.exhaust.get() || c == wreck.flame.get() || c == wreck.tire_smoke.get()) continue;
        if (auto* p = dynamic_cast<eng::Particles3D*>(c)) p->emitting = false;
        stop_emitters(c, wreck);
    }
}

void water_drops(eng::Node* parent, const eng::Vec3& pos) {
    // The mesh is built on the first call and shared by later ones; the material is made anew for
    // each burst.
    static const std::shared_ptr<eng::Mesh> drop = eng::Mesh::sphere(0.06f, 0.12f, 6, 4);
    auto m = std::make_shared<eng::StandardMaterial>(eng::Color(0.7f, 0.85f, 1.0f, 0.8f));
    m->transparent = true;
    m->unshaded = true;
    fx::_burst(parent, pos, 60, 1.2, drop, m, 2.0f, 5.0f, {0.0f, -9.0f, 0.0f}, 60.0f);
}

// An emergency vehicle turned ordinary: no target, roof lights and siren off.
void make_ordinary(car* v) {
    // The caller must also drop or replace the entry in services. The car itself stays in
    // main->cars and lives on there.
    v->is_service = false;
    v->ai_target = eng::NodeHandle{};
    if (auto* l = v->light_r.get()) l->set_visible(false);
    if (auto* l = v->light_b.get()) l->set_visible(false);
    if (auto* s = v->siren_snd.get(); s && s->is_playing()) s->stop();
}
}  // namespace

// ---- emergency services ------------------------------------------------------------

void mega::_emergency(double delta) {
    // Works in two halves: a timed search that may open one call of each kind, then a step for
    // every open call. The entry in services is the whole state of a call, and erasing it allows
    // the next one of that kind.
    if (!main) return;
    player* p = main->player.get();
    // A quiet spell or a missing player stops new calls only; the loop below still finishes those
    // already open.
    if (!quiet && p) {
        emer_t -= delta;
        if (emer_t <= 0.0) {
            emer_t = CHECK_EVERY;
            const eng::Vec3 me = p->global_position();
            if (!services.count("fuego")) {
                for (const auto& w : main->cars) {
                    car* c = w.get();
                    if (!c || c->is_queued_for_deletion() || c->health > 0.0 || !c->burnt) continue;
                    // "bomberos" marks a wreck that has had its call and "apagado" one already put
                    // out, so neither is picked again.
                    if (c->has_tag("apagado") || c->has_tag("bomberos")) continue;
                    if (glm::distance(c->global_position(), me) > FIRE_REACH) continue;
                    c->set_tag("bomberos");
                    // The spawn appends to main->cars, the very list being walked, so the loop has
                    // to end right after it.
                    _service_spawn("fuego", c->global_position(), c->handle());
                    break;
                }
            }
            if (!services.count("heridos") && main->life) {
                for (const auto& h : main->life->peds) {
                    auto* ped = dynamic_cast<pedestrian*>(h.get());
                    // A pedestrian with 3 or less left in down_t is passed over, as the ambulance
                    // starts at least 70 away.
                    if (!ped || ped->is_queued_for_deletion() || ped->down_t <= 3.0) continue;
                    if (glm::distance(ped->global_position(), me) > HURT_REACH) continue;
                    _service_spawn("heridos", ped->global_position(), ped->handle());
                    break;
                }
            }
        }
    }

    // Each erase hands back the next iterator and is followed by continue, so the increment at the
    // bottom runs only for calls that stay.
    for (auto it = services.begin(); it != services.end();) {
        ServiceCall& s = it->second;
        const bool fire = it->first == "fuego";
        // Runs down from the start of the call, whether or not the vehicle arrives, so one stuck
        // on its way is given up too.
        s.t -= delta;
        car* v = s.vehicle.get();
        if (!v || v->is_queued_for_deletion()) {
            it = services.erase(it);
            continue;
        }
        // Taken by the player: an ordinary vehicle from now on.
        if (p && p->vehicle.get() == v) {
            make_ordinary(v);
            it = services.erase(it);
            continue;
        }
        // The target can disappear during the drive. No work is done then, and the call simply
        // ends when its time runs out.
        auto* target = dynamic_cast<eng::Node3D*>(s.target.get());
        if (target && target->is_queued_for_deletion()) target = nullptr;
        if (!s.done && target && glm::distance(v->global_position(), target->global_position()) <= WORK_REACH) {
            // Repeated on every step within reach, which holds the vehicle at the scene. Once done
            // is set this branch is skipped and the vehicle can move again.
            v->speed = 0.0;
            v->velocity = eng::Vec3(0.0f);
            s.work += delta;
            if (s.work > WORK_TIME) {
                s.done = true;
                // Can shorten the remaining time but not extend it: 60 left becomes 20, while 5
                // left stays 5.
                s.t = std::min(s.t, AFTER_WORK);
                if (fire) {
                    if (auto* wreck = dynamic_cast<car*>(target)) {
                        stop_emitters(wreck, *wreck);
                        wreck->set_tag("apagado");
                    }
                    water_drops(main, target->global_position() + eng::Vec3(0.0f, 1.5f, 0.0f));
                    if (main->hud) main->hud->add_feed("Los bomberos han apagado el fuego", PALE_BLUE);
                } else {
                    // Everyone down within 25 of the ambulance is treated, not just the pedestrian
                    // it was called for.
                    if (main->life)
                        for (const auto& h : main->life->peds) {
                            auto* ped = dynamic_cast<pedestrian*>(h.get());
                            if (ped && ped->down_t > 0.0 &&
                                glm::distance(ped->global_position(), v->global_position()) <= 25.0f)
                                ped->down_t = 0.05;
                        }
                    if (main->hud) main->hud->add_feed("Los sanitarios atienden a los heridos", PALE_BLUE);
                }
            }
        }
        // Healing does not depend on s.done, so the player can use the ambulance before, during or
        // after its work, but only on foot and when hurt.
        if (!fire && p && !p->in_vehicle() && p->health < 100.0 &&
            glm::distance(p->global_position(), v->global_position()) <= HEAL_REACH) {
            main->prompt = fmt::format("[E] Que te curen en la ambulancia · {} €", HEAL_PRICE);
            // An open chat blocks the key, so typing the letter in a message does not buy a
            // treatment.
            const bool asked = tree() && !main->chat_open && tree()->input().is_action_just_pressed("interact");
            // A refused payment says so itself and heals nothing.
            if (asked && main->spend(HEAL_PRICE)) {
                p->health = 100.0;
                if (main->hud) main->hud->show_msg("Como nuevo", HEALED_GREEN, 2.0);
            }
        }
        // Both conditions must hold, so the vehicle does not vanish beside the player. Someone
        // staying within 40 keeps it there after its time is up; with no player it goes as soon as
        // time runs out.
        if (s.t <= 0.0 && (!p || glm::distance(p->global_position(), v->global_position()) > LEAVE_RANGE)) {
            // Taken off the list before it is queued for deletion, so main->cars does not keep an
            // entry for a vehicle on its way out.
            std::erase_if(main->cars, [v](const eng::Weak<car>& w) { return w.get() == v; });
            v->queue_free();
            it = services.erase(it);
            continue;
        }
        ++it;
    }
}

// Starts the vehicle at a random crossing 70 to 170 from the place. An unknown kind, no crossing
// in that ring or a failed spawn leaves services unchanged.
void mega::_service_spawn(const std::string& kind, const eng::Vec3& place, eng::NodeHandle target) {
    if (!main || (kind != "fuego" && kind != "heridos")) return;
    const std::vector<Crossing> options = crossings_between(place, 70.0f, 170.0f);
    if (options.empty()) return;
    const eng::Vec3 at = city::intersection(options[eng::rng().index(static_cast<uint32_t>(options.size()))]);
    // Front (-z) toward the place.
    const float dx = place.x - at.x, dz = place.z - at.z;
    // With the place due +x, dx = 100 and dz = 0 give a yaw of -90 degrees, which turns the -z
    // front toward +x. The length test covers the case where there is no direction to face.
    const float yaw = dx * dx + dz * dz > 1e-6f ? std::atan2(-dx, -dz) : 0.0f;
    const bool ambulance = kind == "heridos";
    car* c = main->_spawn_car(at + eng::Vec3(0.0f, 0.6f, 0.0f), yaw, false, origin::emergency,
                              ambulance ? "ambulancia" : "bomberos");
    if (!c) return;
    c->make_service();
    c->ai_target = target;
    main->cars.emplace_back(c);
    // A call sent over a running one of its kind leaves the old vehicle an ordinary one.
    if (auto old = services.find(kind); old != services.end())
        if (car* v = old->second.vehicle.get()) make_ordinary(v);
    // Replaces any older entry, and with it the only link from services to the older vehicle; that
    // is why it was made ordinary first.
    services[kind] = ServiceCall{c, target};
    if (main->hud)
        main->hud->add_feed(ambulance ? "Ambulancia en camino" : "Los bomberos van hacia el incendio", SALMON);
}

// ---- engine fire ---------------------------------------------------------------------

void mega::_engine_fire(double delta) {
    // Follows one burning car at a time, held in fire_car. With none held it looks at the vehicle
    // the player drives; with one held it counts down to the blast or until the fire is out.
    if (!main) return;
    player* p = main->player.get();
    // Ends the fire in one place: effects deleted and all three references cleared, so the next
    // call starts from nothing. An effect already gone with its car is skipped.
    auto forget = [this] {
        if (auto* f = fire_fx.get()) f->queue_free();
        if (auto* g = fire_glow.get()) g->queue_free();
        fire_car.reset();
        fire_fx.reset();
        fire_glow.reset();
    };
    car* c = fire_car.get();
    // A null car alone could mean that nothing was burning. The stored handle id tells the two
    // apart, so the cleanup runs only when there was a fire.
    if (fire_car.handle().id != 0 && (!c || c->is_queued_for_deletion() || c->health <= 0.0)) {
        forget();
        c = nullptr;
    }
    if (!c) {
        car* v = p ? p->vehicle.get() : nullptr;
        // Only health strictly between 0 and 12 starts a fire, and boats never do.
        if (!v || v->health <= 0.0 || v->health >= BURN_BELOW || v->is_boat()) return;
        fire_car = v;
        fire_t = BURN_TIME;
        fire_fx = fx::burning(v);
        // The fire's flickering light is the last thing it added to the vehicle.
        if (fire_fx && !v->children().empty()) fire_glow = dynamic_cast<eng::Node3D*>(v->children().back().get());
        if (main->hud) main->hud->big_screen("¡EL MOTOR ARDE!", "Sal del vehículo antes de que explote", FIRE_RED);
        if (main->sfx) main->sfx->play("alarm", -8.0);
        c = v;
    }
    // A repair during the countdown cancels the blast.
    if (c->health >= BURN_BELOW) {
        forget();
        return;
    }
    // The clock belongs to the car, not to the driver. Getting out does not stop it, and a second
    // damaged car cannot start its own fire until this one is over.
    fire_t -= delta;
    const bool inside = p && p->vehicle.get() == c;
    // Rounded up, so 7.2 seconds left reads as 8 and the display reaches 0 only with the blast.
    if (inside)
        main->prompt = fmt::format("¡SAL DEL COCHE! Explota en {} s",
                                   static_cast<int64_t>(std::ceil(std::max(0.0, fire_t))));
    if (fire_t > 0.0) return;
    // Whether the player was inside was noted before this damage, so nothing it changes about the
    // vehicle can alter who gets hurt.
    c->damage(999.0);
    if (inside) {
        p->exit_vehicle();
        p->hurt(BLAST_HURT);
    }
    forget();
}

// ---- patrols in traffic ----------------------------------------------------------------

void mega::_patrols(double delta) {
    // Prunes the list, then every few seconds removes far cars and adds one, and last lets a
    // patrol close to the player judge the driving. At most one offence is raised per call.
    if (!main) return;
    // Must come before the distance check below, which uses each car without a null test.
    std::erase_if(patrols, [](const eng::Weak<car>& w) { return !on_patrol(w.get()); });
    patrol_t -= delta;
    red_cd -= delta;
    player* p = main->player.get();
    if (!p) return;
    const eng::Vec3 me = p->global_position();
    if (patrol_t <= 0.0) {
        patrol_t = PATROL_EVERY;
        std::erase_if(patrols, [&](const eng::Weak<car>& w) {
            car* c = w.get();
            if (glm::distance(c->global_position(), me) <= PATROL_GONE) return false;
            c->queue_free();
            return true;
        });
        // No patrol is added during a chase. The limit is two cars, or one in saver mode, and at
        // most one is added per round.
        if (main->wanted == 0 && patrols.size() < (saver() ? 1u : 2u)) _spawn_patrol(me);
    }
    car* watcher = nullptr;
    for (const auto& w : patrols)
        if (car* c = w.get(); c && glm::distance(c->global_position(), me) <= WATCH_RANGE) {
            watcher = c;
            break;
        }
    // Offences count only in front of a patrol. Without one nearby, last_cell is not updated
    // either.
    if (!watcher) return;
    // A player already wanted needs no new offence; the patrol that sees them tries to join the
    // chase.
    if (main->wanted > 0) {
        _activate(watcher);
        return;
    }
    car* v = p->vehicle.get();
    if (!v || red_cd > 0.0) return;
    // The star has to be set before _activate, which turns a patrol away while wanted is 0. The
    // cooldown keeps a continuing offence from being reported on every step.
    auto offence = [&](const char* text) {
        red_cd = OFFENCE_CD;
        main->set_wanted(1);
        if (main->hud) main->hud->add_feed(text, OFFENCE_ORANGE);
        _activate(watcher);
    };
    // The absolute value makes reversing count as well. A speed of 40 gives 144 km/h and is an
    // offence; 38 gives 136.8 and is not.
    if (std::abs(v->speed) * 3.6 > SPEED_LIMIT_KMH) {
        offence("¡Exceso de velocidad delante de una patrulla!");
        return;
    }
    const Crossing cell = city::idx_of(me);
    // Crossings on the outer edge of the grid are not judged for red lights.
    const bool inner = cell.x >= 1 && cell.x <= city::BLOCKS - 1 && cell.y >= 1 && cell.y <= city::BLOCKS - 1;
    if (!inner || (last_cell && *last_cell == cell) || flat_dist(me, city::intersection(cell)) > CROSSING_REACH)
        return;
    // Stored before the light is checked, so each crossing is judged once, on entry. A light that
    // turns red while the car is still in the middle is no offence.
    last_cell = cell;
    eng::Vec3 fwd = -v->global_transform().basis[2];
    // The larger horizontal part of the heading picks the light: a forward of (0.9, 0, -0.3) gives
    // axis 1, and one mostly along z gives axis 0.
    const int axis = std::abs(fwd.x) > std::abs(fwd.z) ? 1 : 0;
    if (main->city && main->city->light_state(axis) == 0 && std::abs(v->speed) > RED_MIN_SPEED)
        offence("¡Te has saltado un semáforo en rojo delante de la policía!");
}

void mega::_spawn_patrol(const eng::Vec3& pp) {
    if (!main) return;
    // The near limit of 90 lies well outside WATCH_RANGE, so a patrol does not appear already
    // watching the player.
    const std::vector<Crossing> options = crossings_between(pp, 90.0f, 200.0f);
    if (options.empty()) return;
    const Crossing cell = options[eng::rng().index(static_cast<uint32_t>(options.size()))];
    car* c = main->_spawn_car(city::intersection(cell) + eng::Vec3(0.0f, 0.6f, 0.0f), 0.0f, true, origin::patrol);
    if (!c) return;
    c->ai_target = eng::NodeHandle{};
    // This flag keeps the car in patrols; without it the next prune would drop it from the list.
    c->is_civil = true;
    c->route_prev = cell;
    const std::vector<Crossing> around = city::neighbors(cell);
    // With no neighbouring crossing the route leads back to the one it stands on.
    c->route_next = around.empty() ? cell : around[eng::rng().index(static_cast<uint32_t>(around.size()))];
    c->ai_mult = 0.9;
    // Neither root list holds it: it cannot be taken, and the chase does not count it.
    patrols.emplace_back(c);
}

void mega::_activate(car* patrol) {
    // Moves a car from patrols to the chase. A car that is not on patrol is left as it is.
    if (!main || !on_patrol(patrol)) return;
    bool listed = false;
    int chasing = 0;
    for (const auto& w : main->police_cars) {
        const car* c = w.get();
        listed = listed || c == patrol;
        chasing += c && !c->is_queued_for_deletion() ? 1 : 0;
    }
    // The chase keeps one car per star and lets the newest go: a patrol joining a full chase
    // would vanish in front of the player, so it goes on patrolling instead.
    if (!listed && chasing >= main->wanted) return;
    // With one star and one car chasing, 1 >= 1 has already turned the patrol away. With two stars
    // 1 >= 2 fails and it gets here.
    patrol->is_civil = false;
    if (main->player) patrol->ai_target = main->player->handle();
    // This changes patrols, so it must not be called from inside a loop over that list. _patrols
    // picks its watcher first and calls after its loop has ended.
    std::erase_if(patrols, [patrol](const eng::Weak<car>& w) { return w.get() == patrol; });
    if (!listed) main->police_cars.emplace_back(patrol);
    if (main->hud) main->hud->add_feed("[RADIO] Patrulla en la zona: ¡te ha visto!", RADIO_BLUE);
}

}  // namespace vq
