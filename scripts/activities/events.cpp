/*
 * Schedules and runs the city's timed events, an armoured van, a fugitive car and a parachuted
 * crate, and posts news lines to the chat. The update method is the frame's entry point: with kind
 * empty it counts down to the next event, otherwise it advances the current one through _chase or
 * _fall. The start method sets the state and spawns the car or crate, and finish removes them and
 * clears kind, which is what marks the event as over. Because the steps called from update may
 * finish the event themselves, kind has to be tested again after them. Spawned nodes are held
 * through handles that are checked for null before use.
 */
#include "activities/events.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "career/territory.h"
#include "combat/fx.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/player.h"
#include "render/glow_material.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/particles.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color GOLD{1.0f, 0.82f, 0.3f};
constexpr eng::Color LIGHT_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color GREEN{0.5f, 1.0f, 0.55f};
constexpr eng::Color PURPLE{0.8f, 0.55f, 1.0f};
constexpr eng::Color GREY{0.7f, 0.7f, 0.72f};
constexpr eng::Color RED_LABEL{1.0f, 0.3f, 0.25f};
constexpr eng::Color MAP_YELLOW{1.0f, 0.9f, 0.2f};
constexpr eng::Color CRATE_GREEN{0.3f, 1.0f, 0.4f};
constexpr int MAP_LAYER = 2;

// Ignores height, so a crate or a door counts as near whatever its y is.
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A glowing box over something, seen only by the maps.
eng::MeshInstance3D* map_box(eng::Node* parent, eng::Color c, float y) {
    static const auto mesh = eng::Mesh::box({10, 1, 10});
    auto* mi = parent->make_child<eng::MeshInstance3D>(mesh, eng::glow_material(c, 2.0f));
    mi->set_name("MapMark");
    mi->cast_shadow = false;
    // All layers are cleared first; setting the map bit alone would leave the box on its other
    // layers as well.
    mi->layers = 0;
    mi->set_layer_mask_value(MAP_LAYER, true);
    mi->set_position({0, y, 0});
    return mi;
}
}  // namespace

std::string events::title() const {
    if (kind == "blindado") return "furgón blindado";
    if (kind == "fugitivo") return "fugitivo en coche";
    if (kind == "paquete") return "paquete aéreo";
    return {};
}

std::string events::objective() const {
    if (kind == "blindado")
        return stopped ? "FURGÓN BLINDADO · ¡Revienta la puerta de atrás (mantén E)!"
                       : fmt::format("FURGÓN BLINDADO · Embístelo con un coche ({}/3)", hits);
    // Clamped so that the last frame cannot show a negative time. The cast drops the fraction, so
    // 12.9 shows as 12.
    const int left = static_cast<int>(std::max(t, 0.0));
    if (kind == "fugitivo") return fmt::format("FUGITIVO · Embiste su coche para pararlo ({}/2) · {} s", hits, left);
    if (kind == "paquete") return fmt::format("PAQUETE AÉREO · Llega antes que nadie · {} s", left);
    return {};
}

std::optional<eng::Vec3> events::target_pos() const {
    // With the crate gone this falls through to target, which also gives no position when it is
    // empty.
    if (kind == "paquete")
        if (auto* c = crate.get()) return c->global_position();
    if (auto* c = target.get()) return c->global_position();
    return std::nullopt;
}

std::optional<eng::Vec3> events::back_door() const {
    auto* c = target.get();
    if (!c) return std::nullopt;
    // The vehicle's front is its -z.
    return c->global_position() + c->global_transform().basis[2] * 3.4f;
}

void events::update(double delta) {
    if (!main) return;
    // News runs on its own timer, whether or not an event is in progress.
    news_t -= delta;
    if (news_t <= 0.0) {
        news_t = eng::rng().uniform(100.0, 180.0);
        show_news();
    }
    if (kind.empty()) {
        // Counts only while no event runs, so the 200 to 360 seconds drawn here pass after the
        // event that starts now has ended.
        next_t -= delta;
        if (next_t <= 0.0) {
            next_t = eng::rng().uniform(200.0, 360.0);
            // Takes the kinds in the fixed sequence of ORDER and wraps round at its end.
            const std::string k = ORDER[static_cast<size_t>(order_i) % ORDER.size()];
            ++order_i;
            start(k);
        }
        return;
    }
    t -= delta;
    if (kind == "paquete")
        _fall(delta);
    else
        _chase(delta);
    // The step above may have finished the event, so kind is tested before reporting a timeout.
    // The message comes before finish because title reads kind.
    if (!kind.empty() && t <= 0.0) {
        if (main->hud) main->hud->add_chat(fmt::format("El evento ha terminado: {}", title()), GREY);
        finish();
    }
}

void events::start(const std::string& k) {
    // An unknown name is ignored before anything changes, so the running event goes on.
    if (k != "blindado" && k != "fugitivo" && k != "paquete") return;
    // Removes the previous event's car or crate, whose handle would otherwise be overwritten while
    // the node stays in the world.
    if (!kind.empty()) finish();
    kind = k;
    hits = 0;
    stopped = false;
    loot_t = 0.0;
    hit_cd = 0.0;
    hud* h = main ? main->hud.get() : nullptr;
    if (k == "blindado") {
        // This one limit covers both the chase and the break-in; stopping the van does not add
        // time.
        t = 240.0;
        _spawn_target();
        if (h) {
            h->show_msg("¡FURGÓN BLINDADO EN LA CIUDAD!", GOLD, 3.5);
            h->add_chat("Un furgón lleno de dinero cruza Devazo Voruvu. Embístelo 3 veces y reviéntalo.", GOLD);
        }
    } else if (k == "fugitivo") {
        t = 120.0;
        _spawn_target();
        if (h) {
            h->show_msg("¡UN FUGITIVO SE ESCAPA!", LIGHT_BLUE, 3.5);
            h->add_chat("La policía ofrece 2.500 € a quien pare al fugitivo (2 embestidas).", LIGHT_BLUE);
        }
    } else {
        t = 180.0;
        _drop_crate();
        if (h) {
            h->show_msg("¡PAQUETE AÉREO!", GREEN, 3.5);
            h->add_chat("Algo cae del cielo con paracaídas. Sigue la ruta del minimapa.", GREEN);
        }
    }
    if (main && main->sfx) main->sfx->play("levelup", -8.0);
}

void events::finish() {
    if (auto* c = target.get()) {
        // The player is taken out first, since the car being freed may be the one they sit in.
        if (auto* p = main ? main->player.get() : nullptr; p && p->vehicle.get() == c) p->exit_vehicle();
        // The car is also removed from main's list, where _spawn_target entered it.
        if (main) std::erase_if(main->cars, [c](const eng::Weak<car>& w) { return w.get() == c; });
        c->queue_free();
    }
    target = nullptr;
    // The parachute, smoke, light and map mark are children of the crate and go with it.
    if (auto* c = crate.get()) c->queue_free();
    crate = nullptr;
    crate_landed = false;
    kind.clear();
}

// Places the car midway along a street at a fair distance from the player and sets its route to
// the crossing ahead.
void events::_spawn_target() {
    if (!main) return;
    auto* p = main->player.get();
    const eng::Vec3 me = p ? p->global_position() : eng::Vec3(0);
    Crossing from{0, 0};
    float best = -1.0f;
    // Tries 30 random crossings, drops those within 90 of the player and keeps the one nearest to
    // 150. Of distances 100 and 170, the second wins, being 20 off instead of 50. A best of -1
    // means none found yet; if that lasts, crossing 0,0 is used.
    for (int i = 0; i < 30; ++i) {
        const Crossing c{static_cast<int>(eng::rng().index(9)), static_cast<int>(eng::rng().index(9))};
        const float d = flat_distance(city::intersection(c), me);
        if (d <= 90.0f) continue;
        if (best < 0.0f || std::abs(d - 150.0f) < best) {
            best = std::abs(d - 150.0f);
            from = c;
        }
    }
    const std::vector<Crossing> out = city::neighbors(from);
    // A crossing without neighbours becomes its own destination, which makes dir zero below.
    const Crossing to = out.empty() ? from : out[eng::rng().index(static_cast<uint32_t>(out.size()))];
    const eng::Vec3 a = city::intersection(from), b = city::intersection(to);
    eng::Vec3 dir = b - a;
    dir.y = 0.0f;
    // Normalizing a zero vector would give NaN, so a fixed direction stands in.
    if (glm::length(dir) < 1e-3f) dir = {1, 0, 0};
    dir = glm::normalize(dir);
    // The right-hand side of the direction of travel: heading (1,0,0) gives (0,0,1). The shift of
    // 3.2 along it moves the car off the centre line.
    const eng::Vec3 right(-dir.z, 0.0f, dir.x);
    const eng::Vec3 at = (a + b) * 0.5f + right * 3.2f + eng::Vec3(0, 0.5f, 0);
    // A yaw turning the vehicle's front (-z) toward the second crossing.
    const float yaw = std::atan2(-dir.x, -dir.z);
    const bool van = kind == "blindado";
    car* c = main->_spawn_car(at, yaw, false, origin::event, van ? "furgoneta" : "deportivo");
    // With no car, target stays empty and _chase ends the event on the next update.
    if (!c) return;
    c->set_paint(van ? eng::Color{0.12f, 0.25f, 0.15f} : eng::Color{0.85f, 0.1f, 0.1f});
    c->is_civil = true;
    c->ai_mult = van ? 1.0 : 1.9;
    // Must match the spawn spot, which lies between these two crossings with the car facing the
    // second.
    c->route_prev = from;
    c->route_next = to;
    c->set_tag("locked");
    // Entered in main's car list by hand, which is why finish has to take it out again.
    main->cars.emplace_back(c);
    target = c;
    auto* l = c->make_child<eng::Label3D>(van ? "BLINDADO" : "FUGITIVO");
    l->font_size = 64;
    l->modulate = van ? GOLD : RED_LABEL;
    l->billboard = eng::Billboard::Enabled;
    l->set_position({0, 3.6f, 0});
    map_box(c, MAP_YELLOW, 92.0f);
}

// Counts one ram and handles the last one. It leaves stopped alone; _chase sets that at the end of
// the frame.
void events::register_hit() {
    car* c = target.get();
    if (!c || !main || stopped || hits >= hits_needed()) return;
    // One second must pass before the next hit, so a single contact lasting several frames counts
    // once.
    hit_cd = 1.0;
    ++hits;
    if (main->hud) main->hud->shake(0.6);
    if (main->sfx) main->sfx->play("hit");
    // The ram costs the player's car half its speed.
    if (auto* p = main->player.get())
        if (car* mine = p->vehicle.get()) mine->speed *= 0.5;
    if (hits >= hits_needed()) {
        c->is_civil = false;
        c->speed = 0.0;
        if (auto* s = c->smoke.get()) s->emitting = true;
        if (kind == "blindado") {
            if (main->hud) main->hud->show_msg("¡Furgón parado! Bájate y revienta la puerta de atrás", GOLD, 3.0);
            // Raises the wanted level to at least 2 and keeps a higher one.
            main->set_wanted(std::max(main->wanted, 2));
        }
    } else if (main->hud) {
        main->hud->show_msg(fmt::format("¡Golpe {}/{}!", hits, hits_needed()), GOLD, 1.2);
    }
}

// Each frame it checks for a ram, then lets the player break into a stopped van or pays for a
// stopped fugitive.
void events::_chase(double delta) {
    car* c = target.get();
    if (!c || c->is_queued_for_deletion()) {
        // The target is gone: the event ends without a word.
        finish();
        return;
    }
    hit_cd -= delta;
    auto* p = main->player.get();
    car* mine = p ? p->vehicle.get() : nullptr;
    // A ram needs the player in another car, faster than 8 in either direction, with the two
    // centres within 4.8 and the cooldown over.
    if (!stopped && mine && mine != c && hit_cd <= 0.0 && std::abs(mine->speed) > 8.0 &&
        glm::distance(mine->global_position(), c->global_position()) <= 4.8f)
        register_hit();
    if (stopped && kind == "blindado") _loot_van(delta);
    // A completed break-in has already called finish, so nothing below may treat the event as
    // running.
    if (kind.empty()) return;
    // Reached one frame after the last ram: the second hit brings hits to 2, stopped is set at the
    // end of that frame, and the next one pays.
    if (stopped && kind == "fugitivo") {
        main->money = main->add_capped(main->money, 2500, 0, SaveRecord::MAX_AMOUNT);
        main->stats["ganado"] = main->add_capped(main->stat("ganado"), 2500, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
        main->stats["fugitivos"] = main->stat("fugitivos") + 1;
        if (main->hud) main->hud->show_msg("¡FUGITIVO DETENIDO!  Recompensa +2.500 €", LIGHT_BLUE, 4.0);
        if (main->sfx) main->sfx->play("levelup");
        finish();
        main->add_xp(300);
        return;
    }
    // Counted as stopped from the end of the frame the last ram came in.
    if (hits >= hits_needed()) stopped = true;
}

// Fills loot_t while the player holds the key on foot within 3 of the back door, and pays once it
// reaches 6.
void events::_loot_van(double delta) {
    auto* p = main->player.get();
    const auto door = back_door();
    if (!p || !door || p->in_vehicle() || flat_distance(p->global_position(), *door) > 3.0f) return;
    const bool held = !main->chat_open && tree() && tree()->input().is_action_pressed("interact");
    if (!held) {
        // Letting go at the door loses the progress, so the key must be held without a break.
        loot_t = 0.0;
        main->prompt = "Mantén [E] para reventar el furgón";
        return;
    }
    // With the ganzua upgrade time counts 1.35 times, so the 6 seconds take about 4.4.
    loot_t += delta * (main->has_up("ganzua") ? 1.35 : 1.0);
    // The progress as a share of 1: 3 seconds give 0.5, and the last frame cannot overshoot.
    main->rob_ratio = std::min(loot_t / 6.0, 1.0);
    main->prompt = "Reventando el furgón…";
    if (loot_t < 6.0) return;
    int64_t gain = eng::rng().range(4000, 8000);
    // The bolsa upgrade adds half, so a draw of 5000 pays 7500.
    if (main->has_up("bolsa")) gain = static_cast<int64_t>(static_cast<double>(gain) * 1.5);
    main->money = main->add_capped(main->money, gain, 0, SaveRecord::MAX_AMOUNT);
    // This total, unlike money, has a negative lower bound, so a balance below zero is kept.
    main->stats["ganado"] = main->add_capped(main->stat("ganado"), gain, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    main->stats["furgones"] = main->stat("furgones") + 1;
    main->set_wanted(std::max(main->wanted, 3));
    main->rob_ratio = 0.0;
    if (main->hud) main->hud->show_msg(fmt::format("¡FURGÓN REVENTADO!  +{} €", main->fmt(gain)), GREEN, 4.0);
    if (main->sfx) main->sfx->play("cash");
    finish();
    main->add_xp(500);
}

// Hangs a crate with its parachute, smoke, light and map mark above a crossing. The smoke and
// light start dark; _land switches on the smoke and _fall drives the light.
void events::_drop_crate() {
    if (!main) return;
    auto* p = main->player.get();
    const eng::Vec3 me = p ? p->global_position() : eng::Vec3(0);
    std::vector<Crossing> near;
    for (int x = 0; x < 9; ++x)
        for (int z = 0; z < 9; ++z) {
            const float d = flat_distance(city::intersection({x, z}), me);
            // Crossings between 80 and 260 away are out of the player's immediate reach but still
            // worth the trip. If there are none, crossing 4,4 is used, the middle of the 9 by 9
            // grid.
            if (d > 80.0f && d < 260.0f) near.push_back({x, z});
        }
    const Crossing at = near.empty() ? Crossing{4, 4} : near[eng::rng().index(static_cast<uint32_t>(near.size()))];
    auto* c = main->make_child<eng::Node3D>("Crate");
    // From 70 up at 7 per second the fall takes about ten seconds when the crossing lies at height
    // 0.
    c->set_global_position(city::intersection(at) + eng::Vec3(0, 70.0f, 0));
    crate = c;
    crate_landed = false;
    // Static, so later crates share the one mesh instead of building it again.
    static const auto box = eng::Mesh::box({1.4f, 1.2f, 1.4f});
    auto* b = c->make_child<eng::MeshInstance3D>(box, std::make_shared<eng::StandardMaterial>(eng::Color{0.33f, 0.36f, 0.18f}));
    b->set_position({0, 0.6f, 0});
    static const auto dome = eng::Mesh::sphere(3.0f, 3.0f, 16, 8);
    auto* chute = c->make_child<eng::MeshInstance3D>(dome, std::make_shared<eng::StandardMaterial>(eng::Color{1.0f, 0.5f, 0.1f}));
    chute->set_position({0, 6.0f, 0});
    chute_ = chute;
    auto* smoke = c->make_child<eng::Particles3D>();
    smoke->amount = 40;
    smoke->lifetime = 3.0;
    smoke->direction = {0, 1, 0};
    smoke->spread = 15.0f;
    smoke->initial_velocity_min = 1.5f;
    smoke->initial_velocity_max = 3.0f;
    smoke->gravity = {0, 0.5f, 0};
    smoke->color = {0.4f, 1.0f, 0.45f, 0.6f};
    smoke->draw_mesh = eng::Mesh::sphere(0.5f, 1.0f, 8, 4);
    auto sm = std::make_shared<eng::StandardMaterial>(smoke->color);
    sm->unshaded = true;
    sm->transparent = true;
    smoke->material_override = sm;
    smoke->emitting = false;
    smoke->set_position({0, 1.2f, 0});
    smoke_ = smoke;
    auto* light = c->make_child<eng::OmniLight3D>("CrateLight");
    light->color = CRATE_GREEN;
    light->range = 9.0f;
    light->energy = 0.0f;
    light->set_position({0, 1.6f, 0});
    light_ = light;
    blink_ = 0.0;
    auto* mark = map_box(c, CRATE_GREEN, 22.0f);
    // The mark is made translucent only if its material really is a StandardMaterial; otherwise it
    // stays as it came.
    if (auto m = std::dynamic_pointer_cast<eng::StandardMaterial>(mark->material_override)) {
        m->transparent = true;
        m->albedo_color.a = 0.6f;
    }
}

// Lowers the crate until it lands, then waits for the player to reach it. A crate that has
// vanished ends the event.
void events::_fall(double delta) {
    auto* c = crate.get();
    if (!c) {
        finish();
        return;
    }
    // The light blinks up in 0.1 s and down in 0.6 s, over and over.
    blink_ = std::fmod(blink_ + delta, 0.7);
    // Both slopes meet at an energy of 3: 0.05 s into the blink gives 1.5 on the way up, and 0.4 s
    // gives 1.5 on the way down.
    if (auto* l = light_.get()) l->energy = static_cast<float>(blink_ < 0.1 ? 30.0 * blink_ : 3.0 * (0.7 - blink_) / 0.6);
    if (!crate_landed) {
        eng::Vec3 p = c->global_position();
        p.y -= static_cast<float>(7.0 * delta);
        eng::Vec3 r = c->rotation();
        r.y += static_cast<float>(0.6 * delta);
        // The sway comes from the clock and not from delta: up to 0.12 radians either way, with a
        // full swing in about 3 seconds.
        r.x = static_cast<float>(0.12 * std::sin(0.0021 * static_cast<double>(eng::clock().ms_since_start())));
        if (p.y <= 0.05f) {
            // A long frame can step below the ground, so the height is pinned and the tilt
            // removed. Both are applied before _land, which reads the position for its dust and
            // sound.
            p.y = 0.05f;
            r.x = 0.0f;
            c->set_global_position(p);
            c->set_rotation(r);
            _land();
        } else {
            c->set_global_position(p);
            c->set_rotation(r);
        }
        return;
    }
    // Reached only after landing, so the crate cannot be picked up in the air. A player in a
    // vehicle can collect it too.
    auto* p = main->player.get();
    if (p && flat_distance(p->global_position(), c->global_position()) <= 3.0f) _open_crate();
}

void events::_land() {
    crate_landed = true;
    auto* c = crate.get();
    if (!c) return;
    const eng::Vec3 pos = c->global_position();
    if (auto* ch = chute_.get(); ch && tree()) {
        // The canopy collapses to a sheet beside the crate and goes a little later.
        eng::Weak<eng::MeshInstance3D> w = ch;
        // The crate may be opened while the canopy is still moving, so the steps hold a weak
        // handle and do nothing once the node is gone.
        auto tw = tree()->create_tween(ch);
        tw->tween_value([w](eng::Vec3 v) { if (auto* n = w.get()) n->set_position(v); }, ch->position(),
                        ch->position() + eng::Vec3(3.0f, -5.5f, 0.0f), 0.5);
        // Runs alongside the move, so the canopy flattens as it slides down during the same half
        // second.
        tw->parallel().tween_value([w](eng::Vec3 s) { if (auto* n = w.get()) n->set_scale(s); }, eng::Vec3(1),
                                   eng::Vec3(1.0f, 0.03f, 1.0f), 0.5);
        tw->tween_interval(4.0);
        // The canopy is only hidden here, 4.5 seconds after landing; it is freed with the crate.
        tw->tween_callback([w] { if (auto* n = w.get()) n->set_visible(false); });
    }
    if (auto* s = smoke_.get()) s->emitting = true;
    if (main) {
        fx::dust(main, pos, 18);
        if (main->sfx) main->sfx->play_at("land", pos, 0.0, 4.0);
    }
}

void events::_open_crate() {
    main->stats["paquetes"] = main->stat("paquetes") + 1;
    std::vector<const UpgradeRow*> missing;
    // Collects the upgrades not yet owned, so the prize is never one the player already has.
    for (const auto& u : main->UPGRADES)
        if (!main->has_up(u.id)) missing.push_back(&u);
    // One crate in four gives an upgrade as long as some are missing; after that they all pay
    // money.
    if (!missing.empty() && eng::rng().chance(0.25)) {
        const UpgradeRow* u = missing[eng::rng().index(static_cast<uint32_t>(missing.size()))];
        main->upgrades[u->id] = true;
        if (main->hud) main->hud->show_msg(fmt::format("PAQUETE: ¡{} gratis!", u->name), PURPLE, 4.0);
    } else {
        const int64_t gain = eng::rng().range(1500, 5000);
        main->money = main->add_capped(main->money, gain, 0, SaveRecord::MAX_AMOUNT);
        main->stats["ganado"] = main->add_capped(main->stat("ganado"), gain, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
        if (main->hud) main->hud->show_msg(fmt::format("PAQUETE: +{} €", main->fmt(gain)), GREEN, 3.5);
        // The money prize also refills the nitro of the car the player is sitting in, if there is
        // one.
        if (auto* p = main->player.get())
            if (car* v = p->vehicle.get()) v->nitro = v->nitro_cap();
    }
    main->add_xp(150);
    if (main->sfx) main->sfx->play("cash");
    // The prize, the counter and the experience are all in place before the save.
    main->_save();
    finish();
}

void events::show_news() {
    if (!main || !main->hud) return;
    std::string line = NEWS[eng::rng().index(static_cast<uint32_t>(NEWS.size()))];
    // Only lines with a placeholder are filled in. Those starting with "Los vecinos" get a zone
    // name, or "el centro" without territory data, and the others a type of car.
    if (line.find("{}") != std::string::npos) {
        std::string fill;
        if (line.rfind("Los vecinos", 0) == 0) {
            fill = "el centro";
            // Tested at compile time, so an empty zone table never leads to a random index over
            // zero entries.
            if constexpr (territory::ZONES.size() > 0)
                if (main->terr) fill = territory::ZONES[eng::rng().index(territory::ZONES.size())].name;
        } else {
            fill = eng::rng().chance(0.5) ? "deportivo" : "muscle car";
        }
        // The line is picked at run time, so fmt::runtime is needed to get past the compile-time
        // check of format strings.
        line = fmt::format(fmt::runtime(line), fill);
    }
    // Once the golpes stat is above zero, the heist line replaces the chosen one three times in
    // ten.
    if (main->stat("golpes") > 0 && eng::rng().chance(0.3)) line = HEIST_NEWS;
    main->hud->add_chat("NOTICIAS · " + line, LIGHT_BLUE);
}

}  // namespace vq
