/*
 * Daily and weekly challenge sets are drawn, renewed, measured and paid here under a clock moved
 * by hand. A set lives in the stats map: reto_i0 to reto_i2 hold table rows, reto_b0 to reto_b2
 * the counters' values at the draw, and reto_ok one bit per paid slot; the sem_ keys do the same
 * for the week. The tests raise a counter to its baseline plus the target and then call the check,
 * or run frames so that the game's own check notices a new date.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <set>
#include <string>

#include "career/career_fixture.h"
#include "interface/hud.h"
#include "os/files.h"
#include "os/json.h"

using vqtest::Career;

namespace {

using Draw = std::array<int, 3>;

// Seven days of 86,400 seconds; a week's number is the UNIX time divided by this, rounded down.
constexpr int64_t WEEK = 604'800;

// Sets the local calendar fields and leaves unix_seconds alone, so a test can turn the local day
// without turning the week.
void set_day(eng::ManualClock& c, int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    c.local.year = y;
    c.local.month = mo;
    c.local.day = d;
    c.local.hour = h;
    c.local.minute = mi;
    c.local.second = s;
}

// Reads the three table rows of a set; the prefix "reto_i" gives the daily ones and "sem_i" the
// weekly ones.
Draw stored(const Career& w, const char* prefix) {
    Draw d{};
    for (int s = 0; s < 3; ++s) d[s] = static_cast<int>(w.g.m->stat(prefix + std::to_string(s)));
    return d;
}

// Keeps the HUD's own order, so back() is the newest line of that kind.
std::vector<std::string> shown(const Career& w, const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& l : w.g.m->hud->lines)
        if (l.kind == kind) out.push_back(l.text);
    return out;
}

// The draws of the golden seeds, as a second process of the game makes them.
std::vector<int> draws_in_child(const std::vector<std::pair<uint64_t, int>>& seeds) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // The child writes raw ints to the pipe and leaves through _exit, which skips the exit
        // handlers and buffered output it inherited from the test process.
        close(fd[0]);
        for (const auto& [seed, pool] : seeds)
            for (int v : vq::mega::draw_three(seed, pool))
                if (write(fd[1], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) _exit(1);
        _exit(0);
    }
    // The parent must close its own write end, or the read loop below would never see the end of
    // the pipe and would hang.
    close(fd[1]);
    std::vector<int> out;
    int v = 0;
    while (read(fd[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) out.push_back(v);
    close(fd[0]);
    int status = 0;
    // Reaps the child. Its status is not needed: a child that stopped early leaves a short list,
    // which then differs from the expected one.
    waitpid(pid, &status, 0);
    return out;
}

}  // namespace

TEST(Challenges, TheDrawsOfADateAndOfAWeekArePinnedAndDistinct) {
    struct Golden {
        uint64_t seed;
        int pool;
        Draw draw;
    };
    // Daily seeds are the date written as year, month and day over 14 rows; weekly seeds are the
    // week number times 97 over 10 rows. A change to the draw would give players another set in
    // the middle of a day, and these rows would show it.
    const Golden golden[] = {
        {20261231, 14, {11, 4, 13}},
        {20270101, 14, {10, 2, 1}},
        {2800ull * 97, 10, {5, 7, 1}},
        {2801ull * 97, 10, {1, 7, 6}},
    };
    std::vector<std::pair<uint64_t, int>> seeds;
    std::vector<int> flat;
    for (const Golden& g : golden) {
        const Draw d = vq::mega::draw_three(g.seed, g.pool);
        EXPECT_EQ(d, g.draw) << g.seed;
        EXPECT_EQ(std::set<int>(d.begin(), d.end()).size(), 3u) << g.seed;
        for (int v : d) EXPECT_TRUE(v >= 0 && v < g.pool) << g.seed;
        seeds.emplace_back(g.seed, g.pool);
        flat.insert(flat.end(), d.begin(), d.end());
    }
    EXPECT_EQ(draws_in_child(seeds), flat);

    // The game stores the day's and the week's draw, with the rows' counters as baselines.
    Career w(4, [](eng::ManualClock& c) {
        set_day(c, 2026, 12, 31);
        // One hour into week 2800, so the division rounds down to exactly 2800.
        c.unix_seconds = 2800.0 * WEEK + 3600.0;
    });
    EXPECT_EQ(w.g.m->stat("reto_dia"), 20261231);
    EXPECT_EQ(stored(w, "reto_i"), golden[0].draw);
    // The weekly set is read after a little more than a second of frames, which gives the periodic
    // check time to draw it.
    w.g.frames(70);
    EXPECT_EQ(w.g.m->stat("sem_semana"), 2800);
    EXPECT_EQ(stored(w, "sem_i"), golden[2].draw);
}

TEST(Challenges, ANewLocalDayDrawsANewSetWithinASecondAndAnEarlierOneKeepsIt) {
    Career w(3, [](eng::ManualClock& c) { set_day(c, 2026, 12, 30, 23, 59, 59); });
    auto& st = w.g.m->stats;
    ASSERT_EQ(st["reto_dia"], 20261230);
    const Draw old = stored(w, "reto_i");
    st["reto_ok"] = 1;
    // The counters below would unlock achievements, whose lines would come last.
    for (const auto& r : vq::main::LOGROS) w.g.m->logros[r.id] = true;
    // A counter holds 100 plus its own row number, so a baseline tells which row it was copied
    // from. The draw for this date is 11, 4, 13, and the baselines must be 111, 104 and 113.
    for (size_t i = 0; i < vq::mega::RETOS.size(); ++i) st[vq::mega::RETOS[i].key] = 100 + static_cast<int64_t>(i);
    set_day(w.clock, 2026, 12, 31, 0, 0, 0);
    // 61 frames are just over one second, the longest a new day may go unnoticed.
    w.g.frames(61);
    EXPECT_EQ(st["reto_dia"], 20261231);
    EXPECT_EQ(st["reto_ok"], 0);
    const Draw now = stored(w, "reto_i");
    EXPECT_EQ(now, vq::mega::draw_three(20261231, 14));
    EXPECT_NE(now, old);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(st["reto_b" + std::to_string(s)], 100 + now[s]) << s;
        // The baseline equals the counter at the draw, so counts made before the new day give no
        // progress.
        EXPECT_EQ(w.k->reto_prog(s), 0) << s;
    }
    EXPECT_EQ(shown(w, "chat").back(), "Nuevos RETOS DIARIOS · pulsa [J] para verlos");

    // Back a day: the set, its baselines and its progress stay.
    st[vq::mega::RETOS[now[0]].key] += 1;
    set_day(w.clock, 2026, 12, 30, 22, 0, 0);
    // Just over two seconds, enough for the check to meet the earlier date and leave the set
    // alone.
    w.g.frames(130);
    EXPECT_EQ(st["reto_dia"], 20261231);
    EXPECT_EQ(stored(w, "reto_i"), now);
    EXPECT_EQ(w.k->reto_prog(0), 1);
}

TEST(Challenges, TheWeeklySetChangesAtThursdayMidnightUtcWhateverTheLocalTime) {
    // A local clock far from UTC: Wednesday evening while UTC turns to Thursday.
    Career w(3, [](eng::ManualClock& c) {
        set_day(c, 2023, 9, 6, 17, 0, 0);
        // Half a second before week 2801. The clock stands still while the frames run, so the set
        // drawn is still that of week 2800.
        c.unix_seconds = 2801.0 * WEEK - 0.5;
    });
    w.g.frames(61);
    auto& st = w.g.m->stats;
    ASSERT_EQ(st["sem_semana"], 2800);
    const int64_t day = st["reto_dia"];
    // Crosses to half a second after the boundary. UNIX time starts on a Thursday at 00:00 UTC, so
    // whole multiples of a week fall on Thursday midnight UTC.
    w.clock.advance(1.0);
    w.g.frames(61);
    EXPECT_EQ(st["sem_semana"], 2801);
    EXPECT_EQ(stored(w, "sem_i"), vq::mega::draw_three(2801ull * 97, 10));
    EXPECT_EQ(st["sem_ok"], 0);
    EXPECT_EQ(st["reto_dia"], day);
    // The week before keeps this set.
    w.clock.unix_seconds = 2800.0 * WEEK + 10.0;
    w.g.frames(61);
    EXPECT_EQ(st["sem_semana"], 2801);
}

TEST(Challenges, ProgressCountsNewCountsHeldToTheTarget) {
    Career w;
    auto& st = w.g.m->stats;
    const auto& row = vq::mega::RETOS[static_cast<size_t>(st["reto_i0"])];
    struct Case {
        const char* name;
        std::optional<int64_t> counter;
        int64_t base;
        int prog;
    };
    // Progress is the counter minus the baseline, held between 0 and the target: 11 - 10 gives 1,
    // 1000 - 10 is cut to the target, and 3 - 50 gives 0 rather than -47.
    const Case cases[] = {
        {"a counter missing counts 0", std::nullopt, 0, 0},
        {"one new count", 11, 10, 1},
        {"far past the target", 1000, 10, row.target},
        {"a baseline above the counter", 3, 50, 0},
    };
    for (const Case& c : cases) {
        if (c.counter)
            st[row.key] = *c.counter;
        else
            st.erase(row.key);
        st["reto_b0"] = c.base;
        EXPECT_EQ(w.k->reto_prog(0), c.prog) << c.name;
    }
    // Slots outside 0 to 2 answer 0 instead of reading a row.
    EXPECT_EQ(w.k->reto_prog(3), 0);
    EXPECT_EQ(w.k->reto_prog(-1), 0);
}

TEST(Challenges, SlotsDoneInOneCheckPayInOrderAndAllThreePayTheBonusOnce) {
    Career w;
    auto& st = w.g.m->stats;
    auto& m = *w.g.m;
    const Draw d = stored(w, "reto_i");
    int64_t rewards = 0;
    for (int s = 0; s < 3; ++s) {
        const auto& row = vq::mega::RETOS[static_cast<size_t>(d[s])];
        // Puts the counter exactly at the target, the lowest value that pays.
        st[row.key] = st["reto_b" + std::to_string(s)] + row.target;
        rewards += row.reward;
    }
    const int64_t bank = m.bank, xp = m.xp, bonus = st["sk_bonus"], done = st["retos_hechos"];
    // Headlines from the start of the game may already be listed, so the new ones are counted from
    // here.
    const size_t heads = shown(w, "big").size();
    w.k->_check_retos();
    // Bits 1, 2 and 4 together: all three slots are paid.
    EXPECT_EQ(st["reto_ok"], 7);
    EXPECT_EQ(m.bank - bank, rewards + 5000);
    EXPECT_EQ(m.xp - xp, 450);
    EXPECT_EQ(st["sk_bonus"] - bonus, 1);
    EXPECT_EQ(st["retos_hechos"] - done, 3);
    const auto big = shown(w, "big");
    ASSERT_EQ(big.size() - heads, 3u);
    for (int s = 0; s < 3; ++s) {
        const auto& row = vq::mega::RETOS[static_cast<size_t>(d[s])];
        EXPECT_EQ(big[heads + s],
                  std::string("RETO DIARIO · ") + row.text + " · +" + m.fmt(row.reward) + " € al banco");
    }
    // The big title holds one headline at a time, so after three payments in one check it shows
    // the last slot's.
    EXPECT_EQ(m.hud->big_title, "RETO DIARIO");
    EXPECT_EQ(m.hud->big_sub, std::string(vq::mega::RETOS[static_cast<size_t>(d[2])].text) + " · +" +
                                  m.fmt(vq::mega::RETOS[static_cast<size_t>(d[2])].reward) + " € al banco");
    EXPECT_EQ(shown(w, "chat").back(), "¡Los 3 retos de hoy hechos! +5.000 € y +1 punto de habilidad");
    // Saved with the money.
    const auto saved = eng::json_read_file(eng::user_path(m.SAVE_PATH)).value_or(nullptr);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["stats"]["reto_ok"], 7);

    // Nothing pays twice, however often the check runs.
    w.g.frames(130);
    w.k->_check_retos();
    EXPECT_EQ(m.bank - bank, rewards + 5000);
    EXPECT_EQ(st["sk_bonus"] - bonus, 1);
}

TEST(Challenges, TheThirdDailySlotPaysItsRewardThenTheBonus) {
    Career w;
    auto& st = w.g.m->stats;
    auto& m = *w.g.m;
    // Bits 1 and 2 mark the first two slots as paid already, so the reward of the third and the
    // bonus for the full set are all that is left.
    st["reto_ok"] = 3;
    const auto& row = vq::mega::RETOS[static_cast<size_t>(st["reto_i2"])];
    st[row.key] = st["reto_b2"] + row.target;
    const int64_t bank = m.bank, bonus = st["sk_bonus"];
    w.k->_check_retos();
    // The second call finds all bits set and must add nothing.
    w.k->_check_retos();
    EXPECT_EQ(m.bank - bank, row.reward + 5000);
    EXPECT_EQ(st["sk_bonus"] - bonus, 1);
    EXPECT_EQ(st["reto_ok"], 7);
}

TEST(Challenges, TheWeeklySetPaysPointsAndNoMoneyBonus) {
    Career w;
    auto& st = w.g.m->stats;
    auto& m = *w.g.m;
    // The first call draws the set, so the rows and baselines exist before they are read; the call
    // after the counters are raised pays it.
    w.k->_check_semana();
    const Draw d = stored(w, "sem_i");
    int64_t rewards = 0;
    for (int s = 0; s < 3; ++s) {
        const auto& row = vq::mega::SEMANA[static_cast<size_t>(d[s])];
        st[row.key] = st["sem_b" + std::to_string(s)] + row.target;
        rewards += row.reward;
    }
    const int64_t bank = m.bank, xp = m.xp, bonus = st["sk_bonus"], done = st["retos_hechos"];
    w.k->_check_semana();
    EXPECT_EQ(st["sem_ok"], 7);
    EXPECT_EQ(m.bank - bank, rewards);
    EXPECT_EQ(m.xp - xp, 1500);
    EXPECT_EQ(st["sk_bonus"] - bonus, 2);
    // The weekly slots leave retos_hechos alone; the daily ones raise it by one each.
    EXPECT_EQ(st["retos_hechos"], done);
    EXPECT_EQ(m.hud->big_title, "RETO SEMANAL");
    EXPECT_EQ(shown(w, "chat").back(), "¡Los 3 retos de la semana hechos! +2 puntos de habilidad");
}

TEST(Challenges, AnEditedSetIsDrawnAgainAndItsDoneBitsAreHeld) {
    struct Case {
        const char* name;
        int64_t i0, i1, i2;
        bool redraw;
    };
    // The daily table has 14 rows, so valid rows are 0 to 13 and 14 is the first one past the end.
    // A row used twice is refused too, because a draw gives three different ones.
    const Case cases[] = {
        {"an index past the table", 14, 1, 2, true},
        {"a negative index", -1, 1, 2, true},
        {"a repeated index", 5, 5, 2, true},
        {"a sound set", 4, 1, 2, false},
    };
    for (const Case& c : cases) {
        Career w;
        auto& st = w.g.m->stats;
        st["reto_i0"] = c.i0;
        st["reto_i1"] = c.i1;
        st["reto_i2"] = c.i2;
        // Bits 1 and 4: the first and third slots count as paid, which shows whether the check
        // kept the bits or cleared them.
        st["reto_ok"] = 5;
        w.k->_check_day();
        if (c.redraw) {
            // The repaired set is the one the date gives, so editing the stats can't win a
            // different draw for the same day.
            EXPECT_EQ(stored(w, "reto_i"), vq::mega::draw_three(static_cast<uint64_t>(w.k->_day_num()), 14)) << c.name;
            EXPECT_EQ(st["reto_ok"], 0) << c.name;
        } else {
            EXPECT_EQ(stored(w, "reto_i"), (Draw{4, 1, 2})) << c.name;
            EXPECT_EQ(st["reto_ok"], 5) << c.name;
        }
    }
    // Done bits out of range: above 7 reads as all done, below 0 as none.
    Career w;
    auto& st = w.g.m->stats;
    auto& m = *w.g.m;
    for (int s = 0; s < 3; ++s) {
        const auto& row = vq::mega::RETOS[static_cast<size_t>(st["reto_i" + std::to_string(s)])];
        st[row.key] = st["reto_b" + std::to_string(s)] + row.target;
    }
    st["reto_ok"] = 99;
    // All three counters are at their targets, so whether the bank moves shows how reto_ok was
    // read.
    const int64_t bank = m.bank;
    w.k->_check_retos();
    EXPECT_EQ(m.bank, bank);
    // The value is held to its range when read and not written back, so 99 stays in the stats.
    EXPECT_EQ(st["reto_ok"], 99);
    st["reto_ok"] = -5;
    w.k->_check_retos();
    EXPECT_EQ(st["reto_ok"], 7);
    EXPECT_GT(m.bank, bank);
}
