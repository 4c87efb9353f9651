/*
 * Exercises three steps of the career layer, called directly with the game state set by hand:
 * vehicle hints, the armed clerk a robbery may bring, and the morning newspaper. Each step
 * compares the current state with what it remembers from earlier calls, so the order of calls
 * matters: leaving a vehicle, ending a robbery or going round the clock lets it act again. Results
 * are read from the HUD's lines, the stats and the layer's list of characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "career/career_fixture.h"
#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "vehicles/car.h"

using vq::car;
using vqtest::Career;

namespace {

size_t msgs(const Career& w) {
    size_t n = 0;
    for (const auto& l : w.g.m->hud->lines) n += l.kind == "msg";
    return n;
}

// The player's vehicle as the hint step sees it: none, or a new one of a type.
void sit_in(Career& w, car* c) {
    // The step reacts to a change of vehicle between calls, so the same car passed twice in a row
    // counts as one entry.
    w.g.m->player->vehicle = c;
    w.k->_vehicle_hints();
}

car* vehicle(Career& w, const std::string& type) {
    return w.g.m->_spawn_car(w.g.m->player->global_position() + eng::Vec3(5.0f, 0.6f, 0.0f), 0.0f, false,
                             vq::origin::event, type);
}

std::vector<vq::npc_mega*> clerks(const Career& w) {
    std::vector<vq::npc_mega*> out;
    // A removed character can still be in the list while it waits for deletion, so those are
    // skipped. The tag text tells clerks from other characters of the same type.
    for (const auto& h : w.k->npcs)
        if (auto* n = dynamic_cast<vq::npc_mega*>(h.get()); n && !n->is_queued_for_deletion() &&
                                                           n->tag_text == "¡DEPENDIENTE ARMADO!")
            out.push_back(n);
    return out;
}

// Seeds the global generator so that the next draw passes (or fails) a chance of p.
void next_chance(double p, bool pass) {
    // Tries seeds on a separate generator until its first draw comes out as wanted, then gives
    // that seed to the global one. Call this right before the step under test, since any draw in
    // between uses the result up, and keep p strictly between 0 and 1 so that a matching seed
    // exists.
    for (uint64_t s = 1;; ++s) {
        eng::Random probe(s);
        if (probe.chance(p) == pass) {
            eng::rng().set_seed(s);
            return;
        }
    }
}

}  // namespace

// ---- vehicle hints -------------------------------------------------------------------

TEST(VehicleHints, EachTypeShowsItsHintOnEntryAtMostThreeTimes) {
    Career w;
    car* heli = vehicle(w, "helicoptero");
    const size_t start = msgs(w);
    sit_in(w, heli);
    sit_in(w, heli);  // still inside: nothing new
    EXPECT_EQ(msgs(w), start + 1);
    EXPECT_EQ(w.g.m->stat("pista_helicoptero"), 1);
    EXPECT_DOUBLE_EQ(w.g.m->hud->lines.back().seconds, 4.0);
    sit_in(w, nullptr);
    sit_in(w, heli);
    EXPECT_EQ(msgs(w), start + 2);
    sit_in(w, nullptr);
    sit_in(w, heli);
    sit_in(w, nullptr);
    sit_in(w, heli);  // the fourth entry
    EXPECT_EQ(msgs(w), start + 3);
    EXPECT_EQ(w.g.m->stat("pista_helicoptero"), 3);
    // A boat after a jet ski counts its own showings.
    sit_in(w, vehicle(w, "jetski"));
    sit_in(w, vehicle(w, "lancha"));
    // Three helicopter hints plus one each for the jet ski and the boat make five. Changing
    // straight from one vehicle to another counts as an entry.
    EXPECT_EQ(msgs(w), start + 5);
    EXPECT_EQ(w.g.m->stat("pista_lancha"), 1);
    // A plain car has no hint and counts nothing.
    sit_in(w, vehicle(w, "berlina"));
    EXPECT_EQ(msgs(w), start + 5);
    EXPECT_EQ(w.g.m->stats.count("pista_berlina"), 0u);
    sit_in(w, nullptr);
}

TEST(VehicleHints, AnEditedCountAboveThreeShowsNothingAndBelowZeroCountsFromZero) {
    Career w;
    w.g.m->stats["pista_tanque"] = 7;
    w.g.m->stats["pista_autobus"] = -4;
    const size_t start = msgs(w);
    sit_in(w, vehicle(w, "tanque"));
    EXPECT_EQ(msgs(w), start);
    // The count is left at 7, not pulled down to 3, while -4 is taken as 0 and becomes 1 once the
    // hint is shown.
    EXPECT_EQ(w.g.m->stat("pista_tanque"), 7);
    sit_in(w, vehicle(w, "autobus"));
    EXPECT_EQ(msgs(w), start + 1);
    EXPECT_EQ(w.g.m->stat("pista_autobus"), 1);
    sit_in(w, nullptr);
}

// ---- armed shop clerk ------------------------------------------------------------------

TEST(ArmedClerk, ARobberyHeldOverManyFramesBringsAtMostOneClerk) {
    Career w;
    w.g.m->stats["dificultad"] = 2;
    // The draw that brings the clerk falls on the first call; the other 59 belong to the same
    // robbery and must not bring another.
    next_chance(0.35, true);
    for (int i = 0; i < 60; ++i) {
        w.g.m->rob_ratio = 0.02 * (i + 1);
        w.k->_armed_clerk();
    }
    const auto out = clerks(w);
    ASSERT_EQ(out.size(), 1u);
    vq::npc_mega* n = out.front();
    EXPECT_EQ(n->npc_role, "escort");
    EXPECT_TRUE(n->is_hostile);
    EXPECT_DOUBLE_EQ(n->health, 45.0);
    EXPECT_FLOAT_EQ(n->gang_color.r, 0.6f);
    const vq::player* p = w.g.m->player.get();
    const eng::Vec3 ahead = p->global_position() + 4.0f * p->facing();
    EXPECT_NEAR(n->global_position().x, ahead.x, 0.01);
    EXPECT_NEAR(n->global_position().z, ahead.z, 0.01);
    int feeds = 0;
    for (const auto& l : w.g.m->hud->lines) feeds += l.text == "¡El dependiente saca una escopeta!";
    EXPECT_EQ(feeds, 1);
    // The next robbery may bring another.
    w.g.m->rob_ratio = 0.0;
    // A call that sees the ratio at 0 ends the robbery; without it the next ratio would count as
    // more of the same one. Seeding comes afterwards so that this call cannot use up the draw.
    w.k->_armed_clerk();
    next_chance(0.35, true);
    w.g.m->rob_ratio = 0.1;
    w.k->_armed_clerk();
    EXPECT_EQ(clerks(w).size(), 2u);
}

TEST(ArmedClerk, TheChanceFollowsTheDifficultyAndFourStarsBringNone) {
    struct Case {
        int64_t difficulty;
        double chance;
        bool pass;
        int wanted;
        size_t clerks;
    };
    // The chance is 10, 20 or 35 % for difficulty 0, 1 and 2. Three stars still allow a clerk; the
    // last row wins its draw, so the absence there comes from the four stars.
    for (const Case& c : {Case{0, 0.1, true, 0, 1}, Case{0, 0.1, false, 0, 0}, Case{1, 0.2, true, 3, 1},
                          Case{2, 0.35, false, 0, 0}, Case{2, 0.35, true, 4, 0}}) {
        Career w;
        w.g.m->stats["dificultad"] = c.difficulty;
        w.g.m->set_wanted(c.wanted);
        next_chance(c.chance, c.pass);
        w.g.m->rob_ratio = 0.3;
        w.k->_armed_clerk();
        EXPECT_EQ(clerks(w).size(), c.clerks) << c.difficulty << " at " << c.wanted << " stars";
    }
}

TEST(ArmedClerk, AClerkLeftBehindLeavesOnceThePlayerIsFarOrLongGone) {
    struct Case {
        const char* name;
        float dist;
        double age;
        bool stays;
    };
    const Case cases[] = {
        {"close and fresh", 10.0f, 0.0, true},
        {"99 m, fresh", 99.0f, 0.0, true},
        {"101 m away", 101.0f, 0.0, false},
        {"out of range after 120 s", 40.0f, 121.0, false},
        {"in range after 120 s", 30.0f, 121.0, true},
    };
    for (const Case& c : cases) {
        Career w;
        next_chance(0.2, true);
        w.g.m->rob_ratio = 0.3;
        w.k->_armed_clerk();
        w.g.m->rob_ratio = 0.0;
        ASSERT_EQ(clerks(w).size(), 1u) << c.name;
        vq::npc_mega* n = clerks(w).front();
        n->set_global_position(w.g.m->player->global_position() + eng::Vec3(c.dist, 0.0f, 0.0f));
        // Moving the stored start time back makes the clerk 121 s old without running frames. A
        // fresh clerk stays up to about 100 m away; after 120 s the limit is nearer, between 30
        // and 40 m.
        w.k->clerks.front().since -= c.age;
        w.k->_armed_clerk();
        EXPECT_EQ(clerks(w).size(), c.stays ? 1u : 0u) << c.name;
    }
}

// ---- the daily newspaper ----------------------------------------------------------------

namespace {
// A fresh first frame of play at 07:00, then one at 07:30 and the morning one.
void first_frames(Career& w) {
    // Counting from 06:00, 0.04 of a day is 0.96 h, about 07:00. After these two calls the
    // baselines are taken and the edition is still to come, so a third call at 0.09 can bring it
    // out.
    w.k->paper_frames = 0;
    w.g.m->time_of_day = 0.04;
    w.k->_newspaper();
    w.g.m->time_of_day = 0.06;
    w.k->_newspaper();
}
}  // namespace

TEST(Newspaper, TheMorningEditionSumsUpYesterdayWithTheFirstTitleThatApplies) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int64_t>> rises;
        const char* title;  // none: no edition
        const char* feed;
    };
    // Order decides between titles: 5 robberies would do for the robbery title, which needs no
    // more than 3, yet the patrol cars win. In the first row vans alone bring out an edition,
    // although the feed line has no count for them and reads 0 throughout.
    const Case cases[] = {
        {"only vans", {{"furgones", 2}}, "JORNADA MOVIDA EN LAS CALLES DE LA CIUDAD",
         "Diario Sombra: 0 atracos, 0 coches, 0 patrullas, 0 escapes ayer"},
        {"heists before cars", {{"golpes_fases", 2}, {"coches", 6}},
         "GOLPE MILLONARIO EN LA CIUDAD: LA BANDA SE ESFUMA CON EL BOTÍN",
         "Diario Sombra: 0 atracos, 6 coches, 0 patrullas, 0 escapes ayer"},
        {"patrol cars", {{"patrullas", 2}, {"robos", 5}}, "NOCHE NEGRA PARA LA POLICÍA: 2 PATRULLAS DESTROZADAS",
         "Diario Sombra: 5 atracos, 0 coches, 2 patrullas, 0 escapes ayer"},
        {"robberies", {{"robos", 3}, {"escapes", 1}}, "OLA DE ATRACOS: 3 TIENDAS ASALTADAS EN UN DÍA",
         "Diario Sombra: 3 atracos, 0 coches, 0 patrullas, 1 escapes ayer"},
        {"cars", {{"coches", 5}}, "5 COCHES ROBADOS EN UN SOLO DÍA",
         "Diario Sombra: 0 atracos, 5 coches, 0 patrullas, 0 escapes ayer"},
        {"no crime", {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Career w;
        first_frames(w);
        for (const auto& [key, n] : c.rises) w.g.m->stats[key] = w.g.m->stat(key) + n;
        const size_t before = w.g.m->hud->lines.size();
        w.g.m->time_of_day = 0.09;
        w.k->_newspaper();
        std::vector<vq::hud::Line> shown(w.g.m->hud->lines.begin() + static_cast<long>(before),
                                         w.g.m->hud->lines.end());
        if (!c.title) {
            EXPECT_TRUE(shown.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(shown.size(), 2u) << c.name;
        EXPECT_EQ(shown[0].kind, "big") << c.name;
        EXPECT_EQ(w.g.m->hud->big_title, "EL DIARIO SOMBRA") << c.name;
        EXPECT_EQ(w.g.m->hud->big_sub, c.title) << c.name;
        EXPECT_EQ(shown[1].text, c.feed) << c.name;
        // The baselines moved on: the next morning has nothing to tell.
        w.g.m->time_of_day = 0.5;
        // The clock goes through the evening and round to early morning, so that 0.1 crosses the
        // edition hour again.
        w.k->_newspaper();
        w.g.m->time_of_day = 0.05;
        w.k->_newspaper();
        w.g.m->time_of_day = 0.1;
        const size_t next = w.g.m->hud->lines.size();
        w.k->_newspaper();
        EXPECT_EQ(w.g.m->hud->lines.size(), next) << c.name;
    }
}

TEST(Newspaper, NoEditionOnTheFrameRightAfterTheFirstOfPlay) {
    Career w;
    w.k->paper_frames = 0;
    w.g.m->time_of_day = 0.08;
    w.k->_newspaper();
    // Four robberies are enough for a title, as three are above, so the silence comes from the
    // timing and not from the counts.
    w.g.m->stats["robos"] = w.g.m->stat("robos") + 4;
    const size_t before = w.g.m->hud->lines.size();
    w.g.m->time_of_day = 0.09;
    w.k->_newspaper();
    EXPECT_EQ(w.g.m->hud->lines.size(), before);
}
