// Small watchers of the career layer: hints for special vehicles, the shop clerk who
// fights back, and the morning newspaper that sums up yesterday's crimes.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"

namespace vq {

namespace {
constexpr eng::Color HINT_BLUE{0.8f, 0.9f, 1.0f};
constexpr eng::Color CLERK_GREY{0.6f, 0.6f, 0.6f};
constexpr eng::Color CLERK_ORANGE{1.0f, 0.5f, 0.35f};
constexpr eng::Color NEWSPRINT{0.95f, 0.92f, 0.8f};
constexpr eng::Color FEED_PAPER{0.9f, 0.88f, 0.8f};

struct VehicleHint {
    const char* type_id;
    const char* text;
};
constexpr std::array<VehicleHint, 7> HINTS{{
    {"helicoptero",
     "Helicóptero: Espacio sube, Shift baja, W y S avanzan y retroceden, A y D giran. F en el aire: saltar"},
    {"tanque", "Tanque: clic izquierdo dispara un cañonazo hacia donde apunta la cámara"},
    {"policia", "Coche patrulla: pulsa [E] sin estrellas para empezar el modo justiciero"},
    {"autobus", "Autobús: pulsa [E] para empezar una ruta de autobús"},
    {"camion", "Camión: pulsa [E] para empezar un trabajo de camionero"},
    {"lancha", "Lancha: hay una isla del tesoro al sur de la ciudad. ¡Ve a verla!"},
    {"jetski", "Moto de agua: hay una isla del tesoro al sur de la ciudad. ¡Ve a verla!"},
}};
constexpr int HINT_SHOWINGS = 3;

// Chance of a clerk drawing a shotgun on Fácil, Normal and Difícil.
constexpr std::array<double, 3> CLERK_CHANCE{0.1, 0.2, 0.35};
constexpr int CLERK_MAX_STARS = 4;
constexpr float CLERK_AHEAD = 4.0f;
constexpr double CLERK_GONE = 100.0;
constexpr double CLERK_RANGE = 34.0;
constexpr double CLERK_LINGER = 120.0;

constexpr double EDITION_AT = 0.083;  // about 08:00 of game time
}  // namespace

// ---- vehicle hints ------------------------------------------------------------------

void mega::_vehicle_hints() {
    // Runs the hint once per change of vehicle. The current car is compared with last_vehicle, so
    // a player who stays seated gets no second message.
    if (!main) return;
    const player* p = main->player.get();
    car* v = p ? p->vehicle.get() : nullptr;
    if (v == last_vehicle.get()) return;
    // Stored before the null test, so getting out is remembered too: car A, on foot, car A again
    // counts as two entries and uses up two showings.
    last_vehicle = v;
    if (!v) return;
    const auto* hint = std::find_if(HINTS.begin(), HINTS.end(),
                                    [v](const VehicleHint& h) { return v->type_id == h.type_id; });
    if (hint == HINTS.end()) return;
    // The counter's name is built from the type id, so renaming an id in HINTS starts its count
    // again at zero.
    const std::string key = std::string("pista_") + hint->type_id;
    // An edited count below 0 counts from 0.
    const int64_t shown = std::max<int64_t>(0, stat(key));
    // Counts 0, 1 and 2 still show the text; from 3 on the hint stays silent.
    if (shown >= HINT_SHOWINGS) return;
    if (main->hud) main->hud->show_msg(hint->text, HINT_BLUE, 4.0);
    main->stats[key] = shown + 1;
}

// ---- armed shop clerk -----------------------------------------------------------------

void mega::_armed_clerk() {
    if (!main) return;
    const player* p = main->player.get();
    const double now = tree() ? tree()->game_time() : 0.0;
    // A clerk has no time of its own: it goes once the player has left it behind.
    std::erase_if(clerks, [&](const Clerk& c) {
        // The list holds handles, not pointers: a clerk that was freed elsewhere casts to null
        // here and its entry is dropped.
        auto* n = dynamic_cast<npc_mega*>(c.npc.get());
        if (!n || n->is_queued_for_deletion()) return true;
        if (!p) return false;
        const double d = glm::distance(n->global_position(), p->global_position());
        // At 50 units a clerk stays for the first 120 seconds and is then removed, because 50 is
        // beyond 34. At 20 units he stays however long it has been, and past 100 he goes at once.
        if (d > CLERK_GONE || (now - c.since >= CLERK_LINGER && d > CLERK_RANGE)) {
            n->queue_free();
            return true;
        }
        return false;
    });

    const bool robbing = main->rob_ratio > 0.0;
    // True only on the frame where rob_ratio rises from zero. clerk_robbing is updated before any
    // of the returns below, so one robbery gets one roll, and a start at four stars or more is
    // used up without one.
    const bool begins = robbing && !clerk_robbing;
    clerk_robbing = robbing;
    if (!begins || !p || main->wanted >= CLERK_MAX_STARS) return;
    // diff() is clamped to 0..2 because it indexes the three chances directly.
    if (!eng::rng().chance(CLERK_CHANCE[static_cast<size_t>(std::clamp(diff(), 0, 2))])) return;
    const eng::Vec3 at = p->global_position() + CLERK_AHEAD * p->facing();
    npc_mega* n = spawn_npc_ex("escort", at, "¡DEPENDIENTE ARMADO!", CLERK_GREY);
    if (!n) return;
    n->is_hostile = true;
    n->health = 45.0;
    // The spawn time goes in with the handle; the sweep at the top of this method measures the
    // clerk's stay from it.
    clerks.push_back({n->handle(), now});
    if (main->hud) main->hud->add_feed("¡El dependiente saca una escopeta!", CLERK_ORANGE);
}

// ---- the daily newspaper -----------------------------------------------------------------

void mega::_newspaper() {
    if (!main) return;
    const double tod = main->time_of_day;
    // The first call only takes the counters as a baseline, and the second only records a time. An
    // edition can therefore appear from the third call on, which keeps loading a game just before
    // the hour from printing one straight away.
    if (paper_frames == 0) {
        for (size_t i = 0; i < PAPER_KEYS.size(); ++i) paper[i] = stat(PAPER_KEYS[i]);
        tod_prev = tod;
        paper_frames = 1;
        return;
    }
    // Fires when the clock passes the mark between two calls: 0.082 then 0.084 prints. The wrap
    // from 0.99 to 0.01 does not, since the new time is still below the mark.
    const bool edition = paper_frames >= 2 && tod_prev < EDITION_AT && tod >= EDITION_AT;
    tod_prev = tod;
    paper_frames = 2;
    if (!edition) return;

    std::array<int64_t, PAPER_KEYS.size()> rise{};
    int64_t total = 0;
    for (size_t i = 0; i < PAPER_KEYS.size(); ++i) {
        const int64_t now = stat(PAPER_KEYS[i]);
        // A counter that went down (an edited save) rose by nothing.
        rise[i] = now > paper[i] ? now - paper[i] : 0;
        total = main->add_capped(total, rise[i], 0, std::numeric_limits<int64_t>::max());
        // The baseline moves at every edition hour, even when nothing is printed, so each paper
        // covers only the time since the last one.
        paper[i] = now;
    }
    if (total == 0) return;
    // Looks up a rise by counter name; a name that PAPER_KEYS lacks reads as 0.
    auto rose = [&](const char* key) {
        for (size_t i = 0; i < PAPER_KEYS.size(); ++i)
            if (std::string_view(PAPER_KEYS[i]) == key) return rise[i];
        return int64_t{0};
    };
    std::string title;
    // The first test that holds picks the headline, so order is priority. With 2 patrols and 4
    // robberies the patrols win; with 1 patrol and 4 robberies the shops do.
    if (rose("golpes_fases") > 0)
        title = "GOLPE MILLONARIO EN LA CIUDAD: LA BANDA SE ESFUMA CON EL BOTÍN";
    else if (rose("patrullas") >= 2)
        title = fmt::format("NOCHE NEGRA PARA LA POLICÍA: {} PATRULLAS DESTROZADAS", rose("patrullas"));
    else if (rose("robos") >= 3)
        title = fmt::format("OLA DE ATRACOS: {} TIENDAS ASALTADAS EN UN DÍA", rose("robos"));
    else if (rose("coches") >= 5)
        title = fmt::format("{} COCHES ROBADOS EN UN SOLO DÍA", rose("coches"));
    else
        title = "JORNADA MOVIDA EN LAS CALLES DE LA CIUDAD";
    if (main->hud) {
        main->hud->big_screen("EL DIARIO SOMBRA", title, NEWSPRINT);
        main->hud->add_feed(fmt::format("Diario Sombra: {} atracos, {} coches, {} patrullas, {} escapes ayer",
                                        rose("robos"), rose("coches"), rose("patrullas"), rose("escapes")),
                            FEED_PAPER);
    }
}

}  // namespace vq
