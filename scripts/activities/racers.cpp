/*
 * Adds four things to driving: hoops to jump through, a timed drift challenge, race invitations
 * from other players and two rival cars in a race. tick steps them in that order, with invitations
 * before rivals, so a race accepted in this tick gets its opponents in the same one. main->race
 * links the last two: its start drops a waiting invitation and spawns the rivals, and its end
 * removes them. Hoop and drift prizes are paid here, while on_finish only returns the extra for
 * its caller to pay.
 */
#include "activities/racers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "online/net.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "vehicles/car_detail.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color GOLD{1.0f, 0.82f, 0.25f};
constexpr eng::Color ORANGE{1.0f, 0.6f, 0.2f};
constexpr eng::Color FAIL_RED{1.0f, 0.45f, 0.4f};
// Bit k of this stat is set once the hoop at RAMPS[k] has been taken.
constexpr const char* MASK_KEY = "saltos_unicos_mask";
// Six low bits set, 63; the mask equals this when every hoop is taken.
constexpr int64_t ALL_HOOPS = (1 << 6) - 1;
constexpr int64_t HOOP_PAY = 1'000;
constexpr int64_t ALL_HOOPS_PAY = 10'000;
// A row of blocks has one more crossing than blocks, so 0 to BLOCKS are all valid.
constexpr int LAST_CROSSING = city::BLOCKS;

// Ignores height, so a car in the air above a mark is still at the mark.
double flat(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}

// Rounds down, so 7999.9 drift points count as 7999 and miss the 8000 prize.
int64_t whole(double v) { return static_cast<int64_t>(std::floor(v)); }

// A tag field: a non-number counts 0, a number too large to hold is out of every range.
int64_t tag_number(std::string_view f) {
    // "12" gives 12; an empty field, "x" and "3x" give 0, because the whole field has to be used
    // up. The -1 for a number too large makes the range checks in read_challenge reject it.
    int64_t v = 0;
    auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (ec == std::errc::result_out_of_range) return -1;
    return ec == std::errc() && end == f.data() + f.size() ? v : 0;
}

// Null if main, the player or the vehicle is missing, so callers need to test only this one
// pointer.
car* driven(const vq::main* m) {
    const player* p = m ? m->player.get() : nullptr;
    return p ? p->vehicle.get() : nullptr;
}
}  // namespace

// Without a scene tree there is no end of frame to wait for, so the hoops are made at once.
void racers::_ready() {
    if (main) main->stats.try_emplace(MASK_KEY, 0);
    // The city's nodes settle this frame; the hoops join at its end.
    if (auto* t = tree())
        t->call_deferred([h = eng::Weak<racers>(this)] {
            // The node may be gone by the time the deferred call runs, hence the weak handle.
            if (auto* r = h.get()) r->make_hoops();
        });
    else
        make_hoops();
}

// The steps below use main without testing it, so this check has to stay in front of them.
void racers::tick(double delta) {
    if (!main) return;
    tick_hoops();
    tick_drift(delta);
    tick_invite(delta);
    tick_rivals();
}

// ---- unique jumps -----------------------------------------------------------------------

void racers::make_hoops() {
    // Makes a second call harmless: the hoops are built once.
    if (!hoops.empty()) return;
    auto mat = std::make_shared<eng::StandardMaterial>(GOLD);
    mat->emission_enabled = true;
    mat->emission = GOLD;
    mat->emission_energy = 3.0f;
    const auto ring = eng::Mesh::torus(3.6f, 4.2f, 48);
    const int64_t mask = main ? main->stat(MASK_KEY) : 0;
    for (size_t k = 0; k < RAMPS.size(); ++k) {
        auto* h = make_child<eng::MeshInstance3D>(ring, mat);
        h->set_name("Hoop");
        // Upright, its hole along x: the ramps launch along +x.
        h->set_rotation({0.0f, 0.0f, 1.57079632679f});
        // A ramp at block (2, 3) puts its hoop at x = 140 + 56 = 196 and z = 210 + 10.2 = 220.2, 4
        // above the ground.
        h->set_global_position({70.0f * static_cast<float>(RAMPS[k].x) + 56.0f, 4.0f,
                                70.0f * static_cast<float>(RAMPS[k].y) + 10.2f});
        h->cast_shadow = false;
        // Hoops already taken are created hidden rather than skipped, which keeps hoops[k] in step
        // with bit k of the mask.
        h->set_visible(((mask >> k) & 1) == 0);
        hoops.emplace_back(h);
    }
}

// A hoop counts when the car has air_t of at least HOOP_AIR and comes within HOOP_REACH of the
// hoop's centre, so driving underneath without a jump does nothing.
void racers::tick_hoops() {
    car* v = driven(main);
    if (!v || v->is_air() || v->air_t < HOOP_AIR) return;
    const eng::Vec3 at = v->global_position();
    for (size_t k = 0; k < hoops.size(); ++k) {
        eng::Node3D* h = hoops[k].get();
        // Hidden means taken; this is what keeps a hoop from paying again on the next tick.
        if (!h || !h->visible() || glm::distance(at, h->global_position()) > HOOP_REACH) continue;
        h->set_visible(false);
        // Bits past the six hoops mean nothing and are dropped.
        const int64_t mask = (main->stat(MASK_KEY) & ALL_HOOPS) | (int64_t{1} << k);
        // With hoops 0 and 2 taken the stat is 5; taking hoop 1 makes it 7, and the count of set
        // bits shown to the player is 3.
        main->stats[MASK_KEY] = mask;
        main->money = vq::main::add_capped(main->money, HOOP_PAY, 0, SaveRecord::MAX_AMOUNT);
        main->add_xp(120);
        if (main->sfx) main->sfx->play("levelup", -6.0);
        const int taken = std::popcount(static_cast<uint64_t>(mask));
        if (mask == ALL_HOOPS) {
            // Comes on top of the 1,000 already paid for this hoop, which makes the 11,000 on the
            // screen.
            main->money = vq::main::add_capped(main->money, ALL_HOOPS_PAY, 0, SaveRecord::MAX_AMOUNT);
            if (main->hud) main->hud->big_screen("¡TODOS LOS SALTOS ÚNICOS!", "+11.000 €", GOLD);
            main->announce("ha completado los 6 SALTOS ÚNICOS");
        } else if (main->hud) {
            main->hud->big_screen(fmt::format("SALTO ÚNICO {}/{}", taken, RAMPS.size()), "+1.000 €", GOLD);
        }
        // Saved after both the mask and the money are updated, so neither is stored without the
        // other.
        main->save_now();
    }
}

// ---- the drift challenge ----------------------------------------------------------------

std::optional<PlaceItem> racers::drift_item() {
    // Builds the menu entry for the challenge. It is offered only to a player who is driving, is
    // not wanted and has no challenge running.
    if (!main) return std::nullopt;
    PlaceItem it;
    it.name = "Desafío de derrapes · 60 s";
    it.desc = fmt::format(
        "Suma todos los puntos de derrape que puedas (Espacio girando a buena velocidad). 8.000 pts = 1.000 €, "
        "20.000 = 3.000 €, 40.000 = 7.000 €. Mejor: {}",
        vq::main::fmt(main->stat("derrape_desafio")));
    it.price = -1;
    it.label = "Empezar";
    it.enabled = !drift && driven(main) && main->wanted == 0;
    it.cb = [h = eng::Weak<racers>(this)] {
        // The button may be pressed well after the entry was built, so the owner is looked up
        // again and the conditions are tested a second time.
        racers* r = h.get();
        if (!r || !r->main) return;
        if (r->main->shop) r->main->shop->close();
        if (!r->drift && driven(r->main) && r->main->wanted == 0) r->start_drift();
    };
    return it;
}

// Takes the present drift score as the last one seen, so the first tick has a value to compare
// with.
void racers::start_drift() {
    drift = DriftChallenge{DRIFT_T, 0.0, main ? main->drift_score : 0.0};
    if (!main) return;
    if (main->hud) main->hud->big_screen("DESAFÍO DE DERRAPES", "60 segundos · ¡a quemar rueda!", ORANGE);
    if (main->sfx) main->sfx->play("checkpoint");
}

// Adds up a challenge from main->drift_score, which is the score of the drift in progress and not
// a total. Leaving the car or becoming wanted cancels the challenge without a prize.
void racers::tick_drift(double delta) {
    if (!drift) return;
    if (!driven(main) || main->wanted > 0) {
        drift.reset();
        if (main->hud) main->hud->show_msg("Desafío cancelado", FAIL_RED, 2.0);
        return;
    }
    DriftChallenge& d = *drift;
    d.t -= delta;
    const double now = main->drift_score;
    // The running score fell: a drift ended, worth what it showed last.
    if (now < d.last) d.pts += d.last;
    // With scores of 300, 900 and then 0 on successive ticks, the fall banks 900. While the score
    // rises nothing is banked, so no drift is counted twice.
    d.last = now;
    if (d.t > 0.0) return;
    // A drift still going when time runs out counts with its present score.
    const int64_t total = whole(d.pts + now);
    // Highest tier first, and only one is paid: 25,000 points give 3,000, not 3,000 plus 1,000.
    const int64_t prize = total >= 40'000 ? 7'000 : total >= 20'000 ? 3'000 : total >= 8'000 ? 1'000 : 0;
    drift.reset();
    main->money = vq::main::add_capped(main->money, prize, 0, SaveRecord::MAX_AMOUNT);
    // Keeps the best total, even one too low for a prize.
    main->stats["derrape_desafio"] = std::max(main->stat("derrape_desafio"), total);
    if (main->hud)
        main->hud->big_screen("FIN DEL DESAFÍO",
                              fmt::format("{} puntos{}", vq::main::fmt(total),
                                          prize > 0 ? fmt::format("  ·  +{} €", vq::main::fmt(prize)) : ""),
                              ORANGE);
}

std::string racers::drift_text() const {
    // Shows banked points plus the drift in progress, the same sum that is paid at the end. The
    // seconds are cut to whole ones, so 0.9 s left reads as 0.
    if (!drift || !main) return {};
    return fmt::format("DERRAPES · {} pts · {} s", vq::main::fmt(whole(drift->pts + main->drift_score)),
                       static_cast<int64_t>(std::max(drift->t, 0.0)));
}

// ---- race challenges --------------------------------------------------------------------

std::optional<racers::Challenge> racers::read_challenge(std::string_view text, size_t races) {
    // Looks for the first "[c:race:x:y]" tag anywhere in a message. "[c:2:4:7]" gives race 2 at
    // crossing (4, 7); a missing bracket, fewer than three fields or a value out of range gives
    // nothing.
    const size_t at = text.find("[c:");
    if (at == std::string_view::npos) return std::nullopt;
    const size_t from = at + 3;
    const size_t end = text.find(']', from);
    if (end == std::string_view::npos) return std::nullopt;
    std::vector<int64_t> f;
    std::string_view body = text.substr(from, end - from);
    // Stops after three fields, so anything further inside the brackets is ignored.
    for (size_t k = 0; f.size() < 3;) {
        const size_t colon = body.find(':', k);
        f.push_back(tag_number(body.substr(k, colon == std::string_view::npos ? body.size() - k : colon - k)));
        if (colon == std::string_view::npos) break;
        k = colon + 1;
    }
    if (f.size() < 3) return std::nullopt;
    // A crossing off the grid would put the car off the map and start a course with no neighbour.
    if (f[0] < 0 || static_cast<uint64_t>(f[0]) >= races) return std::nullopt;
    for (int k : {1, 2})
        if (f[k] < 0 || f[k] > LAST_CROSSING) return std::nullopt;
    return Challenge{static_cast<int>(f[0]), {static_cast<int>(f[1]), static_cast<int>(f[2])}};
}

// Called with a sender and a message; text without a valid tag is ignored. There is room for one
// invitation, so a newer one replaces the one waiting and starts its time afresh.
void racers::on_invite(const std::string& who, const std::string& text) {
    const auto c = read_challenge(text, vq::main::RACES.size());
    if (!c) return;
    RaceInvite inv;
    inv.n = c->n;
    inv.cell = c->cell;
    inv.who = who;
    inv.t = INVITE_T;
    inv.pos = city::intersection({c->cell.x, c->cell.y});
    invite = inv;
    if (main && main->hud)
        main->hud->add_feed(
            fmt::format("{} te reta a una carrera: ve al cruce marcado en coche y pulsa [E] (45 s)", who), GOLD);
    _show_column(inv.pos);
}

void racers::_show_column(const eng::Vec3& at) {
    // Built at the first invitation and then only moved, shown and hidden.
    if (!invite_column) {
        auto mat = std::make_shared<eng::StandardMaterial>(eng::Color{1.0f, 0.8f, 0.2f, 0.35f});
        mat->transparent = true;
        mat->unshaded = true;
        mat->cull = eng::CullMode::Disabled;
        auto* col = make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(6.0f, 6.0f, 30.0f, 32), mat);
        col->set_name("InviteColumn");
        col->cast_shadow = false;
        invite_column = col;
    }
    eng::Node3D* col = invite_column.get();
    // Half of its height of 30, so the column stands on the ground.
    col->set_global_position({at.x, 15.0f, at.z});
    col->set_visible(true);
}

// An invitation ends when its time is up or when any race starts, and its column is hidden with
// it.
void racers::tick_invite(double delta) {
    if (!invite) return;
    invite->t -= delta;
    if (invite->t <= 0.0 || main->race) {
        invite.reset();
        if (eng::Node3D* col = invite_column.get()) col->set_visible(false);
        return;
    }
    car* v = driven(main);
    if (!v || flat(v->global_position(), invite->pos) > INVITE_REACH) return;
    main->prompt = fmt::format("[E] Aceptar el reto de {}", invite->who);
    // With the chat open the key is left alone, so typing an "e" there cannot accept the race.
    if (!main->chat_open && tree() && tree()->input().is_action_just_pressed("interact")) accept_invite();
}

// Puts car and player on the crossing at rest, then starts the race. Does nothing without a
// waiting invitation or a car.
void racers::accept_invite() {
    car* v = driven(main);
    if (!invite || !v) return;
    // Copied first, because the reset below destroys the original while its position and race
    // number are still needed.
    const RaceInvite inv = *invite;
    invite.reset();
    if (eng::Node3D* col = invite_column.get()) col->set_visible(false);
    // Slightly above the road, with the speed cleared next so the car doesn't carry its old motion
    // into the start.
    v->set_global_position(inv.pos + eng::Vec3(0.0f, 0.6f, 0.0f));
    v->velocity = eng::Vec3(0.0f);
    v->speed = 0.0;
    if (main->player) main->player->set_global_position(inv.pos + eng::Vec3(0.0f, 0.6f, 0.0f));
    main->_start_race(inv.n);
    // Has to be set before tick_rivals runs later in this tick; otherwise _start_rivals would send
    // out a challenge of its own for a race that came from one.
    if (main->race) main->race->invitado = true;
}

// ---- rivals -----------------------------------------------------------------------------

void racers::tick_rivals() {
    if (!main->race) {
        if (active_) clear_rivals();
        return;
    }
    if (!active_) _start_rivals();
    const auto& r = *main->race;
    const size_t count = r.cps.size();
    for (RaceRival& rv : rivals) {
        car* c = rv.car.get();
        // A rival whose car is gone is left as it is, never finishes and so never takes a place.
        if (!c || rv.done) continue;
        // A negative race time is the countdown. The rivals are held still on the ground plane,
        // while vertical motion is left alone.
        if (r.t < 0.0) {
            c->speed = 0.0;
            c->velocity.x = 0.0f;
            c->velocity.z = 0.0f;
            continue;
        }
        const size_t i = static_cast<size_t>(std::max(rv.i, 0));
        if (i < count) {
            // The car chases the mark, so moving the mark to the next checkpoint is what steers
            // it. A checkpoint reached here moves the mark on the next tick.
            if (eng::Node3D* mk = rv.mark.get()) mk->set_global_position(r.cps[i]);
            if (flat(c->global_position(), r.cps[i]) < MARK_REACH) ++rv.i;
        }
        if (static_cast<size_t>(rv.i) < count) continue;
        // Set once, and the loop skips finished rivals, so each one is announced and counted a
        // single time.
        rv.done = true;
        ++finished_before;
        if (main->hud) main->hud->add_feed(fmt::format("{} ha cruzado la meta", rv.name), GOLD);
        c->speed = 0.0;
        c->velocity = eng::Vec3(0.0f);
        // Without a target to chase, the car has no reason to leave the finish.
        c->ai_target = {};
    }
}

void racers::_start_rivals() {
    // Set before the early return below, so a race without a car or checkpoints isn't tried again,
    // and its challenge isn't sent again, on every tick.
    active_ = true;
    finished_before = 0;
    const auto& r = *main->race;
    player* p = main->player.get();
    const eng::Vec3 at = p ? p->global_position() : eng::Vec3(0.0f);
    // Only a race the player started personally is offered to others; one joined by invitation is
    // not passed on.
    if (main->net && main->net->can_send() && !r.invitado) {
        const Crossing cell = city::idx_of(at);
        const auto& def = vq::main::RACES[static_cast<size_t>(std::clamp(r.id, 0, int(vq::main::RACES.size()) - 1))];
        // Written in the form read_challenge expects: race 2 at crossing (4, 7) ends in
        // "[c:2:4:7]".
        sent = fmt::format("te reta a «{}» [c:{}:{}:{}]", def.name, r.id, cell.x, cell.y);
        main->net->send_feat(sent);
    }
    car* v = driven(main);
    if (!v || r.cps.empty()) return;
    std::vector<std::string> names(NAMES.begin(), NAMES.end());
    eng::rng().shuffle(names);
    const eng::Vec3 fwd = car_detail::heading_of(*v);
    // The heading turned a quarter to the right on the ground: facing (0, 0, -1) gives right (1,
    // 0, 0) and a yaw of 0.
    const eng::Vec3 right{-fwd.z, 0.0f, fwd.x};
    const float yaw = std::atan2(-fwd.x, -fwd.z);
    const eng::Vec3 base = v->global_position();
    struct Slot {
        float side, back;
        const char* type;
        double top;
    };
    // Staggered behind the player, one to each side. For a car at the origin facing -z they start
    // at x = 1.2, z = 7 and at x = -1.2, z = 13.5.
    constexpr Slot SLOTS[2]{{1.2f, 7.0f, "deportivo", 0.92}, {-1.2f, 13.5f, "muscle", 0.97}};
    for (size_t k = 0; k < 2; ++k) {
        const Slot& s = SLOTS[k];
        const eng::Vec3 pos = base + s.side * right - s.back * fwd + eng::Vec3(0.0f, 0.4f, 0.0f);
        car* c = main->_spawn_car(pos, yaw, false, origin::rival, s.type);
        c->base_speed *= s.top;
        c->apply_stats();
        // The pursuit driver, without lights or siren, chasing its mark.
        c->is_service = true;
        auto* mk = make_child<eng::Node3D>("RivalMark");
        // Starts on the first checkpoint, so the rival has a valid target before tick_rivals first
        // moves the mark.
        mk->set_global_position(r.cps[0]);
        c->ai_target = mk->handle();
        main->cars.emplace_back(c);
        RaceRival rv;
        rv.car = c;
        rv.mark = mk;
        rv.name = names[k];
        rivals.push_back(std::move(rv));
    }
    if (main->hud) main->hud->add_feed(fmt::format("Rivales: {} y {}", names[0], names[1]), GOLD);
}

// Removes the rivals and their marks after a race. A rival car the player is sitting in is kept
// and stays in main->cars.
void racers::clear_rivals() {
    active_ = false;
    car* mine = driven(main);
    for (RaceRival& rv : rivals) {
        if (eng::Node3D* mk = rv.mark.get()) mk->queue_free();
        car* c = rv.car.get();
        if (!c) continue;
        c->ai_target = {};
        if (c == mine) {
            // Taken over: the player's now.
            c->is_service = false;
            continue;
        }
        // Taken off the list before being freed, so main->cars keeps no entry for a car on its way
        // out.
        std::erase_if(main->cars, [c](const eng::Weak<car>& w) { return w.get() == c; });
        c->queue_free();
    }
    rivals.clear();
}

// The player's place while racing, from 1 up, or 0 when there are no rivals, which makes pos_text
// return nothing.
int racers::position() const {
    if (rivals.empty()) return 0;
    int place = 1;
    const auto* race = main && main->race ? &*main->race : nullptr;
    const player* p = main ? main->player.get() : nullptr;
    // With no course or player to measure by, only rivals that have finished count as ahead.
    if (!race || race->cps.empty() || !p) {
        for (const RaceRival& rv : rivals) place += rv.done;
        return place;
    }
    const auto& cps = race->cps;
    auto progress = [&cps](int i, const eng::Vec3& at) {
        if (i < 0) i = 0;
        if (static_cast<size_t>(i) >= cps.size()) return 1e9;
        // Checkpoints outweigh distance: being 50 short of checkpoint 2 gives 19,950, while a car
        // right at checkpoint 1 has 10,000. Past the last checkpoint the value is 1e9, ahead of
        // everyone still driving.
        return i * 10'000.0 - flat(at, cps[static_cast<size_t>(i)]);
    };
    const double mine = progress(race->i, p->global_position());
    for (const RaceRival& rv : rivals) {
        const car* c = rv.car.get();
        // Strictly greater, so a tie goes to the player.
        if (rv.done || (c && progress(rv.i, c->global_position()) > mine)) ++place;
    }
    return place;
}

std::string racers::pos_text() const {
    const int place = position();
    if (place == 0) return {};
    return fmt::format("  ·  {}º de {}", place, rivals.size() + 1);
}

// Works out the bonus from the rivals that have already finished. It has to run before
// clear_rivals empties the list, or every player would come first.
int64_t racers::on_finish(int64_t base_reward) {
    int place = 1;
    for (const RaceRival& rv : rivals) place += rv.done;
    int64_t extra = 0;
    std::string line = "Los rivales han sido más rápidos";
    if (place == 1) {
        // Whole-number arithmetic that drops fractions: a base of 1,500 gives 750 for first place
        // and 225 for second, and 333 gives 166 for first. Third place gets nothing.
        extra = base_reward * 50 / 100;
        main->stats["carreras_ganadas"] = vq::main::add_capped(main->stat("carreras_ganadas"), 1, 0, SaveRecord::MAX_STAT);
        line = fmt::format("¡Has ganado a los rivales! +{} €", vq::main::fmt(extra));
    } else if (place == 2) {
        extra = base_reward * 15 / 100;
        line = fmt::format("Extra por podio: +{} €", vq::main::fmt(extra));
    }
    if (main->hud) main->hud->big_screen(fmt::format("{}º PUESTO", place), line, GOLD);
    return extra;
}

}  // namespace vq
