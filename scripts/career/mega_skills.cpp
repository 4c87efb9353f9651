/*
 * Turns saved numbers into the player's skill levels, difficulty, prestige and weekend party, and
 * into the factors other code multiplies by. Points come from rank, experience and prestige
 * bonuses, and what is free is worked out afresh from the stored levels, so no separate balance
 * can drift. Learning and prestige write to main->stats and save at once. The two steps that take
 * part in play adjust the driven car to the driving skill and launch fireworks on party nights.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "core/haptics.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "os/random.h"
#include "os/switches.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"

namespace vq {

namespace {
constexpr eng::Color PRESTIGE_GOLD{1.0f, 0.85f, 0.3f};

// Looks only at direct children of main and returns the first match, or null if there is none.
firework_source* fireworks_of(vq::main* m) {
    if (!m) return nullptr;
    for (const auto& c : m->children())
        if (auto* f = dynamic_cast<firework_source*>(c.get())) return f;
    return nullptr;
}
}  // namespace

int mega::sk(const std::string& id) const {
    // Clamped on reading, so a saved value outside the range cannot give a level below 0 or above
    // MAX_SK.
    return static_cast<int>(std::clamp<int64_t>(stat("sk_" + id), 0, MAX_SK));
}

int mega::points_total() const {
    if (!main) return 0;
    const int64_t from_xp = std::max<int64_t>(main->xp, 0) / 3000;
    const int64_t bonus = std::clamp<int64_t>(stat("sk_bonus"), 0, 1'000'000);
    // Rank 4 with 9500 xp and a bonus of 2 gives 4 + 3 + 2 = 9 points. The cap keeps the sum
    // within an int.
    return static_cast<int>(std::min<int64_t>(main->rank() + from_xp + bonus, 1'000'000'000));
}

int mega::points_free() const {
    int used = 0;
    for (const SkillDef& s : SKILLS) used += sk(s.id);
    // Prestige resets xp but keeps learned levels, so more points can be in use than the total now
    // grants. That reads as none free, not as a negative number.
    return std::max(0, points_total() - used);
}

double mega::dmg_mult() const { return 1.0 + 0.08 * sk("punteria"); }

double mega::stealth() const {
    static constexpr double BY_DIFF[3] = {3.0, 0.0, -2.0};
    // Level 1 on the lowest difficulty in fog gives 1 + 3 + 3 = 7. diff() stays within 0 to 2, so
    // the table index is always valid.
    return sk("sigilo") + BY_DIFF[diff()] + (fog_extra > 0.01 ? 3.0 : 0.0);
}

double mega::toughness() const {
    static constexpr double BY_DIFF[3] = {0.6, 1.0, 1.4};
    // Each level takes 6 % off before difficulty scales it: level 1 on the highest setting gives
    // 0.94 * 1.4 = 1.316.
    return (1.0 - 0.06 * sk("aguante")) * BY_DIFF[diff()];
}

int64_t mega::discount(int64_t price) const {
    // Halves away from zero.
    return std::llround(static_cast<double>(price) * (1.0 - 0.04 * sk("labia")));
}

int mega::diff() const {
    auto it = main ? main->stats.find("dificultad") : std::map<std::string, int64_t>::const_iterator{};
    // A save without a stored difficulty plays on the middle setting.
    if (!main || it == main->stats.end()) return 1;
    return static_cast<int>(std::clamp<int64_t>(it->second, 0, 2));
}

int64_t mega::prest() const { return std::max<int64_t>(stat("prestigio"), 0); }

// An edited value other than 0 or 1 reads as on, like the settings row shows it.
bool mega::saver() const { return stat("ahorro") != 0; }

bool mega::fiesta() const {
    const uint64_t now = eng::clock().ms_since_start();
    // The calendar is read at most about once a minute, since _fiesta_tick asks on every call. A
    // change of day can therefore show up to a minute late.
    if (!fiesta_known_ || now - fiesta_ms_ > 60'000) {
        const int wd = eng::clock().local_datetime().weekday;
        fiesta_cached_ = wd == 0 || wd == 6;
        fiesta_ms_ = now;
        fiesta_known_ = true;
    }
    return fiesta_cached_;
}

void mega::buzz(int ms) {
    if (!eng::has_feature("mobile") || stat("vibracion_off") != 0) return;
    eng::vibrate(ms);
}

void mega::_learn(const std::string& id) {
    if (!main || points_free() <= 0 || sk(id) >= MAX_SK) return;
    // points_free counts only the ids in SKILLS, so a level stored under any other id would cost
    // nothing.
    if (std::none_of(SKILLS.begin(), SKILLS.end(), [&](const SkillDef& s) { return id == s.id; })) return;
    main->stats["sk_" + id] = sk(id) + 1;
    if (main->sfx) main->sfx->play("levelup", -6.0);
    main->_save();
    open_menu("habilidades");
}

void mega::prestige_up() {
    if (!main || main->rank() < static_cast<int>(main->RANKS.size()) - 1) return;
    const int64_t level = main->add_capped(prest(), 1, 0, SaveRecord::MAX_STAT);
    main->stats["prestigio"] = level;
    // The bonus has its own stat, so these two points outlast the xp reset on the next line.
    main->stats["sk_bonus"] = main->add_capped(stat("sk_bonus"), 2, 0, SaveRecord::MAX_STAT);
    main->xp = 0;
    if (auto* s = main->shop.get()) s->close();
    // The level is capped at a tenth of MAX_STAT before it is multiplied by 10, so the percentage
    // shown stays in range; level 3 reads as 30 %.
    main->dramatic(fmt::format("PRESTIGIO {}", level),
                   fmt::format("Vuelves a Novato · +{} % de dinero para siempre · +2 puntos de habilidad",
                               main->add_capped(level, 0, 0, SaveRecord::MAX_STAT / 10) * 10),
                   PRESTIGE_GOLD);
    main->announce(fmt::format("ha alcanzado el PRESTIGIO {}", level));
    if (main->sfx) main->sfx->play("levelup");
    if (auto* p = main->player.get(); p && tree()) {
        const eng::Vec3 at = p->global_position();
        for (int k = 0; k < 14; ++k) {
            const eng::Vec3 off(static_cast<float>(eng::rng().uniform(-60.0, 60.0)),
                                static_cast<float>(eng::rng().uniform(60.0, 110.0)),
                                static_cast<float>(eng::rng().uniform(-60.0, 60.0)));
            // The bursts go off 0.25 seconds apart around the spot where prestige was reached,
            // even if the player moves on. The source is looked up when each one fires, as it may
            // be gone by then.
            tree()->after(k * 0.25, [this, at, off] {
                if (auto* f = fireworks_of(main)) f->_firework(at + off);
            }, this);
        }
    }
    main->_save();
}

void mega::_skills_apply() {
    if (!main) return;
    auto* p = main->player.get();
    car* v = p ? p->vehicle.get() : nullptr;
    if (!v) return;
    const int level = sk("volante");
    // The tag records the level already built into this car's figures, so each vehicle carries its
    // own state.
    const int had = static_cast<int>(std::clamp(v->tag("sk_v", 0.0), 0.0, static_cast<double>(MAX_SK)));
    if (had == level) return;
    // Divides out the old bonus while applying the new one: going from level 1 to 2 multiplies by
    // 1.10 / 1.05. Applying the full bonus again would compound it on each call.
    const double f = (1.0 + 0.05 * level) / (1.0 + 0.05 * had);
    v->max_speed *= f;
    v->accel *= f;
    v->set_tag("sk_v", level);
}

void mega::_fiesta_tick(double delta) {
    if (!main || !fiesta() || !main->is_night || saver()) return;
    fest_fw -= delta;
    if (fest_fw > 0.0) return;
    // Set before the checks below, so a missing player or source waits a whole interval before the
    // next try.
    fest_fw = eng::rng().uniform(4.0, 9.0);
    auto* p = main->player.get();
    auto* f = fireworks_of(main);
    if (!p || !f) return;
    f->_firework(p->global_position() + eng::Vec3(static_cast<float>(eng::rng().uniform(-120.0, 120.0)),
                                                  static_cast<float>(eng::rng().uniform(90.0, 140.0)),
                                                  static_cast<float>(eng::rng().uniform(-120.0, 120.0))));
}

}  // namespace vq
