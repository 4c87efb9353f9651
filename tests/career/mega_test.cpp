/*
 * Checks the career layer's popups, money bonuses, skills, prestige, fiesta days, five-star timing
 * and J key. The tests write stats or fields of a running game, then let frames run or call one
 * method, and compare what is read, stored or floated on screen. The money watch compares cash
 * between frames, so its tests first run 30 frames to let the starting sum and its popup pass.
 */
#include <gtest/gtest.h>

#include <string>

#include "career/mega.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "people/player.h"
#include "render/label3d.h"
#include "ui/control.h"
#include "career/career_fixture.h"
#include "vehicles/car.h"

using vqtest::Career;

TEST(MoneyWatch, PopupsAndBonusesFollowTheFramesNetGain) {
    struct Case {
        const char* name;
        int weekday;
        int64_t prestige, mano;
        int64_t gain;      // money gained in one frame
        int64_t spent;     // paid in the same frame
        bool robbery;      // a robbery counted in that frame
        int64_t exempt;    // reported as exempt
        int64_t bonus;     // extra cash the career layer adds
        const char* popup; // what floats up, or none
    };
    // Mano larga comes before the other bonuses: at level 3 a robbery's 1000 grows by 300, and 45
    // % of 1300 adds 585, so 885 extra and a popup of 1.885. In the last row 400 of the 1000 is
    // exempt, and prestige 1 adds 10 % of the other 600.
    const Case cases[] = {
        {"reward and purchase net out", 3, 0, 0, 500, 300, false, 0, 0, "+200 €"},
        {"a loss pops up in red", 3, 0, 0, 0, 300, false, 0, 0, "-300 €"},
        {"fiesta and prestige 2", 6, 2, 0, 1000, 0, false, 0, 450, "+1.450 €"},
        {"Mano larga 3 then the bonus on it", 6, 2, 3, 1000, 0, true, 0, 300 + 585, "+1.885 €"},
        {"no Mano larga when spending more", 3, 0, 3, 500, 800, true, 0, 0, "-300 €"},
        {"an exempt amount earns nothing", 6, 2, 0, 1000, 0, false, 1000, 0, "+1.000 €"},
        {"only the exempt part is left out", 3, 1, 0, 1000, 0, false, 400, 60, "+1.060 €"},
    };
    for (const Case& c : cases) {
        Career w(c.weekday);
        w.g.m->stats["prestigio"] = c.prestige;
        w.g.m->stats["sk_manolarga"] = c.mano;
        w.g.m->money = 5000;
        w.g.frames(30);  // the starting money seen and its popup gone
        const int64_t before = w.g.m->money;
        // Gain and expense go in as one change, and the robbery count and exempt amount are set
        // before the frame runs, because that one frame settles them together.
        w.g.m->money += c.gain - c.spent;
        if (c.robbery) w.g.m->stats["robos"] += 1;
        w.k->bonus_exempt(c.exempt);
        w.g.frames(1);
        EXPECT_EQ(w.g.m->money - before, c.gain - c.spent + c.bonus) << c.name;
        EXPECT_EQ(w.k->robos_last, w.g.m->stat("robos")) << c.name;
        w.g.frames(20);
        EXPECT_TRUE(w.floats(c.popup)) << c.name;
    }
}

TEST(MoneyWatch, SmallGainsAddUpIntoOnePopup) {
    Career w;
    w.g.frames(30);
    w.g.m->money += 3;
    // Three euros are not enough for a popup but stay pending, so the later 4 shows as 7.
    w.g.frames(20);
    EXPECT_FALSE(w.floats("+3 €"));
    w.g.m->money += 4;
    w.g.frames(20);
    EXPECT_TRUE(w.floats("+7 €"));
}

TEST(MoneyWatch, AHugePrestigeFromAnEditedSaveNeverOverflows) {
    Career w(6);
    // The bonus on 1000 would go far past the largest amount, so cash must end exactly at that
    // limit.
    w.g.m->stats["prestigio"] = 1'000'000'000'000'000;
    w.g.frames(30);
    w.g.m->money += 1000;
    w.g.frames(1);
    EXPECT_EQ(w.g.m->money, vq::SaveRecord::MAX_AMOUNT);
    w.g.m->stats["prestigio"] = -4;
    EXPECT_EQ(w.k->prest(), 0);
}

TEST(MoneyWatch, ExperiencePopsUpFromTwentyAndNothingFloatsInPowerSaving) {
    Career w;
    w.g.frames(30);
    w.g.m->xp += 19;
    w.g.frames(2);
    EXPECT_FALSE(w.floats("+19 XP"));
    // The popup reads 150, not 169: experience below the threshold is dropped, not carried over as
    // small money gains are.
    w.g.m->xp += 150;
    w.g.frames(2);
    EXPECT_TRUE(w.floats("+150 XP"));
    w.g.m->stats["ahorro"] = 1;
    w.g.m->money += 2000;
    w.k->dmg_number({0, 0, 0}, 75);
    w.g.frames(20);
    EXPECT_FALSE(w.floats("+2.000 €"));
    EXPECT_FALSE(w.floats("¡75!"));
}

TEST(Skills, TheSkillApiHoldsItsRanges) {
    Career w;
    auto& st = w.g.m->stats;
    struct Diff {
        int64_t stored;
        int read;
    };
    // Stored difficulties are held to 0 to 2, so 7 reads as 2 and -3 as 0; a missing one reads as
    // 1.
    for (Diff d : {Diff{7, 2}, Diff{-3, 0}, Diff{1, 1}}) {
        st["dificultad"] = d.stored;
        EXPECT_EQ(w.k->diff(), d.read) << d.stored;
    }
    st.erase("dificultad");
    EXPECT_EQ(w.k->diff(), 1);
    st["dificultad"] = 0;
    st["sk_sigilo"] = 5;
    w.k->fog_extra = 0.5;
    EXPECT_DOUBLE_EQ(w.k->stealth(), 11.0);
    w.k->fog_extra = 0.0;
    st["dificultad"] = 2;
    st["sk_aguante"] = 5;
    EXPECT_NEAR(w.k->toughness(), 0.98, 1e-12);
    st["sk_labia"] = 5;
    EXPECT_EQ(w.k->discount(1000), 800);
    st["sk_labia"] = 1;
    // Each level takes off 4 %: 999 × 0.96 = 959.04, which gives 959 whole euros.
    EXPECT_EQ(w.k->discount(999), 959);
    st["sk_punteria"] = 3;
    EXPECT_NEAR(w.k->dmg_mult(), 1.24, 1e-12);
    st["sk_punteria"] = 99;  // an edited save reads as the top level
    EXPECT_EQ(w.k->sk("punteria"), 5);
}

TEST(Skills, LearningAndPrestigeChangeNothingWhenNotAllowed) {
    Career w;
    auto& st = w.g.m->stats;
    for (const auto& s : vq::mega::SKILLS) st[std::string("sk_") + s.id] = 0;
    w.g.m->xp = 0;
    st["sk_bonus"] = 0;
    EXPECT_EQ(w.k->points_free(), 0);
    w.k->_learn("volante");
    EXPECT_EQ(w.k->sk("volante"), 0);
    st["sk_bonus"] = 1;
    w.k->_learn("volante");
    EXPECT_EQ(w.k->sk("volante"), 1);
    st["sk_volante"] = 5;
    st["sk_bonus"] = 4;
    w.k->_learn("volante");
    EXPECT_EQ(w.k->sk("volante"), 5);

    // Below Leyenda no prestige; at Leyenda the levels held can outnumber the points.
    w.g.m->xp = 19'999;
    w.k->prestige_up();
    EXPECT_EQ(w.k->prest(), 0);
    w.g.m->xp = 20'000;
    for (const auto& s : vq::mega::SKILLS) st[std::string("sk_") + s.id] = 5;
    w.k->prestige_up();
    EXPECT_EQ(w.k->prest(), 1);
    EXPECT_EQ(w.g.m->xp, 0);
    // Prestige grants 2 bonus points on top of the 4 set above. The levels held far exceed those 6
    // points, so the free points must read 0, not a negative number.
    EXPECT_EQ(st["sk_bonus"], 6);
    EXPECT_EQ(w.k->points_free(), 0);
}

TEST(Skills, TheDrivingSkillFactorFollowsTheLevelAndComesBackAfterARepair) {
    Career w;
    auto* c = w.g.m->_spawn_car(w.g.m->player->global_position() + eng::Vec3(3, 0, 0), 0.0f, false,
                                vq::origin::event, "berlina");
    const double own = c->max_speed, own_accel = c->accel;
    w.g.m->player->vehicle = c;
    // Applying the factor again at another level must not compound: 1.10 × 1.15 would give 1.265
    // instead of 1.15.
    w.g.m->stats["sk_volante"] = 2;
    w.k->_skills_apply();
    w.g.m->stats["sk_volante"] = 3;
    w.k->_skills_apply();
    EXPECT_NEAR(c->max_speed, own * 1.15, 1e-9);
    EXPECT_NEAR(c->accel, own_accel * 1.15, 1e-9);
    w.g.m->stats["sk_volante"] = 4;
    // Repairing puts the car's own top speed back, so the factor, 5 % per level, has to be applied
    // anew.
    c->repair();
    EXPECT_NEAR(c->max_speed, own, 1e-9);
    w.k->_skills_apply();
    EXPECT_NEAR(c->max_speed, own * 1.2, 1e-9);
}

TEST(Skills, AFiestaIsAWeekendAndIsWorkedOutAgainAfterAMinute) {
    Career w(5);
    EXPECT_FALSE(w.k->fiesta());
    w.clock.local.weekday = 6;
    EXPECT_FALSE(w.k->fiesta());  // still the cached answer
    // The answer is kept for a minute of clock time, so 61 seconds force a new look at the
    // weekday; 6 and 0 both count as weekend.
    w.clock.advance(61.0);
    EXPECT_TRUE(w.k->fiesta());
    w.clock.local.weekday = 0;
    w.clock.advance(61.0);
    EXPECT_TRUE(w.k->fiesta());
}

TEST(FiveStars, TheBestTimeIsKeptAndAnnouncedOnlyWhenItFirstPasses120Seconds) {
    Career w;
    w.g.m->stats["t5_max"] = 150;
    w.g.m->wanted = 5;
    // The step reaches 120.01 both times: a stored 150 stays, while 119 becomes 120, kept in whole
    // seconds. Below five stars the running time returns to 0.
    w.k->t5 = 119.99;
    w.k->_five_stars(0.02);
    EXPECT_EQ(w.g.m->stats["t5_max"], 150);
    w.g.m->stats["t5_max"] = 119;
    w.k->t5 = 119.99;
    w.k->_five_stars(0.02);
    EXPECT_EQ(w.g.m->stats["t5_max"], 120);
    w.g.m->wanted = 4;
    w.k->_five_stars(0.02);
    EXPECT_EQ(w.k->t5, 0.0);
}

TEST(CareerKey, JIsAlwaysConsumedAndClosesOnlyTheCareerMenu) {
    Career w;
    auto* s = w.g.m->shop.get();
    // Both menus are opened the same way and differ in their title alone, which is what the key
    // has to go by.
    s->show_place("TIENDA", "", {});
    w.g.frames(1);
    w.g.tap('j');
    EXPECT_TRUE(s->open_now());
    s->show_place("CARRERA CRIMINAL", "", {});
    w.g.frames(1);
    w.g.tap('j');
    EXPECT_FALSE(s->open_now());
}

TEST(CareerLayer, StartsTheKeysItReadsAndTheRollAction) {
    Career w;
    for (const char* key : {"polis_pie", "heroe", "rachas", "racha_max", "reto_dia", "reto_ok", "sk_bonus",
                            "bolsa_ganado", "sk_volante", "sk_manolarga", "acc_0", "acc_4"})
        EXPECT_TRUE(w.g.m->stats.count(key)) << key;
    EXPECT_TRUE(w.g.tree.input().has_action("roll"));
    EXPECT_FALSE(w.k->combo_box->visible());
}
