/*
 * Runs paid fist fights against a ladder of rivals, and sells and trains a guard dog. The menu
 * takes the stake and calls start, which spawns the opponent and a ring of spectators and fills
 * the fight state. From then on tick checks each frame for a loss, while a knockout reported
 * through on_down brings the win; both settle in _end, which clears the fight, pays or penalises
 * and saves. An empty fight means none is running, and it guards against starting or settling
 * twice. Progress lives in main's stats, so it is read back through clamping helpers.
 */
#include "activities/fights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "career/mega.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "interface/ui.h"
#include "os/random.h"
#include "people/character.h"
#include "people/dog.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "render/label3d.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/containers.h"
#include "ui/font.h"
#include "ui/label.h"
#include "ui/range.h"

namespace vq {

namespace {
constexpr double PI = std::numbers::pi;
constexpr eng::Color BAR_GROUND{0.05f, 0.05f, 0.07f, 0.75f};

float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A body queued for deletion still has a valid pointer until it is freed, so the pointer alone
// does not tell whether the opponent is still in play.
bool standing(const npc_mega* n) { return n && !n->is_queued_for_deletion(); }
}  // namespace

// Two quarter waves joined at the top: a sine rises for 0.18 s, a cosine falls for 0.22 s. At t =
// 0.09 the sine is at 45 degrees, giving 0.35 * 0.707, about 0.25; t = 0.29 gives the same on the
// way down. Time wraps every 0.4 s and negative time counts as 0.
float fights::hop_height(double t) {
    t = std::fmod(std::max(t, 0.0), HOP_UP + HOP_DOWN);
    if (t < HOP_UP) return HOP_HEIGHT * static_cast<float>(std::sin(PI / 2.0 * t / HOP_UP));
    return HOP_HEIGHT * static_cast<float>(std::cos(PI / 2.0 * (t - HOP_UP) / HOP_DOWN));
}

// Number of rivals beaten, which is also the index of the next one to beat. Without main it reads
// as 0.
int fights::belt() const { return main ? static_cast<int>(std::clamp<int64_t>(main->stat("cinturon"), 0, FIGHTERS)) : 0; }

int fights::dog_level() const {
    return main ? static_cast<int>(std::clamp<int64_t>(main->stat("perro_lvl"), 0, MAX_DOG_LVL)) : 0;
}

// The index is clamped, so an out-of-range i describes the first or last rival instead of reading
// past the table.
std::string fights::row_desc(int i, int64_t belt) {
    const RivalRow& r = RIVALS[static_cast<size_t>(std::clamp(i, 0, FIGHTERS - 1))];
    return fmt::format("Vida {} · pega {} · apuesta {} € (ganas el doble){}", r.health, static_cast<int>(r.punch),
                       main::fmt(r.bet), i < belt ? "  · ya le has ganado" : "");
}

void fights::_ready() {
    if (main) {
        // try_emplace fills in missing counters only and leaves loaded values alone.
        for (const char* k : {"peleas_ganadas", "peleas_perdidas", "cinturon", "perro", "perro_lvl"})
            main->stats.try_emplace(k, 0);
        // An edited save never takes the belt or the training past their ends.
        main->stats["cinturon"] = belt();
        main->stats["perro_lvl"] = dog_level();
    }
    _build_overlay();
    // The dog needs the player's position, and the player may not exist yet, so tick spawns it
    // once there is one.
    dog_pending_ = true;
}

// ---- health bar ---------------------------------------------------------------------

void fights::_build_overlay() {
    auto* l = make_child<eng::CanvasLayer>(LAYER, "FightBar");
    l->visible = false;
    overlay = l;
    auto* r = l->make_child<eng::Control>("Root");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    r->theme = ui::theme();

    auto* col = r->make_child<eng::VBoxContainer>("Column");
    // The overlay's controls ignore the mouse, so the bar does not swallow clicks meant for the
    // game.
    col->mouse_filter = eng::MouseFilter::Ignore;
    col->add_theme_constant_override("separation", 6);
    col->set_anchor(eng::kLeft, 0.5f);
    col->set_anchor(eng::kRight, 0.5f);
    // With both anchors at the middle, the offsets make a centred column from -300 to +300. It is
    // 100 wider than the bar on each side, which leaves room for a long name and stake.
    col->set_offset(eng::kLeft, -BAR_W / 2.0f - 100.0f);
    col->set_offset(eng::kRight, BAR_W / 2.0f + 100.0f);
    col->set_offset(eng::kTop, 24.0f);
    col->set_offset(eng::kBottom, 100.0f);

    auto* name = col->make_child<eng::Label>("Name");
    name->mouse_filter = eng::MouseFilter::Ignore;
    name->add_theme_font_override("font", ui::font("big"));
    name->set_font_size(30);
    name->set_font_color(ui::TEXT);
    name->set_outline(6, {0.0f, 0.0f, 0.0f, 1.0f});
    name->set_horizontal_alignment(eng::HAlign::Center);
    bar_label = name;

    auto* b = col->make_child<eng::ProgressBar>("Bar");
    b->mouse_filter = eng::MouseFilter::Ignore;
    b->show_percentage = false;
    // No step, so the bar follows fractional health instead of jumping between whole values.
    b->set_step(0.0);
    b->set_custom_minimum_size({BAR_W, BAR_H});
    b->size_flags_horizontal = eng::kSizeShrinkCenter;
    b->add_theme_stylebox_override("background", ui::box(BAR_GROUND, 4, {0, 0, 0, 0.6f}, 1, 0, {0, 0, 0, 0}));
    b->add_theme_stylebox_override("fill", ui::box(BAR_RED, 4, ui::CLEAR, 0, 0, {0, 0, 0, 0}));
    bar = b;
}

// Besides switching the bar, this refreshes its text and value, which is why _fight calls it every
// frame. Hiding needs no fight, so it also works after the fight has been reset.
void fights::_show_overlay(bool on) {
    if (auto* l = overlay.get()) l->visible = on;
    if (!on || !fight) return;
    if (auto* n = bar_label.get())
        n->set_text(fmt::format("{}   ·   apuesta {} €", fight->name, main::fmt(fight->bet)));
    if (auto* b = bar.get()) {
        // Keeps the range above zero even if a rival were given no health.
        b->set_max(std::max(fight->max, 1.0));
        const npc_mega* o = fight->npc.get();
        b->set_value_no_signal(std::max(0.0, o ? o->health : 0.0));
    }
}

// ---- menu -----------------------------------------------------------------------------

void fights::open_menu() {
    if (!main || !main->shop) return;
    std::vector<PlaceItem> rows;
    const int b = belt();
    for (int i = 0; i < FIGHTERS; ++i) {
        const RivalRow& r = RIVALS[static_cast<size_t>(i)];
        // Beaten rivals and the next one are open: with a belt of 2, the rows for i = 0, 1 and 2
        // can be picked. A running fight or a wanted level closes them all.
        const bool ok = !fight && i <= b && main->wanted == 0;
        rows.push_back({fmt::format("{}. {}", i + 1, r.name), row_desc(i, b), r.bet, "Pelear", ok, [this, i] {
                            const int64_t bet = RIVALS[static_cast<size_t>(i)].bet;
                            // The fight check comes before spend, so a second click during a fight
                            // costs nothing.
                            if (fight || !main->spend(bet)) return;
                            if (main->shop) main->shop->close();
                            start(i, bet);
                        }});
    }
    if (main->stat("perro") <= 0) {
        rows.push_back({"Perro guardián «Rocky»", "Te sigue a todas partes y muerde a quien te ataque.", DOG_PRICE,
                        "Adoptar", true, [this] {
                            // Checked again on the click, so an old row cannot charge for a second
                            // dog.
                            if (main->stat("perro") <= 0 && main->spend(DOG_PRICE)) {
                                main->stats["perro"] = 1;
                                _spawn_dog();
                                if (main->hud) main->hud->big_screen("¡ROCKY!", "Tu perro guardián ya te sigue", WARM_YELLOW);
                                main->_save();
                            }
                            open_menu();
                        }});
    } else if (const int lvl = dog_level(); lvl < MAX_DOG_LVL) {
        rows.push_back({fmt::format("Adiestrar a Rocky (nivel {} → {})", lvl, lvl + 1), "Muerde más fuerte.",
                        TRAIN_PRICE * (lvl + 1), "Adiestrar", true, [this] {
                            // Level and price are worked out anew on the click rather than taken
                            // from the row. The price grows with the level reached: going from 2
                            // to 3 costs 1500 * 3 = 4500.
                            const int now = dog_level();
                            if (now < MAX_DOG_LVL && main->spend(TRAIN_PRICE * (now + 1))) {
                                main->stats["perro_lvl"] = now + 1;
                                main->_save();
                            }
                            open_menu();
                        }});
    }
    main->shop->show_place(
        "PELEAS CLANDESTINAS",
        fmt::format("Gana a los 5 luchadores por orden y llévate el cinturón. Ganadas: {} · perdidas: {}",
                    main->stat("peleas_ganadas"), main->stat("peleas_perdidas")),
        std::move(rows));
}

// ---- the dog ----------------------------------------------------------------------------

void fights::_spawn_dog() {
    if (!main || dog) return;
    auto d = std::make_unique<vq::dog>();
    // Set before the dog enters the scene, since entering already runs its set-up.
    d->main = main;
    d->color = ROCKY_FUR;
    d->set_name("Rocky");
    eng::Vec3 at = main->player ? main->player->global_position() : eng::Vec3(0.0f);
    at += eng::Vec3(1.5f, 0.0f, 1.5f);
    d->set_position(at);
    auto* made = static_cast<vq::dog*>(main->add_child(std::move(d)));
    dog = made;
    // The body makes its name label as it enters the scene; one is added when it did not.
    if (!made->name_l) {
        auto* l = made->make_child<eng::Label3D>("");
        l->font_size = 26;
        l->outline_size = 8;
        l->modulate = WARM_YELLOW;
        l->billboard = eng::Billboard::Enabled;
        l->set_position({0.0f, 1.4f, 0.0f});
        made->name_l = l;
    }
    made->name_l->text = "ROCKY";
}

// ---- a fight ----------------------------------------------------------------------------

void fights::start(int i, int64_t bet) {
    if (!main || fight || i < 0 || i >= FIGHTERS) return;
    auto* p = main->player.get();
    auto* mg = main->mega.get();
    if (!p || !mg) return;
    const RivalRow& r = RIVALS[static_cast<size_t>(i)];
    if (main->weapons) main->weapons->select("");

    const eng::Vec3 me = p->global_position();
    eng::Vec3 ahead = p->facing();
    ahead.y = 0.0f;
    // Looking almost straight up or down leaves no horizontal direction, and normalising that
    // would divide by nearly zero; +z stands in.
    ahead = glm::length(ahead) > 1e-4f ? glm::normalize(ahead) : eng::Vec3(0.0f, 0.0f, 1.0f);
    const eng::Vec3 at{me.x + ahead.x * OPPONENT_AHEAD, 0.0f, me.z + ahead.z * OPPONENT_AHEAD};
    npc_mega* n = mg->spawn_npc_ex("boxer", at, eng::to_upper(r.name), FIGHT_ORANGE);
    if (!n) return;
    n->health = r.health;
    n->is_hostile = true;
    n->set_tag("punch", r.punch);

    FightRun run;
    run.npc = n;
    run.i = i;
    run.bet = bet;
    run.name = r.name;
    run.max = r.health;
    // Snapshot of the running shot counter. Shots fired before the fight do not matter; a higher
    // value later disqualifies.
    run.shots = main->stat("disparos");
    fight = std::move(run);
    p->health = 100.0;
    _show_overlay(true);
    // The ring is centred 2 ahead of the player, halfway to an opponent standing OPPONENT_AHEAD =
    // 4 away. A change to that distance needs this one changed too.
    _make_crowd({me.x + ahead.x * 2.0f, 0.0f, me.z + ahead.z * 2.0f});
    if (main->hud)
        main->hud->big_screen("¡A PELEAR!", fmt::format("{} · solo puños [Q], esquiva con [Ctrl]", r.name),
                              FIGHT_ORANGE);
    if (main->sfx) {
        if (main->sfx->has("crowd"))
            main->sfx->play("crowd", -4.0);
        else
            main->sfx->play("checkpoint");
    }
}

void fights::_make_crowd(const eng::Vec3& centre) {
    _clear_crowd();
    auto& rng = eng::rng();
    for (int k = 0; k < CROWD; ++k) {
        // Ten spectators stand 36 degrees apart, each shifted by up to 0.15 rad, about 9 degrees,
        // so the ring looks uneven but nobody reaches a neighbour's place.
        const double a = k * (2.0 * PI / CROWD) + rng.uniform(0.0, 0.15);
        const eng::Vec3 at = centre + CROWD_RADIUS * eng::Vec3(static_cast<float>(std::cos(a)), 0.0f,
                                                               static_cast<float>(std::sin(a)));
        auto body = std::make_unique<character>();
        body->skin = character::SKINS[rng.index(static_cast<uint32_t>(character::SKINS.size()))];
        const float shade = static_cast<float>(rng.uniform(0.8, 1.0));
        body->tint = {shade, static_cast<float>(rng.uniform(0.8, 1.0)), static_cast<float>(rng.uniform(0.8, 1.0))};
        body->set_name("Spectator");
        body->set_position(at);
        // The body's +z is its front: it looks at the ring's centre.
        body->set_rotation({0.0f, static_cast<float>(std::atan2(centre.x - at.x, centre.z - at.z)), 0.0f});
        auto* raw = static_cast<character*>(main->add_child(std::move(body)));
        // The random wait spans up to one whole hop of 0.4 s, so the crowd does not jump in step.
        crowd.push_back({raw, at.y, rng.uniform(0.0, 0.4), 0.0});
    }
}

void fights::_clear_crowd() {
    for (auto& s : crowd)
        if (auto* b = s.body.get()) b->queue_free();
    crowd.clear();
}

// Height is set from base_y each frame rather than added to the current one, so rounding never
// lets a spectator drift off the ground.
void fights::_hop(double delta) {
    for (auto& s : crowd) {
        auto* b = s.body.get();
        if (!b) continue;
        if (s.wait > 0.0) {
            s.wait -= delta;
            continue;
        }
        s.t = std::fmod(s.t + delta, HOP_UP + HOP_DOWN);
        eng::Vec3 pos = b->position();
        pos.y = s.base_y + hop_height(s.t);
        b->set_position(pos);
    }
}

void fights::on_down(npc_mega* n) {
    // Only the opponent of the running fight settles it (a carjack boxer does not).
    if (!fight || !n || fight->npc.get() != n) return;
    _end(true, "");
}

// A non-finite delta skips the whole frame, which keeps it out of the dog's and the spectators'
// clocks.
void fights::tick(double delta) {
    if (!main || !std::isfinite(delta)) return;
    if (dog_pending_ && main->player) {
        dog_pending_ = false;
        if (main->stat("perro") > 0) _spawn_dog();
    }
    if (auto* d = dog.get()) d->tick(delta);
    _fight();
    _hop(delta);
}

// Watches for the ways to lose; winning comes through on_down. The tests form one chain, so a
// frame gives at most one reason, with breaking the rules ahead of a knockout and a knockout ahead
// of fleeing.
void fights::_fight() {
    if (!fight) return;
    npc_mega* o = fight->npc.get();
    if (!standing(o)) {
        // The opponent vanished without being knocked out: the fight is dropped with no prize and
        // no counted defeat.
        fight.reset();
        _show_overlay(false);
        _clear_crowd();
        return;
    }
    _show_overlay(true);
    auto* p = main->player.get();
    if (!p) return;
    if (main->stat("disparos") > fight->shots || p->in_vehicle())
        _end(false, "Descalificado: aquí solo se pelea a puños");
    else if (p->health < KO_HEALTH)
        _end(false, "Te han dejado K.O.");
    else if (flat_distance(o->global_position(), p->global_position()) > FLEE_RANGE)
        _end(false, "Has huido de la pelea");
}

void fights::_end(bool won, const std::string& reason) {
    if (!fight || !main) return;
    // A copy, because the reset on the next line destroys the original. Resetting first also makes
    // any further call during the settlement return at the top.
    const FightRun run = *fight;
    fight.reset();
    _show_overlay(false);
    _clear_crowd();
    if (won) {
        // The stake was paid on entry, so twice the bet is stake plus winnings: beating the first
        // rival pays 600 for a bet of 300, a gain of 300.
        const int64_t prize = 2 * RIVALS[static_cast<size_t>(run.i)].bet;
        main->money = main::add_capped(main->money, prize, 0, SaveRecord::MAX_AMOUNT);
        main->add_xp(150 + 100 * static_cast<int64_t>(run.i));
        main->stats["peleas_ganadas"] = main::add_capped(main->stat("peleas_ganadas"), 1, 0, SaveRecord::MAX_STAT);
        // Only a rival at or above the current belt raises it, so a rematch with a beaten one
        // never lowers it.
        if (run.i >= belt()) main->stats["cinturon"] = run.i + 1;
        const bool last = run.i == FIGHTERS - 1;
        if (last) main->announce("es el nuevo CAMPEÓN de las peleas clandestinas");
        if (main->hud)
            main->hud->big_screen(last ? "¡CAMPEÓN DE DEVAZO VORUVU!" : "¡VICTORIA!",
                                  fmt::format("{} al suelo · +{} €", run.name, main::fmt(prize)), WIN_GOLD);
        if (main->sfx) main->sfx->play("levelup");
    } else {
        main->stats["peleas_perdidas"] = main::add_capped(main->stat("peleas_perdidas"), 1, 0, SaveRecord::MAX_STAT);
        if (main->hud) main->hud->big_screen("DERROTA", reason, LOSS_RED);
        // Lifts a beaten player to at least 30, back above the knockout limit of 20; higher health
        // is left as it is.
        if (auto* p = main->player.get()) p->health = std::max(p->health, LOSS_HEALTH);
        // After a loss the opponent is still on its feet and hostile, so it is removed here.
        if (npc_mega* o = run.npc.get(); standing(o) && !o->is_down) o->queue_free();
    }
    main->_save();
}

}  // namespace vq
