/*
 * Decides which achievements are earned, pays each one once, lists them as text and grants the
 * daily reward. _check_logros walks the LOGROS table and asks _logro_ok about the rows not yet
 * marked in `logros`; that test looks in AT_LEAST first and then goes through the special cases.
 * _daily is separate and relies on `last_day` to pay at most once per day. Both add to `money`
 * under the same cap and save after paying.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "activities/collect.h"
#include "career/mega.h"
#include "career/territory.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "os/clock.h"
#include "people/player.h"
#include "sound/sfx.h"
#include "vehicles/car.h"

namespace vq {

// =====================================================================================
// Achievements and the daily reward
// =====================================================================================

namespace {
constexpr eng::Color LOGRO_GOLD{1.0f, 0.85f, 0.3f};
constexpr eng::Color INTEREST_GREEN{0.6f, 1.0f, 0.7f};

// The rows whose test is one `stats` counter at or above a threshold.
struct AtLeast {
    // Must match an id in LOGROS, or _logro_ok rejects it before reaching this table.
    const char* id;
    const char* key;
    // Inclusive: with a minimum of 5, the fifth one earns it.
    int64_t min;
};
// One counter may serve several rows, as "ganado" does at 100,000 and 1,000,000. An id listed here
// is settled here, so a special case for it further down would never be reached.
constexpr AtLeast AT_LEAST[] = {
    {"primer", "robos", 1},
    {"ladron", "coches", 5},
    {"fugitivo", "escapes", 10},
    {"controles", "controles", 1},
    {"boxeador", "ko", 20},
    {"conquistador", "barrios", 1},
    {"acrobata", "salto_max", 20},
    {"drifter", "derrape_max", 3000},
    {"furgon", "furgones", 1},
    {"vigilante", "fugitivos", 1},
    {"paracaidas", "paquetes", 3},
    {"cajeros", "cajeros", 10},
    {"carterista", "carteras", 10},
    {"piloto", "carreras", 1},
    {"golpe", "golpes", 1},
    {"rico", "ganado", 100'000},
    {"pistolero", "bajas", 25},
    {"antipatrullas", "patrullas", 5},
    {"suerte", "premios", 1},
    {"pizzero", "pizzas", 25},
    {"heredero", "historia", 7},
    {"vecino", "favores", 10},
    {"buscador", "bolsas", 20},
    {"pescador", "peces", 25},
    {"tiburon", "tiburon", 1},
    {"caos", "racha_max", 6},
    {"resistencia", "polis_pie", 10},
    {"heroe", "heroe", 3},
    {"constante", "retos_hechos", 9},
    {"bolsa", "bolsa_ganado", 50'000},
    {"banda", "matones", 3},
    {"cazador", "contratos", 5},
    {"venganza", "sicarios", 6},
    {"estreno", "coches_comprados", 1},
    {"manosarriba", "atracos_calle", 10},
    {"artificiero", "granadas_lanzadas", 10},
    {"matrix", "bala", 5},
    {"aviador", "altura_max", 100},
    {"joyero", "golpe_ok_joyeria", 1},
    {"crupier", "golpe_ok_casino", 1},
    {"magnate", "golpe_ok_torre", 1},
    {"hacker", "hacks", 10},
    {"luchador", "peleas_ganadas", 5},
    {"campeon", "cinturon", 5},
    {"rocky", "perro", 1},
    {"exportador", "exportados", 5},
    {"sobornador", "sobornos", 3},
    {"base", "saltos_base", 5},
    {"diana", "base_centro", 1},
    {"estilo", "tuning_visual", 6},
    {"justiciero", "vigilante_max", 10},
    {"conductor", "paradas", 30},
    {"camionero", "cargas", 5},
    {"general", "tanques", 1},
    {"ladronzuelo", "casas", 10},
    {"bailarin", "baile_max", 16},
    {"reina", "hist2", 6},
    {"paquetero", "contrabando_aereo", 3},
    {"lancha", "carreras_lancha", 3},
    {"tahur", "blackjack_ganadas", 10},
    {"prestigio", "prestigio", 1},
    {"campeon_calle", "carreras_ganadas", 5},
    {"artilleria", "cohetes", 10},
    {"samurai", "melee", 2},
    {"defensor", "guarida_defendida", 3},
    {"derrapero", "derrape_desafio", 40'000},
    {"vip", "vips", 3},
    {"estibador", "contenedores", 5},
    {"comisario", "hist3", 6},
    {"final", "hist4", 3},
    {"tirador", "tiro_mejor", 20},
    {"noche_neon", "golpe_ok_club", 1},
    {"marchante", "golpe_ok_arte", 1},
    {"superviviente", "oleada_max", 10},
    {"millonario", "ganado", 1'000'000},
    {"imparable", "t5_max", 120},
    {"protector", "negocios_defendidos", 3},
    {"marinero", "contrabando", 1},
    {"pirata", "cofres", 5},
};

// A mask counter with all of its lowest n bits set.
bool all_bits(int64_t value, int n) {
    // For n = 4 the mask is 15: a value of 13 fails because bit 1 is missing, while 31 passes
    // since higher bits are ignored. `n` must stay below 63 for the shift and subtraction to fit.
    const int64_t want = (int64_t{1} << n) - 1;
    return (value & want) == want;
}

// Uses find because the map is const, where operator[] is not available. An entry stored as false
// counts as not done.
bool is_done(const std::map<std::string, bool>& logros, const char* id) {
    auto it = logros.find(id);
    return it != logros.end() && it->second;
}

bool in_table(std::string_view id) {
    return std::any_of(main::LOGROS.begin(), main::LOGROS.end(), [&](const LogroRow& r) { return id == r.id; });
}
}  // namespace

// Tests the present state only and changes nothing; whether the row has already been paid is the
// caller's concern. Ids without a rule end in false.
bool main::_logro_ok(std::string_view id) const {
    if (!in_table(id)) return false;
    for (const AtLeast& row : AT_LEAST)
        if (id == row.id) return stat(row.key) >= row.min;

    // The car being driven right now, null on foot, so "tuning" and "veloz" can be met only at the
    // wheel.
    const CarScript* driven = nullptr;
    if (const PlayerScript* p = player.get()) driven = p->vehicle.get();
    const CollectScript* c = collect.get();
    // Counts rows of NEGOCIOS found in `biz` rather than the size of `biz`, so an unknown id in
    // there cannot stand in for a real business.
    auto owned_businesses = [this] {
        int n = 0;
        for (const BusinessRow& b : NEGOCIOS) n += biz.count(b.id) ? 1 : 0;
        return n;
    };

    if (id == "garaje") return garage.is_object() && !garage.empty();
    // Reads the current level, not a counter, so the check has to run while the player is still
    // wanted.
    if (id == "estrellas") return wanted >= 5;
    if (id == "tuning") {
        if (!driven) return false;
        auto it = driven->tune.find("motor");
        return it != driven->tune.end() && it->second >= 3;
    }
    // The factor 3.6 turns metres per second into km/h, making the bar about 55.6 m/s. The
    // absolute value lets reversing count.
    if (id == "veloz") return driven && std::abs(driven->speed) * 3.6 >= 200.0;
    if (id == "rey") {
        const TerrScript* t = terr.get();
        if (!t) return false;
        // The set drops repeats and the range test drops unknown districts: owning {0, 0, 1}
        // counts as two.
        std::set<int> held;
        for (int z : t->owned)
            if (z >= 0 && z < SaveRecord::DISTRICTS) held.insert(z);
        return static_cast<int>(held.size()) == SaveRecord::DISTRICTS;
    }
    if (id == "empresario") return owned_businesses() >= 3;
    if (id == "armado") return weapons && weapons->owned.size() >= 3;
    if (id == "musculitos") return stat("fuerza") >= 5 && stat("cardio") >= 5;
    if (id == "magnate_neg") return owned_businesses() == static_cast<int>(NEGOCIOS.size());
    if (id == "maestro") {
        // One skill at level 5 is enough.
        for (const auto& s : MegaScript::SKILLS)
            if (stat(std::string("sk_") + s.id) >= 5) return true;
        return false;
    }
    if (id == "inmobiliaria") return all_bits(stat("pisos_mask"), 4);
    if (id == "armero") {
        int mods = 0;
        // The map is sorted, so keys starting with "mod_" lie side by side: lower_bound finds the
        // first, and the loop stops at the first key without the prefix.
        for (auto it = stats.lower_bound("mod_"); it != stats.end() && it->first.starts_with("mod_"); ++it)
            mods += it->second > 0 ? 1 : 0;
        return mods >= 6;
    }
    if (id == "piloto_aereo") {
        const int64_t best = stat("anillos_mejor");
        // Lower is better here, so zero has to be excluded or it would pass as the best result.
        return best > 0 && best < 700;
    }
    if (id == "saltos_unicos") return all_bits(stat("saltos_unicos_mask"), 6);
    if (id == "grafitero") return c && c->count("grafitis_mask", 15) >= 15;
    if (id == "fotografo") return c && c->count("fotos_mask", 6) >= 6;
    // Repeats the conditions themselves instead of looking up the related achievements in
    // `logros`, so it does not depend on the order in which rows are marked.
    if (id == "coleccionista")
        return stat("bolsas") >= 20 && all_bits(stat("saltos_unicos_mask"), 6) && c &&
               c->count("grafitis_mask", 15) >= 15 && c->count("fotos_mask", 6) >= 6;
    // Ids from elsewhere in the save count too.
    if (id == "centenario") return std::count_if(logros.begin(), logros.end(), [](const auto& kv) { return kv.second; }) >= 75;
    if (id == "leyenda") return rank() == static_cast<int>(RANKS.size()) - 1;
    return false;
}

// Rows are handled in table order and marked at once, so "centenario" sees those marked earlier in
// the same pass; later ones count from the next call.
void main::_check_logros() {
    for (const LogroRow& row : LOGROS) {
        // The done test makes an award permanent: "estrellas" stays earned after the wanted level
        // drops.
        if (is_done(logros, row.id) || !_logro_ok(row.id)) continue;
        logros[row.id] = true;
        // Not counted in "ganado": that would feed the money achievements themselves.
        money = add_capped(money, row.reward, 0, SaveRecord::MAX_AMOUNT);
        if (hud) {
            hud->show_msg(fmt::format("LOGRO: {}  (+{} €)", row.title, fmt(row.reward)), LOGRO_GOLD, 3.5);
            hud->add_chat(fmt::format("Logro desbloqueado: {} — {}", row.title, row.desc), LOGRO_GOLD);
        }
        if (sfx) sfx->play("levelup");
        // Saved for each row, after both the mark and the money are set, so the two are stored
        // together.
        _save();
    }
}

std::string main::logros_text() const {
    std::string done;
    int count = 0;
    const LogroRow* next = nullptr;
    for (const LogroRow& row : LOGROS) {
        if (is_done(logros, row.id)) {
            // `count` is still 0 for the first title, which therefore gets no comma before it.
            done += (count++ ? ", " : "") + std::string(row.title);
        } else if (!next) {
            // The first open row in table order, not the one closest to completion. It stays null
            // when all rows are done, and the last line of the text is then left out.
            next = &row;
        }
    }
    std::string out = fmt::format("Logros {}/{}", count, LOGROS.size());
    if (count > 0) out += ":  " + done;
    if (next) out += fmt::format("\nSiguiente → {}: {} (+{} €)", next->title, next->desc, fmt(next->reward));
    return out;
}

// Calling it again on the same day does nothing. `last_day` and `streak` must already hold their
// saved values, since both decide what is paid.
void main::_daily() {
    const double now = eng::clock().unix_time();
    // A clock that cannot be read pays nothing rather than something wrong.
    if (!std::isfinite(now) || now < 0.0 || now > 1e15) return;
    // Whole days since the Unix epoch, so the day changes at midnight UTC, not local time. The
    // range check above keeps the cast within int64_t.
    const auto today = static_cast<int64_t>(std::floor(now / 86'400.0));
    // Only a later day pays: a clock set back and forward again would pay twice,
    // and a save from a clock that ran fast waits for its day.
    if (today <= last_day) return;
    // With last_day = 100, a visit on day 101 extends the streak, while one on day 103 starts
    // again at 1.
    streak = today == last_day + 1 ? std::min(streak + 1, SaveRecord::MAX_STAT) : 1;
    last_day = today;

    // Neither amount counts in "ganado".
    const int64_t gift = 500 * std::min<int64_t>(streak, 7);
    money = add_capped(money, gift, 0, SaveRecord::MAX_AMOUNT);
    // One percent in whole euros: 12,345 yields 123 and anything under 100 yields nothing. The cap
    // of 5000 is reached at 500,000, and a negative balance counts as zero.
    const int64_t interest = std::min<int64_t>(std::max<int64_t>(bank, 0) / 100, 5000);
    if (interest > 0) bank = add_capped(bank, interest, 0, SaveRecord::MAX_AMOUNT);

    // The money is already credited; only the messages wait, so without a scene tree they are
    // simply not shown.
    if (eng::SceneTree* t = tree()) {
        // The timers fire seconds later, when this object may be gone; the weak handle then gives
        // null and the callbacks do nothing.
        eng::Weak<main> self(this);
        if (interest > 0)
            t->after(
                8.0,
                [self, interest] {
                    main* m = self.get();
                    if (m && m->hud) m->hud->add_feed(fmt::format("Intereses del banco: +{} €", fmt(interest)),
                                                      INTEREST_GREEN);
                },
                this);
        t->after(
            5.0,
            [self, gift, days = streak] {
                main* m = self.get();
                if (!m || !m->hud) return;
                m->hud->show_msg(fmt::format("Premio diario · racha de {} días: +{} €", days, fmt(gift)), LOGRO_GOLD,
                                 4.0);
                m->hud->add_chat("Vuelve mañana para subir la racha (máximo 3.500 € al día)", LOGRO_GOLD);
            },
            this);
    }
    // Stores `last_day` together with the money; without it, reloading the old save would pay the
    // same day again.
    _save();
}

}  // namespace vq
