/*
 * Runs the big robbery as a small state machine held in the optional `heist`. Phase 1 waits for a
 * fast car, phase 2 drills the vault, and phase 3 waits for the player to reach the hideout and
 * pays out. _update_heist moves the phases on, at most one step per call, while heist_item offers
 * either the plan or its abandonment, depending on whether a run exists. The endings here reset
 * the run and set `heist_cd`, which blocks a new plan until it has counted down.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "people/player.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

// =====================================================================================
// Big bank heist
// =====================================================================================

namespace {
constexpr eng::Color PLAN_GOLD{1.0f, 0.8f, 0.25f};
constexpr eng::Color CAR_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color ALARM_RED{1.0f, 0.35f, 0.25f};
constexpr eng::Color LOOT_GREEN{0.45f, 1.0f, 0.5f};
constexpr eng::Color FAIL_RED{1.0f, 0.45f, 0.4f};

constexpr int HEIST_RANK = 3;
constexpr double VAULT_REACH = 3.5;
constexpr double HOME_REACH = 7.0;
// The bank stays shut to the ordinary robbery while its vault is drilled.
constexpr double BANK_SHUT = 5.0;
// Waits in seconds, since _update_heist takes `delta` off them.
constexpr double CD_DONE = 600.0;
constexpr double CD_FAILED = 300.0;
constexpr double CD_ABANDONED = 120.0;
constexpr int64_t LOOT_MIN = 25000;
constexpr int64_t LOOT_MAX = 40000;
constexpr int64_t HEIST_XP = 1500;

// Distance on the ground plane. Height is ignored, so standing on another floor above the spot
// still counts as near.
double flat(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}

bool fast_car(const car& c) {
    if (c.type_id == "muscle" || c.type_id == "deportivo") return true;
    auto it = c.tune.find("motor");
    return it != c.tune.end() && it->second >= 2;
}
}  // namespace

// The spot with the most stars stands for the bank. The strict comparison keeps the first of
// equals: with stars 3, 5, 5 the second entry wins. Null without a city or without spots, so
// callers must test it. The pointer leads into `rob_spots` and is fetched anew for each use
// instead of being stored.
const RobSpot* main::_bank_spot() const {
    if (!city) return nullptr;
    const RobSpot* best = nullptr;
    for (const RobSpot& s : city->rob_spots)
        if (!best || s.stars > best->stars) best = &s;
    return best;
}

// as_const selects the const overload; without it this function would call itself forever.
RobSpot* main::_bank_spot() { return const_cast<RobSpot*>(std::as_const(*this)._bank_spot()); }

// Empty in phase 1 as well, because any fast car will do and there is no single place to point at.
std::optional<eng::Vec3> main::heist_target() const {
    if (!heist) return std::nullopt;
    if (heist->phase == 2) {
        if (const RobSpot* bank = _bank_spot()) return bank->pos;
        return std::nullopt;
    }
    if (heist->phase == 3) return _poi_pos("guarida");
    return std::nullopt;
}

void main::_start_heist() {
    heist = BigHeistRun{};
    if (hud) {
        hud->show_msg("GRAN GOLPE: consigue un coche rápido", PLAN_GOLD, 3.5);
        hud->add_chat("Plan: coche rápido → cámara del banco (20 s) → vuelta a la guarida. Si te pillan, se acabó.",
                      PLAN_GOLD);
    }
}

// Name, price and `enabled` are fixed when the item is built, but the callbacks run later and read
// the live state through `this`.
PlaceItem main::heist_item() {
    PlaceItem it;
    if (heist) {
        it.name = "Abandonar el gran golpe";
        it.desc = "Se cancela el plan (el equipo no se devuelve).";
        it.label = "Abandonar";
        it.cb = [this] {
            // The planning fee stays paid.
            heist.reset();
            heist_cd = CD_ABANDONED;
            // Comes after the reset, so an item built from here on takes the planning branch below
            // and shows the new wait.
            open_place("guarida");
        };
        return it;
    }
    it.name = "Planear el GRAN GOLPE al banco";
    it.desc =
        "Coche rápido → cámara acorazada → vuelta aquí con el botín (25.000-40.000 €). Necesitas rango "
        "Profesional.";
    if (heist_cd > 0.0) it.desc += fmt::format(" Disponible en {} s.", static_cast<int64_t>(heist_cd));
    it.price = HEIST_PRICE;
    it.label = "Planear";
    it.enabled = rank() >= HEIST_RANK && heist_cd <= 0.0;
    it.cb = [this] {
        // Everything is tested again, as rank, wait or run may have changed since the item was
        // built. spend comes last, so no money goes when another condition fails.
        if (!heist && rank() >= HEIST_RANK && heist_cd <= 0.0 && spend(HEIST_PRICE)) _start_heist();
        if (shop) shop->close();
    };
    return it;
}

void main::_fail_heist() {
    if (!heist) return;
    heist.reset();
    heist_cd = CD_FAILED;
    if (hud) hud->add_chat("El gran golpe ha fracasado", FAIL_RED);
}

void main::_update_heist(double delta) {
    // Stands before the early returns, or the wait would stand still whenever no run is active.
    heist_cd = std::max(0.0, heist_cd - delta);
    if (!heist) return;
    PlayerScript* p = player.get();
    if (!p) return;
    CarScript* v = p->vehicle.get();

    if (heist->phase == 1) {
        // Any fast car will do, and it need not be kept.
        if (v && fast_car(*v)) {
            heist->phase = 2;
            // Shut at once: the robbery runs before this step in the next frame.
            if (RobSpot* bank = _bank_spot()) bank->cooldown = std::max(bank->cooldown, BANK_SHUT);
            if (hud) hud->show_msg("Buen coche. Ahora, al banco", CAR_BLUE, 3.0);
        }
        return;
    }

    if (heist->phase == 2) {
        RobSpot* bank = _bank_spot();
        if (!bank) return;
        bank->cooldown = std::max(bank->cooldown, BANK_SHUT);
        // The drill needs the player on foot and within reach; in a car nothing advances.
        if (v || flat(p->global_position(), bank->pos) > VAULT_REACH) return;
        // With the chat open the key belongs to the text being typed.
        const bool held = tree() && tree()->input().is_action_pressed("interact") && !chat_open;
        if (!held) {
            // Letting go only pauses the drill.
            prompt = "Mantén [E] para reventar la cámara acorazada";
            return;
        }
        // The flag stays set for the whole run, so pausing and resuming the drill does not raise
        // the alarm again.
        if (!heist->alarm) {
            heist->alarm = true;
            set_wanted(5);
            if (sfx) sfx->play_at("alarm", bank->pos + eng::Vec3(0, 3, 0), 30.0, 0.0);
            if (life) life->alarm(bank->pos);
            if (hud) hud->show_msg("¡Alarma general! Aguanta…", ALARM_RED, 2.5);
        }
        // With "ganzua" each second counts as 1.35, so a drill of 20 would take about 14.8 s.
        heist->t += delta * (has_up("ganzua") ? 1.35 : 1.0);
        rob_ratio = std::min(1.0, heist->t / HEIST_DRILL);
        prompt = "Reventando la cámara acorazada…";
        if (heist->t < HEIST_DRILL) return;
        heist->phase = 3;
        // Phase 3 does not write the ratio, so it would otherwise stay at 1.0.
        rob_ratio = 0.0;
        if (sfx) sfx->play("cash");
        if (hud) hud->show_msg("¡Tienes el botín! Corre a tu guarida", LOOT_GREEN, 3.5);
        return;
    }

    // Phase 3: home with the loot, wanted or not.
    if (flat(p->global_position(), _poi_pos("guarida")) > HOME_REACH) return;
    int64_t gain = eng::rng().range(LOOT_MIN, LOOT_MAX);
    // The fraction is cut off: 25001 becomes 37501.
    if (has_up("bolsa")) gain = static_cast<int64_t>(static_cast<double>(gain) * 1.5);
    money = add_capped(money, gain, 0, SaveRecord::MAX_AMOUNT);
    stats["golpes"] = add_capped(stat("golpes"), 1, 0, SaveRecord::MAX_STAT);
    stats["ganado"] = add_capped(stat("ganado"), gain, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    heist.reset();
    heist_cd = CD_DONE;
    add_xp(HEIST_XP);
    if (hud) {
        hud->show_msg(fmt::format("¡GOLPE DEL SIGLO! +{} €", fmt(gain)), LOOT_GREEN, 5.0);
        hud->add_chat(fmt::format("Gran golpe completado: +{} €. Guarda el dinero antes de que te pillen.", fmt(gain)),
                      LOOT_GREEN);
    }
    if (sfx) sfx->play("levelup");
    // Saved last, with the money, counters and XP already in place.
    _save();
}

}  // namespace vq
