/*
 * Steps the city events by hand and checks the order of the rotation, the ramming and looting of
 * the van, the fugitive's payout, the crate's fall and the headlines. The tests call `update` with
 * a chosen time step instead of running whole game frames, and they set a countdown just above
 * zero so that the next call crosses it. Damage enters through a rammed car or through
 * `register_hit`, and a later `update` turns enough hits into a stopped target.
 */
#include <gtest/gtest.h>

#include <string>

#include "activities/events.h"
#include "interface/hud.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Game;
using vq::car;

namespace {

struct Rotation {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    vq::events* ev = nullptr;
    Rotation() {
        // An EXPECT, because the ASSERT macros return from the function and gtest does not allow
        // that in a constructor.
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        ev = m->events.get();
        m->stats["tuto"] = 99;
        // With each listed id already marked, none can be newly reached halfway through a test
        // that compares money and chat exactly. Clearing the chat afterwards leaves `chat_with`
        // counting just the lines a test causes.
        for (const auto& r : vq::main::LOGROS) m->logros[r.id] = true;
        m->hud->lines.clear();
    }
    int chat_with(const std::string& head) const {
        int n = 0;
        // `rfind(head, 0)` can match at position 0 only, so this is a prefix test, and each
        // matching line adds 1.
        for (const auto& l : m->hud->lines) n += l.kind == "chat" && l.text.rfind(head, 0) == 0;
        return n;
    }
    // The player drives a spawned car at `speed` right beside the target.
    car* ram_with(double speed) {
        // Needs a running event with a live target, whose position is read without a check.
        // Assigning `vehicle` directly skips the walk to the door and the entering.
        car* t = ev->target.get();
        car* c = m->_spawn_car(t->global_position() + eng::Vec3(3.0f, 0, 0), 0.0f, false, vq::origin::event, "berlina");
        m->player->vehicle = c;
        c->speed = speed;
        return c;
    }
};

}  // namespace

TEST(CityEvents, TheRotationRunsVanCrateFugitiveWhateverBecameOfTheOthers) {
    Rotation r;
    r.ev->next_t = 0.01;
    // Puts the next headline far out of reach, so the chat holds nothing from the news while the
    // rotation is checked.
    r.ev->news_t = 1e9;
    r.ev->update(0.02);
    EXPECT_EQ(r.ev->kind, "blindado");
    r.ev->finish();  // the first one dropped at once
    r.ev->next_t = 0.01;
    r.ev->update(0.02);
    EXPECT_EQ(r.ev->kind, "paquete");
    r.ev->t = 0.01;  // the crate times out
    r.ev->update(0.02);
    EXPECT_EQ(r.ev->kind, "");
    EXPECT_EQ(r.chat_with("El evento ha terminado: paquete aéreo"), 1);
    r.ev->next_t = 0.01;
    r.ev->update(0.02);
    EXPECT_EQ(r.ev->kind, "fugitivo");
    // The countdown was 0.01 before the last update, so a value from 200 to 360 shows that
    // starting an event draws a fresh wait.
    EXPECT_GE(r.ev->next_t, 200.0);
    EXPECT_LE(r.ev->next_t, 360.0);
}

TEST(CityEvents, RamsCountOnlyFastAndASecondApart) {
    Rotation r;
    r.ev->start("blindado");
    ASSERT_TRUE(r.ev->target.get());
    car* mine = r.ram_with(8.0);
    r.ev->update(1.0 / 60.0);
    EXPECT_EQ(r.ev->hits, 0);  // 8 m/s is not a ram
    mine->speed = 9.0;
    r.ev->update(1.0 / 60.0);
    EXPECT_EQ(r.ev->hits, 1);
    EXPECT_NEAR(mine->speed, 4.5, 1e-9);  // the ram halves the rammer
    mine->speed = 9.0;
    // The first ram left 4.5, so the speed is set back to 9 before each later check. The refused
    // ram must not halve it again: at 0.5 + 0.6 = 1.1 s the same 9 m/s still has to count as the
    // second hit.
    r.ev->update(0.5);
    EXPECT_EQ(r.ev->hits, 1);  // within a second of the last
    r.ev->update(0.6);
    EXPECT_EQ(r.ev->hits, 2);
}

TEST(CityEvents, EighteenBulletsStopTheVanLikeThreeRamsAndItStaysTheTargetUntilLooted) {
    Rotation r;
    r.ev->start("blindado");
    // The loop does the grouping itself: i = 6, 12 and 18 register one hit each, which makes
    // three.
    for (int i = 1; i <= 18; ++i)
        if (i % 6 == 0) r.ev->register_hit();
    EXPECT_EQ(r.ev->hits, 3);
    r.ev->update(1.0 / 60.0);
    EXPECT_TRUE(r.ev->stopped);
    EXPECT_GE(r.m->wanted, 2);
    // A stopped van still has a position to point at, since the event goes on until the looting is
    // done.
    EXPECT_TRUE(r.ev->target_pos().has_value());
    EXPECT_EQ(r.ev->objective(), "FURGÓN BLINDADO · ¡Revienta la puerta de atrás (mantén E)!");
}

TEST(CityEvents, TheBackDoorNeedsSixSecondsHeldAndReleasingLosesTheProgress) {
    Rotation r;
    r.ev->start("blindado");
    for (int i = 0; i < 3; ++i) r.ev->register_hit();
    r.ev->update(1.0 / 60.0);
    ASSERT_TRUE(r.ev->stopped);
    r.m->player->set_global_position(*r.ev->back_door());
    auto& in = r.g.tree.input();
    in.action_press("interact");
    // One long step stands for three seconds of holding, and the whole step goes into `loot_t`.
    r.ev->update(3.0);
    EXPECT_NEAR(r.ev->loot_t, 3.0, 1e-9);
    EXPECT_EQ(r.m->prompt, "Reventando el furgón…");
    in.action_release("interact");
    r.ev->update(0.1);
    EXPECT_EQ(r.ev->loot_t, 0.0);
    EXPECT_EQ(r.m->prompt, "Mantén [E] para reventar el furgón");
    // Walking off keeps what was done.
    in.action_press("interact");
    // The release has put the progress back to zero, so these 2 s start a new hold. The second
    // spent 5 m away adds nothing although the key stays down, and 2.0 + 4.1 = 6.1 s then passes
    // the six needed.
    r.ev->update(2.0);
    r.m->player->set_global_position(*r.ev->back_door() + eng::Vec3(5, 0, 0));
    r.ev->update(1.0);
    EXPECT_NEAR(r.ev->loot_t, 2.0, 1e-9);
    r.m->player->set_global_position(*r.ev->back_door());
    const int64_t money = r.m->money;
    r.ev->update(4.1);
    in.action_release("interact");
    EXPECT_EQ(r.ev->kind, "");
    EXPECT_EQ(r.m->stat("furgones"), 1);
    EXPECT_GE(r.m->money - money, 4000);
    EXPECT_LE(r.m->money - money, 8000);
    EXPECT_GE(r.m->wanted, 3);
}

TEST(CityEvents, TheTimeLimitEndsTheVanEvenMidHold) {
    Rotation r;
    r.ev->start("blindado");
    for (int i = 0; i < 3; ++i) r.ev->register_hit();
    r.ev->update(1.0 / 60.0);
    r.m->player->set_global_position(*r.ev->back_door());
    r.g.tree.input().action_press("interact");
    // Half a second is left and the step takes a whole one, so the event runs out with the key
    // down at the door, and no looted van is counted.
    r.ev->t = 0.5;
    r.ev->update(1.0);
    r.g.tree.input().action_release("interact");
    EXPECT_EQ(r.ev->kind, "");
    EXPECT_EQ(r.m->stat("furgones"), 0);
}

TEST(CityEvents, TheFugitivePaysOnceOnTheFrameAfterItsSecondRam) {
    Rotation r;
    r.ev->start("fugitivo");
    r.ev->register_hit();
    r.ev->register_hit();
    const int64_t money = r.m->money;
    // Two hits are in, but this update only stops the fugitive. The next one finds it stopped and
    // pays, and a third must leave the count at one.
    r.ev->update(1.0 / 60.0);
    EXPECT_EQ(r.m->money, money);  // stopped at the end of this frame
    r.ev->update(1.0 / 60.0);
    EXPECT_EQ(r.m->money, money + 2500);
    EXPECT_EQ(r.m->stat("fugitivos"), 1);
    EXPECT_EQ(r.ev->kind, "");
    r.ev->update(1.0 / 60.0);
    EXPECT_EQ(r.m->stat("fugitivos"), 1);
}

TEST(CityEvents, ACrateWithEveryUpgradeOwnedGivesMoney) {
    Rotation r;
    // With no upgrade left to hand out, the crate has to fall back on cash, which lies between
    // 1500 and 5000.
    for (const auto& u : vq::main::UPGRADES) r.m->upgrades[u.id] = true;
    r.ev->start("paquete");
    auto* crate = r.ev->crate.get();
    ASSERT_TRUE(crate);
    const eng::Vec3 at = crate->global_position();
    EXPECT_NEAR(at.y, 70.0f, 1e-3f);
    // 70 m at 7 m/s takes exactly the 10 s of this single step.
    r.ev->update(10.0);  // 7 m/s from 70 m
    EXPECT_TRUE(r.ev->crate_landed);
    const int64_t money = r.m->money;
    r.m->player->set_global_position(crate->global_position() + eng::Vec3(2.5f, 0, 0));
    r.ev->update(1.0 / 60.0);
    EXPECT_EQ(r.m->stat("paquetes"), 1);
    EXPECT_GE(r.m->money - money, 1500);
    EXPECT_LE(r.m->money - money, 5000);
    EXPECT_EQ(r.ev->kind, "");
}

TEST(CityEvents, AHeadlineStillComesDuringAnEventAndAnUnknownKindStartsNothing) {
    Rotation r;
    r.ev->start("nada");
    EXPECT_EQ(r.ev->kind, "");
    r.ev->start("fugitivo");
    r.ev->news_t = 0.01;
    r.ev->update(0.02);
    EXPECT_EQ(r.chat_with("NOTICIAS · "), 1);
    EXPECT_GE(r.ev->news_t, 100.0);
    EXPECT_LE(r.ev->news_t, 180.0);
    // Many headlines in a row make it likely that a text whose `{}` was left unfilled turns up
    // among the chat lines.
    for (int i = 0; i < 40; ++i) r.ev->show_news();
    for (const auto& l : r.m->hud->lines) EXPECT_EQ(l.text.find("{}"), std::string::npos) << l.text;
}
