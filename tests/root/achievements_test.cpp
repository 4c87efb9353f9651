/*
 * Tests achievements and the daily reward on a running game whose calendar is a clock moved by
 * hand. Started installs the clock, starts a solo game, which already pays that day's reward, and
 * offers helpers to jump to another day, read HUD lines and read the save. The achievement tests
 * go from the table to the single conditions in _logro_ok, then to the periodic check that unlocks
 * and pays, and to the summary text. The reward tests follow streak, gift, bank interest and the
 * delayed messages. Frames advance game time at 60 a second, separately from the calendar clock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "career/territory.h"
#include "combat/weapons.h"
#include "interface/hud.h"
#include "os/clock.h"
#include "os/json.h"
#include "os/scratch_dir.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"

using vqtest::Game;

namespace {

constexpr double DAY = 86'400.0;
const eng::Vec3 SKY{300.0f, 500.0f, 300.0f};

// Noon is twelve hours from either midnight, so a small shift in the time still gives the same day
// number.
double noon_of(int64_t day) { return static_cast<double>(day) * DAY + 12 * 3600.0; }

// A game started on a clock the test moves by hand, on day `day` unless told otherwise.
struct Started {
    // The game is given a raw pointer to this clock, so the clock has to outlive it.
    eng::ManualClock clock;
    std::unique_ptr<Game> g;
    vq::main* m = nullptr;
    // A game in `user_dir` when given (the folder outlives the game), else in a fresh one.
    explicit Started(int64_t day = 20'000, const std::string& user_dir = "") {
        // The time must be set and the clock installed before the game starts, because starting
        // reads the day and pays the daily reward. Every Started therefore begins with streak 1
        // and last_day equal to day, unless its folder holds an earlier save.
        clock.unix_seconds = noon_of(day);
        eng::set_clock(&clock);
        if (!user_dir.empty()) eng::set_user_data_dir(user_dir);
        g = std::make_unique<Game>(std::vector<std::string>{}, false, !user_dir.empty());
        EXPECT_EQ(g->m->start_game("solo", "", "Ana"), "");
        m = g->m;
    }
    // The game is destroyed while its clock is still installed. The global pointer is cleared
    // next, before the clock member itself goes away.
    ~Started() {
        g.reset();
        eng::set_clock(nullptr);
    }
    // The daily reward on another day; answers the cash it gave.
    int64_t play_on(int64_t day) {
        // Calls _daily directly, with no frames in between. The answer is the change in cash only,
        // so interest paid into the bank does not show in it.
        clock.unix_seconds = noon_of(day);
        const int64_t before = m->money;
        m->_daily();
        return m->money - before;
    }
    // Copies the HUD lines of one kind that begin with starts. rfind with position 0 can match
    // only at the front, and an empty starts matches every line of the kind. Being copies, they
    // survive a later clear of the HUD.
    std::vector<vq::hud::Line> lines(const std::string& kind, const std::string& starts = "") const {
        std::vector<vq::hud::Line> out;
        for (const auto& l : m->hud->lines)
            if (l.kind == kind && l.text.rfind(starts, 0) == 0) out.push_back(l);
        return out;
    }
    // Gives JSON null when no save could be read.
    nlohmann::json saved() const { return eng::json_read_file(eng::user_path(m->SAVE_PATH)).value_or(nullptr); }
    // Puts the player at the wheel of a new car and answers that car. The player is placed one
    // unit beside it so that try_enter takes this one, which the check confirms. Speed is set
    // last, in metres per second.
    vq::car* ride(double speed = 0.0) {
        vq::car* c = m->_spawn_car(SKY, 0.0f, false, vq::origin::event, "deportivo");
        m->cars.emplace_back(c);
        m->player->set_global_position(SKY + eng::Vec3(1.0f, 0, 0));
        m->player->try_enter();
        EXPECT_EQ(m->player->vehicle.get(), c);
        c->speed = speed;
        return c;
    }
};

void expect_gold(const eng::Color& c) {
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.85f);
    EXPECT_FLOAT_EQ(c.b, 0.3f);
}

}  // namespace

// ---- the table --------------------------------------------------------------------------

TEST(Achievements, TheTableHoldsNinetyEightRowsWithUniqueIdsAndASentenceEach) {
    // Asserted, since the checks further down index row 93 directly.
    ASSERT_EQ(vq::main::LOGROS.size(), 98u);
    std::set<std::string> ids;
    for (const auto& r : vq::main::LOGROS) {
        // Unlocks are stored by id, so two rows with the same id would count as one. insert
        // answers false in second for a repeated id.
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        EXPECT_FALSE(std::string(r.title).empty()) << r.id;
        const std::string desc = r.desc;
        // An assert rather than an expect, because back() on an empty string is undefined.
        ASSERT_FALSE(desc.empty()) << r.id;
        EXPECT_EQ(desc.back(), '.') << r.id;
        EXPECT_GT(r.reward, 0) << r.id;
    }
    EXPECT_STREQ(vq::main::LOGROS.front().id, "primer");
    // The row's place matters: the check walks the table in order, and this row counts the unlocks
    // made before it.
    EXPECT_STREQ(vq::main::LOGROS[93].id, "centenario");
    EXPECT_EQ(vq::main::LOGROS[93].reward, 75'000);
    EXPECT_STREQ(vq::main::LOGROS.back().id, "leyenda");
}

// ---- the tests of the rows ---------------------------------------------------------------

TEST(Achievements, EachTestReadsItsCounterOrTheLiveState) {
    // One condition to try: set brings a cleared game into the state, and ok is what _logro_ok
    // must then answer for id.
    struct Case {
        const char* name;
        const char* id;
        std::function<void(vq::main&)> set;
        bool ok;
    };
    auto stat = [](const char* key, int64_t v) { return [=](vq::main& m) { m.stats[key] = v; }; };
    auto businesses = [](int n) {
        return [n](vq::main& m) {
            // Takes the first n entries of the business table, so n may not exceed its size.
            for (int i = 0; i < n; ++i) m.biz[vq::main::NEGOCIOS[static_cast<size_t>(i)].id] = {{"lvl", 1}, {"cash", 0}};
        };
    };
    auto guns = [](std::vector<const char*> ids) {
        return [ids](vq::main& m) {
            for (const char* id : ids) m.weapons->owned[id] = {1, 1};
        };
    };
    auto mods = [](int n) {
        return [n](vq::main& m) {
            for (int i = 0; i < n; ++i) m.stats["mod_" + std::to_string(i)] = 1;
            m.stats["mod_cero"] = 0;  // bought and sold again: not counted
        };
    };
    auto zones = [](std::vector<int> z) { return [z](vq::main& m) { m.terr->owned = z; }; };
    // Most rows come in pairs around a limit. Masks count set bits: 7 is three safe houses and 15
    // is four, 31 is five hoops and 63 is six. Ring times are in tenths of a second, so 699 is
    // 69.9 s, just under 1:10, and 0 means no time yet. A repeated district counts once, and one
    // out of range not at all.
    const Case cases[] = {
        {"first robbery", "primer", stat("robos", 1), true},
        {"absent counter reads 0", "primer", [](vq::main& m) { m.stats.erase("robos"); }, false},
        {"just short of rich", "rico", stat("ganado", 99'999), false},
        {"rich", "rico", stat("ganado", 100'000), true},
        {"stored car", "garaje", [](vq::main& m) { m.garage = {{"type", "deportivo"}}; }, true},
        {"empty garage", "garaje", [](vq::main& m) { m.garage = nullptr; }, false},
        {"two businesses", "empresario", businesses(2), false},
        {"three businesses", "empresario", businesses(3), true},
        {"six of seven", "magnate_neg", businesses(6), false},
        {"all seven", "magnate_neg", businesses(7), true},
        {"two guns", "armado", guns({"pistola", "escopeta"}), false},
        {"three guns", "armado", guns({"pistola", "escopeta", "fusil"}), true},
        {"five mods", "armero", mods(5), false},
        {"six mods", "armero", mods(6), true},
        {"a skill at 5", "maestro", stat("sk_sigilo", 5), true},
        {"a skill at 4", "maestro", stat("sk_labia", 4), false},
        {"strength alone", "musculitos", stat("fuerza", 5), false},
        {"rings under 1:10", "piloto_aereo", stat("anillos_mejor", 699), true},
        {"rings at 1:10", "piloto_aereo", stat("anillos_mejor", 700), false},
        {"no ring time", "piloto_aereo", stat("anillos_mejor", 0), false},
        {"three safe houses", "inmobiliaria", stat("pisos_mask", 7), false},
        {"four safe houses", "inmobiliaria", stat("pisos_mask", 15), true},
        {"five of six hoops", "saltos_unicos", stat("saltos_unicos_mask", 31), false},
        {"six hoops", "saltos_unicos", stat("saltos_unicos_mask", 63), true},
        {"three districts twice", "rey", zones({0, 1, 2, 2}), false},
        {"four districts", "rey", zones({3, 1, 0, 2}), true},
        {"district out of range", "rey", zones({0, 1, 2, 7}), false},
        {"top rank", "leyenda", [](vq::main& m) { m.xp = 20'000; }, true},
        {"rank below", "leyenda", [](vq::main& m) { m.xp = 19'999; }, false},
        {"four stars", "estrellas", [](vq::main& m) { m.set_wanted(4); }, false},
        {"five stars", "estrellas", [](vq::main& m) { m.set_wanted(5); }, true},
        {"unknown id", "nada", [](vq::main& m) { m.stats["nada"] = 99; }, false},
        {"empty id", "", [](vq::main&) {}, false},
    };
    Started s;
    vq::main& m = *s.m;
    // A copy of the counters as the start left them. Each case begins from it with the other state
    // cleared, so nothing set by one case can satisfy the next.
    const auto stats = m.stats;
    for (const auto& c : cases) {
        m.stats = stats;
        m.biz.clear();
        m.garage = nullptr;
        m.weapons->owned.clear();
        m.terr->owned.clear();
        m.xp = 0;
        m.set_wanted(0);
        c.set(m);
        EXPECT_EQ(m._logro_ok(c.id), c.ok) << c.name;
    }
}

TEST(Achievements, TheVehicleRowsHoldOnlyWhileDrivingSuchACar) {
    Started s;
    vq::car* c = s.ride(55.0);  // 198 km/h
    EXPECT_FALSE(s.m->_logro_ok("veloz"));
    // 55.6 * 3.6 = 200.16, while 55 * 3.6 = 198 falls short of the limit. The sign must not
    // matter, so reversing counts as well.
    c->speed = -55.6;  // 200.16 km/h in reverse
    EXPECT_TRUE(s.m->_logro_ok("veloz"));
    EXPECT_FALSE(s.m->_logro_ok("tuning"));
    c->tune["motor"] = 3;
    EXPECT_TRUE(s.m->_logro_ok("tuning"));
    // The car keeps its speed and its tuning. Only the player's leaving makes both rows false.
    s.m->player->exit_vehicle();
    EXPECT_FALSE(s.m->_logro_ok("veloz"));
    EXPECT_FALSE(s.m->_logro_ok("tuning"));
}

// ---- the check ----------------------------------------------------------------------------

TEST(Achievements, AFreshGamesFirstCheckUnlocksNothing) {
    Started s;
    const int64_t cash = s.m->money;
    s.g->frames(2);  // the first check runs on the first frame of play
    EXPECT_TRUE(s.m->logros.empty());
    EXPECT_EQ(s.m->money, cash);
}

TEST(Achievements, FiveStarsReachedAndLostBetweenTwoChecksUnlockNothing) {
    Started s;
    s.g->frames(1);  // the first check; the next is a second away
    // The checks fall near frames 1 and 61. Five stars last from frame 2 to 21, and by the second
    // check the level is 4, so the row is never seen as true. The final 61 frames at five stars
    // are enough to contain a check.
    s.m->set_wanted(5);
    s.g->frames(20);
    s.m->set_wanted(4);
    s.g->frames(60);
    EXPECT_FALSE(s.m->logros.count("estrellas"));
    s.m->set_wanted(5);
    s.g->frames(61);
    EXPECT_TRUE(s.m->logros.count("estrellas"));
}

TEST(Achievements, ADriftRecordUnlocksAtTheNextCheckWithTheRewardInCashOnly) {
    Started s;
    s.g->frames(1);
    // Drops what the start wrote, so the lines found later come from this unlock alone.
    s.m->hud->lines.clear();
    const int64_t cash = s.m->money, bank = s.m->bank, ganado = s.m->stat("ganado");
    s.m->stats["derrape_max"] = 3000;
    s.g->frames(30);
    EXPECT_FALSE(s.m->logros.count("drifter"));  // half a second: no check yet
    s.g->frames(31);
    EXPECT_TRUE(s.m->logros.at("drifter"));
    EXPECT_EQ(s.m->money, cash + 2500);
    EXPECT_EQ(s.m->bank, bank);
    // The reward stays out of the earnings counter. Otherwise achievements could push the player
    // towards rows such as rico, which reads ganado.
    EXPECT_EQ(s.m->stat("ganado"), ganado);

    const auto banner = s.lines("msg", "LOGRO: ");
    ASSERT_EQ(banner.size(), 1u);
    EXPECT_EQ(banner[0].text, "LOGRO: Rey del derrape  (+2.500 €)");
    EXPECT_DOUBLE_EQ(banner[0].seconds, 3.5);
    expect_gold(banner[0].color);
    const auto chat = s.lines("chat", "Logro desbloqueado: ");
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].text, "Logro desbloqueado: Rey del derrape — Consigue 3.000 puntos en un solo derrape.");
    expect_gold(chat[0].color);
    // The test never asks for a save, so the unlock itself must have written one.
    EXPECT_EQ(s.saved()["logros"], nlohmann::json({{"drifter", true}}));

    // Paid once: later checks leave it alone.
    s.g->frames(130);
    EXPECT_EQ(s.m->money, cash + 2500);
    EXPECT_EQ(s.lines("msg", "LOGRO: ").size(), 1u);
}

TEST(Achievements, ALaterRowSeesTheUnlocksBeforeItInTheSamePass) {
    struct Case {
        const char* name;
        bool known;  // the 74 done are table rows, or ids the table does not have
        int done;
        bool centenario;
    };
    // The centenario row needs 75 unlocks. primer comes earlier in the table and is unlocked in
    // the same pass, so 74 + 1 is enough and 73 + 1 is not.
    const Case cases[] = {
        {"74 rows and one more", true, 74, true},
        {"73 rows and one more", true, 73, false},
        {"74 ids from elsewhere and one row", false, 74, true},
    };
    Started s;
    for (const auto& c : cases) {
        s.m->logros.clear();
        int marked = 0;
        for (const auto& r : vq::main::LOGROS) {
            if (marked == c.done) break;
            const std::string id = r.id;
            // These two are left for the pass itself to unlock. Marking them here would leave
            // nothing to test.
            if (id == "primer" || id == "centenario") continue;
            // Ids that the table does not know still count towards the 75, since the count is of
            // everything stored.
            s.m->logros[c.known ? id : "x" + std::to_string(marked)] = true;
            ++marked;
        }
        s.m->stats["robos"] = 1;
        const int64_t cash = s.m->money;
        s.m->_check_logros();
        EXPECT_TRUE(s.m->logros.count("primer")) << c.name;
        EXPECT_EQ(s.m->logros.count("centenario") > 0, c.centenario) << c.name;
        // The exact sum also shows that no other row paid: 300 for primer, plus 75,000 when
        // centenario follows.
        EXPECT_EQ(s.m->money, cash + 300 + (c.centenario ? 75'000 : 0)) << c.name;
    }
}

// ---- the summary ---------------------------------------------------------------------------

TEST(Achievements, TheSummaryCountsTableRowsAndNamesTheNextOne) {
    vqtest::ScratchDir dir;
    vq::main m;
    // The next achievement is the first row in table order that is still locked.
    EXPECT_EQ(m.logros_text(), "Logros 0/98\nSiguiente → Primer golpe: Haz tu primer atraco. (+300 €)");

    // Three ids are stored but the summary says 2, because here only ids found in the table count.
    // The names follow the table's order, not the order in which they are written here.
    m.logros = {{"garaje", true}, {"primer", true}, {"de_otra_version", true}};
    EXPECT_EQ(m.logros_text(),
              "Logros 2/98:  Primer golpe, Coche propio\n"
              "Siguiente → Ladrón de coches: Vende 5 coches en el desguace. (+1.500 €)");

    for (const auto& r : vq::main::LOGROS) m.logros[r.id] = true;
    const std::string all = m.logros_text();
    EXPECT_EQ(all.rfind("Logros 98/98:  Primer golpe, Ladrón de coches, ", 0), 0u) << all;
    EXPECT_EQ(all.find("Siguiente"), std::string::npos);
    // With nothing left to unlock, the second line goes and its line break with it.
    EXPECT_EQ(all.find('\n'), std::string::npos);
    EXPECT_TRUE(all.ends_with(", Leyenda de Devazo Voruvu")) << all;
}

// ---- the daily reward ----------------------------------------------------------------------

TEST(DailyReward, AFirstStartEverGivesStreakOneAndFiveHundred) {
    Started s(20'000);
    EXPECT_EQ(s.m->streak, 1);
    EXPECT_EQ(s.m->last_day, 20'000);
    EXPECT_EQ(s.m->money, 500);
    // The gift goes into cash but not into the earnings counter.
    EXPECT_EQ(s.m->stat("ganado"), 0);
    const nlohmann::json saved = s.saved();
    EXPECT_EQ(saved["last_day"], 20'000);
    EXPECT_EQ(saved["streak"], 1);
}

TEST(DailyReward, TheStreakGrowsOnConsecutiveDaysAndTheGiftStopsAtTheSeventh) {
    Started s(100);
    EXPECT_EQ(s.m->streak, 1);
    // The gift is 500 times the streak, with the streak taken as 7 at most: day 101 makes 2 * 500
    // = 1000. Day 102 is missed, so 103 starts again at 1. Days 104 to 108 bring it to 6, 109 pays
    // 7 * 500 = 3500, and 110 pays the same although the streak goes on to 8.
    EXPECT_EQ(s.play_on(101), 1000);
    EXPECT_EQ(s.m->streak, 2);
    EXPECT_EQ(s.play_on(103), 500);
    EXPECT_EQ(s.m->streak, 1);
    for (int64_t d = 104; d <= 108; ++d) s.play_on(d);
    EXPECT_EQ(s.m->streak, 6);
    EXPECT_EQ(s.play_on(109), 3500);
    EXPECT_EQ(s.m->streak, 7);
    EXPECT_EQ(s.play_on(110), 3500);
    EXPECT_EQ(s.m->streak, 8);
    EXPECT_EQ(s.m->stat("ganado"), 0);
}

TEST(DailyReward, ASecondStartTheSameDayGivesNothing) {
    vqtest::ScratchDir dir;
    int64_t cash = 0;
    {
        // The inner scope ends the first game before the second opens the same folder. It also
        // keeps the first destructor from removing the second game's clock.
        Started first(300, dir / "user");
        cash = first.m->money;
        EXPECT_EQ(first.m->streak, 1);
    }
    Started again(300, dir / "user");
    // Cash equal to the first game's shows two things at once: the save was read back, and no
    // second gift was added.
    EXPECT_EQ(again.m->money, cash);
    EXPECT_EQ(again.m->streak, 1);
    EXPECT_EQ(again.m->last_day, 300);
}

TEST(DailyReward, AClockSetBackPaysNothingAndLeavesTheDayWhereItWas) {
    Started s(200);
    EXPECT_EQ(s.play_on(199), 0);
    // Were last_day moved back to 199, returning to day 200 would look like a new day and pay
    // again.
    EXPECT_EQ(s.m->last_day, 200);
    EXPECT_EQ(s.play_on(200), 0);  // set right again: no second gift
    EXPECT_EQ(s.play_on(201), 1000);
    EXPECT_EQ(s.m->streak, 2);
}

TEST(DailyReward, ASavedStreakPastAnyLimitPaysOneGiftOfAtMostTheSeventhDay) {
    Started s(500);
    // The streak stands at the largest value a saved counter may hold. It must stay there instead
    // of growing, and the gift is still limited to seven days' worth.
    s.m->streak = vq::SaveRecord::MAX_STAT;
    EXPECT_EQ(s.play_on(501), 3500);
    EXPECT_EQ(s.m->streak, vq::SaveRecord::MAX_STAT);
    EXPECT_EQ(s.play_on(501), 0);
}

TEST(DailyReward, TheBankEarnsOnePercentUpToFiveThousandOutsideTheEarnings) {
    struct Case {
        int64_t bank, interest;
    };
    // Interest is one percent with the fraction dropped, and at most 5000: 600,000 would give 6000
    // and gets 5000, 12,345 gives 123.45 and gets 123, 99 gives 0.99 and gets nothing.
    const Case cases[] = {{600'000, 5000}, {300'000, 3000}, {12'345, 123}, {99, 0}, {0, 0}};
    Started s(1000);
    int64_t day = 1000;
    for (const auto& c : cases) {
        s.m->bank = c.bank;
        // Each case moves on to a fresh day, since the reward is paid once a day.
        s.play_on(++day);
        EXPECT_EQ(s.m->bank, c.bank + c.interest) << c.bank;
    }
    EXPECT_EQ(s.m->stat("ganado"), 0);
}

TEST(DailyReward, TheStreakMessageComesAfterFiveSecondsAndTheInterestCardAfterEight) {
    Started s(2000);
    // Nine seconds run past both delays, five for the streak message and eight for the interest
    // card, so nothing from the start can turn up among the lines checked below.
    s.g->frames(9 * 60);  // the start's own reward has been told
    s.m->hud->lines.clear();
    s.m->bank = 600'000;
    s.play_on(2001);
    const std::string msg = "Premio diario · racha de 2 días: +1.000 €";
    // Frames add up from the moment of the reward: 290 is 4.83 s, just before the message, 310 is
    // 5.17 s, just after it, and 500 is 8.33 s, past the interest card.
    s.g->frames(290);  // 4.83 s
    EXPECT_TRUE(s.lines("msg", "Premio diario").empty());
    s.g->frames(20);
    const auto shown = s.lines("msg", msg);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_DOUBLE_EQ(shown[0].seconds, 4.0);
    EXPECT_EQ(s.lines("chat", "Vuelve mañana para subir la racha (máximo 3.500 € al día)").size(), 1u);
    EXPECT_TRUE(s.lines("feed", "Intereses del banco").empty());
    s.g->frames(190);  // 8.0 s
    const auto card = s.lines("feed", "Intereses del banco");
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(card[0].text, "Intereses del banco: +5.000 €");
}
