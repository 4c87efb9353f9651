/*
 * Chaos combos, the slow motion of a wrecked patrol car, district names and police radio lines are
 * checked here. _combo compares the crime counters in stats with its last snapshot, adds what rose
 * to the combo and pays once the time window runs out. Most tests call _combo and _police_radio
 * directly with times of their own, so no frames have to pass; the slow motion is the exception
 * and runs on real frames. The radio compares wanted with last_wanted, so a test sets the stars
 * and then calls it once.
 */
#include <gtest/gtest.h>

#include <string>

#include "career/career_fixture.h"
#include "career/mega.h"
#include "core/scene_tree.h"
#include "core/time_scale.h"
#include "interface/hud.h"
#include "online/net.h"
#include "people/player.h"
#include "ui/control.h"
#include "ui/label.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Career;

namespace {

// A crime counted now, and the next combo check at once.
void crime(Career& w, const std::string& key, int64_t n = 1) {
    w.g.m->stats[key] += n;
    // With the timer at zero the counters are compared in this call, and a step of 0 seconds uses
    // up none of the combo's window.
    w.k->snap_t = 0.0;
    w.k->_combo(0.0);
}

void pass(Career& w, double seconds) {
    // Adding 0.5 rounds to the nearest step, so a product just under a whole number loses none:
    // 13.9 s is 139 steps of 0.1 s.
    for (int i = 0; i < static_cast<int>(seconds * 10.0 + 0.5); ++i) w.k->_combo(0.1);
}

bool box_shown(const Career& w) { return w.k->combo_box.get()->visible(); }

std::vector<std::string> feed(const vq::main* m) {
    std::vector<std::string> out;
    for (const auto& l : m->hud->lines)
        if (l.kind == "feed") out.push_back(l.text);
    return out;
}

int radio_lines(const vq::main* m) {
    int n = 0;
    // rfind from position 0 can match only at the start, so this tests the prefix without
    // searching the rest of the line.
    for (const auto& s : feed(m)) n += s.rfind("[RADIO] ", 0) == 0;
    return n;
}

}  // namespace

TEST(ChaosCombo, OneCrimePaysNothingTwoInTheWindowPayOnceItRunsOut) {
    Career w;
    vq::main* m = w.g.m;
    const int64_t cash = m->money, xp = m->xp;
    crime(w, "ko");
    EXPECT_EQ(w.k->combo, 1);
    EXPECT_FALSE(box_shown(w));
    // The window is about 14 s: a crime after 13.9 s still joins the combo and starts the window
    // again.
    pass(w, 13.9);
    crime(w, "ko");
    EXPECT_EQ(w.k->combo, 2);
    EXPECT_TRUE(box_shown(w));
    EXPECT_EQ(w.k->combo_title.get()->text(), "RACHA DE CAOS  x2");
    EXPECT_EQ(w.k->combo_sub.get()->text(), "2 delitos seguidos · sigue para no perderla");
    pass(w, 13.8);
    EXPECT_EQ(m->money, cash);
    // 13.8 s plus 0.3 s is 14.1 s since the second crime, so the combo ends and pays.
    pass(w, 0.3);
    EXPECT_EQ(m->money - cash, 880);
    EXPECT_EQ(m->xp - xp, 70);
    EXPECT_EQ(w.k->combo, 0);
    EXPECT_FALSE(box_shown(w));
    EXPECT_EQ(m->stat("racha_max"), 2);
    // Two crimes set the record, but a combo counts as a racha from three on, as the next test
    // shows.
    EXPECT_EQ(m->stat("rachas"), 0);

    // A lone crime that runs out pays nothing either.
    const int64_t after = m->money;
    crime(w, "ko");
    pass(w, 14.2);
    EXPECT_EQ(m->money, after);
    EXPECT_EQ(w.k->combo, 0);
}

TEST(ChaosCombo, LongCombosPayByTheTableAndCountAsRachas) {
    struct Case {
        int64_t crimes, bonus, xp;
    };
    // Experience is 35 per crime. The money for 3 and 6 crimes is 220 times the square of the
    // count, 1980 and 7920; 30 crimes would give 198,000 that way and bring 33,000, so long combos
    // are limited.
    for (const Case& c : {Case{3, 1980, 105}, Case{6, 7920, 210}, Case{30, 33000, 1050}}) {
        Career w;
        vq::main* m = w.g.m;
        const int64_t cash = m->money, xp = m->xp;
        crime(w, "ko", c.crimes);
        pass(w, 14.1);
        EXPECT_EQ(m->money - cash, c.bonus) << c.crimes;
        EXPECT_EQ(m->xp - xp, c.xp) << c.crimes;
        EXPECT_EQ(m->stat("racha_max"), c.crimes);
        EXPECT_EQ(m->stat("rachas"), 1);
    }
}

TEST(ChaosCombo, OnlyTheLastCounterThatRoseMovesTheMarket) {
    Career w;
    const auto before = w.k->trend;
    // A cash machine counts a robbery and a machine: two crimes, no news.
    w.g.m->stats["robos"] += 1;
    crime(w, "cajeros");
    EXPECT_EQ(w.k->combo, 2);
    EXPECT_EQ(w.k->trend, before);
    crime(w, "golpes");
    EXPECT_LT(w.k->trend[0], before[0]);
    // A counter that fell only follows.
    w.g.m->stats["ko"] -= 5;
    // Adding 0 forces a check with no new crime. The counter that fell by 5 takes nothing from the
    // combo, which stays at 2 + 1 = 3.
    crime(w, "carteras", 0);
    EXPECT_EQ(w.k->combo, 3);
}

TEST(ChaosCombo, AWreckedPatrolSlowsTimeThroughItsOwnSlotOffline) {
    Career w;
    eng::TimeScale& ts = w.g.tree.time_scale();
    crime(w, "patrullas");
    EXPECT_DOUBLE_EQ(ts.value(), 0.3);
    // A pause opened meanwhile outlives the slow motion.
    ts.set(eng::TimeSource::Pause, 0.0);
    w.g.frames(30);  // half a second of real time
    // The slot is cleared although the pause holds game time at zero, so the slow motion must end
    // by real time. On scaled time it would last as long as the pause.
    EXPECT_FALSE(ts.is_set(eng::TimeSource::ChaosCombo));
    EXPECT_DOUBLE_EQ(ts.value(), 0.0);
    ts.restore(eng::TimeSource::Pause);
    EXPECT_DOUBLE_EQ(ts.value(), 1.0);

    crime(w, "patrullas");
    // Still slow after 0.4 s and back to normal after 0.5 s, which brackets the duration.
    w.g.frames(24);  // 0.4 s
    EXPECT_DOUBLE_EQ(ts.value(), 0.3);
    w.g.frames(6);
    EXPECT_DOUBLE_EQ(ts.value(), 1.0);
}

TEST(ChaosCombo, OnlineNothingSlows) {
    vqtest::Game g{{vqtest::port_switch(vqtest::free_port())}};
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    g.frames(3, 0.1);
    ASSERT_TRUE(g.m->net->can_send());
    // Called directly, without a crime, to show that the method itself refuses while the net can
    // send.
    g.m->mega->_slowmo();
    EXPECT_DOUBLE_EQ(g.tree.time_scale().value(), 1.0);
}

TEST(Districts, TheSplitLiesStrictlyBeyondHalfTheCity) {
    Career w;
    const float half = w.g.m->city->size / 2.0f;
    ASSERT_FLOAT_EQ(half, 287.0f);
    struct Case {
        eng::Vec3 p;
        const char* name;
    };
    // x beyond 287 parts El Puerto and Las Torres from Distrito Neón and Barrio Viejo, and z
    // beyond 287 parts the two in each pair. A point at exactly x = 287 stays on the lower side,
    // and points past the city's size of 574 still get a name.
    const Case cases[] = {
        {{287.0f, 0.0f, 100.0f}, "El Puerto"},     {{287.0f, 0.0f, 400.0f}, "Las Torres"},
        {{287.01f, 0.0f, 100.0f}, "Distrito Neón"}, {{287.01f, 0.0f, 400.0f}, "Barrio Viejo"},
        {{283.0f, 0.0f, 100.0f}, "El Puerto"},     {{-50.0f, 0.0f, 700.0f}, "Las Torres"},
        {{900.0f, 0.0f, -40.0f}, "Distrito Neón"},
    };
    for (const Case& c : cases) EXPECT_EQ(w.k->district(c.p), c.name) << c.p.x << "," << c.p.z;
}

TEST(PoliceRadio, StarsRisingFallingAndThePeriodicLine) {
    Career w;
    vq::main* m = w.g.m;
    w.k->last_wanted = 1;
    // A jump from 1 star to 5 in one call brings two lines rather than one for each star passed.
    m->wanted = 5;
    int before = radio_lines(m);
    w.k->_police_radio(0.016);
    EXPECT_EQ(radio_lines(m) - before, 2);
    EXPECT_EQ(feed(m).back(), "[RADIO] Central: autorizado el equipo SWAT.");

    m->wanted = 3;
    w.k->_police_radio(0.016);
    before = radio_lines(m);
    m->wanted = 2;
    w.k->_police_radio(0.016);
    EXPECT_EQ(radio_lines(m), before);
    // 18 s after the last line, the periodic one.
    w.k->radio_t = 18.0;
    // 179 steps make 17.9 s, just short of the 18 s; the 0.2 s step then clearly passes the limit,
    // whatever rounding the sum has gathered.
    for (int i = 0; i < 179; ++i) w.k->_police_radio(0.1);
    EXPECT_EQ(radio_lines(m), before);
    w.k->_police_radio(0.2);
    EXPECT_EQ(radio_lines(m), before + 1);
    EXPECT_EQ(feed(m).back().rfind("[RADIO] Último avistamiento en ", 0), 0u);
    EXPECT_NE(feed(m).back().find(", a pie."), std::string::npos);

    m->wanted = 0;
    w.k->_police_radio(0.016);
    EXPECT_EQ(feed(m).back(), "[RADIO] Central: perdido el sospechoso. Volved a patrullar.");
}

TEST(PoliceRadio, OneHelpCallOnlineWithinTwoMinutes) {
    vqtest::Game g{{vqtest::port_switch(vqtest::free_port())}};
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    g.frames(3, 0.1);
    ASSERT_TRUE(g.m->net->can_send());
    vq::main* m = g.m;
    vq::mega* k = m->mega.get();
    auto calls = [&] {
        int n = 0;
        for (const auto& s : feed(m)) n += s == "Has avisado a tus amigos: saben dónde estás";
        return n;
    };
    m->wanted = 3;
    k->_police_radio(0.016);
    EXPECT_EQ(calls(), 1);
    m->wanted = 1;
    k->_police_radio(0.016);
    // The limit is measured on run_t. At 60 s a new rise to 4 stars sends no call; with 61 s more,
    // 121 s have passed and the next rise sends one.
    m->run_t += 60.0;
    m->wanted = 4;
    k->_police_radio(0.016);
    EXPECT_EQ(calls(), 1);
    m->wanted = 0;
    k->_police_radio(0.016);
    m->run_t += 61.0;
    m->wanted = 3;
    k->_police_radio(0.016);
    EXPECT_EQ(calls(), 2);
}
