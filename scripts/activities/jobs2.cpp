/*
 * Runs three paid jobs tied to the vehicle the player drives: hunting suspects, a bus route and a
 * truck delivery. While no job runs, tick offers the one that fits the vehicle and start fills in
 * the job record; from then on tick checks the vehicle, the police and the clock around one step
 * of that job per frame. The steps pay out by themselves and may call end, which empties the
 * record, so code that follows a step has to test job again. Passengers boarding a bus are
 * animated apart from the job and outlive it.
 */
#include "activities/jobs2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "people/character.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"

namespace vq {

namespace {
constexpr eng::Color JOB_BLUE{0.5f, 0.8f, 1.0f};
constexpr eng::Color MARK_BLUE{0.3f, 0.7f, 1.0f, 0.25f};
constexpr eng::Color ENDED_ORANGE{1.0f, 0.7f, 0.4f};
constexpr eng::Color CAUGHT_BLUE{0.5f, 0.85f, 1.0f};
constexpr eng::Color RADIO_BLUE{0.55f, 0.75f, 1.0f};
constexpr eng::Color STOP_GREEN{0.5f, 1.0f, 0.6f};
constexpr double BUS_RANGE = 8.0;
constexpr double DROP_RANGE = 10.0;
// Seconds a passenger takes to reach the door; the shrinking follows, so a boarder lasts 1.35 s
// once it sets off.
constexpr double WALK_TIME = 1.2;
constexpr double SHRINK_TIME = 0.15;

// Leaves height out, so a stop or drop point need not be level with the player.
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Hue runs from 0 to 1 and wraps, split into six sectors. For hue 0.5, saturation 0.4 and value 1,
// c is 0.4, hp is 3 and x is 0.4; with m at 0.6 the result is 0.6, 1, 1.
eng::Color hsv(double h, double s, double v) {
    const double c = v * s, hp = std::fmod(h * 6.0, 6.0), x = c * (1.0 - std::abs(std::fmod(hp, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    // The comma joins both assignments into one statement, so each branch sets two channels and
    // the third stays 0.
    if (hp < 1) r = c, g = x;
    else if (hp < 2) r = x, g = c;
    else if (hp < 3) g = c, b = x;
    else if (hp < 4) g = x, b = c;
    else if (hp < 5) r = x, b = c;
    else r = c, b = x;
    const double m = v - c;
    return {static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m)};
}
}  // namespace

// An empty result means the vehicle has no job. The names returned are the ones start accepts and
// tick branches on.
std::string jobs2::kind_of(const std::string& type_id) {
    if (type_id == "policia") return "vigilante";
    if (type_id == "autobus") return "bus";
    if (type_id == "camion") return "camion";
    return {};
}

// Pays by the share of the starting health that is left, from a fifth up to the full load: 40 left
// of 80 pays half. The floor of 1 under hp0 prevents a division by zero.
int64_t jobs2::load_pay(double health, double hp0) {
    const double share = std::clamp(health / std::max(1.0, hp0), 0.2, 1.0);
    // A NaN health passes through the clamp unchanged, so it is caught here, before the conversion
    // to an integer, and paid as the lowest share.
    return static_cast<int64_t>(static_cast<double>(LOAD_PAY) * (std::isfinite(share) ? share : 0.2));
}

void jobs2::_ready() {
    // try_emplace adds a zero only where the key is missing, so existing records keep their
    // values.
    if (main)
        for (const char* k : {"vigilante_max", "paradas", "cargas"}) main->stats.try_emplace(k, 0);
    _make_marker();
}

// One column serves all jobs; it is built hidden and _show_marker moves it about.
void jobs2::_make_marker() {
    if (marker) return;
    auto mat = std::make_shared<eng::StandardMaterial>(MARK_BLUE);
    mat->unshaded = true;
    mat->transparent = true;
    mat->cull = eng::CullMode::Disabled;  // seen from inside the column too
    auto* col = make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(3.5f, 3.5f, 6.0f, 32, false, false), mat);
    col->set_name("JobMark");
    col->cast_shadow = false;
    col->set_visible(false);
    marker = col;
}

// An empty position hides the column. Otherwise it has to be called each frame, since the pulse is
// worked out here.
void jobs2::_show_marker(const std::optional<eng::Vec3>& at) {
    auto* mk = marker.get();
    if (!mk) return;
    mk->set_visible(at.has_value());
    if (!at) return;
    // Half the column's height of 6, so that its foot stands on the point.
    mk->set_global_position(*at + eng::Vec3(0.0f, 3.0f, 0.0f));
    // The sine advances 5 radians a second, a pulse of about 1.26 s, and the width swings between
    // 0.92 and 1.08.
    const float w = 1.0f + 0.08f * static_cast<float>(std::sin(clock_ * 1000.0 * 0.005));
    mk->set_scale({w, 1.0f, w});
}

std::string jobs2::text() const {
    if (!job) return {};
    // The clock can drop below zero within a frame; the text stops at 0.
    const int left = static_cast<int>(std::max(job->t, 0.0));
    if (job->kind == "vigilante")
        return fmt::format("VIGILANTE · nivel {} · destroza el coche marcado · {} s", job->lvl, left);
    if (job->kind == "bus") return fmt::format("AUTOBÚS · parada {}/6 · {} s", job->i + 1, left);
    const car* c = job->car_.get();
    const int pct = static_cast<int>(c ? std::max(0.0, c->health) / std::max(1.0, job->hp0) * 100.0 : 0.0);
    return fmt::format("CAMIONERO · lleva la carga al puerto · {} s · carga {} %", left, pct);
}

// The suspect's position is read afresh on each call, so the target follows the moving car. With
// the suspect gone there is no target.
std::optional<eng::Vec3> jobs2::target() const {
    if (!job) return std::nullopt;
    if (job->kind == "vigilante") {
        if (const car* p = job->perp.get()) return p->global_position();
        return std::nullopt;
    }
    return job->kind == "bus" ? job->stop : job->drop;
}

void jobs2::tick(double delta) {
    if (!main) return;
    // A NaN added to the clocks would never leave them again, so a bad frame counts as no time.
    if (!std::isfinite(delta)) delta = 0.0;
    clock_ += delta;
    // Stands before the early returns, so that passengers finish boarding after the route has
    // ended.
    _tick_boarders(delta);
    auto* pl = main->player.get();
    car* in = pl ? pl->vehicle.get() : nullptr;
    if (!job) {
        _show_marker(std::nullopt);
        const std::string kind = in ? kind_of(in->type_id) : std::string();
        if (kind.empty() || main->wanted > 0 || main->chat_open) return;
        // Another prompt already on screen is left alone, unless it starts with [F]; rfind from
        // position 0 tests just the start of the text.
        if (!main->prompt.empty() && main->prompt.rfind("[F]", 0) != 0) return;
        main->prompt = kind == "vigilante" ? "[E] Modo VIGILANTE"
                       : kind == "bus"     ? "[E] Empezar RUTA DE AUTOBÚS"
                                           : "[E] Trabajo de CAMIONERO";
        // Reached only when the offer has been put on screen, so a press meant for another prompt
        // does not start a job.
        if (tree() && tree()->input().is_action_just_pressed("interact")) start(kind);
        return;
    }
    // The job belongs to one particular vehicle; changing to another of the same type ends it as
    // well.
    if (!in || in != job->car_.get()) {
        end("Te has bajado del vehículo");
        return;
    }
    // Hunting suspects is the one job that goes on while the player is wanted.
    if (main->wanted > 0 && job->kind != "vigilante") {
        end("Con la policía detrás no se trabaja");
        return;
    }
    // Time is taken off before the step but judged after it, so a delivery made in the last frame
    // still counts, and a bus stop can add time that saves the route.
    job->t -= delta;
    if (job->kind == "vigilante") _vigilante();
    else if (job->kind == "bus") _bus();
    else _truck();
    // The step may have ended the job, hence the test of job before its clock is read.
    if (job && job->t <= 0.0) end("Se acabó el tiempo");
}

// Refuses while a job runs, when the player is on foot and for an unknown kind. It does not check
// that the vehicle suits the kind; tick does that through kind_of.
void jobs2::start(const std::string& kind) {
    if (!main || job) return;
    auto* pl = main->player.get();
    car* in = pl ? pl->vehicle.get() : nullptr;
    if (!in || (kind != "vigilante" && kind != "bus" && kind != "camion")) return;
    job = VehicleJob{};
    job->kind = kind;
    job->car_ = in;
    std::string title;
    if (kind == "vigilante") {
        title = "MODO VIGILANTE";
        // Sets the clock as well, which is why this branch gives no time of its own.
        _next_perp();
    } else if (kind == "bus") {
        title = "RUTA DE AUTOBÚS";
        job->t = 200.0;
        _draw_stop();
    } else {
        title = "CAMIONERO";
        job->t = 150.0;
        // The load is measured against the truck's health at the start, so a truck that was
        // already battered can still earn full pay.
        job->hp0 = std::max(1.0, in->health);
        job->drop = eng::Vec3(300.0f + static_cast<float>(rng_.uniform(0.0, 200.0)), 2.1f, 574.0f + 120.0f);
    }
    // text() reads the job, so the record must be complete by now.
    if (main->hud) main->hud->big_screen(title, text(), JOB_BLUE);
    if (main->sfx) main->sfx->play("checkpoint");
}

// An empty reason marks a finished job whose step has shown its own message. The suspect's car
// goes with the job, unless the player has taken it.
void jobs2::end(const std::string& why) {
    if (!job || !main) return;
    if (job->kind == "vigilante")
        if (car* p = job->perp.get(); p && !p->player_driven()) _drop_car(p);
    if (!why.empty() && main->hud) main->hud->show_msg("Trabajo terminado: " + why, ENDED_ORANGE, 3.0);
    // From here on callers must not touch job.
    job.reset();
    _show_marker(std::nullopt);
}

void jobs2::_drop_car(car* c) {
    if (!c || !main) return;
    // Taken off the list first, so loops over main->cars no longer meet a car that is about to go.
    std::erase_if(main->cars, [c](const eng::Weak<car>& w) { return w.get() == c; });
    c->queue_free();
}

void jobs2::_next_perp() {
    if (!main || !job) return;
    ++job->lvl;
    const auto* pl = main->player.get();
    const eng::Vec3 from = pl ? pl->global_position() : eng::Vec3(0.0f);
    const eng::Vec3 at = main->_taxi_spot(from) + eng::Vec3(0.0f, 0.6f, 0.0f);
    car* c = main->spawn_traffic_car(at, static_cast<float>(rng_.uniform(0.0, 2.0 * std::numbers::pi)));
    // Each suspect brings a fresh clock; time left from the one before is not carried over.
    job->t = PERP_TIME;
    job->perp = c;
    if (!c) return;
    c->max_speed *= perp_speed_mult(job->lvl);
    c->set_tag("perp");
    std::string name = c->type_name();
    // tolower is undefined for negative values, so the bytes come in as unsigned char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const std::string where = main->mega ? main->mega->district(at) : std::string();
    if (main->hud)
        main->hud->add_feed(fmt::format("[RADIO] Sospechoso en un {} por {} · nivel {}", name, where, job->lvl),
                            RADIO_BLUE);
}

void jobs2::_vigilante() {
    // No column here: the goal is a moving car, which target() follows.
    _show_marker(std::nullopt);
    car* p = job->perp.get();
    if (!p) {
        _next_perp();
        return;
    }
    const auto* pl = main->player.get();
    const bool wrecked = p->health <= 0.0;
    // A suspect counts as caught when it stands still close to the player, but not in its first 5
    // seconds, when a car that has just appeared may not have got going. A wreck counts at any
    // distance and time.
    const bool stopped = pl && glm::distance(p->global_position(), pl->global_position()) <= CATCH_RANGE &&
                         std::abs(p->speed) < STILL_SPEED && job->t < PERP_TIME - 5.0;
    if (!wrecked && !stopped) return;
    // Level and pay are taken before _next_perp raises the level. The XP grows with it too: level
    // 3 gives 120.
    const int lvl = job->lvl;
    const int64_t pay = perp_pay(lvl);
    main->money = main::add_capped(main->money, pay, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(60 + 20 * lvl);
    // Holds the highest level reached, not a count of arrests.
    main->stats["vigilante_max"] = std::max<int64_t>(main->stat("vigilante_max"), lvl);
    if (lvl % 5 == 0) main->announce(fmt::format("va por el nivel {} del modo vigilante", lvl));
    if (main->hud) main->hud->show_msg(fmt::format("¡Criminal detenido! +{} €", main::fmt(pay)), CAUGHT_BLUE, 2.5);
    if (main->sfx) main->sfx->play("cash", -4.0);
    if (tree())
        tree()->after(8.0, [self = eng::Weak<jobs2>(this), w = eng::Weak<car>(p)] {
            auto* j = self.get();
            car* c = w.get();
            if (j && c && !c->player_driven()) j->_drop_car(c);
        }, this);
    job->perp = {};
    _next_perp();
}

// Draws eleven spots and keeps the one nearest the player on the ground, so the next stop tends to
// be close.
void jobs2::_draw_stop() {
    const auto* pl = main->player.get();
    const eng::Vec3 from = pl ? pl->global_position() : eng::Vec3(0.0f);
    eng::Vec3 best = main->_taxi_spot(from);
    for (int k = 1; k < 11; ++k) {
        const eng::Vec3 s = main->_taxi_spot(from);
        if (flat_distance(s, from) < flat_distance(best, from)) best = s;
    }
    job->stop = best;
}

// Pays as soon as the bus is within range and standing still, then moves the stop at once, so that
// one halt is not paid again on the next frame.
void jobs2::_bus() {
    _show_marker(job->stop);
    car* bus = job->car_.get();
    const auto* pl = main->player.get();
    if (!bus || !pl || flat_distance(pl->global_position(), job->stop) > BUS_RANGE) return;
    main->prompt = "Para el autobús del todo para que suba la gente";
    if (std::abs(bus->speed) >= STILL_SPEED) return;
    main->money = main::add_capped(main->money, STOP_PAY, 0, SaveRecord::MAX_AMOUNT);
    main->stats["paradas"] = main::add_capped(main->stat("paradas"), 1, 0, SaveRecord::MAX_STAT);
    if (main->sfx) main->sfx->play("door", -4.0);
    _board(*bus);
    ++job->i;
    if (job->i >= BUS_STOPS) {
        // Only the bonus is added here, since each stop was paid on the spot; the big message
        // shows the sum of both.
        main->money = main::add_capped(main->money, ROUTE_BONUS, 0, SaveRecord::MAX_AMOUNT);
        main->add_xp(200);
        if (main->hud)
            main->hud->big_screen("RUTA COMPLETADA",
                                  fmt::format("+{} € en total", main::fmt(BUS_STOPS * STOP_PAY + ROUTE_BONUS)),
                                  JOB_BLUE);
        end("");
        // end has emptied the job, so drawing another stop after it would read a record that no
        // longer exists.
        return;
    }
    _draw_stop();
    // Added to what is left, so time saved on one leg carries over to the next.
    job->t += 35.0;
    if (main->hud) main->hud->show_msg("+180 € · siguiente parada marcada", STOP_GREEN, 2.0);
}

// Only for show: pay and stop count do not depend on the passengers.
void jobs2::_board(const car& bus) {
    auto* root = main;
    const eng::Vec3 r = bus.global_transform().xform_dir({1.0f, 0.0f, 0.0f});
    const float rl = std::hypot(r.x, r.z);
    // The bus's right side laid flat on the ground and brought back to length 1. If the bus lies
    // so that this axis points almost straight up, a fixed direction stands in and avoids a
    // division by nearly zero.
    const eng::Vec3 right = rl > 1e-4f ? eng::Vec3(r.x / rl, 0.0f, r.z / rl) : eng::Vec3(1.0f, 0.0f, 0.0f);
    // A quarter turn from right, along the length of the bus: for right 1, 0, 0 it is 0, 0, 1.
    const eng::Vec3 along(-right.z, 0.0f, right.x);
    eng::Vec3 door = bus.global_position() + right * 1.6f;
    door.y = 0.0f;
    const int n = static_cast<int>(rng_.range(2, 4));
    for (int k = 0; k < n; ++k) {
        auto* c = root->make_child<character>();
        c->set_skin(character::SKINS[rng_.index(static_cast<uint32_t>(character::SKINS.size()))]);
        const eng::Color pale = hsv(rng_.randf(), 0.4, 1.0);
        const float mix = static_cast<float>(rng_.uniform(0.0, 0.4));
        // Moves white at most 40 % towards a pale colour whose channels are no lower than 0.6, so
        // no channel falls below 0.84 and the skin's own colours still show.
        c->tint = eng::Color{1.0f + (pale.r - 1.0f) * mix, 1.0f + (pale.g - 1.0f) * mix, 1.0f + (pale.b - 1.0f) * mix};
        const eng::Vec3 from = door + right * static_cast<float>(rng_.uniform(2.5, 5.0)) +
                               along * static_cast<float>(rng_.uniform(-3.0, 3.0));
        c->set_global_position(from);
        const eng::Vec3 d = door - from;
        // With x as the first argument the angle is 0 for a walk along +z.
        c->set_rotation({0.0f, std::atan2(d.x, d.z), 0.0f});
        c->play("run", 0.5f);
        // A negative start time is a wait: the first sets off at once, the third after 0.7 s.
        boarders_.push_back({c, from, door, -0.35 * k});
    }
}

void jobs2::_tick_boarders(double delta) {
    for (auto& b : boarders_) {
        b.t += delta;
        character* c = b.body.get();
        if (!c || b.t < 0.0) continue;
        if (b.t <= WALK_TIME) {
            c->set_global_position(glm::mix(b.from, b.to, static_cast<float>(b.t / WALK_TIME)));
        } else if (b.t <= WALK_TIME + SHRINK_TIME) {
            // Stops just short of zero, as a scale of 0 would leave a transform that can't be
            // inverted.
            const float s = std::max(0.001f, static_cast<float>(1.0 - (b.t - WALK_TIME) / SHRINK_TIME));
            c->set_scale({s, s, s});
        } else {
            c->queue_free();
        }
    }
    // Erased after the loop, because removing entries inside it would break the iteration. The
    // time test matches the last branch above, so a body is queued for deletion before its entry
    // goes.
    std::erase_if(boarders_, [](const Boarder& b) { return !b.body || b.t > WALK_TIME + SHRINK_TIME; });
}

// Ends with the first delivery, unlike the bus route. The pay is worked out before end, which
// discards the starting health it is measured against.
void jobs2::_truck() {
    _show_marker(job->drop);
    car* truck = job->car_.get();
    const auto* pl = main->player.get();
    if (!truck || !pl || flat_distance(pl->global_position(), job->drop) > DROP_RANGE) return;
    main->prompt = "Para el camión aquí para descargar";
    if (std::abs(truck->speed) >= STILL_SPEED) return;
    const int64_t pay = load_pay(truck->health, job->hp0);
    main->money = main::add_capped(main->money, pay, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(250);
    main->stats["cargas"] = main::add_capped(main->stat("cargas"), 1, 0, SaveRecord::MAX_STAT);
    if (main->hud) main->hud->big_screen("CARGA ENTREGADA", fmt::format("+{} €", main::fmt(pay)), JOB_BLUE);
    if (main->sfx) main->sfx->play("levelup", -6.0);
    end("");
}

}  // namespace vq
