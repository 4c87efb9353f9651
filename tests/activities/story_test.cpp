/*
 * Plays the story lines: El Gato's, reached through vq::extras, and three more that each run on a
 * story_machine. The pattern is to accept a mission, which stores the present value of the stat it
 * watches as a base, raise that stat by hand, and run frames until the periodic check sees the
 * goal met. The check then pays into the bank, gives experience, shows the headline and moves the
 * line on to its next mission.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/extras.h"
#include "activities/play_fixture.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "activities/story_machine.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "root/main.h"

using vqtest::Play;

namespace {
// A line's mission `i` accepted, with the counter at `before`.
void accept(Play& p, vq::story_machine& s, int i, int64_t before) {
    // All three stats must be written before start(). It does nothing while a mission is on, it
    // picks the mission from the key, and it takes the counter's value at that moment as the base.
    p.m->stats[s.line.key] = i;
    p.m->stats[s.line.on_key] = 0;
    p.m->stats[s.line.story[static_cast<size_t>(i)].stat] = before;
    s.start();
    ASSERT_TRUE(s.active());
}
}  // namespace

TEST(StoryMachine, OnlyTheRiseAfterAcceptanceCountsAndProgressNeverShowsAboveTheCount) {
    Play p;
    // Enough experience to open this line; below its rank the row is locked.
    p.m->xp = 2000;
    vq::story_machine& s = p.m->story2->machine;
    accept(p, s, 2, 5);  // "Ajuste de cuentas": 8 gang members downed
    EXPECT_EQ(p.m->stat("hist2_base"), 5);
    EXPECT_EQ(s.progress(), 0);
    EXPECT_EQ(s.text(), "LA REINA · Ajuste de cuentas: Tumba a 8 pandilleros de las bandas (0/8)");
    p.m->stats["bajas"] = 8;
    // 8 now minus the 5 at acceptance is 3.
    EXPECT_EQ(s.progress(), 3);
    EXPECT_EQ(s.item().desc, "Tumba a 8 pandilleros de las bandas (3/8). Pago 10.000 €.");
    // One jump far past the count: shown as the count, paid once.
    p.m->stats["bajas"] = 500;
    EXPECT_EQ(s.progress(), 8);
    EXPECT_EQ(s.text(), "LA REINA · Ajuste de cuentas: Tumba a 8 pandilleros de las bandas (8/8)");
    const int64_t bank = p.m->bank, money = p.m->money, earned = p.m->stat("ganado"), xp = p.m->xp;
    // The goal is checked about once a second, so 1.1 s takes in one check.
    p.seconds(1.1);
    EXPECT_EQ(p.m->stat("hist2"), 3);
    EXPECT_EQ(p.m->stat("hist2_on"), 0);
    EXPECT_EQ(p.m->bank, bank + 10000);
    // The pay goes to the bank alone: neither the cash in hand nor the earned total moves.
    EXPECT_EQ(p.m->money, money);
    EXPECT_EQ(p.m->stat("ganado"), earned);
    // 600 plus 200 for each mission before it; this is index 2, so 1000.
    EXPECT_EQ(p.m->xp, xp + 600 + 200 * 2);
    EXPECT_TRUE(p.headline("MISIÓN COMPLETADA · Ajuste de cuentas · +10.000 € al banco"));
    // Several more checks go by here, and a second payment would show in the bank.
    p.seconds(3.0);
    EXPECT_EQ(p.m->bank, bank + 10000);
    EXPECT_EQ(s.item().name, "Reina 4/6: Mercancía de lujo");
    EXPECT_EQ(s.item().label, "Aceptar");
}

TEST(StoryMachine, AMissionOfTheKeysOwnValueAlreadyMetCompletesWithinASecond) {
    Play p;
    p.m->xp = 2000;
    p.m->stats["matones"] = 2;
    vq::story_machine& s = p.m->story2->machine;
    accept(p, s, 0, 2);
    // The counter was already 2 at acceptance, so a mission counting the rise would show 0. This
    // one looks at the value itself, capped at the 1 it asks for.
    EXPECT_EQ(s.progress(), 1);
    const double took = p.until([&] { return p.m->stat("hist2") == 1; }, 1.5);
    EXPECT_GE(took, 0.0);
    EXPECT_LE(took, 1.0 + Play::STEP);
}

TEST(StoryMachine, AfterAPrestigeTheRowIsLockedWhileTheMissionRunsOn) {
    Play p;
    p.m->xp = 2000;
    vq::story_machine& s = p.m->story2->machine;
    accept(p, s, 1, 0);
    // The lock on the row depends on present experience, but the mission under way does not: it
    // keeps its objective and can still be completed.
    p.m->xp = 0;  // a prestige starts experience over
    const vq::PlaceItem row = s.item();
    EXPECT_EQ(row.name, "La Reina del Puerto");
    EXPECT_EQ(row.desc, "Alguien importante quiere conocerte cuando seas Atracador.");
    EXPECT_FALSE(row.enabled);
    EXPECT_EQ(row.label, vq::shop::NO_BUTTON);
    EXPECT_FALSE(row.cb);
    EXPECT_EQ(p.m->objective_text(),
              "LA REINA · Diamantes: Completa el golpe a la Joyería Diamante (menú J > Golpes) (0/1)");
    p.m->stats["golpe_ok_joyeria"] = 1;
    p.seconds(1.1);
    EXPECT_EQ(p.m->stat("hist2"), 2);
}

TEST(StoryMachine, OneRiseOfDownedGangMembersAdvancesTwoLines) {
    Play p;
    p.m->xp = 5000;
    accept(p, p.m->story2->machine, 2, 0);
    accept(p, p.m->story3->machine, 2, 0);
    // Both missions watch the same stat, each with its own base, so neither uses up the rise for
    // the other.
    p.m->stats["bajas"] = 10;
    p.seconds(1.1);
    EXPECT_EQ(p.m->stat("hist2"), 3);
    EXPECT_EQ(p.m->stat("hist3"), 3);
}

TEST(StoryMachine, RecordarRepeatsTheLastIntroLineAndChangesNothing) {
    Play p;
    p.m->xp = 5000;
    vq::story_machine& s = p.m->story3->machine;
    accept(p, s, 0, 0);
    // Intro lines are spoken over time; any still to come would land among the lines checked
    // below.
    p.seconds(20.0);  // the intro has been said
    p.m->open_place("guarida");
    const vq::PlaceItem row = s.item();
    ASSERT_EQ(row.label, "Recordar");
    EXPECT_EQ(row.name, "Comisario 1/6: Precio justo");
    // A copy of every stat, so that a change to any of them is caught.
    const auto stats = p.m->stats;
    const int64_t bank = p.m->bank;
    p.m->hud->lines.clear();
    row.cb();
    EXPECT_FALSE(p.m->shop->open_now());
    EXPECT_EQ(p.m->stats, stats);
    EXPECT_EQ(p.m->bank, bank);
    // The last of the three intro lines, and no headline with it.
    EXPECT_EQ(p.said(), std::vector<std::string>{std::string("El Comisario: ") +
                                                        vq::story3::STORY[0].intro[2]});
    EXPECT_TRUE(p.told("big").empty());
}

TEST(StoryMachine, AcceptingFromTheRowSaysTheIntroAndShowsTheHeadline) {
    Play p;
    p.m->xp = 2000;
    p.m->open_place("guarida");
    vq::story2* s = p.m->story2.get();
    const vq::PlaceItem row = *s->item();
    EXPECT_EQ(row.name, "Reina 1/6: Gente de confianza");
    EXPECT_EQ(row.desc, "Ten al menos 1 matón en tu banda (EL SABUESO). Pago 4.000 €.");
    ASSERT_EQ(row.label, "Aceptar");
    row.cb();
    EXPECT_FALSE(p.m->shop->open_now());
    EXPECT_TRUE(s->active());
    EXPECT_TRUE(p.headline("LA REINA · GENTE DE CONFIANZA · Ten al menos 1 matón"));
    EXPECT_EQ(p.said().size(), 3u);
    // A second acceptance while it runs changes nothing.
    p.m->stats["matones"] = 0;
    s->start();
    EXPECT_EQ(p.said().size(), 3u);
}

TEST(StoryMachine, TheLastMissionSaysNoClosingLineAndTheEndFollowsFourSecondsLater) {
    Play p;
    // 7, 6 and 6 are the lengths of the other three lines, so all of them count as finished and
    // the final chapter opens.
    p.m->stats["historia"] = 7;
    p.m->stats["hist2"] = 6;
    p.m->stats["hist3"] = 6;
    vq::story_machine& s = p.m->story4->machine;
    EXPECT_EQ(s.item().name, "Final 1/3: Todos juntos");
    accept(p, s, 2, 0);
    p.seconds(20.0);
    p.m->hud->lines.clear();
    p.m->stats["golpes"] = 1;
    // Stops at the very frame the line finishes, so that the wait for the ending is measured from
    // there.
    ASSERT_GE(p.until([&] { return s.finished(); }, 1.5), 0.0);
    EXPECT_EQ(p.said(), std::vector<std::string>{std::string("El Gato: ") + vq::story4::STORY[2].end});
    // Offline the feat goes to nobody, and is not shown here either.
    for (const auto& l : p.m->hud->lines) EXPECT_EQ(l.text.find("EL ÚLTIMO GOLPE: es la leyenda"), std::string::npos);
    // 3.9 s and then 0.2 s more close in on the 4 s mark from both sides.
    p.seconds(3.9);
    EXPECT_FALSE(p.headline("FIN"));
    p.seconds(0.2);
    EXPECT_TRUE(p.headline("FIN · Gracias por jugar a Vorsa Quelmo · la ciudad sigue siendo tuya"));
    const vq::PlaceItem row = s.item();
    EXPECT_EQ(row.name, "El Último Golpe: COMPLETADO");
    EXPECT_EQ(row.desc, "Devazo Voruvu es tuya.");
    EXPECT_FALSE(row.enabled);
}

TEST(StoryMachine, TheFinalChapterIsLockedUntilTheOtherThreeLinesAreDone) {
    Play p;
    vq::story_machine& s = p.m->story4->machine;
    p.m->stats["historia"] = 7;
    p.m->stats["hist2"] = 6;
    EXPECT_EQ(s.item().name, "Capítulo final: El Último Golpe");
    EXPECT_FALSE(s.item().enabled);
    // The third line was the last one missing; the row is worked out on each call, so no frame is
    // needed.
    p.m->stats["hist3"] = 6;
    EXPECT_EQ(s.item().name, "Final 1/3: Todos juntos");
    EXPECT_TRUE(s.item().enabled);
}

TEST(StoryMachine, AnEditedSaveNeverReadsOutsideATable) {
    Play p;
    p.m->xp = 5000;
    struct Case {
        int64_t value;
        const char* gato, *reina;
    };
    // Negative values count as 0. 6 is the last mission for El Gato, who has seven, but already
    // the end for La Reina, who has six; anything larger reads as completed.
    const Case cases[] = {
        {-5, "Misión 1/7: El primer palo", "Reina 1/6: Gente de confianza"},
        {-1'000'000'000'000'000, "Misión 1/7: El primer palo", "Reina 1/6: Gente de confianza"},
        {6, "Misión 7/7: El último golpe", "La Reina del Puerto: COMPLETADA"},
        {7, "Historia de El Gato: COMPLETADA", "La Reina del Puerto: COMPLETADA"},
        {1'000'000'000'000'000, "Historia de El Gato: COMPLETADA", "La Reina del Puerto: COMPLETADA"},
    };
    for (const Case& c : cases) {
        for (const char* k : {"historia", "hist2", "hist3", "hist4"}) p.m->stats[k] = c.value;
        // The lines are also flagged as active, so that the text and the periodic check have to
        // cope with the bad index and not just the row.
        for (const char* k : {"hist_on", "hist2_on", "hist3_on", "hist4_on"}) p.m->stats[k] = 1;
        EXPECT_EQ(p.x->story_item()->name, c.gato) << c.value;
        EXPECT_EQ(p.m->story2->item()->name, c.reina) << c.value;
        (void)p.m->story3->item();
        (void)p.m->story4->item();
        (void)p.m->objective_text();
        p.seconds(1.1);
        EXPECT_LE(p.x->story_index(), 7);
        EXPECT_LE(p.m->story4->idx(), 3);
    }
    // The flag is still set from the last case, but a line past its end is not active.
    EXPECT_FALSE(p.x->story_active());
    EXPECT_EQ(p.x->story_text(), "");
}

TEST(ElGato, PlaysFromTheHideoutRowToTheEnd) {
    Play p;
    p.m->mega = {};  // no challenge pays into the bank meanwhile
    vq::extras* x = p.x;
    EXPECT_EQ(x->story_index(), 0);
    p.m->open_place("guarida");
    ASSERT_FALSE(p.m->shop->items.empty());
    EXPECT_EQ(p.m->shop->items[0].name, "Misión 1/7: El primer palo");
    EXPECT_EQ(p.m->shop->items[0].desc, "Atraca cualquier tienda. Pago: 1.500 €.");
    p.m->shop->items[0].cb();
    EXPECT_TRUE(x->story_active());
    EXPECT_TRUE(p.headline("MISIÓN 1 · EL PRIMER PALO · Atraca cualquier tienda"));
    EXPECT_EQ(x->story_text(), "HISTORIA · El primer palo: Atraca cualquier tienda (0/1)");
    EXPECT_EQ(x->story_item()->desc, "Atraca cualquier tienda (0/1). Pago: 1.500 €.");
    const int64_t bank = p.m->bank;
    int64_t pay = 0, xp = 0;
    for (int i = 0; i < 7; ++i) {
        const vq::StoryMission& m = vq::extras::STORY[static_cast<size_t>(i)];
        // The first mission was already accepted from the hideout row.
        if (i > 0) x->start_story();
        ASSERT_TRUE(x->story_active()) << i;
        // Lets the intro finish, so that the lines cleared next cannot be followed by late ones.
        p.seconds(20.0);
        p.m->hud->lines.clear();
        const int64_t xp_before = p.m->xp;
        // Raised from whatever it is now, since an earlier mission or the game itself may have
        // moved the same stat.
        p.m->stats[m.stat] = p.m->stat(m.stat) + m.n;
        const double took = p.until([&] { return !x->story_active(); }, 1.0);
        EXPECT_GE(took, 0.0) << i;
        // El Gato's goals are checked every half second, twice as often as those of the other
        // lines.
        EXPECT_LE(took, 0.5 + Play::STEP) << i;
        pay += m.pay;
        xp += p.m->xp - xp_before;
        // 400 for the first mission and 150 more for each one after it, up to 1300 for the
        // seventh.
        EXPECT_EQ(p.m->xp - xp_before, 400 + 150 * i);
        std::vector<std::string> said{std::string("El Gato: ") + m.end};
        // The closing line promises nothing after the last mission, where it is left out.
        if (i < 6) said.push_back("El Gato: " + std::string(vq::extras::GATO.closing));
        EXPECT_EQ(p.said(), said) << i;
    }
    EXPECT_EQ(p.m->bank, bank + pay);
    EXPECT_EQ(x->story_index(), 7);
    const vq::PlaceItem row = *x->story_item();
    EXPECT_EQ(row.name, "Historia de El Gato: COMPLETADA");
    EXPECT_EQ(row.desc, "Ya no hay nadie por encima de ti en Devazo Voruvu.");
    EXPECT_EQ(row.label, "—");
    EXPECT_FALSE(row.enabled);
    x->start_story();
    EXPECT_FALSE(x->story_active());
}

TEST(ElGato, AnAcceptedMissionSurvivesSavingAndLoadingWithItsBase) {
    Play p;
    // A base other than 0, so that losing it in the save would show up as progress.
    p.m->stats["robos"] = 4;
    p.x->start_story();
    p.m->_save();
    p.m->stats.clear();
    p.m->_load();
    EXPECT_EQ(p.m->stat("hist_on"), 1);
    EXPECT_EQ(p.m->stat("hist_base"), 4);
    EXPECT_TRUE(p.x->story_active());
    // The robberies are restored as well as the base: 4 - 4 gives the 0 shown.
    EXPECT_EQ(p.x->story_text(), "HISTORIA · El primer palo: Atraca cualquier tienda (0/1)");
}
