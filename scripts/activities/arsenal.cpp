/*
 * Sets up the arsenal, runs its frame step and holds the whole of bullet time. _ready fills in
 * missing stats, binds the two keys and builds the safe houses, the pad and the screen tint. tick
 * then reads the keys before it runs the timers, so a press takes effect in the same frame.
 * bullet_time starts the effect by setting bt_t and bt_cd, _bullet_timer counts bt_t down, and
 * _end_bullet_time undoes the slowdown, the pitch and the tint, also when the node leaves the tree
 * early.
 */
#include "activities/arsenal.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "audio/audio_server.h"
#include "career/mega.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "core/time_scale.h"
#include "interface/hud.h"
#include "online/net.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/control.h"

namespace vq {

namespace {
constexpr int K_G = 'g';
constexpr int K_B = 'b';
constexpr eng::Color WARN_ORANGE{1.0f, 0.6f, 0.2f};
constexpr eng::Color BT_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color TINT_BLUE{0.25f, 0.45f, 1.0f, 0.0f};

void set_pitch(float factor) {
    if (eng::AudioServer* a = eng::AudioServer::current()) a->set_global_pitch(factor);
}
// Without an audio server the pitch reads as normal, so the idle check in _bullet_timer finds
// nothing to reset.
float pitch_now() {
    eng::AudioServer* a = eng::AudioServer::current();
    return a ? a->global_pitch() : 1.0f;
}
}  // namespace

void arsenal::_ready() {
    if (!main) return;
    // try_emplace leaves a key that is already there alone, so loaded counts survive and only
    // missing ones start at 0.
    for (const char* k : {"granadas", "granadas_lanzadas", "bala", "pisos_mask", "escondidas"})
        main->stats.try_emplace(k, 0);
    if (tree()) {
        eng::Input& in = tree()->input();
        // An action that already exists keeps its bindings; the default key is bound only when the
        // action is new.
        if (!in.has_action("grenade")) {
            in.add_action("grenade");
            in.bind("grenade", eng::InputBinding::key(K_G));
        }
        if (!in.has_action("bullet_time")) {
            in.add_action("bullet_time");
            in.bind("bullet_time", eng::InputBinding::key(K_B));
        }
    }
    _build_safes();
    _build_pad();
    _build_tint();
}

void arsenal::_exit_tree() {
    // A game left during bullet time must not leave the next one slow.
    if (bt_t > 0.0) _end_bullet_time();
}

void arsenal::_build_tint() {
    auto* layer = make_child<eng::CanvasLayer>(TINT_LAYER, "BulletTint");
    tint_layer = layer;
    auto* r = layer->make_child<eng::ColorRect>(TINT_BLUE, "Tint");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    tint = r;
}

void arsenal::tick(double delta) {
    // A NaN delta would turn bt_t into NaN, which never tests as <= 0, and the slowdown would not
    // end.
    if (!main || !std::isfinite(delta)) return;
    _grenade_key();
    _bullet_key(delta);
    _bullet_timer(delta);
    _safe_houses(delta);
    _jumps();
    _zone(delta);
}

void arsenal::_grenade_key() {
    if (!tree() || main->chat_open) return;
    auto* p = main->player.get();
    if (!p || p->in_vehicle()) return;
    if (tree()->input().is_action_just_pressed("grenade")) throw_grenade();
}

// ---- bullet time ----------------------------------------------------------------------------

void arsenal::_bullet_key(double delta) {
    // Counted before the chat test, so the cooldown goes on while the player types. Unlike bt_t it
    // uses delta as given, without dividing by the time scale.
    bt_cd = std::max(0.0, bt_cd - delta);
    if (!tree() || main->chat_open) return;
    if (tree()->input().is_action_just_pressed("bullet_time")) bullet_time();
}

void arsenal::bullet_time() {
    if (!main) return;
    hud* h = main->hud.get();
    const int level = main->mega ? main->mega->sk("punteria") : 0;
    if (level < 1) {
        if (h) h->show_msg("Necesitas Puntería nivel 1 (menú J) para el tiempo bala", WARN_ORANGE, 2.0);
        return;
    }
    if (main->net && main->net->online) {
        if (h) h->show_msg("El tiempo bala solo funciona en partida de un jugador", WARN_ORANGE, 2.0);
        return;
    }
    if (bt_cd > 0.0) {
        if (h) h->show_msg(fmt::format("Tiempo bala recargando: {} s", static_cast<int>(bt_cd)), BT_BLUE, 1.2);
        return;
    }
    // Both timers start together, so the wait includes the effect itself. Level 1 gives 36 s and
    // level 3 gives 28 s.
    bt_cd = 40.0 - 4.0 * level;
    bt_t = BT_TIME;
    main->stats["bala"] = main::add_capped(main->stat("bala"), 1, 0, SaveRecord::MAX_STAT);
    // In quiet mode the timer, tint, stat and feed line work as usual, but world speed and pitch
    // stay as they are.
    const bool quiet = main->mega && main->mega->quiet;
    if (!quiet) {
        // Our own slot: a pause or banner that comes meanwhile keeps its own.
        if (tree()) tree()->time_scale().set(eng::TimeSource::BulletTime, BT_SCALE);
        set_pitch(BT_PITCH);
    }
    if (main->sfx) main->sfx->play("hover", -4.0);
    if (h) h->add_feed("TIEMPO BALA", BT_BLUE);
}

void arsenal::_bullet_timer(double delta) {
    // While the effect is off, this puts the global pitch back to 1 each frame, so a pitch set
    // elsewhere does not last.
    if (bt_t <= 0.0) {
        if (pitch_now() != 1.0f) set_pitch(1.0f);
        return;
    }
    // At scale 0.35 a frame delta of 0.007 takes 0.02 s off the timer. The 0.05 floor avoids
    // dividing by zero in a pause.
    const double scale = tree() ? tree()->time_scale().value() : 1.0;
    // Real seconds: a pause (scale 0, delta 0) holds it still.
    bt_t -= delta / std::max(scale, 0.05);
    if (auto* t = tint.get()) t->set_color({TINT_BLUE.r, TINT_BLUE.g, TINT_BLUE.b, TINT_ALPHA});
    if (bt_t <= 0.0) _end_bullet_time();
}

void arsenal::_end_bullet_time() {
    bt_t = 0.0;
    if (eng::SceneTree* t = tree()) t->time_scale().restore(eng::TimeSource::BulletTime);
    set_pitch(1.0f);
    if (auto* r = tint.get()) r->set_color(TINT_BLUE);
}

}  // namespace vq
