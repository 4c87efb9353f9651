// Daily and weekly challenges: three rows drawn per local day and per Unix week, watched
// through counters the rest of the game keeps, paid into the bank when done.
#include <algorithm>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "career/mega.h"
#include "interface/hud.h"
#include "os/clock.h"
#include "os/random.h"
#include "root/main.h"

namespace vq {

namespace {
constexpr eng::Color RETO_GOLD{1.0f, 0.8f, 0.3f};
constexpr eng::Color SEMANA_BLUE{0.5f, 0.85f, 1.0f};
constexpr int64_t ALL_DONE = 7;
constexpr int64_t SECONDS_PER_WEEK = 604'800;
}  // namespace

struct mega::ChallengeSet {
    std::span<const ChallengeDef> rows;
    const char* stamp_key;  // day or week of the set
    const char* ok_key;     // done bits
    const char* index_key;  // + slot
    const char* base_key;   // + slot
    uint64_t seed_mult;
    const char* drawn_chat;  // nullptr: none
    int64_t xp;
    const char* headline;
    eng::Color col;
    const char* count_key;  // finished challenges in all; nullptr: not counted
    int64_t all_money;
    int64_t all_points;
    const char* all_feat;
    const char* all_chat;
};

namespace {
const mega::ChallengeSet& daily_set() {
    static const mega::ChallengeSet s{
        mega::RETOS, "reto_dia", "reto_ok", "reto_i", "reto_b", 1, "Nuevos RETOS DIARIOS · pulsa [J] para verlos",
        150, "RETO DIARIO", RETO_GOLD, "retos_hechos", mega::ALL_DAILY_BONUS, 1, "ha completado los 3 retos del día",
        "¡Los 3 retos de hoy hechos! +5.000 € y +1 punto de habilidad"};
    return s;
}
const mega::ChallengeSet& weekly_set() {
    static const mega::ChallengeSet s{
        mega::SEMANA, "sem_semana", "sem_ok", "sem_i", "sem_b", 97, nullptr, 500, "RETO SEMANAL", SEMANA_BLUE,
        nullptr, 0, 2, "ha completado los 3 retos SEMANALES",
        "¡Los 3 retos de la semana hechos! +2 puntos de habilidad"};
    return s;
}
std::string slot_key(const char* prefix, int slot) { return prefix + std::to_string(slot); }
}  // namespace

int mega::_day_num() const {
    const eng::LocalDateTime t = eng::clock().local_datetime();
    return t.year * 10000 + t.month * 100 + t.day;
}

int mega::_week_num() const {
    const double s = eng::clock().unix_time();
    if (!std::isfinite(s)) return 0;
    return static_cast<int>(std::clamp(std::floor(s / SECONDS_PER_WEEK), -1e9, 1e9));
}

std::array<int, 3> mega::draw_three(uint64_t seed, int pool) {
    // No allocation: the draw is plain arithmetic wherever it runs.
    std::array<int, 32> left{};
    const int n = std::clamp(pool, 0, static_cast<int>(left.size()));
    for (int i = 0; i < n; ++i) left[static_cast<size_t>(i)] = i;
    eng::Random r(seed);
    std::array<int, 3> out{-1, -1, -1};
    int size = n;
    for (int& slot : out) {
        if (size == 0) break;
        const uint32_t at = r.index(static_cast<uint32_t>(size));
        slot = left[at];
        std::copy(left.begin() + at + 1, left.begin() + size, left.begin() + at);
        --size;
    }
    return out;
}

void mega::_check_set(const ChallengeSet& set, int64_t now) {
    if (!main) return;
    const int n = static_cast<int>(set.rows.size());
    // An edited save may name rows outside the table or one row twice: that set is drawn again.
    bool valid = true;
    int64_t seen[3];
    for (int s = 0; s < 3; ++s) {
        seen[s] = stat(slot_key(set.index_key, s));
        if (seen[s] < 0 || seen[s] >= n) valid = false;
        for (int o = 0; o < s; ++o)
            if (seen[o] == seen[s]) valid = false;
    }
    // Only a later day or week draws: setting the clock back and forth must not pay a set twice.
    if (valid && now <= stat(set.stamp_key)) return;
    main->stats[set.stamp_key] = now;
    main->stats[set.ok_key] = 0;
    const std::array<int, 3> drawn = draw_three(static_cast<uint64_t>(now) * set.seed_mult, n);
    for (int s = 0; s < 3; ++s) {
        main->stats[slot_key(set.index_key, s)] = drawn[s];
        main->stats[slot_key(set.base_key, s)] = stat(set.rows[drawn[s]].key);
    }
    if (set.drawn_chat && main->hud) main->hud->add_chat(set.drawn_chat, RETO_GOLD);
}

void mega::_check_day() { _check_set(daily_set(), _day_num()); }

void mega::_check_week() { _check_set(weekly_set(), _week_num()); }

int mega::_prog(const ChallengeSet& set, int slot) const {
    if (slot < 0 || slot > 2) return 0;
    const int64_t idx = stat(slot_key(set.index_key, slot));
    if (idx < 0 || idx >= static_cast<int64_t>(set.rows.size())) return 0;
    const ChallengeDef& row = set.rows[static_cast<size_t>(idx)];
    const int64_t done = main->add_capped(stat(row.key), -stat(slot_key(set.base_key, slot)), 0, row.target);
    return static_cast<int>(done);
}

int mega::reto_prog(int slot) const { return main ? _prog(daily_set(), slot) : 0; }

int mega::sem_prog(int slot) const { return main ? _prog(weekly_set(), slot) : 0; }

void mega::_pay_set(const ChallengeSet& set) {
    if (!main) return;
    for (int s = 0; s < 3; ++s) {
        const int64_t bit = int64_t{1} << s;
        const int64_t ok = std::clamp<int64_t>(stat(set.ok_key), 0, ALL_DONE);
        if (ok & bit) continue;
        const int64_t idx = stat(slot_key(set.index_key, s));
        if (idx < 0 || idx >= static_cast<int64_t>(set.rows.size())) continue;
        const ChallengeDef& row = set.rows[static_cast<size_t>(idx)];
        if (_prog(set, s) < row.target) continue;
        main->stats[set.ok_key] = ok | bit;
        if (set.count_key)
            main->stats[set.count_key] = main->add_capped(stat(set.count_key), 1, 0, SaveRecord::MAX_STAT);
        main->bank = main->add_capped(main->bank, row.reward, -SaveRecord::MAX_AMOUNT, SaveRecord::MAX_AMOUNT);
        main->add_xp(set.xp);
        if (main->hud)
            main->hud->big_screen(set.headline, fmt::format("{} · +{} € al banco", row.text, main->fmt(row.reward)),
                                  set.col);
        if ((ok | bit) == ALL_DONE) {
            main->announce(set.all_feat);
            if (set.all_money > 0)
                main->bank =
                    main->add_capped(main->bank, set.all_money, -SaveRecord::MAX_AMOUNT, SaveRecord::MAX_AMOUNT);
            main->stats["sk_bonus"] = main->add_capped(stat("sk_bonus"), set.all_points, 0, SaveRecord::MAX_STAT);
            if (main->hud) main->hud->add_chat(set.all_chat, set.col);
        }
        main->_save();
    }
}

void mega::_check_retos() {
    _check_day();
    _pay_set(daily_set());
}

void mega::_check_semana() {
    _check_week();
    _pay_set(weekly_set());
}

}  // namespace vq
