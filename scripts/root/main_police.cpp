// The wanted level turned into a chase: one patrol car per star, the helicopter
// from 4 stars, the roadblock with its spike strip from 3, the escape countdown
// that takes the stars away again, and how a chase ends badly (the arrest, the
// bribe, the hospital); also the crash and parked-car hooks.
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "activities/heists.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "sound/sfx.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "vehicles/car.h"
#include "vehicles/heli.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color RUN_OVER_ORANGE{1.0f, 0.5f, 0.3f};
constexpr eng::Color ESCAPED_BLUE{0.5f, 0.8f, 1.0f};
constexpr eng::Color BRIBE_GREEN{0.5f, 0.85f, 0.5f};
constexpr eng::Color BUSTED_BLUE{0.35f, 0.6f, 1.0f};
constexpr eng::Color HOSPITAL_RED{0.95f, 0.2f, 0.15f};
constexpr eng::Color THROWN_ORANGE{1.0f, 0.6f, 0.3f};
constexpr eng::Color HELI_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color ROADBLOCK_ORANGE{1.0f, 0.6f, 0.3f};
constexpr eng::Color SPIKES_RED{1.0f, 0.35f, 0.2f};
constexpr eng::Color BREAKTHROUGH_GREEN{0.5f, 1.0f, 0.5f};

// The roadblock's geometry, in metres.
constexpr float RB_NEAR = 16.0f;          // passing this near counts as having come to it
constexpr float RB_CLEAR = 60.0f;         // and this far away again as having got through
constexpr float RB_GONE = 220.0f;         // beyond this it is given up
constexpr float RB_BACK = 11.0f;          // cars before the crossing
constexpr float RB_STRIP_BACK = 9.0f;     // strip before the cars
constexpr float RB_CAR_OFF = 3.4f;        // each car off the road's centre line
constexpr float STRIP_ALONG = 1.8f;       // the strip's reach along the road
constexpr float STRIP_ACROSS = 7.0f;      // and across it
constexpr float STRIP_HEIGHT = 1.5f;      // a vehicle higher above it passes over
constexpr int64_t XP_BREAKTHROUGH = 150;

float ground_distance(const eng::Vec3& a, const eng::Vec3& b) { return glm::length(eng::Vec2(a.x - b.x, a.z - b.z)); }

// Front (-z) along f.
float yaw_facing(const eng::Vec3& f) { return std::atan2(-f.x, -f.z); }

// The player's vehicle when it runs on the ground (neither aircraft nor boat).
car* ground_vehicle(const player* p) {
    car* v = p ? p->vehicle.get() : nullptr;
    return v && !v->is_air() && !v->is_boat() ? v : nullptr;
}

int64_t unix_now() { return static_cast<int64_t>(std::floor(eng::clock().unix_time())); }
}  // namespace

double main::escape_time(bool inhibidor, double stealth) {
    return std::max(2.5, (inhibidor ? 6.0 : 10.0) - stealth);
}

double main::_escape_need() const { return escape_time(has_up("inhibidor"), mega ? mega->stealth() : 0.0); }

void main::on_pedestrian_hit() {
    if (!eng::rng().chance(0.6)) return;
    set_wanted(wanted + 1);
    if (hud) hud->show_msg("¡Has atropellado a alguien! La policía te busca", RUN_OVER_ORANGE, 2.5);
}

void main::_spawn_police() {
    auto* p = player.get();
    if (!p) return;
    const eng::Vec3 me = p->global_position();
    const eng::Vec2 ground(me.x, me.z);
    std::vector<eng::Vec3> options;
    for (int i = 0; i <= city::BLOCKS; ++i)
        for (int j = 0; j <= city::BLOCKS; ++j) {
            const eng::Vec3 at = city::intersection({i, j});
            const float dist = glm::distance(eng::Vec2(at.x, at.z), ground);
            if (dist > 70.0f && dist < 170.0f) options.push_back(at);
        }
    if (options.empty()) options.push_back(city ? city->station_point : eng::Vec3(0.0f));
    const eng::Vec3 at = options[eng::rng().index(static_cast<uint32_t>(options.size()))];
    // Facing the player: the car's front (-z) points from here to him.
    const float dx = me.x - at.x, dz = me.z - at.z;
    const float yaw = dx * dx + dz * dz > 1e-6f ? std::atan2(-dx, -dz) : 0.0f;
    police_cars.emplace_back(_spawn_car(at + eng::Vec3(0.0f, 0.6f, 0.0f), std::isfinite(yaw) ? yaw : 0.0f, true,
                                        origin::police));
}

double main::_threat_distance() const {
    double best = std::numeric_limits<double>::infinity();
    auto* p = player.get();
    if (!p) return best;
    const eng::Vec3 me = p->global_position();
    for (const auto& w : police_cars)
        if (const CarScript* c = w.get())
            best = std::min(best, static_cast<double>(glm::distance(c->global_position(), me)));
    if (roadblock)
        for (const auto& w : roadblock->cars)
            if (const CarScript* c = w.get())
                best = std::min(best, static_cast<double>(glm::distance(c->global_position(), me)));
    if (const HeliScript* h = heli.get(); h && h->lit) best = std::min(best, HELI_THREAT);
    if (mega) best = std::min(best, mega->nearest_cop(me));
    return best;
}

void main::_update_police(double delta) {
    // 1. Chase cars freed by anyone (weapons, the admin panel, the career layer)
    // are dropped, also when their freeing waits for the end of this frame.
    std::erase_if(police_cars, [](const eng::Weak<CarScript>& w) {
        const CarScript* c = w.get();
        return !c || c->is_queued_for_deletion();
    });

    // 2. One patrol car per star; the newest leaves first.
    while (static_cast<int>(police_cars.size()) < wanted) {
        const size_t before = police_cars.size();
        _spawn_police();
        if (police_cars.size() == before) break;  // no player to chase
    }
    while (static_cast<int>(police_cars.size()) > wanted) {
        CarScript* c = police_cars.back().get();
        police_cars.pop_back();
        if (c) c->queue_free();
    }

    // 3. The police helicopter.
    _police_heli(delta);

    // 4. Calm.
    if (wanted <= 0) {
        busted_t = 0.0;
        escape_ratio = 0.0;
        return;
    }

    // 5-6. The escape: every star needs its own full countdown with no threat near.
    const double threat = _threat_distance();
    if (threat > ESCAPE_RANGE) {
        const double need = _escape_need();
        escape_ratio = std::clamp(escape_t / need, 0.0, 1.0);
        escape_t += delta;
        if (escape_t > need) {
            set_wanted(wanted - 1);
            add_xp(60);
            stats["escapes"] = stat("escapes") + 1;
            if (wanted == 0 && hud) hud->show_msg("Has despistado a la policía", ESCAPED_BLUE, 3.0);
        }
    } else {
        escape_ratio = 0.0;
        escape_t = 0.0;
    }

    // 7. The arrest, with the same threat distance.
    _check_arrest(delta, threat);
}

bool main::_air_chase() const {
    const PlayerScript* p = player.get();
    const CarScript* v = p ? p->vehicle.get() : nullptr;
    return wanted >= 2 && v && v->is_air();
}

void main::_police_heli(double) {
    HeliScript* h = heli.get();
    if (h && h->is_queued_for_deletion()) h = nullptr;
    const bool wanted_up = wanted >= 4 || _air_chase();
    if (wanted_up && !h) {
        const PlayerScript* p = player.get();
        if (!p) return;
        auto made = std::make_unique<HeliScript>();
        made->main = this;
        HeliScript* raw = made.get();
        add_child(std::move(made));
        raw->set_global_position(p->global_position() + HeliScript::ARRIVAL);
        heli = raw;
        if (hud) hud->add_chat("¡Helicóptero de la policía en el aire!", HELI_RED);
    } else if (!wanted_up && h) {
        // Its beam goes in the same frame, not when the helicopter leaves the tree.
        if (auto* b = h->beam.get()) b->queue_free();
        h->queue_free();
        heli.reset();
    }
}

// ---- the roadblock ---------------------------------------------------------------------

void main::_spawn_roadblock(bool force) {
    PlayerScript* p = player.get();
    if (!p) return;
    eng::Vec3 fwd, from;
    if (const CarScript* v = p->vehicle.get()) {
        const eng::Transform3D g = v->global_transform();
        fwd = -g.basis[2];
        from = g.origin;
    } else {
        fwd = p->facing();
        from = p->global_position();
    }
    fwd.y = 0.0f;
    const float flen = glm::length(fwd);
    fwd = flen > 1e-6f && std::isfinite(flen) ? fwd / flen : eng::Vec3(0.0f, 0.0f, -1.0f);

    // The crossing most straight ahead; on equal scores the first one.
    bool found = false;
    float best = 0.0f;
    eng::Vec3 crossing(0.0f);
    for (int i = 0; i <= city::BLOCKS; ++i)
        for (int j = 0; j <= city::BLOCKS; ++j) {
            const eng::Vec3 at = city::intersection({i, j});
            const float d = ground_distance(at, from);
            if (d < 55.0f || d > 130.0f) continue;
            const float score = glm::dot(fwd, eng::Vec3(at.x - from.x, 0.0f, at.z - from.z) / d);
            if (!found || score > best) {
                found = true;
                best = score;
                crossing = at;
            }
        }
    if (!found || (best < 0.75f && !force)) {
        rb_cd = ROADBLOCK_RETRY;
        return;
    }

    Roadblock rb;
    const eng::Vec3 o = crossing - from;
    rb.dir = std::abs(o.x) > std::abs(o.z) ? eng::Vec3(o.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f)
                                           : eng::Vec3(0.0f, 0.0f, o.z < 0.0f ? -1.0f : 1.0f);
    rb.side = eng::Vec3(-rb.dir.z, 0.0f, rb.dir.x);
    rb.pos = eng::Vec3(crossing.x, 0.0f, crossing.z) - RB_BACK * rb.dir;

    // Across the road, each facing away from its centre line; they wait, they don't chase.
    for (float s : {1.0f, -1.0f}) {
        CarScript* c = _spawn_car(rb.pos + s * RB_CAR_OFF * rb.side + eng::Vec3(0.0f, 0.6f, 0.0f),
                                  yaw_facing(s * rb.side), true, origin::police);
        c->ai_target = {};
        rb.cars.emplace_back(c);
    }

    rb.spikes = rb.pos - RB_STRIP_BACK * rb.dir + eng::Vec3(0.0f, 0.08f, 0.0f);
    auto* strip = make_child<eng::Node3D>("SpikeStrip");
    strip->set_global_position(rb.spikes);
    strip->set_rotation(eng::Vec3(0.0f, std::atan2(-rb.side.z, rb.side.x), 0.0f));  // its x runs along side
    static const std::shared_ptr<eng::Mesh> prism = eng::Mesh::prism({0.5f, 0.3f, 0.5f});
    auto spike_mat = [](const eng::Color& c) {
        auto m = std::make_shared<eng::StandardMaterial>(c);
        m->metallic = 0.4f;
        m->roughness = 0.5f;
        return m;
    };
    const std::shared_ptr<eng::Material> mats[2] = {spike_mat({0.9f, 0.8f, 0.1f}), spike_mat({0.15f, 0.15f, 0.15f})};
    for (int k = 0; k < 14; ++k) {
        auto* mi = strip->make_child<eng::MeshInstance3D>(prism, mats[k % 2]);
        mi->set_position({-6.5f + static_cast<float>(k), 0.1f, 0.0f});
    }
    rb.node = strip;
    roadblock = std::move(rb);
    if (hud) hud->add_chat("¡La policía ha montado un control con pinchos más adelante!", ROADBLOCK_ORANGE);
}

void main::_update_roadblock(double delta) {
    PlayerScript* p = player.get();
    if (!roadblock) {
        rb_cd -= delta;
        if (rb_cd <= 0.0) {
            rb_cd = ROADBLOCK_EVERY;
            // Only a car on the road can be stopped by one.
            if (wanted >= 3 && ground_vehicle(p)) _spawn_roadblock(false);
        }
        return;
    }
    if (!p) return;
    Roadblock& rb = *roadblock;
    rb.t -= delta;
    const float d = ground_distance(rb.pos, p->global_position());
    if (d < RB_NEAR) rb.near = true;

    if (CarScript* v = ground_vehicle(p); v && !rb.popped) {
        const eng::Vec3 off = v->global_position() - rb.spikes;
        if (std::abs(glm::dot(off, rb.dir)) < STRIP_ALONG && std::abs(glm::dot(off, rb.side)) < STRIP_ACROSS &&
            std::abs(off.y) < STRIP_HEIGHT) {
            rb.popped = true;
            v->flat = true;
            v->damage(20.0);
            v->apply_stats();  // a flat tyre cuts the top speed
            v->speed *= 0.4;
            if (hud) {
                hud->show_msg("¡Pinchos! Rueda reventada", SPIKES_RED, 2.5);
                hud->add_chat("Repara la rueda en el desguace o en el taller");
                hud->shake(0.6);
            }
            if (sfx) sfx->play("hit");
        }
    }

    if (rb.t <= 0.0 || wanted < 3 || d > RB_GONE) {
        if (rb.near && d > RB_CLEAR && wanted > 0) {
            stats["controles"] = stat("controles") + 1;
            add_xp(XP_BREAKTHROUGH);
            if (hud) hud->add_chat("¡Has atravesado un control policial!", BREAKTHROUGH_GREEN);
        }
        _clear_roadblock();
    }
}

// ---- arrest and bribe ---------------------------------------------------------------

int64_t main::percent_of(int64_t amount, int pct) {
    // Split so the product never leaves the range for any amount.
    return amount / 100 * pct + amount % 100 * pct / 100;
}

int64_t main::bribe_amount(int64_t cash_and_bank) {
    return std::max<int64_t>(500, percent_of(std::max<int64_t>(cash_and_bank, 0), 15));
}

double main::crash_shake(double force) { return std::clamp(force / 25.0, 0.2, 1.0); }

void main::_check_arrest(double delta, double threat) {
    PlayerScript* p = player.get();
    if (!p) return;
    const CarScript* v = p->vehicle.get();
    const double speed = v ? std::abs(v->speed) : glm::length(eng::Vec2(p->velocity.x, p->velocity.z));
    if (!(threat < ARREST_RANGE && speed < ARREST_SPEED)) {
        busted_t = std::max(0.0, busted_t - delta);
        return;
    }
    busted_t += delta;
    prompt = "¡La policía te está deteniendo! ¡Muévete!";

    const int64_t total = std::max<int64_t>(money, 0) + std::max<int64_t>(bank, 0);
    const int64_t amount = bribe_amount(total);
    const int64_t now = unix_now();
    if (wanted <= 3 && total >= amount && stat("soborno_t") < now) {
        prompt += fmt::format("   ·   [E] Sobornar: {} €", fmt(amount));
        const bool asked = tree() && !chat_open && tree()->input().is_action_just_pressed("interact");
        // The banner names what was taken: spend applies the skill discount.
        const int64_t charged = mega ? std::max<int64_t>(mega->discount(amount), 0) : amount;
        if (asked && spend(amount)) {
            stats["sobornos"] = stat("sobornos") + 1;
            stats["soborno_t"] = now + 120;
            busted_t = 0.0;
            set_wanted(0);
            const std::string sub = fmt::format("«Aquí no ha pasado nada…»  -{} €", fmt(charged));
            dramatic("SOBORNO ACEPTADO", sub, BRIBE_GREEN);
            return;  // nothing more of the police this frame
        }
    }
    if (busted_t > arrest_time(has_up("chaleco"))) _busted();
}

namespace {
// On his feet at a point: out of any vehicle (also one that is gone), no
// motion, no parachute.
void stand_at(player& p, const eng::Vec3& at) {
    p.exit_vehicle();
    p.clear_tag("para");
    if (auto* canopy = p.parachute.get()) canopy->set_visible(false);
    p.set_global_position(at);
    p.velocity = eng::Vec3(0.0f);
    p.fall_speed = 0.0;
}
}  // namespace

void main::_busted() {
    _mark("arrest_fine");
    const int64_t fine = money > 0 ? money / 2 : 0;
    _mark("arrest_count");
    stats["detenciones"] = stat("detenciones") + 1;
    if (weapons) {
        _mark("arrest_weapons");
        weapons->on_busted();
    }
    _mark("arrest_roadblock");
    _clear_roadblock();
    _mark("arrest_missions");
    _fail_missions();
    _mark("arrest_chase");
    money -= fine;
    set_wanted(0);
    for (const auto& w : police_cars)
        if (CarScript* c = w.get()) c->queue_free();
    police_cars.clear();
    _mark("arrest_station");
    if (PlayerScript* p = player.get())
        stand_at(*p, (city ? city->station_point : eng::Vec3(0.0f)) + eng::Vec3(0.0f, 1.0f, 0.0f));
    busted_t = 0.0;
    _mark("arrest_banner");
    dramatic("DETENIDO", fmt::format("Multa: -{} €", fmt(fine)), BUSTED_BLUE);
    if (sfx) sfx->play("busted");
    _mark("arrest_save");
    _save();
}

void main::on_player_down() {
    // The network layer reads the stars for the bounty before they are cleared.
    _mark("down_net");
    if (net) net->on_my_down();
    _mark("down_roadblock");
    _clear_roadblock();
    _mark("down_missions");
    _fail_missions();
    _mark("down_bill");
    const int64_t bill = money > 0 ? percent_of(money, stat("seguro") > 0 ? 5 : 20) : 0;
    money -= bill;
    _mark("down_wanted");
    set_wanted(0);
    _mark("down_hospital");
    if (PlayerScript* p = player.get()) {
        stand_at(*p, (city ? city->hospital_point : eng::Vec3(0.0f)) + eng::Vec3(0.0f, 0.5f, 0.0f));
        p->health = 100.0;
    }
    _mark("down_banner");
    dramatic("HERIDO", fmt::format("Has despertado en el hospital  ·  Factura: -{} €", fmt(bill)), HOSPITAL_RED);
    if (sfx) sfx->play("busted");
    _mark("down_save");
    _save();
}

void main::_clear_roadblock() {
    if (!roadblock) return;
    for (const auto& w : roadblock->cars)
        if (CarScript* c = w.get()) c->queue_free();
    if (auto* n = roadblock->node.get()) n->queue_free();
    roadblock.reset();
}

void main::_fail_missions() {
    if (heists) heists->on_busted();
    _fail_heist();
    if (race) {
        race.reset();
        if (hud) hud->add_chat("Carrera abandonada", {1.0f, 0.45f, 0.4f});
    }
}

// ---- crashes and parked cars ----------------------------------------------------------

void main::on_player_crash(double force) {
    PlayerScript* p = player.get();
    if (!p || !std::isfinite(force)) return;
    CarScript* bike = p->vehicle.get();
    if (bike && bike->type_id == "moto" && force > 13.0) {
        const eng::Transform3D g = bike->global_transform();
        eng::Vec3 fwd = -g.basis[2];
        const float len = glm::length(fwd);
        fwd = len > 1e-5f ? fwd / len : eng::Vec3(0.0f, 0.0f, -1.0f);
        const eng::Vec3 over = g.origin + eng::Vec3(0.0f, 1.2f, 0.0f);
        eng::Vec3 at = over + fwd;
        p->exit_vehicle();
        // A bike stopped by a wall would put its rider inside or past it.
        if (city) {
            std::vector<eng::BodyId> skip;
            if (auto* box = bike->body.get()) skip.push_back(box->body());
            if (auto* capsule = p->col.get()) skip.push_back(capsule->body());
            if (city->world().ray(over, at, eng::layer::all, skip)) at = over;
        }
        p->set_global_position(at);
        p->velocity = fwd * static_cast<float>(force * 0.8) + eng::Vec3(0.0f, 6.0f, 0.0f);
        const bool helmet = stat("casco") > 0;
        p->hurt((force - 8.0) * (helmet ? 1.2 : 2.6));
        if (hud)
            hud->show_msg(std::string("¡Has salido volando de la moto!") + (helmet ? " El casco te ha salvado." : ""),
                          THROWN_ORANGE, 2.0);
        stats["vuelos_moto"] = stat("vuelos_moto") + 1;
        return;
    }
    if (force > 16.0) p->hurt((force - 16.0) * 2.0);
    if (hud) hud->shake(crash_shake(force));
    if (sfx) sfx->play("hit", -4.0);
}

void main::on_car_left(CarScript* c) {
    if (net && c) net->send_car_exit(c);
}

void main::place_car(int car_id, const eng::Vec3& pos, float rot) {
    if (car_id < 0 || static_cast<size_t>(car_id) >= cars.size()) return;
    CarScript* c = cars[static_cast<size_t>(car_id)].get();
    if (!c || c->remote_driven || c->driver) return;
    if (PlayerScript* p = player.get(); p && p->vehicle.get() == c) return;
    // A value that is not a number would spread through the physics.
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z) || !std::isfinite(rot)) return;
    c->set_global_position(pos);
    c->set_rotation(eng::Vec3(0.0f, rot, 0.0f));
    c->speed = 0.0;
    c->velocity = eng::Vec3(0.0f);
}

}  // namespace vq
