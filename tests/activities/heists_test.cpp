/*
 * Drives the heist object of a game step by step. A test starts a heist, sets the index of the
 * current step by hand, places the player and calls the step or hack functions directly, then
 * reads the stars, money and stats kept by the main object. Time in a step is therefore the number
 * handed to it, while cooldowns are compared with the real unix clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/heists.h"
#include "activities/play_fixture.h"
#include "os/clock.h"
#include "people/player.h"

namespace {

struct Heist : ::testing::Test, vqtest::Play {
    vq::heists* h = nullptr;
    Heist() {
        h = m->heists.get();
        m->xp = vq::main::RANKS[4].xp;
        m->set_wanted(0);
    }
    // The result of find is dereferenced at once, so id has to be one that the heist table knows.
    const vq::HeistDef& def(const char* id) { return *vq::heists::find(id); }
    void stand(const eng::Vec3& p) { m->player->set_global_position(p + eng::Vec3(0.0f, 0.1f, 0.0f)); }
    int64_t now() const { return static_cast<int64_t>(eng::clock().unix_time()); }
};

std::vector<std::string> kinds(const nlohmann::json& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps) out.push_back(s["t"].get<std::string>());
    return out;
}

}  // namespace

// The two orders give the same step different indices: hack is 1 for the tower but 2 for the
// others. The tests below that assign cur->i depend on these positions, so a step added or moved
// here changes what they run.
TEST(HeistChain, TowerFliesAwayAndTheOthersStartWithACar) {
    using V = std::vector<std::string>;
    EXPECT_EQ(kinds(vq::heists::_steps(*vq::heists::find("torre"))),
              (V{"go", "hack", "drill", "heli", "escape", "deliver"}));
    for (const char* id : {"joyeria", "casino", "club", "arte"})
        EXPECT_EQ(kinds(vq::heists::_steps(*vq::heists::find(id))),
                  (V{"car", "go", "hack", "drill", "escape", "deliver"}))
            << id;
}

TEST_F(Heist, CooldownRoundsMinutesUpAndEndsExactlyAtZero) {
    EXPECT_EQ(vq::heists::wait_text(61), " · disponible en 2 min");
    EXPECT_EQ(vq::heists::wait_text(0), "");
    // 120 seconds leave room for the clock to move on during the test: 119 left still rounds up to
    // 2 minutes.
    m->stats["golpe_cd_joyeria"] = now() + 120;
    m->stats["golpe_cd_casino"] = now() - 1;
    const auto rows = h->menu_items();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_FALSE(rows[0].enabled);
    EXPECT_NE(rows[0].desc.find("disponible en 2 min"), std::string::npos);
    EXPECT_TRUE(rows[1].enabled);
    EXPECT_EQ(rows[5].name, "Exportación de lujo");
}

TEST_F(Heist, InterruptedDrillResumesWithoutASecondAlarm) {
    h->start(def("joyeria"));
    h->cur->i = 3;  // drill
    stand(h->cur->pos);
    m->set_wanted(2);
    // The drill gains the first argument only while the last one is true, so it stands at 1.0
    // after this call and the next.
    h->_run_step(1.0, false, true);
    EXPECT_EQ(m->wanted, 2);  // 2 is already at least 3 - 1
    h->_run_step(1.0, false, false);
    EXPECT_DOUBLE_EQ(h->cur->drill, 1.0);
    m->set_wanted(0);
    h->_run_step(1.0, false, true);
    EXPECT_EQ(m->wanted, 0);  // the alarm came once
    EXPECT_NE(h->text().find("25 %"), std::string::npos);
    // Two seconds drilled were shown as 25 %, which makes 8 in all; these 6 finish the drill,
    // bring the third star and move on to the escape.
    h->_run_step(6.0, false, true);
    EXPECT_EQ(m->wanted, 3);
    EXPECT_EQ(h->_step()["t"], "escape");
}

TEST_F(Heist, HideoutWithStarsOnlyWarnsThenCompletesOfflineWithTheMatesBonus) {
    m->stats["matones"] = 9;  // an edited save counts as 3
    h->start(def("joyeria"));
    h->cur->i = 5;
    stand(m->_poi_named("TU GUARIDA"));
    m->set_wanted(1);
    h->_run_step(0.1, false, false);
    EXPECT_TRUE(h->active());
    EXPECT_EQ(m->prompt, "¡No lleves a la policía a tu guarida! Despístalos antes");
    m->set_wanted(0);
    const int64_t cash = m->money;
    h->_run_step(0.1, false, false);
    EXPECT_FALSE(h->active());
    EXPECT_EQ(m->money - cash, 23400);
    EXPECT_EQ(m->stat("golpe_ok_joyeria"), 1);
    // The cooldown is stored as a unix time in the future, so it is held to a lower bound rather
    // than an exact value.
    EXPECT_GT(m->stat("golpe_cd_joyeria"), now() + 500);
}

TEST_F(Heist, ArrestFailsTheHeistWithoutCooldown) {
    h->start(def("club"));
    h->on_busted();
    EXPECT_FALSE(h->active());
    EXPECT_EQ(m->stat("golpe_cd_club"), 0);
    EXPECT_TRUE(h->menu_items()[2].enabled);
}

TEST_F(Heist, HackCountsEdgeHitsKeepsTheZoneWideAndSparesHighStars) {
    h->press_hack(true);  // no panel: nothing
    EXPECT_EQ(m->stat("hacks"), 0);
    h->start(def("torre"));
    h->cur->i = 1;
    h->_hack_open();
    const auto [l, w] = h->hack_zone();
    // The first cursor position is 3 inside the right edge of the zone, the second 3 outside the
    // left one, and both have to count as hits.
    h->hack_x = l + w - 3.0;
    EXPECT_TRUE(h->hack_ok());
    h->hack_x = l - 3.0;
    EXPECT_TRUE(h->hack_ok());
    h->cur->hacks = 3;
    h->hack_hits = 2;
    EXPECT_DOUBLE_EQ(h->hack_zone().second, 40.0);
    // A missed press is still counted as a failure but must leave the two stars as they are,
    // neither raised nor lowered.
    m->set_wanted(2);
    h->press_hack(false);
    EXPECT_EQ(m->wanted, 2);
    EXPECT_EQ(m->stat("hack_fallos"), 1);
}

TEST_F(Heist, TheFixedPlacesLieBesideTheirBuildings) {
    struct Case {
        const char* id;
        eng::Vec3 at;
    } cases[] = {{"club", {240.0f, 0.0f, 365.5f}}, {"arte", {260.0f, 0.0f, 298.0f}}, {"torre", {174.0f, 0.0f, 228.0f}}};
    for (const Case& c : cases) {
        const eng::Vec3 p = h->_place(def(c.id));
        EXPECT_FLOAT_EQ(p.x, c.at.x) << c.id;
        EXPECT_FLOAT_EQ(p.y, c.at.y) << c.id;
        EXPECT_FLOAT_EQ(p.z, c.at.z) << c.id;
    }
}
