// Street events near the player, car alarms and lightning bolts.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "core/hsv.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {
constexpr double SPOT_RANGE = 260.0;
constexpr int SPOT_TRIES = 12;
constexpr double KEEP_NEAR = 40.0;
constexpr double KEEP_NEAR_CARS = 50.0;
constexpr eng::Color ORANGE{1.0f, 0.55f, 0.3f};
constexpr eng::Color GREY{0.8f, 0.8f, 0.8f};
constexpr eng::Color RADIO_BLUE{0.55f, 0.75f, 1.0f};
constexpr eng::Color GREEN{0.5f, 1.0f, 0.5f};
constexpr eng::Color GOLD{1.0f, 0.85f, 0.3f};
constexpr eng::Color PINK{1.0f, 0.4f, 0.9f};
constexpr eng::Color AMBER{1.0f, 0.8f, 0.4f};
constexpr eng::Color LIGHT_BLUE{0.5f, 0.8f, 1.0f};
constexpr eng::Color ALARM_ORANGE{1.0f, 0.6f, 0.3f};
constexpr eng::Color BOLT_BLUE{0.8f, 0.85f, 1.0f};
constexpr eng::Color BOLT_WHITE{0.85f, 0.9f, 1.0f};

float flat_dist(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Fields of the event record read by type: a field of another type reads as absent.
std::string text_of(const nlohmann::json& e, const char* key) {
    const auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// An absent number reads as 0, which for the time left means that the event runs out at its next
// update.
double number_of(const nlohmann::json& e, const char* key) {
    const auto it = e.find(key);
    return it != e.end() && it->is_number() ? it->get<double>() : 0.0;
}
// The result is a copy, so _update_event can rewrite the list in the record while it walks the old
// one.
nlohmann::json list_of(const nlohmann::json& e, const char* key) {
    const auto it = e.find(key);
    return it != e.end() && it->is_array() ? *it : nlohmann::json::array();
}
nlohmann::json field(const nlohmann::json& e, const char* key) {
    const auto it = e.find(key);
    return it != e.end() ? *it : nlohmann::json();
}

float random_heading() { return static_cast<float>(eng::rng().uniform(0.0, 2.0 * M_PI)); }

// A thin four-sided rod from a to b.
void add_rod(eng::SurfaceArrays& s, const eng::Vec3& a, const eng::Vec3& b, float half) {
    const eng::Vec3 d = b - a;
    // Two points in the same place have no direction, and normalizing a zero vector would put NaN
    // into the mesh.
    if (glm::length(d) < 1e-4f) return;
    const eng::Vec3 dir = glm::normalize(d);
    // The cross product needs an axis that is not parallel to the rod, so a nearly vertical rod is
    // measured against x instead of y.
    const eng::Vec3 ref = std::abs(dir.y) > 0.9f ? eng::Vec3(1, 0, 0) : eng::Vec3(0, 1, 0);
    const eng::Vec3 u = glm::normalize(glm::cross(dir, ref)) * half;
    const eng::Vec3 v = glm::normalize(glm::cross(dir, u)) * half;
    // u and v stand at right angles to the rod and to each other, so the ring is a square around
    // it. Its four sides get two triangles each, 24 vertices per rod, and the ends stay open.
    const eng::Vec3 ring[4] = {u, v, -u, -v};
    for (int k = 0; k < 4; ++k) {
        const eng::Vec3 p0 = a + ring[k], p1 = a + ring[(k + 1) % 4], p2 = b + ring[(k + 1) % 4], p3 = b + ring[k];
        const eng::Vec3 n = glm::normalize(ring[k] + ring[(k + 1) % 4]);
        for (const eng::Vec3& p : {p0, p1, p2, p0, p2, p3}) {
            s.positions.push_back(p);
            s.normals.push_back(n);
        }
    }
}
}  // namespace

// ---- references held in the event record ----------------------------------------------

nlohmann::json mega::ev_ref(const eng::Node* n) {
    // The record keeps id and generation instead of a pointer, so ev_node can notice that a node
    // is gone rather than follow a stale address. No node gives JSON null, which ev_node turns
    // back into a null pointer.
    if (!n) return nullptr;
    const eng::NodeHandle h = n->handle();
    return nlohmann::json::array({h.id, h.generation});
}

// Turns a stored reference back into a live node, or null. Shape and types are tested before the
// reads, because get on a value of the wrong type throws.
eng::Node* mega::ev_node(const nlohmann::json& ref) {
    if (!ref.is_array() || ref.size() != 2 || !ref[0].is_number_unsigned() || !ref[1].is_number_unsigned())
        return nullptr;
    const uint64_t id = ref[0].get<uint64_t>(), gen = ref[1].get<uint64_t>();
    // Without this check the casts would cut a larger number down to 32 bits: an id of 4294967301
    // would become 5 and could name another node.
    if (id > UINT32_MAX || gen > UINT32_MAX) return nullptr;
    eng::Node* n = eng::NodeHandle{static_cast<uint32_t>(id), static_cast<uint32_t>(gen)}.get();
    // A node already queued for deletion counts as gone, so events do not work on something that
    // is on its way out.
    return n && !n->is_queued_for_deletion() ? n : nullptr;
}

car* mega::ev_cop() const {
    if (!ev.is_object() || text_of(ev, "kind") != "chase") return nullptr;
    return ev_get<car>(field(ev, "cop"));
}

// ---- places and pickups ------------------------------------------------------------------

eng::Vec3 mega::_near_spot(const eng::Vec3& pp) const {
    // Tries up to 12 taxi spots and takes the first that lies under 260 units away and is not the
    // city's spawn point. The zero vector means that none was found, and callers must test for it
    // before they place anything.
    if (!main || !main->city) return eng::Vec3(0.0f);
    const eng::Vec3 spawn = main->city->spawn_point;
    for (int i = 0; i < SPOT_TRIES; ++i) {
        const eng::Vec3 p = main->_taxi_spot(pp);
        if (p != spawn && glm::distance(p, pp) < SPOT_RANGE) return p;
    }
    return eng::Vec3(0.0f);
}

// Builds a glowing box 0.35 above zero height, whatever the height of p, as a child of the root.
// Nothing in it reacts to touch: _update_event looks it up by its handle, measures the distance to
// the player and frees it.
eng::Node3D* mega::_cash_pickup(const eng::Vec3& p, bool briefcase) {
    if (!main) return nullptr;
    auto* node = main->make_child<eng::Node3D>(briefcase ? "Maletin" : "Billetes");
    node->set_global_position({p.x, 0.35f, p.z});
    auto mat = std::make_shared<eng::StandardMaterial>(briefcase ? eng::Color{0.22f, 0.13f, 0.06f, 1.0f}
                                                                 : eng::Color{0.2f, 0.75f, 0.3f, 1.0f});
    mat->emission_enabled = true;
    mat->emission = briefcase ? eng::Color{1.0f, 0.78f, 0.25f, 1.0f} : eng::Color{0.3f, 1.0f, 0.4f, 1.0f};
    mat->emission_energy = briefcase ? 0.6f : 1.2f;
    const eng::Vec3 size = briefcase ? eng::Vec3(0.55f, 0.4f, 0.14f) : eng::Vec3(0.5f, 0.18f, 0.3f);
    auto* box = node->make_child<eng::MeshInstance3D>(eng::Mesh::box(size), mat);
    box->cast_shadow = false;
    if (briefcase) {
        auto* glow = node->make_child<eng::OmniLight3D>("Brillo");
        glow->color = {1.0f, 0.8f, 0.3f, 1.0f};
        glow->energy = 1.5f;
        glow->range = 3.0f;
    }
    return node;
}

// ---- scheduling and start ------------------------------------------------------------

void mega::_events(double delta) {
    // The timer stands still while an event runs, so the pause of 80 to 140 seconds is counted
    // after the last one has ended.
    if (!main || !ev.is_null()) return;
    ev_t -= delta;
    if (ev_t > 0.0) return;
    // Redrawn before the start is tried. If start_event finds no fitting place and leaves ev null,
    // the next try waits a full interval instead of coming with every call.
    ev_t = eng::rng().uniform(80.0, 140.0);
    // By day the draw stops at index 5, which leaves the seventh kind to the night.
    const uint32_t kinds = main->is_night ? 7u : 6u;
    start_event(EVENT_KINDS[eng::rng().index(kinds)]);
}

// Spawns what the kind needs and writes the record that _update_event runs from: the kind, the
// seconds left in t and references to what was spawned. The place is checked before anything is
// spawned, so a kind that finds none returns with ev untouched. An unknown kind changes nothing
// either.
void mega::start_event(const std::string& kind) {
    if (!main || !main->city || !main->player) return;
    const eng::Vec3 pp = main->player->global_position();
    auto feed = [this](const std::string& text, const eng::Color& col) {
        if (main->hud) main->hud->add_feed(text, col);
    };
    nlohmann::json e = nlohmann::json::object();
    if (kind == "robber") {
        const RobSpot* best = nullptr;
        // best_d starts at the far limit and shrinks with each hit, so the nearest spot between 35
        // and 220 units wins. With spots at 20, 150 and 90 units, the first is too close and the
        // one at 90 is taken.
        float best_d = 220.0f;
        for (const RobSpot& s : main->city->rob_spots) {
            const float d = flat_dist(s.pos, pp);
            if (d > 35.0f && d < best_d) {
                best_d = d;
                best = &s;
            }
        }
        if (!best) return;
        npc_mega* r = spawn_npc("robber", best->pos);
        if (main->sfx) main->sfx->play_at("alarm", best->pos, 0.0, 4.0);
        feed(fmt::format("¡Atraco en {}! El ladrón huye: párale y quédate el botín", best->name), ORANGE);
        market_news(3, -0.04, "nuevo atraco");
        e = {{"kind", kind}, {"t", 60.0}, {"npc", ev_ref(r)}};
    } else if (kind == "fuga") {
        const eng::Vec3 st = main->city->station_point;
        // The prisoners appear at the station and not near the player, so the event is dropped
        // when he is more than 300 units away.
        if (flat_dist(st, pp) > 300.0f) return;
        nlohmann::json npcs_ref = nlohmann::json::array();
        for (int i = 0; i < 3; ++i) {
            const eng::Vec3 at = st + eng::Vec3(static_cast<float>(eng::rng().uniform(-4.0, 4.0)), 0.0f,
                                                static_cast<float>(eng::rng().uniform(2.0, 6.0)));
            npc_mega* n = spawn_npc_ex("robber", at, "¡PRESO FUGADO!", {0.0f, 0.0f, 0.0f, 1.0f});
            n->set_tag("preso");
            npcs_ref.push_back(ev_ref(n));
        }
        if (main->sfx) main->sfx->play_at("alarm_big", st, 0.0, 6.0);
        feed("¡FUGA EN LA COMISARÍA! 3 presos escapan · 600 € por cada uno", ORANGE);
        e = {{"kind", kind}, {"t", 75.0}, {"npcs", npcs_ref}};
    } else if (kind == "chase" || kind == "crash" || kind == "billetes" || kind == "vip" || kind == "racers") {
        // A caller can ask for this kind by name, so the night rule is tested here as well as in
        // the draw of _events.
        if (kind == "racers" && !main->is_night) return;
        const eng::Vec3 spot = _near_spot(pp);
        if (spot == eng::Vec3(0.0f)) return;
        const std::string where = district(spot);
        if (kind == "chase") {
            car* fug = main->spawn_traffic_car(spot, random_heading());
            fug->max_speed *= 1.25;
            // In no list of the root: it hunts only its fugitive and nobody can take it.
            car* cop = main->_spawn_car(spot + eng::Vec3(0.0f, 0.0f, 18.0f), random_heading(), true, origin::police);
            cop->ai_target = fug->handle();
            feed(fmt::format("[RADIO] Persecución en curso en {} · si paras al fugitivo hay recompensa", where),
                 RADIO_BLUE);
            e = {{"kind", kind}, {"t", 90.0}, {"fug", ev_ref(fug)}, {"cop", ev_ref(cop)}};
        } else if (kind == "crash") {
            nlohmann::json two = nlohmann::json::array();
            const eng::Vec3 places[2] = {spot, spot + eng::Vec3(2.6f, 0.0f, 2.2f)};
            for (int i = 0; i < 2; ++i) {
                car* c = main->_spawn_car(places[i], random_heading(), false, origin::event,
                                          car::_pick_type(eng::rng()));
                // _spawn_car leaves its car out of the root's lists, which the chase above relies
                // on. The crashed cars are entered here by hand, and drop_car takes them out
                // again.
                main->cars.emplace_back(c);
                c->damage(i == 0 ? 72.0 : (eng::rng().chance(0.6) ? 80.0 : 200.0));
                two.push_back(ev_ref(c));
            }
            feed(fmt::format("Accidente de tráfico en {}", where), AMBER);
            market_news(3, -0.05, "accidente en la ciudad");
            e = {{"kind", kind}, {"t", 120.0}, {"cars", two}};
        } else if (kind == "billetes") {
            nlohmann::json items = nlohmann::json::array();
            for (int i = 0; i < 9; ++i) {
                const eng::Vec3 at = spot + eng::Vec3(static_cast<float>(eng::rng().uniform(-9.0, 9.0)), 0.0f,
                                                      static_cast<float>(eng::rng().uniform(-6.0, 6.0)));
                items.push_back(ev_ref(_cash_pickup(at)));
            }
            feed(fmt::format("¡Un furgón ha perdido la carga en {}! Hay billetes por el suelo", where), GREEN);
            e = {{"kind", kind}, {"t", 45.0}, {"items", items}};
        } else if (kind == "vip") {
            car* limo = main->spawn_traffic_car(spot, random_heading());
            limo->set_paint({0.03f, 0.03f, 0.035f, 1.0f});
            limo->max_speed *= 0.8;
            // The briefcase falls when this reaches zero, so the value sets how much damage
            // robbing the limousine takes.
            limo->health = 220.0;
            auto* tag = limo->make_child<eng::Label3D>("VIP");
            tag->set_position(eng::Vec3(0.0f, 3.0f, 0.0f));
            tag->billboard = eng::Billboard::Enabled;
            tag->modulate = GOLD;
            tag->font_size = 64;
            feed(fmt::format("Una limusina VIP cruza {} con un maletín lleno de dinero", where), GOLD);
            e = {{"kind", kind}, {"t", 80.0}, {"car", ev_ref(limo)}};
        } else {
            nlohmann::json three = nlohmann::json::array();
            for (int i = 0; i < 3; ++i) {
                // The racers share heading 0 and stand in a row along z at offsets 0, 8 and 16, so
                // they do not spawn inside one another.
                car* c = main->spawn_traffic_car(spot + eng::Vec3(0.0f, 0.0f, 8.0f * static_cast<float>(i)), 0.0f);
                c->set_neon(eng::hsv(eng::rng().randf(), 0.9, 1.0));
                c->max_speed *= 1.6;
                c->accel *= 1.8;
                three.push_back(ev_ref(c));
            }
            feed(fmt::format("Carrera ilegal nocturna en {} · ¡cuidado!", where), PINK);
            e = {{"kind", kind}, {"t", 70.0}, {"cars", three}};
        }
    } else {
        return;
    }
    ev = std::move(e);
}

// ---- the running event ---------------------------------------------------------------

namespace {
// Out of the root's lists, then freed.
void drop_car(main* m, car* c) {
    // The car leaves both lists before it is freed, so loops over them do not meet a car that is
    // about to disappear. Dead entries are cleared out on the same pass, as erase_if compares
    // whatever the weak references still give.
    if (!c) return;
    for (auto* list : {&m->cars, &m->police_cars})
        std::erase_if(*list, [c](const eng::Weak<car>& w) { return w.get() == c; });
    c->queue_free();
}
}  // namespace

// Looks after cars that finished events left near the player. An entry is dropped when its node is
// gone, or when the player is farther away than its range, and then the node is freed as well. It
// stays while he drives that car, and while there is no player to measure from.
void mega::_free_leftovers() {
    if (!main) return;
    const player* p = main->player.get();
    const car* mine = p ? p->vehicle.get() : nullptr;
    std::erase_if(leftovers, [&](const Leftover& l) {
        auto* n = dynamic_cast<eng::Node3D*>(l.node.get());
        if (!n || n->is_queued_for_deletion()) return true;
        if (!p || n == mine || flat_dist(n->global_position(), p->global_position()) <= l.range) return false;
        if (auto* c = dynamic_cast<car*>(n))
            drop_car(main, c);
        else
            n->queue_free();
        return true;
    });
}

// One step of the running event: takes delta off the time left and runs the branch for its kind. A
// branch closes the event by setting ev to null, which lets _events count toward the next one.
// Leftovers come first, so they are looked after even when no event is running.
void mega::_update_event(double delta) {
    _free_leftovers();
    if (!main) return;
    // Cleared from outside (a knocked-out robber, the self-check) or damaged: nothing runs.
    if (!ev.is_object() || text_of(ev, "kind").empty()) {
        ev = nullptr;
        return;
    }
    const player* p = main->player.get();
    if (!p) return;
    const std::string kind = text_of(ev, "kind");
    double t = number_of(ev, "t") - delta;
    // t is a local copy of the stored time, so a branch that changes it and lets the event go on
    // must write it back again.
    ev["t"] = t;
    const eng::Vec3 pp = p->global_position();
    const car* mine = p->vehicle.get();
    auto feed = [this](const std::string& text, const eng::Color& col) {
        if (main->hud) main->hud->add_feed(text, col);
    };
    // What the event spawned goes, but what the player drives or stands near stays until he leaves it.
    auto release = [&](car* c, double keep) {
        if (!c || c == mine) return;
        if (flat_dist(c->global_position(), pp) > keep)
            drop_car(main, c);
        else
            leftovers.push_back({c->handle(), keep});
    };
    auto spin = [&](const nlohmann::json& ref) {
        if (auto* n = ev_get<eng::Node3D>(ref)) {
            eng::Vec3 r = n->rotation();
            r.y = static_cast<float>(std::fmod(r.y + M_PI * delta, 2.0 * M_PI));
            n->set_rotation(r);
        }
    };
    auto end = [this] { ev = nullptr; };

    if (kind == "robber") {
        auto* r = ev_get<npc_mega>(field(ev, "npc"));
        if (!r || r->is_down) return end();
        if (t <= 0.0) {
            r->queue_free();
            feed("El atracador ha escapado", GREY);
            return end();
        }
    } else if (kind == "chase") {
        auto* fug = ev_get<car>(field(ev, "fug"));
        auto* cop = ev_get<car>(field(ev, "cop"));
        // The test is repeated at each update, so a fugitive wrecked farther away than 60 units
        // still pays if the player gets there before the time is up.
        if (fug && fug->health <= 0.0 && flat_dist(fug->global_position(), pp) <= 60.0f) {
            main->money = main::add_capped(main->money, 700, 0, SaveRecord::MAX_AMOUNT);
            main->stats["fugitivos"] = stat("fugitivos") + 1;
            if (main->hud) main->hud->big_screen("FUGITIVO PARADO", "Recompensa: +700 €", LIGHT_BLUE);
            // The police car stays for at most 4 more seconds: 50 seconds left become 4, while 2
            // stay 2.
            t = std::min(t, 4.0);
            ev["t"] = t;
            // The wreck stays in the street.
            ev.erase("fug");
            // With the reference out of the record and the pointer cleared, the reward is not paid
            // again and release below has no wreck to remove.
            fug = nullptr;
            main->add_xp(100);
        }
        if (t <= 0.0 || !cop) {
            release(fug, KEEP_NEAR);
            release(cop, KEEP_NEAR);
            return end();
        }
    } else if (kind == "billetes") {
        // References to notes that are gone are sifted out first. When the last note is picked up,
        // the next update finds the list empty and ends the event.
        nlohmann::json left = nlohmann::json::array();
        for (const auto& ref : list_of(ev, "items"))
            if (ev_node(ref)) left.push_back(ref);
        if (left.empty() || t <= 0.0) {
            for (const auto& ref : left) ev_node(ref)->queue_free();
            return end();
        }
        // On foot the distance is measured in three dimensions, so it starts 0.6 below the
        // player's position, closer to the notes lying at 0.35.
        const eng::Vec3 from = mine ? mine->global_position() : pp - eng::Vec3(0.0f, 0.6f, 0.0f);
        const float reach = mine ? 3.5f : 2.2f;
        nlohmann::json kept = nlohmann::json::array();
        for (const auto& ref : left) {
            auto* n = ev_get<eng::Node3D>(ref);
            if (!n) continue;
            // From a car the reach is across the ground: the seat stands higher than a banknote.
            const eng::Vec3 np = n->global_position();
            const float d = mine ? flat_dist(np, from) : glm::distance(np, from);
            if (d <= reach) {
                main->money = main::add_capped(main->money, eng::rng().range(120, 320), 0, SaveRecord::MAX_AMOUNT);
                if (main->sfx) main->sfx->play("cash", -10.0);
                n->queue_free();
            } else {
                spin(ref);
                kept.push_back(ref);
            }
        }
        ev["items"] = kept;
    } else if (kind == "vip") {
        auto* limo = ev_get<car>(field(ev, "car"));
        auto* drop = ev_get<eng::Node3D>(field(ev, "drop"));
        // The briefcase goes together with the limousine, because its reference is lost once ev is
        // null.
        if (!limo) {
            if (drop) drop->queue_free();
            return end();
        }
        // A wreck stays at zero health, so the "dropped" mark is what keeps later updates from
        // making another briefcase.
        if (limo->health <= 0.0 && !ev.contains("dropped")) {
            const eng::Vec3 lp = limo->global_position();
            drop = _cash_pickup(lp + eng::Vec3(2.5f, 0.0f, 0.0f), true);
            ev["drop"] = ev_ref(drop);
            ev["dropped"] = true;
            // The drop sets a new limit of 40 seconds, so a limousine stopped with 1 second to go
            // still leaves time to fetch the briefcase.
            t = 40.0;
            ev["t"] = t;
            if (main->wanted < 3) main->set_wanted(3);
            feed("¡Ha caído el maletín del VIP!", GOLD);
        }
        if (drop) {
            spin(ev["drop"]);
            if (flat_dist(drop->global_position(), pp) < 2.5f) {
                const int64_t loot = eng::rng().range(4000, 6500);
                main->money = main::add_capped(main->money, loot, 0, SaveRecord::MAX_AMOUNT);
                main->stats["vips"] = stat("vips") + 1;
                if (main->hud) main->hud->big_screen("MALETÍN DEL VIP", "+" + main::fmt(loot) + " €", GOLD);
                drop->queue_free();
                drop = nullptr;
                ev.erase("drop");
                // Zero leads straight into the closing branch below. drop has been cleared by
                // then, so the briefcase is not freed twice.
                t = 0.0;
                ev["t"] = t;
            }
        }
        if (t <= 0.0) {
            if (drop) drop->queue_free();
            release(limo, KEEP_NEAR);
            return end();
        }
    } else if (kind == "fuga") {
        // The event ends once nobody is standing. When the time runs out, those still on their
        // feet are freed and reported as escaped, while the ones knocked down are left where they
        // lie.
        std::vector<npc_mega*> standing;
        for (const auto& ref : list_of(ev, "npcs"))
            if (auto* n = ev_get<npc_mega>(ref); n && !n->is_down) standing.push_back(n);
        if (standing.empty() || t <= 0.0) {
            for (auto* n : standing) n->queue_free();
            if (!standing.empty()) feed("Los presos que quedaban han escapado", GREY);
            return end();
        }
    } else if (kind == "crash" || kind == "racers") {
        if (t <= 0.0) {
            for (const auto& ref : list_of(ev, "cars")) release(ev_get<car>(ref), KEEP_NEAR_CARS);
            return end();
        }
    } else {
        // A kind this game does not run.
        return end();
    }
}

// ---- car alarms ------------------------------------------------------------------------

void mega::car_alarm(car* c) {
    if (!c || !main) return;
    // Taken out of traffic: its driver is the carjack's business, and the alarm stays quiet.
    const bool from_traffic = c->has_tag(TAKEN_FROM_TRAFFIC);
    // Cleared whether or not the alarm rings, so the tag silences one theft: the same car taken
    // again later can set off its alarm.
    c->clear_tag(TAKEN_FROM_TRAFFIC);
    if (from_traffic || !eng::rng().chance(0.3)) return;
    const eng::Vec3 at = c->global_position();
    if (main->sfx) main->sfx->play_at("alarm", at, 0.0, 2.0);
    if (auto* l = main->life.get()) l->alarm(at);
    if (main->hud) main->hud->add_feed("¡Salta la alarma del coche!", ALARM_ORANGE);
    if (tree()) {
        const eng::Weak<car> w(c);
        // Sixteen switches 0.3 seconds apart, on at even k and off at odd k, from 0 to 4.5
        // seconds. At 4.8 seconds the lights return to what the hour asks for. The car is held
        // weakly, since it can be gone before the last timer fires.
        for (int k = 0; k < 16; ++k)
            tree()->after(0.3 * k, [w, k] {
                if (car* cc = w.get()) cc->set_lights(k % 2 == 0);
            }, this);
        tree()->after(0.3 * 16, [this, w] {
            if (car* cc = w.get(); cc && main) cc->set_lights(main->is_night);
        }, this);
    }
    if (main->wanted == 0 && eng::rng().chance(0.5)) main->set_wanted(1);
}

// ---- lightning -------------------------------------------------------------------------

void mega::_lightning() {
    // Reacts to the start of a flash: flash_t is above zero now and was not at the last call. One
    // flash therefore gives one bolt, however many frames it lasts.
    const life* l = main ? main->life.get() : nullptr;
    const double f = l ? l->flash_t : 0.0;
    if (f > 0.0 && flash_last <= 0.0) bolt();
    flash_last = f;
}

// Picks a point 60 to 200 units from the player and draws a bolt there for 0.22 seconds. With a
// chance of 0.15 it looks for a car to strike instead, and if none fits, the bolt keeps its random
// point and does no damage.
void mega::bolt() {
    if (!main || !main->player) return;
    const eng::Vec3 pp = main->player->global_position();
    const double ang = eng::rng().uniform(0.0, 2.0 * M_PI), dist = eng::rng().uniform(60.0, 200.0);
    eng::Vec3 ground(pp.x + static_cast<float>(std::cos(ang) * dist), 0.0f,
                     pp.z + static_cast<float>(std::sin(ang) * dist));
    if (eng::rng().chance(0.15)) {
        const car* mine = main->player->vehicle.get();
        const car* own = main->my_car.get();
        for (const auto& w : main->cars) {
            car* c = w.get();
            // The car the player drives and the one he owns are spared, as are civil cars, traffic
            // and wrecks. Of the rest, the first in list order between 25 and 120 units is hit,
            // which need not be the nearest.
            if (!c || c->is_queued_for_deletion() || c == mine || c == own) continue;
            if (c->is_civil || c->car_id == origin::traffic || c->health <= 0.0) continue;
            const float d = flat_dist(c->global_position(), pp);
            if (d < 25.0f || d > 120.0f) continue;
            ground = c->global_position();
            c->damage(999.0);
            if (main->hud) main->hud->add_feed("¡Un rayo ha reventado un coche!", BOLT_BLUE);
            break;
        }
    }
    if (auto* old = bolt_node.get()) old->queue_free();
    // The zigzag from the cloud down, narrowing its jitter toward the ground.
    std::array<eng::Vec3, 15> pts{};
    pts[0] = ground + eng::Vec3(static_cast<float>(eng::rng().uniform(-20.0, 20.0)), 220.0f,
                                static_cast<float>(eng::rng().uniform(-20.0, 20.0)));
    // Each step covers an equal share of what is left, 1/14 at i = 0 and the whole rest at i = 13,
    // while the jitter factor k falls from 13/14 to 0. The path wanders at random but still closes
    // on the ground point.
    for (int i = 0; i < 14; ++i) {
        const float k = 1.0f - static_cast<float>(i + 1) / 14.0f;
        const eng::Vec3 jitter(static_cast<float>(eng::rng().uniform(-5.0, 5.0)) * k, 0.0f,
                               static_cast<float>(eng::rng().uniform(-5.0, 5.0)) * k);
        pts[i + 1] = pts[i] + (ground - pts[i]) / static_cast<float>(14 - i) + jitter;
    }
    pts[14] = ground;
    eng::SurfaceArrays s;
    // Three rods per segment, a quarter unit apart on x and z, give the bolt some body from
    // different sides: 14 * 3 * 24 = 1008 vertices.
    for (int i = 0; i < 14; ++i)
        for (const eng::Vec3& off : {eng::Vec3(0.0f), eng::Vec3(0.25f, 0.0f, 0.0f), eng::Vec3(0.0f, 0.0f, 0.25f)})
            add_rod(s, pts[i] + off, pts[i + 1] + off, 0.06f);
    auto mat = std::make_shared<eng::StandardMaterial>(BOLT_WHITE);
    mat->unshaded = true;
    mat->emission_enabled = true;
    mat->emission = BOLT_WHITE;
    mat->emission_energy = 8.0f;
    // Both faces are drawn, so the winding of the triangles from add_rod does not matter.
    mat->cull = eng::CullMode::Disabled;
    auto* node = main->make_child<eng::Node3D>("Rayo");
    auto* mi = node->make_child<eng::MeshInstance3D>(eng::Mesh::from_arrays(std::move(s)), mat);
    mi->cast_shadow = false;
    auto* light = node->make_child<eng::OmniLight3D>("RayoLuz");
    light->color = BOLT_WHITE;
    light->energy = 16.0f;
    light->range = 70.0f;
    light->set_position(ground + eng::Vec3(0.0f, 6.0f, 0.0f));
    bolt_node = node;
    if (tree()) {
        const eng::Weak<eng::Node3D> w(node);
        tree()->after(0.22, [w] {
            if (auto* n = w.get()) n->queue_free();
        }, this);
    }
}

}  // namespace vq
