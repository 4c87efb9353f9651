/*
 * Runs a story line as a cycle of offer, acceptance, measuring and payment. item() builds the menu
 * row whose button calls start(), which raises the active flag and stores the counter's value;
 * tick() then leads to examine(), which pays once progress() reaches the count and moves to the
 * next mission. The current mission is worked out from the stats on each call, so no second copy
 * can drift from the save.
 */
#include "activities/story_machine.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/extras.h"
#include "core/scene_tree.h"
#include "core/timer.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/font.h"

namespace vq {

int64_t story_machine::stat(const char* key) const { return main ? main->stat(key) : 0; }

void story_machine::add_keys() {
    if (!main) return;
    // try_emplace leaves existing values alone, so a loaded game keeps its place.
    for (const char* k : {line.key, line.on_key, line.base_key}) main->stats.try_emplace(k, 0);
}

int story_machine::idx() const {
    // A stored 9 in a six-mission line reads as 6, which is finished; without the clamp it would
    // index past the table.
    return static_cast<int>(std::clamp<int64_t>(stat(line.key), 0, static_cast<int64_t>(size())));
}

bool story_machine::active() const { return stat(line.on_key) == 1 && !finished(); }

const StoryMission* story_machine::current() const {
    return finished() ? nullptr : &line.story[static_cast<size_t>(idx())];
}

int64_t story_machine::progress() const {
    const StoryMission* m = current();
    if (!m || !active()) return 0;
    const int64_t v = stat(m->stat);
    // Counters are held to the save's bounds, so the difference cannot overflow.
    const int64_t p = (line.reads_abs && m->abs) ? v : v - stat(line.base_key);
    // Held at both ends: base 12, counter 25 and count 8 give 13, shown as 8, and a counter that
    // fell below its base shows 0.
    return std::clamp<int64_t>(p, 0, m->n);
}

std::vector<std::string> story_machine::intro_lines(const StoryMission& m) {
    std::vector<std::string> out;
    for (const char* l : m.intro)
        if (l) out.emplace_back(l);
    return out;
}

std::string story_machine::text() const {
    const StoryMission* m = current();
    if (!m || !active()) return {};
    return fmt::format(fmt::runtime(line.objective), m->t, m->goal, progress(), m->n);
}

PlaceItem story_machine::item() {
    PlaceItem it;
    it.price = -1;
    const StoryMission* m = current();
    // No mission left means the line is done; a mission with its condition unmet means locked.
    // Either way the row has no action.
    if (!m || (line.offered && main && !line.offered(*main))) {
        it.name = m ? line.locked_name : line.done_name;
        it.desc = m ? line.locked_desc : line.done_desc;
        it.label = shop::NO_BUTTON;
        it.enabled = false;
        return it;
    }
    const int i = idx();
    it.name = fmt::format(fmt::runtime(line.row_name), i + 1, size(), m->t);
    // The buttons can outlast the node that holds this machine, so each callback tests this weak
    // handle before it touches any member, main included.
    eng::Weak<eng::Node> alive(owner);
    if (active()) {
        it.desc = fmt::format(fmt::runtime(line.desc_active), m->goal, progress(), m->n, main::fmt(m->pay));
        it.label = "Recordar";
        it.cb = [this, alive, m] {
            if (!alive || !main) return;
            if (main->shop) main->shop->close();
            const std::vector<std::string> intro = intro_lines(*m);
            // The reminder repeats just the last intro line.
            if (!intro.empty()) say({intro.back()});
        };
    } else {
        it.desc = fmt::format(fmt::runtime(line.desc_offer), m->goal, main::fmt(m->pay));
        it.label = "Aceptar";
        it.cb = [this, alive] {
            if (!alive || !main) return;
            if (main->shop) main->shop->close();
            start();
        };
    }
    return it;
}

void story_machine::say(const std::vector<std::string>& lines) {
    if (main && main->extras) main->extras->say(line.who, lines);
}

// Refuses while a mission is active, since accepting again would reset the base and lose the
// progress made. It does not test the unlock condition; item() does that.
void story_machine::start() {
    const StoryMission* m = current();
    if (!main || !m || active()) return;
    main->stats[line.on_key] = 1;
    main->stats[line.base_key] = stat(m->stat);
    if (main->hud)
        main->hud->big_screen(fmt::format(fmt::runtime(line.headline), eng::to_upper(m->t), idx() + 1), m->goal,
                              line.accept_color);
    if (main->sfx) main->sfx->play("checkpoint");
    say(intro_lines(*m));
    main->_save();
}

void story_machine::tick(double delta) {
    // A delta of minus infinity would leave the countdown infinite and end the examinations.
    if (!std::isfinite(delta)) return;
    check_t -= delta;
    if (check_t > 0.0) return;
    // Restarted in full, so a long frame brings one examination, not several.
    check_t = line.every;
    examine();
}

void story_machine::examine() {
    const StoryMission* m = current();
    if (!main || !m || !active() || progress() < m->n) return;
    // Taken before the key moves on, because idx() then names the next mission. XP and the
    // last-mission test both need the old index.
    const int i = idx();
    const bool last = i + 1 >= size();
    // Dropping the flag makes the next mission wait for its own acceptance.
    main->stats[line.on_key] = 0;
    main->stats[line.key] = i + 1;
    // Into the bank only: a story's pay is not money earned on the street.
    main->bank = main::add_capped(main->bank, m->pay, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(line.xp_base + line.xp_step * i);
    if (main->hud)
        main->hud->big_screen("MISIÓN COMPLETADA", fmt::format("{} · +{} € al banco", m->t, main::fmt(m->pay)),
                              line.done_color);
    if (main->sfx) main->sfx->play("levelup");
    std::vector<std::string> said{m->end};
    if (!last && line.closing) said.emplace_back(line.closing);
    say(said);
    if (last && line.feat) main->announce(line.feat);
    if (last && line.curtain && main->tree()) {
        // The callback captures the root and not this machine, so it needs nothing from here when
        // the delay ends.
        vq::main* root = main;
        main->tree()->create_timer(CURTAIN_DELAY, eng::TimeBase::Game, root)->then([root] {
            root->dramatic("FIN", "Gracias por jugar a Vorsa Quelmo · la ciudad sigue siendo tuya", CURTAIN_GOLD);
        });
    }
    main->_save();
}

}  // namespace vq
