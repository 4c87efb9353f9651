/*
 * Checks the game's money, ranks, upgrades, spending and errands by setting fields on vq::main
 * directly, calling one rule and reading back the result. Pure rules run on a bare vq::main. Tests
 * that look at messages use Playing, which starts a solo game and clears the display's lines
 * first, so that what is found there comes from the rule under test. Where a rule must also save,
 * the save file is read back and compared with the state in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "world/city.h"
#include "root/game_fixture.h"
#include "interface/hud.h"
#include "os/json.h"
#include "os/random.h"
#include "os/scratch_dir.h"

using vqtest::Game;

namespace {

// A game in play with the display's lines cleared.
struct Playing {
    Game g{std::vector<std::string>{}};
    // Borrowed from g and valid as long as g is. It is set once the game has started.
    vq::main* m = nullptr;
    Playing() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        m->hud->lines.clear();
    }
    // Returns copies in the order they were shown, so the result survives a later clear of the
    // display.
    std::vector<vq::hud::Line> lines_of(const std::string& kind) const {
        std::vector<vq::hud::Line> out;
        for (const auto& l : m->hud->lines)
            if (l.kind == kind) out.push_back(l);
        return out;
    }
    // A save that cannot be read becomes a JSON null instead of an error, so the comparison that
    // follows is what fails.
    nlohmann::json saved() const { return eng::json_read_file(eng::user_path(m->SAVE_PATH)).value_or(nullptr); }
};

// Compares red, green and blue; alpha is left unchecked.
void expect_color(const eng::Color& c, float r, float g, float b) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
}

}  // namespace

// A dot goes between groups of three counted from the right, and the minus does not count as a
// digit: -999 has no dot, -1500 becomes -1.500. The lowest int64 has no positive counterpart, so
// it catches code that simply negates the number before grouping.
TEST(Money, AmountsGroupThreeDigitsWithDotsAndALeadingMinus) {
    struct Case {
        int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {100000, "100.000"},
        {1000000, "1.000.000"},
        {-999, "-999"},
        {-1500, "-1.500"},
        {-1000000, "-1.000.000"},
        {std::numeric_limits<int64_t>::min(), "-9.223.372.036.854.775.808"},
    };
    for (const auto& c : cases) EXPECT_EQ(vq::main::fmt(c.n), c.text) << c.n;
}

// The cases sit on both sides of the steps: 499 is still Novato and 500 is already Ratero. The
// next threshold is the one above the current rank, and -1 marks the top rank, which has none.
TEST(Ranks, TheRankIsTheHighestThresholdAtOrBelowTheExperience) {
    vqtest::ScratchDir dir;
    struct Case {
        int64_t xp;
        int rank;
        const char* name;
        int64_t next;
    } cases[] = {
        {0, 0, "Novato", 500},          {499, 0, "Novato", 500},      {500, 1, "Ratero", 1500},
        {1499, 1, "Ratero", 1500},      {1500, 2, "Atracador", 4000}, {8999, 3, "Profesional", 9000},
        {19999, 4, "Capo", 20000},      {20000, 5, "Leyenda", -1},    {1000000, 5, "Leyenda", -1},
    };
    vq::main m;
    for (const auto& c : cases) {
        m.xp = c.xp;
        EXPECT_EQ(m.rank(), c.rank) << c.xp;
        EXPECT_EQ(m.rank_name(), c.name) << c.xp;
        EXPECT_EQ(m.next_rank_xp(), c.next) << c.xp;
    }
}

TEST(Ranks, AJumpOverSeveralRanksAnnouncesOnlyTheRankReachedAndSaves) {
    Playing p;
    p.m->xp = 400;
    // 400 + 1200 = 1600 passes both 500 and 1500, yet one message and one chat line appear, for
    // the higher rank.
    p.m->add_xp(1200);
    EXPECT_EQ(p.m->xp, 1600);
    auto msgs = p.lines_of("msg");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, "¡Nuevo rango: Atracador!");
    EXPECT_DOUBLE_EQ(msgs[0].seconds, 4.0);
    expect_color(msgs[0].color, 1.0f, 0.85f, 0.3f);
    auto chats = p.lines_of("chat");
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].text, "Has subido a Atracador");
    EXPECT_EQ(eng::json_int(p.saved(), "xp"), 1600);

    // Within a rank: no announcement, but a save all the same.
    p.m->hud->lines.clear();
    // 1700 stays below the next step at 4000, so the display must remain empty.
    p.m->add_xp(100);
    EXPECT_TRUE(p.m->hud->lines.empty());
    EXPECT_EQ(eng::json_int(p.saved(), "xp"), 1700);
}

// An entry stored as false counts as not owned, just like one that is absent, so a check for the
// key alone would be wrong.
TEST(Upgrades, OnlyAnUpgradeHeldAsTrueCounts) {
    vq::main m;
    m.upgrades["ganzua"] = true;
    m.upgrades["bolsa"] = false;
    EXPECT_TRUE(m.has_up("ganzua"));
    EXPECT_FALSE(m.has_up("bolsa"));
    EXPECT_FALSE(m.has_up("turbo"));
    for (const auto& row : vq::main::UPGRADES) EXPECT_GT(row.price, 0) << row.id;
}

TEST(Spend, CashPaysFirstAndTheBankTheRestThenTheGameIsSaved) {
    vqtest::ScratchDir dir;
    vq::main m;
    m.money = 300;
    m.bank = 900;
    // The 300 in cash goes first and the bank gives the other 700, leaving 200 there.
    EXPECT_TRUE(m.spend(1000));
    EXPECT_EQ(m.money, 0);
    EXPECT_EQ(m.bank, 200);
    auto saved = eng::json_read_file(eng::user_path(m.SAVE_PATH)).value_or(nullptr);
    // The default of -1 tells a saved 0 apart from a missing entry.
    EXPECT_EQ(eng::json_int(saved, "money", -1), 0);
    EXPECT_EQ(eng::json_int(saved, "bank", -1), 200);

    // Free is paid as such; a negative price never pays the player.
    EXPECT_TRUE(m.spend(0));
    EXPECT_TRUE(m.spend(-500));
    EXPECT_EQ(m.money, 0);
    EXPECT_EQ(m.bank, 200);
    // Cash alone when it is enough.
    m.money = 700;
    EXPECT_TRUE(m.spend(700));
    EXPECT_EQ(m.money, 0);
    EXPECT_EQ(m.bank, 200);
}

TEST(Spend, TheDiscountCardShowsBeforeARefusalAndNothingIsTaken) {
    Playing p;
    p.m->stats["sk_labia"] = 1;  // 1000 becomes 960
    p.m->money = 400;
    p.m->bank = 500;
    const auto before = eng::read_file_text(eng::user_path(p.m->SAVE_PATH));
    // Cash and bank together hold 900, short of the discounted 960. The refusal must come before
    // anything is deducted, so both amounts and the save file stay as they were.
    EXPECT_FALSE(p.m->spend(1000));
    EXPECT_EQ(p.m->money, 400);
    EXPECT_EQ(p.m->bank, 500);
    ASSERT_EQ(p.m->hud->lines.size(), 2u);
    EXPECT_EQ(p.m->hud->lines[0].kind, "feed");
    EXPECT_EQ(p.m->hud->lines[0].text, "Labia: descuento de 40 €");
    expect_color(p.m->hud->lines[0].color, 0.6f, 1.0f, 0.7f);
    EXPECT_EQ(p.m->hud->lines[1].kind, "msg");
    EXPECT_EQ(p.m->hud->lines[1].text, "No te llega el dinero");
    expect_color(p.m->hud->lines[1].color, 1.0f, 0.5f, 0.4f);
    EXPECT_EQ(eng::read_file_text(eng::user_path(p.m->SAVE_PATH)), before);

    // With 960 in all the discounted price is paid.
    p.m->bank = 560;
    // 400 + 560 is exactly 960: a total equal to the price is enough, and both accounts end at
    // zero.
    EXPECT_TRUE(p.m->spend(1000));
    EXPECT_EQ(p.m->money, 0);
    EXPECT_EQ(p.m->bank, 0);
}

TEST(Errands, ARobErrandNeverNamesASpotAboveTheRankAndACarErrandPaysByRank) {
    Playing p;
    const auto& spots = p.m->city->rob_spots;
    // Without a spot above rank 0 the rank check in the loop could not fail, so the city must have
    // one.
    ASSERT_TRUE(std::any_of(spots.begin(), spots.end(), [](const vq::RobSpot& s) { return s.rank > 0; }));
    // A fixed seed makes the 300 draws the same on every run, so the check that both kinds of
    // errand turn up does not depend on luck.
    eng::rng().set_seed(7);
    int robs = 0, cars = 0;
    for (int i = 0; i < 300; ++i) {
        p.m->new_job();
        const auto& j = p.m->job;
        if (eng::json_str(j, "type") == "rob") {
            ++robs;
            int64_t s = eng::json_int(j, "spot", -1);
            // A missing spot reads as -1 and stops the test here, before it is used as an index.
            ASSERT_GE(s, 0);
            ASSERT_LT(s, static_cast<int64_t>(spots.size()));
            EXPECT_EQ(spots[s].rank, 0) << spots[s].name;
            // Half the spot's max plus 300, so a max of 1000 would pay 800.
            EXPECT_EQ(eng::json_int(j, "bonus"), spots[s].max / 2 + 300);
            EXPECT_EQ(eng::json_str(j, "text"), "Atraca " + spots[s].name);
        } else {
            ++cars;
            EXPECT_EQ(eng::json_str(j, "type"), "car");
            EXPECT_EQ(eng::json_int(j, "bonus"), 900);
            EXPECT_FALSE(j.contains("spot"));
        }
    }
    EXPECT_GT(robs, 0);
    EXPECT_GT(cars, 0);

    // 20000 experience is the top rank, where a car errand pays 2400 instead of the 900 at rank 0.
    p.m->xp = 20000;
    p.m->hud->lines.clear();
    // Draws until a car errand comes up. Rob errands drawn on the way are announced too, which is
    // why the last line of the display is the one compared.
    do p.m->new_job();
    while (eng::json_str(p.m->job, "type") != "car");
    EXPECT_EQ(eng::json_int(p.m->job, "bonus"), 2400);
    ASSERT_FALSE(p.m->hud->lines.empty());
    EXPECT_EQ(p.m->hud->lines.back().kind, "chat");
    EXPECT_EQ(p.m->hud->lines.back().text, "Nuevo encargo: Lleva un coche robado al desguace (+2.400 €)");
    expect_color(p.m->hud->lines.back().color, 0.6f, 0.9f, 1.0f);
}

TEST(Errands, ADoneErrandPaysItsBonusAndExperienceWithoutCountingAsEarnedAndDrawsTheNext) {
    Playing p;
    p.m->job = {{"type", "car"}, {"bonus", 1300}, {"text", "Lleva un coche robado al desguace"}};
    p.m->money = 100;
    p.m->xp = 400;
    p.m->_job_done();
    EXPECT_EQ(p.m->money, 1400);
    // The errand gives 200 experience, and 600 passes the 500 step. A rank message can therefore
    // share the display, so the errand's own message is searched for by its text.
    EXPECT_EQ(p.m->xp, 600);
    EXPECT_EQ(p.m->stats["ganado"], 0);
    bool done_msg = false;
    for (const auto& l : p.m->hud->lines)
        if (l.kind == "msg" && l.text == "Encargo cumplido: +1.300 €") {
            done_msg = true;
            EXPECT_DOUBLE_EQ(l.seconds, 3.5);
            expect_color(l.color, 0.5f, 0.9f, 1.0f);
        }
    EXPECT_TRUE(done_msg);
    EXPECT_TRUE(p.m->job.is_object());
    auto saved = p.saved();
    EXPECT_EQ(eng::json_int(saved, "money"), 1400);
    // The saved errand equals the one now held, so the save has to come after the next errand is
    // drawn.
    EXPECT_EQ(eng::json_obj(saved, "job"), p.m->job);
}
