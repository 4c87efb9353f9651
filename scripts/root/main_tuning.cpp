/*
 * Builds the tuning garage's menu for the car being driven and carries out what its cards sell.
 * The cards are worked out from the car's present state, and each callback looks the car up again
 * before it charges or changes anything. A paid change goes on to _own_car_changed, which rewrites
 * the saved record only if that car is the linked own car. A new coat of paint may also clear a
 * low wanted level, provided no police are near. The colour and kit lookups turn the car's state
 * into table rows, from which the next choice is derived.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "interface/shop.h"
#include "people/player.h"
#include "sound/sfx.h"
#include "vehicles/car.h"

namespace vq {

// =====================================================================================
// The tuning garage, and the own car's record that keeps what was paid for
// =====================================================================================

namespace {
using Json = nlohmann::json;

constexpr int64_t PAINT_PRICE = 400;
constexpr int64_t NEON_PRICE = 600;
constexpr int64_t TUNE_REPAIR_PRICE = 300;
constexpr int MAX_TUNE = 3;
constexpr double WATCH_RANGE = 40.0;  // a cop this near sees the car being repainted
constexpr float COLOR_SLACK = 0.01f;
constexpr eng::Color UNSEEN_GREEN{0.55f, 1.0f, 0.75f};

constexpr auto& tuning_row = place_row;

// A part missing from the map is at level 0. The clamp keeps odd stored values within 0 to 3, so a
// level below MAX_TUNE can be used as an index into the prices.
int tune_level(const car& c, const char* part) {
    auto it = c.tune.find(part);
    return it == c.tune.end() ? 0 : std::clamp(it->second, 0, MAX_TUNE);
}

// At 0 there is nothing to shake off, and from 3 upwards paint does not help.
bool wanted_low(int wanted) { return wanted == 1 || wanted == 2; }

void count_up(main& m, const char* key) {
    m.stats[key] = main::add_capped(m.stat(key), 1, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
}

// Needs m.shop to be set, which _open_tuning checks. On foot it opens nothing.
void open_tuning(main& m) {
    car* c = m.player ? m.player->vehicle.get() : nullptr;
    if (!c) return;
    // The callbacks outlive this call and the car may be gone when one runs, so they hold a weak
    // handle and not the raw pointer.
    const eng::Weak<car> cw(c);
    // The car the menu was built for, still the one driven; null otherwise.
    auto driven = [&m, cw]() -> car* {
        car* now = cw.get();
        return now && m.player && m.player->vehicle.get() == now ? now : nullptr;
    };
    // Called after a refused purchase as well as a successful one, so the player gets cards that
    // match the current state.
    auto refresh = [&m] { m.open_place("taller"); };
    std::vector<PlaceItem> items;

    // 1. Performance.
    for (const TuneRow& t : main::TUNE) {
        const int lvl = tune_level(*c, t.id);
        const bool top = lvl >= MAX_TUNE;
        // The current level is the index: at level 1 the card asks for prices[1], the cost of
        // reaching level 2. At the top level the table is not read.
        const int64_t price = top ? -1 : t.prices[static_cast<size_t>(lvl)];
        const std::string part = t.id;
        items.push_back(tuning_row(fmt::format("{}  (nivel {}/3)", t.name, lvl), t.desc, price,
                                   top ? "Al máximo" : "Mejorar", !top && !c->is_police,
                                   [&m, driven, refresh, part, lvl, price] {
                                       // In the condition below, spend stands last, so no money
                                       // leaves unless every other check has passed.
                                       car* now = driven();
                                       // A stale card (the level moved since) only refreshes.
                                       if (now && !now->is_police && tune_level(*now, part.c_str()) == lvl &&
                                           lvl < MAX_TUNE && m.spend(price)) {
                                           // The level goes in first, so that apply_stats runs
                                           // with the new value.
                                           now->tune[part] = lvl + 1;
                                           now->apply_stats();
                                           if (m.sfx) m.sfx->play("levelup", -8.0);
                                           // Comes after the change, because the record is taken
                                           // from the car as it stands at that moment.
                                           m._own_car_changed(now);
                                       }
                                       refresh();
                                   }));
    }

    // 2. Paint.
    {
        const int cur = main::_paint_row(c->paint);
        // A paint outside the table gives -1 and leads to the first row; the last row wraps round
        // to the first. With 8 paints, row 7 gives 8 % 8 = 0.
        const size_t next = cur < 0 ? 0 : static_cast<size_t>(cur + 1) % main::PAINTS.size();
        std::string desc = "Pinta el coche (pulsa otra vez para el siguiente color).";
        // Only a hint, judged when the menu is built; _repaint_escape checks the wanted level and
        // the police again after the paint is paid for.
        if (wanted_low(m.wanted)) desc += " ¡Con la pintura nueva la policía perderá tu rastro si no te está viendo!";
        items.push_back(tuning_row(fmt::format("Pintura: {}", main::PAINTS[next].name), desc, PAINT_PRICE, "Pintar",
                                   true, [&m, driven, refresh, next] {
                                       // The colour was fixed when the card was built, so the car
                                       // gets the one the card names. Police cars can be painted
                                       // too, unlike the upgrades and the kit.
                                       car* now = driven();
                                       if (now && m.spend(PAINT_PRICE)) {
                                           now->set_paint(main::PAINTS[next].color);
                                           m._own_car_changed(now);
                                           m._repaint_escape();
                                       }
                                       refresh();
                                   }));
    }

    // 3. Underglow.
    {
        const int cur = main::_neon_row(c->neon);
        const size_t next = cur < 0 ? 0 : static_cast<size_t>(cur + 1) % main::NEONS.size();
        // A row with no alpha means no underglow, which turns the card into a free removal.
        const bool off = main::NEONS[next].color.a <= 0.0f;
        items.push_back(tuning_row(fmt::format("Neón de bajos: {}", main::NEONS[next].name),
                                   "Luz de colores debajo del coche (pulsa otra vez para cambiar).",
                                   off ? 0 : NEON_PRICE, off ? "Quitar" : "Poner", true,
                                   [&m, driven, refresh, next, off] {
                                       car* now = driven();
                                       // Taking it off is free; a colour is paid first.
                                       if (now && (off || m.spend(NEON_PRICE))) {
                                           now->set_neon(main::NEONS[next].color);
                                           m._own_car_changed(now);
                                       }
                                       refresh();
                                   }));
    }

    // 4. Visual kit.
    for (const KitRow& k : main::KITS) {
        const int cur = main::_kit_option(k, c->kit);
        // Steps to the next option and wraps: with 3 options, 2 is followed by 0. The count must
        // be at least 1, or the remainder is undefined.
        const int next = (cur + 1) % k.count;
        const std::string key = k.id;
        const int64_t price = k.price;
        items.push_back(tuning_row(fmt::format("{}: {} → {}", k.name, k.options[static_cast<size_t>(cur)],
                                               k.options[static_cast<size_t>(next)]),
                                   "Tuning visual (se guarda con el coche en tu garaje).", price, "Cambiar",
                                   !c->is_police, [&m, driven, refresh, key, next, price] {
                                       car* now = driven();
                                       if (now && !now->is_police && m.spend(price)) {
                                           // The kit is handed over whole: the car's present parts
                                           // are copied first, then the chosen one is overwritten,
                                           // so the other parts keep their options.
                                           Json kit = Json::object();
                                           for (const auto& [part, v] : now->kit) kit[part] = v;
                                           kit[key] = next;
                                           now->set_kit(kit);
                                           count_up(m, "tuning_visual");
                                           m._own_car_changed(now);
                                       }
                                       refresh();
                                   }));
    }

    // 5. Repair.
    {
        // A flat tyre is reason enough even at full health. The callback repeats the test, as the
        // car may have changed since the card was built.
        const bool needs = c->health < 100.0 || c->flat;
        items.push_back(tuning_row("Reparar y cambiar ruedas",
                                   fmt::format("Vida: {} %{}.", static_cast<int>(c->health),
                                               c->flat ? " · rueda pinchada" : ""),
                                   TUNE_REPAIR_PRICE, "Reparar", needs, [&m, driven, refresh] {
                                       car* now = driven();
                                       if (now && (now->health < 100.0 || now->flat) && m.spend(TUNE_REPAIR_PRICE)) {
                                           now->repair();
                                           m._own_car_changed(now);
                                       }
                                       refresh();
                                   }));
    }

    // 6. Store.
    items.push_back(tuning_row("Guardar en tu garaje",
                               "Te lo quedas con sus mejoras y lo sacas cuando quieras en tu guarida (sustituye al que "
                               "tuvieras).",
                               -1, "Guardar", !c->is_police, [&m, driven, refresh] {
                                   car* now = driven();
                                   // Police cars are refused here as well as on the card. This is
                                   // the one card that does not refresh after succeeding;
                                   // _store_car has the last word.
                                   if (!now || now->is_police) return refresh();
                                   m._store_car();
                               }));

    // The factor 3.6 turns metres per second into km/h, so 50 is shown as 180. The list is moved
    // into the call and must not be used after it.
    m.shop->show_place("TALLER TUNING",
                       fmt::format("{}  ·  {} km/h máx  ·  valor {} €", c->type_name(),
                                   static_cast<int>(c->max_speed * 3.6), main::fmt(c->value())),
                       std::move(items));
}

}  // namespace

void main::_open_tuning() {
    if (shop) open_tuning(*this);
}

// ---- colours and kit options ----------------------------------------------------------

bool main::_same_color(const eng::Color& a, const eng::Color& b) {
    // Each channel may differ by up to COLOR_SLACK, so 0.500 and 0.505 match. Alpha counts too,
    // which is why the callers even it out first.
    return std::abs(a.r - b.r) <= COLOR_SLACK && std::abs(a.g - b.g) <= COLOR_SLACK &&
           std::abs(a.b - b.b) <= COLOR_SLACK && std::abs(a.a - b.a) <= COLOR_SLACK;
}

// Gives -1 when no row matches. The search does not stop at a hit, so of two rows within the slack
// the later one wins.
int main::_paint_row(const eng::Color& paint) {
    int found = -1;
    // The paint's own alpha is ignored: the comparison uses 1, which the table's colours must
    // therefore carry to be found.
    const eng::Color body(paint.r, paint.g, paint.b, 1.0f);
    for (size_t i = 0; i < PAINTS.size(); ++i)
        if (_same_color(body, PAINTS[i].color)) found = static_cast<int>(i);
    return found;
}

// Also gives -1 for a colour outside the table, and the last match counts.
int main::_neon_row(const eng::Color& neon) {
    // Whatever its colour, an invisible underglow is none.
    const eng::Color n = neon.a <= 0.0f ? eng::Color(0, 0, 0, 0) : neon;
    int found = -1;
    for (size_t i = 0; i < NEONS.size(); ++i)
        if (_same_color(n, NEONS[i].color)) found = static_cast<int>(i);
    return found;
}

// A missing part or a number outside the options falls back to option 0, so the result can index
// the option names directly.
int main::_kit_option(const KitRow& k, const std::map<std::string, int>& kit) {
    auto it = kit.find(k.id);
    if (it == kit.end() || it->second < 0 || it->second >= k.count) return 0;
    return it->second;
}

// ---- the repaint escape -----------------------------------------------------------------

void main::_repaint_escape() {
    // Any condition that fails leaves the wanted level as it is, without a message; the paint
    // stays paid for.
    if (!wanted_low(wanted) || !mega || !player) return;
    const eng::Vec3 at = player->global_position();
    // Police on foot or in cars nearer than 40 m prevent the escape; at exactly 40 m they no
    // longer count.
    if (mega->nearest_cop(at) < WATCH_RANGE) return;
    for (const auto& w : police_cars)
        if (CarScript* pc = w.get(); pc && !pc->is_queued_for_deletion())
            if (glm::distance(pc->global_position(), at) < WATCH_RANGE) return;
    // The level drops before the save below, so the saved state already includes the escape and
    // both counters.
    set_wanted(0);
    count_up(*this, "escapes");
    count_up(*this, "repintados");
    dramatic("COCHE IRRECONOCIBLE", "La policía busca otro coche", UNSEEN_GREEN);
    _save();
}

// ---- the own car's record ---------------------------------------------------------------

void main::set_garage(nlohmann::json record) {
    // Replacing the record breaks its link to my_car; otherwise the next change to that car would
    // overwrite the new record.
    garage = std::move(record);
    garage_linked_ = false;
}

// The flag alone is not enough: the car itself must still exist.
bool main::own_car_linked() const { return garage_linked_ && my_car; }

// For any other car, or an unlinked one, the change stays on the car and nothing is saved.
// Otherwise the whole record is rebuilt, not just the part that changed.
void main::_own_car_changed(CarScript* c) {
    if (!c || !own_car_linked() || c != my_car.get()) return;
    garage = c->to_data();
    _save();
}

}  // namespace vq
