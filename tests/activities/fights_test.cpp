/*
 * Checks the street fights from the menu row to the payout, and the guard dog sold from the same
 * menu. A test starts a fight directly or through a row's callback, then ends it by hitting the
 * opponent, by changing what the fight watches, or by removing the opponent. A win is settled
 * inside the hit itself, while a loss or a vanished opponent is noticed only when frames run. The
 * results are read from the game's stats, money and headlines, and each `Play` is a game of its
 * own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "activities/fights.h"
#include "activities/play_fixture.h"
#include "career/mega.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "people/character.h"
#include "people/dog.h"
#include "people/npc_mega.h"
#include "os/files.h"
#include "people/player.h"
#include "render/label3d.h"
#include "root/main.h"
#include "ui/control.h"
#include "ui/label.h"
#include "ui/range.h"

using vqtest::Play;

namespace {
// Distance on the ground plane only, so a difference in height between two bodies does not count.
float flat(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Null when no fight runs. Fetch the pointer before the blow that ends the fight, because
// afterwards there is no fight to reach it through.
vq::npc_mega* opponent(vq::fights* f) { return f->fight ? f->fight->npc.get() : nullptr; }
}  // namespace

TEST(Fights, StartingPutsTheBoxerAheadWithTheCrowdAroundAndTheBarOn) {
    Play p;
    vq::fights* f = p.m->fights.get();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->overlay->visible);
    // Half health, so that the full 100 expected below can only come from the start of the fight.
    p.m->player->health = 50.0;
    // Position and facing are taken before the start, as the expected places are worked out from
    // them.
    const eng::Vec3 me = p.m->player->global_position();
    const eng::Vec3 ahead = p.m->player->facing();
    f->start(1, 700);
    vq::npc_mega* o = opponent(f);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->npc_role, "boxer");
    EXPECT_EQ(o->tag_text, "LA PANTERA");
    EXPECT_EQ(o->gang_color, vq::fights::FIGHT_ORANGE);
    EXPECT_DOUBLE_EQ(o->health, 120.0);
    EXPECT_TRUE(o->hostile());
    EXPECT_DOUBLE_EQ(o->tag("punch"), 6.5);
    const eng::Vec3 want = me + 4.0f * glm::normalize(eng::Vec3(ahead.x, 0.0f, ahead.z));
    EXPECT_LT(flat(o->global_position(), want), 0.05f);
    EXPECT_DOUBLE_EQ(p.m->player->health, 100.0);
    EXPECT_TRUE(p.headline("¡A PELEAR! · La Pantera · solo puños [Q], esquiva con [Ctrl]"));

    ASSERT_EQ(f->crowd.size(), 10u);
    // The opponent stands 4 m ahead, so the middle of the fight is 2 m ahead, and the ten
    // spectators stand 7 m from that middle.
    const eng::Vec3 centre = me + 2.0f * glm::normalize(eng::Vec3(ahead.x, 0.0f, ahead.z));
    for (const auto& s : f->crowd) EXPECT_NEAR(flat(s.body->global_position(), centre), 7.0f, 0.01f);

    // The overlay and its bar are filled in by the frame and not by `start`, so one has to run
    // first.
    p.g.frames(1);
    EXPECT_TRUE(f->overlay->visible);
    EXPECT_EQ(f->bar_label->text(), "La Pantera   ·   apuesta 700 €");
    EXPECT_DOUBLE_EQ(f->bar->max_value(), 120.0);
    EXPECT_DOUBLE_EQ(f->bar->value(), 120.0);
}

TEST(Fights, TheHopRisesToItsTopAndComesBackDown) {
    // The hop is back on the ground at 0.40, so 0.58 = 0.40 + 0.18 is the top of the next one.
    EXPECT_FLOAT_EQ(vq::fights::hop_height(0.0), 0.0f);
    EXPECT_NEAR(vq::fights::hop_height(0.18), 0.35f, 1e-4f);
    EXPECT_NEAR(vq::fights::hop_height(0.40), 0.0f, 1e-4f);
    EXPECT_NEAR(vq::fights::hop_height(0.58), 0.35f, 1e-4f);
}

TEST(Fights, WinningPaysTwiceTheListedBetAndTheBeltGrowsOnlyByTheNextFighter) {
    Play p;
    vq::fights* f = p.m->fights.get();
    struct Case {
        int i;
        int64_t belt_after;
        const char* headline;
    };
    // The rows share one game and their order matters: the second row meets the belt the first one
    // won, and the third needs that belt at 1 to raise it to 2.
    const Case cases[] = {
        {0, 1, "¡VICTORIA! · Kiko «el Yunque» al suelo · +600 €"},
        {0, 1, "¡VICTORIA! · Kiko «el Yunque» al suelo · +600 €"},  // a rematch pays but leaves the belt
        {1, 2, "¡VICTORIA! · La Pantera al suelo · +1.400 €"},
    };
    int64_t wins = 0;
    for (const Case& c : cases) {
        const int64_t before = p.m->money;
        // The payout comes from the listed bet and not from the stake passed in: La Pantera's 700
        // gives 1,400 even though 1 was staked.
        f->start(c.i, 1);  // a discounted bet still wins the listed one twice
        vq::npc_mega* o = opponent(f);
        ASSERT_TRUE(o);
        // This blow ends the fight before the call returns, so the checks below need no frame.
        o->take_hit(999.0, p.m->player->global_position());
        EXPECT_FALSE(f->fight);
        EXPECT_EQ(p.m->money - before, 2 * vq::fights::RIVALS[static_cast<size_t>(c.i)].bet);
        EXPECT_EQ(p.m->stat("cinturon"), c.belt_after);
        EXPECT_EQ(p.m->stat("peleas_ganadas"), ++wins);
        EXPECT_TRUE(p.headline(c.headline)) << c.headline;
        EXPECT_TRUE(f->crowd.empty());
        p.g.frames(1);
    }
    // A belt of 4 makes the last fighter, index 4, the next in line. Beating him gives 5 and the
    // champion's headline.
    p.m->stats["cinturon"] = 4;
    f->start(4, 6000);
    opponent(f)->take_hit(999.0, p.m->player->global_position());
    EXPECT_EQ(p.m->stat("cinturon"), 5);
    EXPECT_TRUE(p.headline("¡CAMPEÓN DE DEVAZO VORUVU! · El Campeón Negro al suelo · +12.000 €"));
}

TEST(Fights, EachWayOfLosingGivesItsReasonAndLeavesAtLeast30Health) {
    struct Case {
        const char* name;
        std::function<void(Play&, vq::npc_mega*)> make;
        const char* reason;
    };
    // The knockout case leaves 12 health, so the fight is lost while the player is still alive,
    // and the player must then be brought up to at least 30.
    const Case cases[] = {
        {"a shot anywhere", [](Play& p, vq::npc_mega*) { p.m->stats["disparos"] = p.m->stat("disparos") + 1; },
         "Descalificado: aquí solo se pelea a puños"},
        {"knocked out", [](Play& p, vq::npc_mega*) { p.m->player->health = 12.0; }, "Te han dejado K.O."},
        {"too far", [](Play& p, vq::npc_mega* o) {
             p.m->player->set_global_position(o->global_position() + eng::Vec3(41.0f, 0.5f, 0.0f));
         }, "Has huido de la pelea"},
    };
    for (const Case& c : cases) {
        // A new game for each case keeps the count of lost fights at exactly 1.
        Play p;
        vq::fights* f = p.m->fights.get();
        f->start(0, 300);
        vq::npc_mega* o = opponent(f);
        ASSERT_TRUE(o);
        p.g.frames(1);
        ASSERT_TRUE(f->fight) << c.name;
        c.make(p, o);
        p.g.frames(1);
        EXPECT_FALSE(f->fight) << c.name;
        EXPECT_EQ(p.m->stat("peleas_perdidas"), 1) << c.name;
        EXPECT_TRUE(p.headline(std::string("DERROTA · ") + c.reason)) << c.name;
        EXPECT_GE(p.m->player->health, 30.0) << c.name;
        EXPECT_FALSE(f->overlay->visible) << c.name;
        EXPECT_TRUE(f->crowd.empty()) << c.name;
        p.g.frames(1);
        bool gone = true;
        // `o` may be gone by now, so its address is compared and never dereferenced.
        for (const auto& h : p.m->mega->npcs) gone &= h.get() != o;
        EXPECT_TRUE(gone) << c.name;
    }
}

TEST(Fights, AnOpponentThatVanishesDropsTheFightSilently) {
    Play p;
    vq::fights* f = p.m->fights.get();
    f->start(0, 300);
    opponent(f)->queue_free();
    // Two frames give the queued removal time to take effect and the fight time to notice it.
    p.g.frames(2);
    EXPECT_FALSE(f->fight);
    EXPECT_FALSE(p.headline("DERROTA"));
    EXPECT_EQ(p.m->stat("peleas_perdidas"), 0);
    EXPECT_FALSE(f->overlay->visible);
    EXPECT_TRUE(f->crowd.empty());
}

TEST(Fights, ADownedCarjackBoxerDoesNotTouchTheRunningFight) {
    Play p;
    vq::fights* f = p.m->fights.get();
    f->start(2, 1500);
    // This boxer has the same role as an opponent but is not the one the fight holds, so a win
    // must be tied to the body and not to the role.
    vq::npc_mega* stray =
        p.m->mega->spawn_npc("boxer", p.m->player->global_position() + eng::Vec3(-10.0f, 0.0f, 0.0f));
    stray->take_hit(999.0, p.m->player->global_position());
    EXPECT_TRUE(stray->down());
    ASSERT_TRUE(f->fight);
    EXPECT_EQ(f->fight->i, 2);
    EXPECT_EQ(p.m->stat("peleas_ganadas"), 0);
    EXPECT_EQ(p.m->stat("cinturon"), 0);
}

TEST(Fights, TheMenuOpensFightersUpToTheNextAndShowsWholePunches) {
    struct Case {
        int64_t belt;
        int wanted;
        int last_enabled;  // -1: none
    };
    // With no wanted level, row i is open while i <= belt: a belt of 3 opens rows 0 to 3. A belt
    // of 5 still ends at row 4, the last fighter. One star closes all five, which -1 expresses
    // because no index is that low. The sixth row is the dog's.
    for (const Case c : {Case{0, 0, 0}, Case{3, 0, 3}, Case{5, 0, 4}, Case{3, 1, -1}}) {
        Play p;
        p.m->stats["cinturon"] = c.belt;
        p.m->set_wanted(c.wanted);
        p.m->fights->open_menu();
        const auto& rows = p.m->shop->items;
        ASSERT_EQ(p.m->shop->title, "PELEAS CLANDESTINAS");
        ASSERT_EQ(rows.size(), 6u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)].enabled, i <= c.last_enabled) << c.belt << "/" << i;
    }
    // The second argument is the belt. Fighter 3 counts as beaten with a belt of 4, while fighter
    // 1 does not with a belt of 0.
    EXPECT_EQ(vq::fights::row_desc(1, 0), "Vida 120 · pega 6 · apuesta 700 € (ganas el doble)");
    EXPECT_EQ(vq::fights::row_desc(3, 4), "Vida 210 · pega 9 · apuesta 3.000 € (ganas el doble)  · ya le has ganado");
}

TEST(Fights, APaidRowStartsTheFightAndARefusedOneChangesNothing) {
    Play p;
    // An empty bank leaves the cash alone to decide: 100 cannot cover the first fighter's bet, and
    // 1000 can.
    p.m->bank = 0;
    p.m->money = 100;
    p.m->fights->open_menu();
    p.m->shop->items[0].cb();
    EXPECT_FALSE(p.m->fights->fight);
    EXPECT_EQ(p.m->money, 100);
    EXPECT_TRUE(p.m->shop->open_now());
    p.m->money = 1000;
    p.m->shop->items[0].cb();
    ASSERT_TRUE(p.m->fights->fight);
    // Only a drop is checked, since the stake charged can be lower than the listed bet.
    EXPECT_LT(p.m->money, 1000);
    EXPECT_FALSE(p.m->shop->open_now());
}

TEST(Fights, AdoptingRockyThenTrainingHim) {
    Play p;
    vq::fights* f = p.m->fights.get();
    p.m->bank = 0;
    p.m->money = 20000;
    f->open_menu();
    ASSERT_EQ(p.m->shop->items.back().name, "Perro guardián «Rocky»");
    EXPECT_EQ(p.m->shop->items.back().price, 3500);
    p.m->shop->items.back().cb();
    EXPECT_EQ(p.m->stat("perro"), 1);
    vq::dog* d = f->dog.get();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->main, p.m);
    EXPECT_EQ(d->name_l->text, "ROCKY");
    EXPECT_TRUE(p.headline("¡ROCKY! · Tu perro guardián ya te sigue"));
    const eng::Vec3 want = p.m->player->global_position() + eng::Vec3(1.5f, 0.0f, 1.5f);
    EXPECT_LT(glm::distance(d->global_position(), want), 0.05f);
    // A second spawn must keep the dog that is already there.
    f->_spawn_dog();
    EXPECT_EQ(f->dog.get(), d);  // once

    // The purchase has already replaced the last row without another `open_menu`, so the row is
    // read afresh each time.
    ASSERT_EQ(p.m->shop->items.back().name, "Adiestrar a Rocky (nivel 0 → 1)");
    EXPECT_EQ(p.m->shop->items.back().price, 1500);
    p.m->shop->items.back().cb();
    EXPECT_EQ(p.m->stat("perro_lvl"), 1);
    EXPECT_EQ(p.m->shop->items.back().name, "Adiestrar a Rocky (nivel 1 → 2)");
    // At level 5 there is nothing left to train, the dog's row disappears and the five fighters
    // remain.
    p.m->stats["perro_lvl"] = 5;
    f->open_menu();
    EXPECT_EQ(p.m->shop->items.size(), 5u);
}

TEST(Fights, AnAdoptedDogComesBackOneFrameAfterTheStart) {
    // The save has to be on disk before the game loads it, so it is written in the callback given
    // to `Play`. The stream is a temporary and closes, with its data written, at the end of that
    // statement.
    Play p(false, [] {
        std::ofstream(eng::user_path("rozud_urorev.json"), std::ios::binary) << R"({"stats": {"perro": 1}})";
    });
    vq::fights* f = p.m->fights.get();
    ASSERT_TRUE(f->dog);
    EXPECT_EQ(f->dog->name_l->text, "ROCKY");
}
