/*
 * Steps the career object's city extras by hand: weather, radio DJ, shooting stars, drone drops,
 * ammo boxes, the online ping and the daily list of car types. Each test builds its own Career,
 * whose g.m is the game and whose k is the object under test. Countdowns are driven by calling one
 * tick method with a chosen dt, so that they end on a known step, while the drone and the ping of
 * a hosted game run through whole frames. Results are read back from public fields, the stats map
 * and the HUD lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "career/career_fixture.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/random.h"
#include "people/player.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

using vqtest::Career;

namespace {

// The added 0.5 rounds the count: 69.9 / 0.1 may come out just under 699, and bare truncation
// would then drop a step, which matters where a check has a margin of 0.1 s.
void steps(vq::mega* k, double seconds, double dt = 0.1) {
    for (int i = 0; i < static_cast<int>(seconds / dt + 0.5); ++i) k->_weather_events(dt);
}

bool said(const vq::main* m, const std::string& text) {
    for (const auto& l : m->hud->lines)
        if (l.text == text) return true;
    return false;
}

}  // namespace

TEST(WeatherEvents, TheFirstComesAfterTenMinutesButNeverWhileQuietOrWithEventsOff) {
    Career w;
    vq::mega* k = w.k;
    ASSERT_NEAR(k->wx_t, 600.0, 0.1);  // less the fixture's two frames
    k->quiet = true;
    // 1201 calls cover the whole 600 s while quiet holds. The countdown has to run out here, since
    // the single 0.1 s step at the end must start an event at once.
    steps(k, 600.5, 0.5);
    EXPECT_FALSE(k->wx);
    k->quiet = false;
    w.g.m->stats["eventos_off"] = 1;
    steps(k, 5.0, 0.5);
    EXPECT_FALSE(k->wx);
    w.g.m->stats["eventos_off"] = 0;
    k->_weather_events(0.1);
    ASSERT_TRUE(k->wx);
    EXPECT_GE(k->wx_t, 700.0);
    EXPECT_LE(k->wx_t, 1300.0);
}

TEST(WeatherEvents, NoEclipseAtNightAndTheLightAndFogComeBackAtTheirPace) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    m->is_night = true;
    eng::rng().set_seed(4);
    for (int i = 0; i < 40; ++i) {
        k->wx.reset();
        // A spent countdown and a step of 0 s start an event on each pass without letting time go
        // by.
        k->wx_t = 0.0;
        k->_weather_events(0.0);
        ASSERT_TRUE(k->wx);
        EXPECT_EQ(k->wx->kind, "niebla");
    }

    // The eclipse: dark, then light again over about 3 s.
    k->wx.reset();
    k->fog_extra = 0.0;
    k->start_weather("eclipse");
    EXPECT_EQ(m->stat("eclipses"), 1);
    // The eclipse is still dark at 69.9 s and has ended at 70.1 s, where the way back to full
    // light begins.
    steps(k, 69.9);
    EXPECT_NEAR(k->eclipse_mult, 0.12, 1e-9);
    steps(k, 0.2);
    EXPECT_FALSE(k->wx);
    EXPECT_TRUE(said(m, "El sol vuelve a brillar"));
    steps(k, 2.8);
    EXPECT_LT(k->eclipse_mult, 1.0);
    steps(k, 0.2);
    EXPECT_DOUBLE_EQ(k->eclipse_mult, 1.0);

    // Fog: the stealth bonus from about 2.5 s in to about 6 s after, gone in about 11 s.
    k->wx_t = 1000.0;
    // Read before the fog starts, so the checks below measure the bonus of 3 and not the player's
    // own stealth.
    const double base = k->stealth();
    k->start_weather("niebla");
    steps(k, 2.4);
    EXPECT_DOUBLE_EQ(k->stealth(), base);
    steps(k, 0.2);
    EXPECT_DOUBLE_EQ(k->stealth(), base + 3.0);
    // 2.4 + 0.2 + 147.5 is 150.1 s, by which the fog is over. The bonus outlives the event while
    // fog_extra fades.
    steps(k, 147.5);
    EXPECT_FALSE(k->wx);
    EXPECT_TRUE(said(m, "La niebla se disipa"));
    steps(k, 5.8);
    EXPECT_DOUBLE_EQ(k->stealth(), base + 3.0);
    steps(k, 0.4);
    EXPECT_DOUBLE_EQ(k->stealth(), base);
    steps(k, 4.7);
    EXPECT_GT(k->fog_extra, 0.0);
    steps(k, 0.2);
    EXPECT_DOUBLE_EQ(k->fog_extra, 0.0);
}

TEST(CityExtras, CountdownsStandStillWhileTheirConditionsAreFalse) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    // No shooting stars by day.
    m->is_night = false;
    for (int i = 0; i < 100; ++i) k->_shooting_stars(1.0);
    EXPECT_DOUBLE_EQ(k->star_t, 20.0);
    // The DJ waits for a car with the radio on, however long the walk.
    m->radio_i = 1;
    for (int i = 0; i < 300; ++i) k->_dj(1.0);
    EXPECT_DOUBLE_EQ(k->dj_t, 90.0);
    auto* c = m->_spawn_car(m->player->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f), 0.0f, false,
                            vq::origin::event, "berlina");
    m->cars.emplace_back(c);
    m->player->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    m->player->try_enter();
    ASSERT_TRUE(m->player->in_vehicle());
    auto dj_lines = [&] {
        int n = 0;
        for (const auto& l : m->hud->lines) n += l.text.rfind("[RADIO] DJ: ", 0) == 0;
        return n;
    };
    // 89 s leave 1 s of the untouched 90 s countdown, so the next call must speak once and draw a
    // new wait of 80 to 150 s.
    for (int i = 0; i < 89; ++i) k->_dj(1.0);
    EXPECT_EQ(dj_lines(), 0);
    k->_dj(1.0);
    EXPECT_EQ(dj_lines(), 1);
    EXPECT_GE(k->dj_t, 80.0);
    EXPECT_LE(k->dj_t, 150.0);
}

TEST(CityExtras, ADroneDeliversWhereverThePlayerWentAndAnUnknownKindNothing) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    const int64_t kits = m->stat("botiquines");
    k->drone_drop("pizza");
    w.g.frames(400);
    EXPECT_EQ(m->stat("drones"), 0);
    k->drone_drop("kits");
    m->player->set_global_position(m->player->global_position() + eng::Vec3(100.0f, 0.0f, 0.0f));
    w.g.frames(150);  // 2.5 s: still on its way
    EXPECT_EQ(m->stat("drones"), 0);
    // 190 frames since the call are about 3.2 s. The kits arrive although the player moved 100 m
    // after calling.
    w.g.frames(40);
    EXPECT_EQ(m->stat("botiquines"), kits + 3);
    EXPECT_EQ(m->stat("drones"), 1);
    EXPECT_TRUE(said(m, "¡Entrega del dron recibida!"));
}

TEST(CityExtras, AmmoBoxesWaitForAGunAndOnlyTheRocketLauncherGetsAnEmptyOne) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    auto* wp = m->weapons.get();
    ASSERT_TRUE(wp);
    wp->owned.clear();
    m->player->set_global_position(m->city->spawn_point);
    // 150 s without a gun place no box; once a gun is owned, one 0.1 s call is enough.
    for (int i = 0; i < 150; ++i) k->_ammo_boxes(1.0);
    EXPECT_FALSE(k->ammo_box.get());
    wp->owned["rpg"] = vq::OwnedGun{1, 0};
    k->_ammo_boxes(0.1);
    auto* box = k->ammo_box.get();
    ASSERT_TRUE(box);
    EXPECT_GE(k->ammo_t, 200.0);
    // Standing on the box opens it on the next call. With the rocket launcher as the one gun it
    // gives nothing, so the reserve stays 0.
    m->player->set_global_position(box->global_position());
    k->_ammo_boxes(0.1);
    EXPECT_FALSE(k->ammo_box.get());
    EXPECT_TRUE(said(m, "Caja de munición vacía… (no tienes armas)"));
    EXPECT_EQ(wp->owned["rpg"].res, 0);
}

TEST(CityExtras, TheVersionPingGoesOutOnceOnlineAndNeverOffline) {
    Career solo;
    for (int i = 0; i < 5; ++i) solo.k->_version_ping();
    EXPECT_FALSE(solo.k->ver_sent);

    vqtest::Game g{{vqtest::port_switch(vqtest::free_port())}};
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    g.frames(3, 0.1);
    ASSERT_TRUE(g.m->net->can_send());
    EXPECT_TRUE(g.m->mega->ver_sent);
    EXPECT_EQ(g.m->mega->peers_seen, 0u);
}

TEST(ChopList, OneDateGivesTheSameThreeTypesInTheSameOrder) {
    Career w;
    const auto first = w.k->chop_list();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(w.k->chop_list(), first);
    for (const auto& t : first) {
        EXPECT_NE(std::find(vq::mega::CHOP_TYPES.begin(), vq::mega::CHOP_TYPES.end(), t), vq::mega::CHOP_TYPES.end());
        EXPECT_EQ(std::count(first.begin(), first.end(), t), 1);
    }
    // Another day, its own list; over a fortnight not always the same one.
    bool differs = false;
    // Two dates may draw the same list by chance, so one differing day of fourteen is enough. No
    // frame runs: chop_list follows the clock at the moment of the call.
    for (int d = 1; d <= 14; ++d) {
        w.clock.local.day = d;
        differs |= w.k->chop_list() != first;
    }
    EXPECT_TRUE(differs);
}
