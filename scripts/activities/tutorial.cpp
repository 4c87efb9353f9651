/*
 * Leads a new player through five lessons, with the number passed kept in the stats key tuto.
 * tick() asks passes() about the step under way, moves the key on, takes a new snapshot() for the
 * next test and saves. text() and target() read the same table row to give the objective and, for
 * some steps, a place to go. A value of 5 or more means it is over, whether finished or skipped.
 */
#include "activities/tutorial.h"

#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "combat/weapons.h"
#include "interface/hud.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/city.h"

namespace vq {

void tutorial::_ready() {
    if (!main) return;
    // A player who has already robbed needs no lessons.
    if (!main->stats.count("tuto")) main->stats["tuto"] = main->stat("robos") > 0 ? SKIPPED : 0;
    // The base is not saved, so after a load the step counts from the counters as loaded.
    snapshot();
}

int64_t tutorial::step() const {
    if (!main) return SKIPPED;
    auto it = main->stats.find("tuto");
    if (it == main->stats.end()) return SKIPPED;
    // Negative values read as 0; with active() bounding the top, the step can index STEPS
    // directly.
    return it->second < 0 ? 0 : it->second;
}

bool tutorial::active() const { return step() < FINISHED; }

std::string tutorial::text() const {
    if (!active()) return {};
    const int64_t s = step();
    return fmt::format("TUTORIAL {}/{} · {}", s + 1, STEPS.size(), STEPS[static_cast<size_t>(s)].text);
}

std::optional<eng::Vec3> tutorial::target() const {
    if (!active()) return std::nullopt;
    const std::string_view test = STEPS[static_cast<size_t>(step())].test;
    if (test == "banco") return main->_poi_named("TU GUARIDA");
    if (test == "arma") return main->_poi_named("ARMERÍA");
    if (test != "robo") return std::nullopt;
    const city* c = main->city.get();
    const player* p = main->player.get();
    if (!c || !p) return std::nullopt;
    const eng::Vec3 at = p->global_position();
    const int rank = main->rank();
    std::optional<eng::Vec3> best;
    float best_d = std::numeric_limits<float>::infinity();
    // Picks the nearest shop within the player's rank: a cash machine at 5 m is passed over for a
    // shop at 40 m. If none qualifies the result stays empty.
    for (const RobSpot& s : c->rob_spots) {
        // Cash machines are no lesson in robbing a shop.
        if (s.rank > rank || std::string_view(s.name).starts_with("Cajero")) continue;
        const float d = glm::distance(s.pos, at);
        if (d < best_d) best_d = d, best = s.pos;
    }
    return best;
}

void tutorial::snapshot() {
    if (!main) return;
    base = {main->stat("coches"), main->stat("robos"), main->stat("escapes"), main->bank};
}

bool tutorial::passes() const {
    if (!active()) return false;
    const std::string_view test = STEPS[static_cast<size_t>(step())].test;
    if (test == "coche") {
        const player* p = main->player.get();
        // Sitting in a vehicle already counts, even if the counter has not risen.
        return (p && p->in_vehicle()) || main->stat("coches") > base.coches;
    }
    if (test == "robo") return main->stat("robos") > base.robos;
    if (test == "escape") return main->wanted == 0;
    // Any rise over the base passes. Withdrawing first does not lower the bar: from a base of 500,
    // taking out 200 means putting back more than 200.
    if (test == "banco") return main->bank > base.bank;
    if (test == "arma") {
        const weapons* w = main->weapons.get();
        return w && !w->owned.empty();
    }
    return false;
}

void tutorial::tick(double) {
    if (!main || !passes()) return;
    const int64_t next = step() + 1;
    main->stats["tuto"] = next;
    snapshot();
    if (main->sfx) main->sfx->play("checkpoint", CHECKPOINT_DB);
    // This test also keeps STEPS[next] in the other branch inside the table.
    if (next >= FINISHED) {
        // Into the bank only: no experience, and nothing counts as earned.
        main->bank = main::add_capped(main->bank, PRIZE, 0, SaveRecord::MAX_AMOUNT);
        // Taken again because the prize has just changed the bank.
        snapshot();
        if (main->hud)
            main->hud->big_screen("¡TUTORIAL COMPLETADO!", "+2.000 € al banco · pulsa [J] para ver qué más hacer", GREEN);
    } else if (main->hud) {
        main->hud->show_msg(std::string("Bien hecho · siguiente: ") + STEPS[static_cast<size_t>(next)].text, GREEN,
                            4.0);
    }
    main->_save();
}

void tutorial::skip() {
    if (!main) return;
    // SKIPPED lies beyond FINISHED, so the tutorial ends without the prize, which tick() alone
    // pays.
    main->stats["tuto"] = SKIPPED;
    main->_save();
}

}  // namespace vq
