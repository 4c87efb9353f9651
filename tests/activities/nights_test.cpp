/*
 * Tests the two night activities of the nights object: breaking into a house by holding interact
 * at its door, and the dance of arrow steps at the club. Most tests call tick themselves with a
 * chosen time, so one object moves and counts of ticks read as seconds; whole frames are used
 * where the time of day, the start of a game or the chat_open lock matters. The player's position
 * and speed, the stars and the pressed actions go in, and the prompt, HUD lines, stats and money
 * come out. Tests that rely on chance set the seed first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "activities/nights.h"
#include "activities/play_fixture.h"
#include "core/input.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/pause.h"
#include "os/random.h"
#include "people/character.h"
#include "people/player.h"
#include "root/main.h"

using vqtest::Play;

namespace {
// A hundred ticks make a second, so 490 of them are 4.9 s of holding.
constexpr double DT = 1.0 / 100.0;
const std::string WOKEN = "¡Los vecinos se han despertado y llaman a la policía!";

// A night with its houses laid out and the player standing still at the first door.
vq::nights* night_at_door(Play& p) {
    vq::nights* n = p.m->nights.get();
    p.m->is_night = true;
    // Lays out the houses without letting time pass. It has to come after is_night is set and
    // before front(), which needs a list that isn't empty.
    n->tick(0.0);
    p.m->player->velocity = eng::Vec3(0.0f);
    p.m->player->set_global_position(n->houses.front().pos + eng::Vec3(0.0f, 0.5f, 0.0f));
    p.m->set_wanted(0);
    // Clears what the setup has written, so that counts of lines in a test start from zero.
    p.m->hud->lines.clear();
    return n;
}
int count(const Play& p, const std::string& kind, const std::string& text) {
    int k = 0;
    for (const auto& l : p.m->hud->lines) k += l.kind == kind && l.text == text;
    return k;
}
// A pressed action stays down from tick to tick until it is released, so one call covers a whole
// loop.
void hold(Play& p, bool on) {
    auto& in = p.g.tree.input();
    if (on) in.action_press("interact");
    else in.action_release("interact");
}
}  // namespace

TEST(NightHouses, WalkingNeverWakesAndShowsOneMark) {
    Play p;
    vq::nights* n = night_at_door(p);
    p.m->player->velocity = eng::Vec3(4.0f, 0.0f, 4.0f);  // 5.7 m/s: brisk, not running
    eng::rng().set_seed(7);
    hold(p, true);
    for (int i = 0; i < 490; ++i) n->tick(DT);
    EXPECT_EQ(count(p, "feed", WOKEN), 0);
    EXPECT_EQ(p.m->wanted, 0);
    EXPECT_NEAR(n->burgle_t, 4.9, 1e-6);
    EXPECT_EQ(p.m->prompt, "Mantén [E] para colarte en la casa · 98 %   ·   ruido ▮▯▯");
    // Ten ticks would complete the 5 s on paper; the eleventh makes up for rounding in the sum of
    // many hundredths.
    for (int i = 0; i < 11; ++i) n->tick(DT);
    EXPECT_TRUE(n->houses.front().done);
    hold(p, false);
}

TEST(NightHouses, MeterShowsNoiseOfSpeedAndStars) {
    struct Case {
        float speed;
        int stars;
        const char* meter;
    } cases[] = {{0.0f, 0, "▯▯▯"}, {1.0f, 0, "▯▯▯"}, {1.5f, 0, "▮▯▯"}, {6.0f, 0, "▮▯▯"}, {6.5f, 0, "▮▮▮"},
                 {0.0f, 1, "▮▮▮"}};
    Play p;
    vq::nights* n = night_at_door(p);
    for (const Case& c : cases) {
        // The fall of 3 m/s must not be heard: with no sideways speed and no stars the meter stays
        // empty. A star fills it even for a player who stands still.
        p.m->player->velocity = eng::Vec3(c.speed, -3.0f, 0.0f);
        p.m->set_wanted(c.stars);
        n->tick(DT);
        EXPECT_EQ(p.m->prompt, std::string("Mantén [E] para colarte en la casa · 0 %   ·   ruido ") + c.meter)
            << c.speed << " m/s, " << c.stars << " stars";
    }
}

TEST(NightHouses, RunningWakesAtAboutPointEightPerSecondHeld) {
    Play p;
    vq::nights* n = night_at_door(p);
    p.m->player->velocity = eng::Vec3(7.0f, 0.0f, 0.0f);
    eng::rng().set_seed(12345);
    hold(p, true);
    int wakes = 0;
    double held = 0.0;
    // These ticks make 2000 s of holding, about 1600 wakes at 0.8 a second. Chance moves that by
    // some 40, or 0.02 in the rate, so the tolerance of 0.06 is about three times the usual
    // spread.
    for (int i = 0; i < 200000; ++i) {
        n->tick(DT);
        held += DT;
        if (n->houses.front().done) {
            // A rare burglary that outlasted the noise; its own 15 % waking is not the hold's.
            n->houses.front().done = false;
            p.m->set_wanted(0);
        } else if (p.m->wanted > 0) {
            // A wake shows as stars and as progress thrown back to zero. The stars are cleared
            // afterwards so that the next wake can be told from this one.
            ++wakes;
            EXPECT_EQ(n->burgle_t, 0.0);
            EXPECT_GE(p.m->wanted, 2);
            p.m->set_wanted(0);
        }
    }
    hold(p, false);
    EXPECT_NEAR(wakes / held, 0.8, 0.06);
}

TEST(NightHouses, ReleaseFallsAtTheSameSpeedAndLeavingResets) {
    Play p;
    vq::nights* n = night_at_door(p);
    hold(p, true);
    for (int i = 0; i < 200; ++i) n->tick(DT);
    EXPECT_NEAR(n->burgle_t, 2.0, 1e-6);
    hold(p, false);
    // Letting go drains at the speed of filling: 2.0 s less 1.0 leaves 1.0, shown as 20 % of 5 s.
    // The next 200 ticks would take it to -1, but it stops at zero.
    for (int i = 0; i < 100; ++i) n->tick(DT);
    EXPECT_NEAR(n->burgle_t, 1.0, 1e-6);
    EXPECT_NE(p.m->prompt.find("· 20 %"), std::string::npos) << p.m->prompt;
    for (int i = 0; i < 200; ++i) n->tick(DT);
    EXPECT_EQ(n->burgle_t, 0.0);

    hold(p, true);
    for (int i = 0; i < 200; ++i) n->tick(DT);
    const eng::Vec3 door = n->houses.front().pos;
    // Stepping out of reach drops the progress in a single tick instead of draining it. Reach ends
    // between 2.4 and 2.6 m, and coming back starts over with one tick's worth.
    p.m->player->set_global_position(door + eng::Vec3(2.6f, 0.5f, 0.0f));
    n->tick(DT);
    EXPECT_EQ(n->burgle_t, 0.0);
    p.m->player->set_global_position(door + eng::Vec3(2.4f, 0.5f, 0.0f));
    n->tick(DT);
    EXPECT_NEAR(n->burgle_t, DT, 1e-9);
    hold(p, false);
}

TEST(NightHouses, AWokenHouseCanBeTriedAgain) {
    Play p;
    vq::nights* n = night_at_door(p);
    p.m->player->velocity = eng::Vec3(8.0f, 0.0f, 0.0f);
    eng::rng().set_seed(3);
    hold(p, true);
    // The limit of 100 s only keeps the loop from running on; a player this fast wakes the house
    // long before.
    for (int i = 0; i < 10000 && p.m->wanted == 0; ++i) n->tick(DT);
    ASSERT_EQ(count(p, "feed", WOKEN), 1);
    EXPECT_FALSE(n->houses.front().done);
    EXPECT_EQ(n->burgle_t, 0.0);
    p.m->set_wanted(0);
    // Stars and speed both fill the noise meter, so both are gone before the second try. That try
    // needs its full 5 s, since the wake reset the progress.
    p.m->player->velocity = eng::Vec3(0.0f);
    const int64_t cash = p.m->money;
    for (int i = 0; i < 501 && !n->houses.front().done; ++i) n->tick(DT);
    hold(p, false);
    EXPECT_TRUE(n->houses.front().done);
    EXPECT_EQ(p.m->stat("casas"), 1);
    EXPECT_GE(p.m->money - cash, 400);
    EXPECT_LE(p.m->money - cash, 1400);
}

TEST(NightHouses, ARobbedHouseStillWakesTheNeighboursSometimes) {
    Play p;
    vq::nights* n = night_at_door(p);
    eng::rng().set_seed(99);
    const int tries = 300;
    for (int i = 0; i < tries; ++i) {
        // A new house for each try, because burgle marks the one it is given as done.
        vq::nights::NightHouse h;
        h.pos = n->houses.front().pos;
        n->burgle(h);
        EXPECT_TRUE(h.done);
    }
    const int woken = count(p, "feed", WOKEN);
    // 15 % of 300 is 45 wakes with a usual spread of about 6, and the tolerance allows 18 either
    // way.
    EXPECT_NEAR(static_cast<double>(woken) / tries, 0.15, 0.06);
    EXPECT_EQ(p.m->stat("casas"), tries);
    int loot_lines = 0;
    for (const auto& l : p.m->hud->lines)
        loot_lines += l.kind == "msg" && l.text.starts_with("Te llevas ") && l.text.ends_with(" €");
    // The loot is handed over whether or not the neighbours woke, so there is one such line for
    // each try.
    EXPECT_EQ(loot_lines, tries);
}

TEST(NightHouses, AGameStartedAtNightLaysOutSixHousesOnItsFirstFrame) {
    vqtest::Game g{std::vector<std::string>{"--hora=0"}};
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.frames(1);
    ASSERT_TRUE(g.m->is_night);
    vq::nights* n = g.m->nights.get();
    EXPECT_EQ(n->houses.size(), 6u);
    bool card = false;
    for (const auto& l : g.m->hud->lines)
        card |= l.kind == "feed" && l.text.starts_with("Es de noche: hay casas marcadas");
    EXPECT_TRUE(card);
    for (const auto& h : n->houses) {
        EXPECT_EQ(h.pos.y, 0.0f);
        // 1.2 m inside the +z edge of a block, 8 to 48 m along it.
        const float in_z = std::fmod(h.pos.z - 14.0f, 70.0f);
        // Blocks repeat every 70 m from 14: an x of 104 is 90 past the start and so 20 m along its
        // block.
        const float in_x = std::fmod(h.pos.x - 14.0f, 70.0f);
        // The far edge of a block lies at 56, and 56 less 1.2 is 54.8.
        EXPECT_NEAR(in_z, 54.8f, 1e-3f);
        EXPECT_GE(in_x, 8.0f);
        EXPECT_LE(in_x, 48.0f);
        EXPECT_TRUE(h.node);
    }
}

TEST(NightHouses, ByDayNothingUntilDuskAndAllGoAtDaybreak) {
    Play p;
    vq::nights* n = p.m->nights.get();
    ASSERT_FALSE(p.m->is_night);
    EXPECT_TRUE(n->houses.empty());
    p.m->time_of_day = 0.75;
    // Whole frames are needed here, because the game works out is_night from time_of_day and the
    // houses follow from that.
    p.g.frames(2);
    ASSERT_TRUE(p.m->is_night);
    EXPECT_EQ(n->houses.size(), 6u);
    p.m->time_of_day = 0.12;
    p.g.frames(2);
    ASSERT_FALSE(p.m->is_night);
    EXPECT_TRUE(n->houses.empty());
}

TEST(ClubDance, StepTimesShrinkFromOnePointTwoToPointSix) {
    EXPECT_DOUBLE_EQ(vq::nights::step_time(0), 1.2);
    EXPECT_NEAR(vq::nights::step_time(1), 1.16, 1e-9);
    EXPECT_NEAR(vq::nights::step_time(15), 0.60, 1e-9);
    // Each step takes 0.04 s off 1.2, which would be below zero at step 40, so the time is held at
    // 0.55.
    EXPECT_DOUBLE_EQ(vq::nights::step_time(40), 0.55);

    Play p;
    vq::nights* n = p.m->nights.get();
    n->start_dance();
    ASSERT_TRUE(n->dance);
    EXPECT_DOUBLE_EQ(n->dance->t, 1.2);
    EXPECT_TRUE(p.m->chat_open);
    // No arrow has the number -1, so each press is a miss. Misses move the dance on as hits do:
    // after 15 the last step has its 0.60 s, and the sixteenth press ends it.
    for (int i = 0; i < 15; ++i) n->dance_press(-1);
    ASSERT_TRUE(n->dance);
    EXPECT_NEAR(n->dance->t, 0.60, 1e-9);
    n->dance_press(-1);
    EXPECT_FALSE(n->dance);
}

TEST(ClubDance, APerfectDancePaysTwoThousandFourHundredSixty) {
    Play p;
    vq::nights* n = p.m->nights.get();
    const int64_t cash = p.m->money;
    n->start_dance();
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(n->dance);
        // want changes with each press and has to be read again; the assertion before it guards
        // against a dance that has ended early.
        n->dance_press(n->dance->want);
    }
    EXPECT_FALSE(n->dance);
    // Five hits pay 300 in the next test, or 60 each. Sixteen at that rate are 960, and the other
    // 1500 come on top for a perfect dance.
    EXPECT_EQ(p.m->money - cash, 2460);
    EXPECT_EQ(p.m->stat("baile_max"), 16);
    EXPECT_EQ(p.m->stat("bailes"), 1);
    EXPECT_TRUE(p.headline("¡REY DE LA PISTA!"));
    auto* body = p.m->player->body.get();
    ASSERT_TRUE(body);
    // The dance moves the body, so its height and turn have to be back at zero when it is over.
    EXPECT_EQ(body->position().y, 0.0f);
    EXPECT_EQ(body->rotation().y, 0.0f);
}

TEST(ClubDance, QuittingAfterFiveHitsPaysThreeHundredAndCountsADance) {
    Play p;
    vq::nights* n = p.m->nights.get();
    // An older record above the five hits to come, which the shorter dance must not overwrite.
    p.m->stats["baile_max"] = 9;
    const int64_t cash = p.m->money;
    n->start_dance();
    for (int i = 0; i < 5; ++i) n->dance_press(n->dance->want);
    p.m->hud->lines.clear();
    p.g.tree.input().action_press("pause");
    // With no time passing the step can't run out, so the pause action alone ends the dance.
    n->tick(0.0);
    p.g.tree.input().action_release("pause");
    EXPECT_FALSE(n->dance);
    EXPECT_EQ(p.m->money - cash, 300);
    EXPECT_EQ(p.m->stat("bailes"), 1);
    EXPECT_EQ(p.m->stat("baile_max"), 9);
    EXPECT_TRUE(p.headline("FIN DEL BAILE"));
    EXPECT_EQ(p.told("big").size(), 1u);
}

TEST(ClubDance, TwoArrowsInOneFrameCountAsTheLaterInTableOrder) {
    struct Case {
        const char* first;
        const char* second;
        // The steps count forward 0, back 1, left 2 and right 3, and the higher number wins
        // whatever was pressed first: back beats forward though it is pressed before it. The pair
        // uses up one step, so i is 1.
        int want;
        int ok;
    } cases[] = {{"left", "right", 3, 1}, {"left", "right", 2, 0}, {"back", "forward", 1, 1}, {"back", "forward", 0, 0}};
    for (const Case& c : cases) {
        Play p;
        vq::nights* n = p.m->nights.get();
        n->start_dance();
        n->dance->want = c.want;
        auto& in = p.g.tree.input();
        in.action_press(c.first);
        in.action_press(c.second);
        n->tick(0.0);
        in.action_release(c.first);
        in.action_release(c.second);
        ASSERT_TRUE(n->dance);
        EXPECT_EQ(n->dance->i, 1) << c.first << "+" << c.second;
        EXPECT_EQ(n->dance->ok, c.ok) << c.first << "+" << c.second << " want " << c.want;
    }
}

TEST(ClubDance, EscEndsTheDanceAndFreesTheLockOnlyAfterThatFrame) {
    Play p;
    vq::nights* n = p.m->nights.get();
    n->start_dance();
    p.g.frames(1);
    ASSERT_TRUE(p.m->chat_open);
    auto& in = p.g.tree.input();
    in.action_press("pause");
    n->tick(0.0);
    EXPECT_FALSE(n->dance);
    EXPECT_TRUE(p.m->chat_open);  // the rest of this frame still sees the lock
    // The action is still held during this frame, in which the lock is lifted, and the pause menu
    // must stay closed all the same.
    p.g.frames(1);
    in.action_release("pause");
    EXPECT_FALSE(p.m->chat_open);
    EXPECT_FALSE(p.m->pause_menu->is_open());
}

TEST(ClubDance, EscThroughTheKeyboardNeverOpensThePauseMenu) {
    Play p;
    vq::nights* n = p.m->nights.get();
    n->start_dance();
    p.g.frames(1);
    // Sends the key itself instead of the action, so that the way from the keyboard to the dance
    // is covered as well.
    p.g.tap(eng::kKeyEscape);
    EXPECT_FALSE(n->dance);
    EXPECT_FALSE(p.m->chat_open);
    EXPECT_FALSE(p.m->pause_menu->is_open());
}

TEST(ClubDance, TheFloorPromptStartsADanceBetweenThreeAndAHalfAndNineMetres) {
    Play p;
    vq::nights* n = p.m->nights.get();
    const eng::Vec3 club = p.m->_poi_named("CLUB");
    struct Case {
        float d;
        bool prompt;
    } cases[] = {{3.4f, false}, {3.6f, true}, {8.9f, true}, {9.1f, false}};
    for (const Case& c : cases) {
        p.m->player->set_global_position(club + eng::Vec3(c.d, 0.5f, 0.0f));
        // Without this a prompt left by the case before could pass for one written by this tick.
        p.m->prompt.clear();
        n->tick(0.0);
        EXPECT_EQ(p.m->prompt == "[E] Salir a la pista de baile", c.prompt) << c.d;
    }
    p.m->player->set_global_position(club + eng::Vec3(6.0f, 0.5f, 0.0f));
    p.g.tree.input().action_press("interact");
    n->tick(0.0);
    p.g.tree.input().action_release("interact");
    ASSERT_TRUE(n->dance);
    EXPECT_TRUE(p.m->chat_open);
    EXPECT_EQ(n->dance->n, 16);
}
