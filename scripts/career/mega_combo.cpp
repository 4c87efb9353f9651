// The chaos combo, the districts of the city and the police radio.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "core/scene_tree.h"
#include "core/time_scale.h"
#include "interface/hud.h"
#include "online/net.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/control.h"
#include "ui/label.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr double SNAP_PERIOD = 0.2;
constexpr double SLOWMO_SCALE = 0.3;
constexpr double SLOWMO_REAL = 0.45;
constexpr double HELP_WAIT = 120.0;
constexpr eng::Color RADIO_BLUE{0.55f, 0.75f, 1.0f};
constexpr eng::Color SWAT_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color HELP_GOLD{1.0f, 0.82f, 0.3f};
constexpr eng::Color COMBO_END{1.0f, 0.6f, 0.15f};
constexpr std::array<const char*, 3> RADIO_LINES{
    "Central: sospechoso visto en {}, va {}.",
    "A todas las unidades: {}, sospechoso {}.",
    "Aquí Central, refuerzos a {}. El sospechoso va {}.",
};

std::string lower(std::string s) {
    // The type names are plain ASCII capitals but for accented letters, which stay.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

// Cuts the city into four quarters about its middle: x past half the size adds 1 to the index and
// z past it adds 2, so a point past both reads DISTRICTS[3]. A point exactly on the middle counts
// as the lower half. Without a city the size comes from the block constants.
std::string mega::district(const eng::Vec3& p) const {
    const double half = (main && main->city ? main->city->size : city::BLOCKS * city::CELL + city::ROAD) / 2.0;
    const int i = (p.x > half ? 1 : 0) + (p.z > half ? 2 : 0);
    return DISTRICTS[static_cast<size_t>(i)];
}

// No crime is reported to this method. It finds them by comparing the saved counters with its last
// snapshot, then redraws the streak panel and lets _end_combo pay when the time window runs out.
void mega::_combo(double delta) {
    if (!main) return;
    snap_t -= delta;
    if (snap_t <= 0.0) {
        snap_t = SNAP_PERIOD;
        int64_t gain = 0;
        std::string kind;
        for (const char* key : CRIMES) {
            const int64_t now = stat(key);
            auto it = snap.find(key);
            // A counter seen for the first time is compared with itself, so crimes already in a
            // loaded save do not start a streak.
            const int64_t was = it == snap.end() ? now : it->second;
            if (now > was) {
                // An edited save can hold anything: a rise never overflows the count.
                gain = main::add_capped(gain, now - was, 0, 1'000'000);
                // If two counters rise by 2 and 1 in one check, the gain is 3, but the one later
                // in CRIMES alone picks the reaction below.
                kind = key;
            }
            snap[key] = now;
        }
        if (gain > 0) {
            if (kind == "patrullas") {
                _slowmo();
            } else if (kind == "golpes") {
                market_news(0, -0.15, "golpe al Banco Sombra");
            } else if (kind == "coches") {
                market_news(1, 0.02, "más demanda de coches");
            } else if (kind == "furgones") {
                market_news(2, -0.07, "furgón blindado asaltado");
            } else if (kind == "robos") {
                market_news(3, -0.03, "otro atraco en la ciudad");
            }
            combo = main::add_capped(combo, gain, 0, 1'000'000);
            combo_t = COMBO_WINDOW;
            if (combo >= 2) {
                if (main->sfx) main->sfx->play("checkpoint", -8.0);
                if (main->hud) main->hud->shake(0.15);
            }
        }
    }
    if (combo_t <= 0.0) return;
    combo_t -= delta;
    // The multiplier stops at 6 while the count goes on. The title's green channel follows it,
    // from 0.75 at x1 down to 0.25 at x6.
    const int64_t mult = std::min<int64_t>(combo, 6);
    if (auto* t = combo_title.get()) {
        t->set_text(fmt::format("RACHA DE CAOS  x{}", mult));
        t->set_font_color({1.0f, static_cast<float>(0.85 - 0.1 * static_cast<double>(mult)), 0.2f, 1.0f});
        const float s = static_cast<float>(1.0 + 0.04 * std::sin(12.0 * main->run_t));
        t->set_pivot_offset(t->size() * 0.5f);
        t->set_scale({s, s});
    }
    if (auto* sub = combo_sub.get()) sub->set_text(fmt::format("{} delitos seguidos · sigue para no perderla", combo));
    if (auto* f = combo_fill.get())
        f->set_anchor(eng::kRight, static_cast<float>(std::clamp(combo_t / COMBO_WINDOW, 0.0, 1.0)));
    // This is reached once per streak: the early return above skips later calls until a new crime
    // refills the window, so the reward is not paid again.
    if (combo_t <= 0.0) {
        combo_t = 0.0;
        _end_combo();
    }
    if (auto* b = combo_box.get()) b->set_visible(combo >= 2 && combo_t > 0.0);
}

// Pays a streak of two or more and resets the count; a lone crime ends without reward. A count of
// 4 gives 4 * 220 * 4 = 3520 money and 140 experience. A count of 30 gives 25 * 220 * 6 = 33000
// and 1050, since money stops growing at 25 crimes.
void mega::_end_combo() {
    if (main && combo >= 2) {
        const int64_t mult = std::min<int64_t>(combo, 6);
        const int64_t bonus = std::min<int64_t>(combo, 25) * 220 * mult;
        const int64_t xp = main::add_capped(0, combo, 0, 1'000'000) * 35;
        main->money = main::add_capped(main->money, bonus, 0, SaveRecord::MAX_AMOUNT);
        main->stats["racha_max"] = std::max(stat("racha_max"), combo);
        if (mult >= 3) main->stats["rachas"] = stat("rachas") + 1;
        if (mult >= 5) main->announce(fmt::format("ha montado una RACHA DE CAOS x{} ({} delitos)", mult, combo));
        if (main->hud)
            main->hud->big_screen(fmt::format("RACHA x{}", combo),
                                  fmt::format("{} delitos · +{} € · +{} XP", combo, main::fmt(bonus), xp), COMBO_END);
        if (main->sfx) main->sfx->play("levelup", -6.0);
        // Experience last: it saves, and the save should hold the rest of the reward.
        main->add_xp(xp);
    }
    combo = 0;
}

void mega::_slowmo() {
    if (!main || quiet || (main->net && main->net->can_send()) || !tree()) return;
    // Its own slot: a pause, photo mode or banner begun meanwhile outlives it.
    tree()->time_scale().set_for(eng::TimeSource::ChaosCombo, SLOWMO_SCALE, SLOWMO_REAL);
}

// Compares the wanted level with that of the previous call. A rise gives a sighting, a steady or
// falling level above zero repeats one when radio_t runs out, and a fall to zero announces the
// loss.
void mega::_police_radio(double delta) {
    if (!main) return;
    radio_t -= delta;
    const int stars = main->wanted;
    const player* p = main->player.get();
    const eng::Vec3 at = p ? p->global_position() : eng::Vec3(0.0f);
    auto how = [&] {
        const car* c = p ? p->vehicle.get() : nullptr;
        return c ? "en un " + lower(c->type_name()) : std::string("a pie");
    };
    auto feed = [&](const std::string& text, const eng::Color& col) {
        if (main->hud) main->hud->add_feed(text, col);
    };
    if (stars > last_wanted) {
        const auto* line = RADIO_LINES[eng::rng().index(static_cast<uint32_t>(RADIO_LINES.size()))];
        // The template is picked at run time, so fmt cannot check it at compile time. A line added
        // to RADIO_LINES must take at most these two arguments, place first, or formatting throws.
        feed("[RADIO] " + fmt::format(fmt::runtime(line), district(at), how()), RADIO_BLUE);
        if (stars >= 5 && last_wanted < 5) feed("[RADIO] Central: autorizado el equipo SWAT.", SWAT_RED);
        radio_t = RADIO_PERIOD;
    } else if (stars > 0 && radio_t <= 0.0) {
        radio_t = RADIO_PERIOD;
        feed(fmt::format("[RADIO] Último avistamiento en {}, {}.", district(at), how()), RADIO_BLUE);
    } else if (stars == 0 && last_wanted > 0) {
        feed("[RADIO] Central: perdido el sospechoso. Volved a patrullar.", RADIO_BLUE);
    }
    // Friends are called when the level crosses 3, not while it stays there, and at most once in
    // 120 seconds of run_t. Going from 2 to 5 in one step also counts as crossing.
    if (stars >= 3 && last_wanted < 3 && main->net && main->net->can_send() && main->run_t >= help_cd) {
        help_cd = main->run_t + HELP_WAIT;
        main->announce(fmt::format("necesita refuerzos con {} estrellas en {} [w:{}:{}]", stars, district(at),
                                   static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.z))));
        feed("Has avisado a tus amigos: saben dónde estás", HELP_GOLD);
    }
    // Stored last, because the tests above need the old level.
    last_wanted = stars;
}

}  // namespace vq
