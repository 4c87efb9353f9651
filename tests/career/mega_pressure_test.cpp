/*
 * Calls the timer-driven methods of vq::mega by hand and checks what they leave behind: HUD lines,
 * the news caption and their own countdowns. The tests that need a world build a fresh Career and
 * reach the game root through w.g.m and the mega object through w.k. Where a countdown matters, it
 * is set just above zero or to zero, so that the next call with a chosen delta is the one that
 * falls due. Only the objective box test runs whole frames.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "career/career_fixture.h"
#include "activities/tutorial.h"
#include "career/mega.h"
#include "interface/hud.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "physics/physics_world.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "ui/label.h"
#include "ui/ui.h"
#include "vehicles/heli.h"
#include "world/life.h"

using vqtest::Career;

namespace {

// Matches the whole text, whatever the line's kind. The list is not cleared here, so a result of 0
// also speaks for everything still listed from earlier in the test.
int feed_count(const vq::main* m, const std::string& text) {
    int n = 0;
    for (const auto& l : m->hud->lines)
        if (l.text == text) ++n;
    return n;
}

}  // namespace

TEST(HeliSniper, NothingWithoutTheHelicopterAndAnAttemptOutOfRangePassesSilently) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    k->quiet = false;
    m->wanted = 5;
    m->heli.reset();
    // A second is passed against 0.1 left, so an unchanged value shows that the method returns
    // before it counts down when there is no helicopter.
    k->heli_cd = 0.1;
    k->_heli_sniper(1.0);
    EXPECT_DOUBLE_EQ(k->heli_cd, 0.1);

    m->_police_heli(0.0);
    auto* h = m->heli.get();
    ASSERT_NE(h, nullptr);
    // 60 m up and 150 m away make a straight line of about 162 m, which is out of range.
    h->set_global_position(m->player->global_position() + eng::Vec3(0.0f, 60.0f, 150.0f));
    k->heli_cd = 0.05;
    k->_heli_sniper(0.1);
    // The countdown went from 0.05 to below zero, so an attempt was due. A new wait of 2.2 to 3.4
    // s proves it was used up although no shot was announced.
    EXPECT_GE(k->heli_cd, 2.2);
    EXPECT_LE(k->heli_cd, 3.4);
    EXPECT_EQ(feed_count(m, "¡Francotirador en el helicóptero!"), 0);
}

TEST(HeliSniper, HoldsFireWhileCoverBlocksTheRayAndShootsOnceItIsGone) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    k->quiet = false;
    m->wanted = 5;
    m->_police_heli(0.0);
    auto* h = m->heli.get();
    ASSERT_NE(h, nullptr);
    const eng::Vec3 pp = m->player->global_position();
    h->set_global_position(pp + eng::Vec3(0.0f, 40.0f, 0.0f));
    // A roof between the muzzle and the player.
    eng::PhysicsWorld& world = m->city->world();
    eng::BodyDesc roof;
    roof.shapes = {eng::Shape::box({20.0f, 1.0f, 20.0f})};
    // The slab hangs halfway up the 40 m line and is wide, so a muzzle somewhat off the
    // helicopter's centre is still covered.
    roof.transform = eng::Transform3D(eng::Mat3(1.0f), pp + eng::Vec3(0.0f, 20.0f, 0.0f));
    const eng::BodyId cover = world.create(roof);
    ASSERT_TRUE(world.valid(cover));
    const char* shot = "¡Francotirador en el helicóptero!";
    auto attempts = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Refilled before each attempt, so that hits do not add up over 40 rounds and kill the
            // player.
            m->player->health = 100.0;
            h->set_global_position(pp + eng::Vec3(0.0f, 40.0f, 0.0f));
            k->heli_cd = 0.05;
            k->_heli_sniper(0.1);
            EXPECT_GE(k->heli_cd, 2.2);
            EXPECT_LE(k->heli_cd, 3.4);
        }
    };
    attempts(40);
    EXPECT_EQ(feed_count(m, shot), 0);
    // Because of the refill this reads the outcome of the last attempt only; the feed count covers
    // all 40.
    EXPECT_DOUBLE_EQ(m->player->health, 100.0);
    // With the roof gone a hit comes within a few attempts (a miss is 0.4 on foot).
    world.free(cover);
    // With a miss chance of 0.4, forty misses in a row have a chance of about 1e-16, so the random
    // roll does not make this test flaky.
    attempts(40);
    EXPECT_GE(feed_count(m, shot), 1);
}

TEST(NewsBroadcast, TheCaptionRestartsAtEachReturnToFourStarsAndHidesAtThree) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    m->wanted = 4;
    // Thirty steps of 0.1 s add up to 3 s on air. The sum is compared with a tolerance because 0.1
    // has no exact binary form.
    for (int i = 0; i < 30; ++i) k->_news_heli(0.1);
    auto* l = k->live_l.get();
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->visible());
    EXPECT_NEAR(k->live_t, 3.0, 1e-6);
    EXPECT_NE(l->text().find("● EN DIRECTO · CANAL 24H\nPersecución en "), std::string::npos);
    ASSERT_TRUE(k->news_heli);
    EXPECT_TRUE(k->news_heli->visible());

    m->wanted = 3;
    k->_news_heli(0.1);
    EXPECT_FALSE(l->visible());
    EXPECT_FALSE(k->news_heli->visible());
    // Falling to three stars resets the time on air instead of pausing it.
    EXPECT_EQ(k->live_t, 0.0);

    m->wanted = 4;
    // A delta of zero shows the caption without adding time, so it must carry the text for 0 s. A
    // kept clock would still show the earlier 3 s.
    k->_news_heli(0.0);
    EXPECT_TRUE(l->visible());
    EXPECT_NE(l->text().find(vq::main::_fmt_time(0.0)), std::string::npos);
}

TEST(NewsBroadcast, TheObjectiveBoxMovesBelowTheCaptionWhileItShows) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    m->hud->help_t = 0.0;
    m->wanted = 4;
    // Two frames let a caption shown in the first reach the box by the second, whichever of the
    // two is updated first.
    w.g.frames(2);
    const eng::Label* l = k->live_l.get();
    ASSERT_TRUE(l && l->visible());
    ASSERT_FALSE(m->objective_text().empty());
    // The label's bottom edge is its top plus its height: at y 20 and 60 high, the box would have
    // to start at 80 or lower on the screen.
    EXPECT_GE(m->hud->objective_box->offset(eng::kTop), l->position().y + l->size().y);
    m->wanted = 0;
    w.g.frames(2);
    EXPECT_FALSE(l->visible());
    EXPECT_EQ(m->hud->objective_box->offset(eng::kTop), 22.0f);
}

TEST(PhoneCalls, ADueCallWithStarsOrAMenuOpenIsSkippedForTheWholePeriod) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    // The tutorial's line is a mission objective: the due call is skipped.
    ASSERT_FALSE(m->objective_text().empty());
    k->call_t = 0.05;
    k->_phone_calls(0.1);
    // The wait is drawn anew even though nobody rang, so a blocked call is dropped and not
    // postponed.
    EXPECT_GE(k->call_t, 360.0);
    for (const auto& l : m->hud->lines) EXPECT_FALSE(l.text.starts_with("[MÓVIL] Llamada de "));
    // The tutorial's objective would block all the cases below, including the one that must ring.
    if (auto* t = m->tutorial.get()) t->skip();
    ASSERT_TRUE(m->objective_text().empty() || m->objective_text().starts_with("Encargo: ")) << m->objective_text();
    struct Case {
        int stars;
        bool menu;
        bool rings;
    };
    for (const Case c : {Case{1, false, false}, Case{0, true, false}, Case{0, false, true}}) {
        // Emptied for each case, so that a call from an earlier one is not counted again.
        m->hud->lines.clear();
        m->wanted = c.stars;
        m->chat_open = c.menu;
        k->call_t = 0.05;
        k->_phone_calls(0.1);
        EXPECT_GE(k->call_t, 360.0);
        EXPECT_LE(k->call_t, 600.0);
        int calls = 0;
        for (const auto& l : m->hud->lines)
            if (l.text.starts_with("[MÓVIL] Llamada de ")) ++calls;
        EXPECT_EQ(calls, c.rings ? 1 : 0) << c.stars << " " << c.menu;
        // The skipped period stays silent to its end.
        k->_phone_calls(300.0);
    }
    m->chat_open = false;
}

TEST(PhoneCalls, ACallRingsWithOnlyTheErrandOnTheObjectiveLine) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    if (auto* t = m->tutorial.get()) t->skip();
    m->job = nlohmann::json{{"text", "Lleva un coche robado al desguace"}, {"bonus", 900}};
    ASSERT_TRUE(m->objective_text().starts_with("Encargo: ")) << m->objective_text();
    m->wanted = 0;
    m->chat_open = false;
    m->hud->lines.clear();
    k->call_t = 0.05;
    k->_phone_calls(0.1);
    // The expected caller is the owner of the first suggestion that has one; titles for which
    // caller_of returns an empty string are passed over.
    std::string who;
    for (const auto& s : k->suggestions())
        if (who.empty()) who = vq::mega::caller_of(s.title);
    ASSERT_FALSE(who.empty());
    EXPECT_EQ(feed_count(m, "[MÓVIL] Llamada de " + who), 1);
    EXPECT_GE(k->call_t, 360.0);
}

// caller_of is static, so no Career is needed. The empty result for an unknown title is what lets
// the test above skip unowned suggestions.
TEST(PhoneCalls, EachTitleHasOneCallerAndAnUnownedTitleNone) {
    EXPECT_EQ(vq::mega::caller_of("Vuela"), "La Reina");
    EXPECT_EQ(vq::mega::caller_of("Grafitis"), "Rocío «Gata»");
    EXPECT_EQ(vq::mega::caller_of("El Comisario"), "El Comisario");
    EXPECT_EQ(vq::mega::caller_of("Nada que ver"), "");
}

TEST(PedChatter, OneLineAPedestrianEveryEightSecondsAndNoneToADriver) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    auto* lf = m->life.get();
    ASSERT_NE(lf, nullptr);
    ASSERT_GE(lf->peds.size(), 2u);
    const eng::Vec3 pp = m->player->global_position();
    auto* a = dynamic_cast<vq::pedestrian*>(lf->peds[0].get());
    auto* b = dynamic_cast<vq::pedestrian*>(lf->peds[1].get());
    ASSERT_TRUE(a && b);
    // Everyone is sent 500 m off first, so that only the two brought back below are within
    // earshot. Entries that are not pedestrians stay where they are.
    for (const auto& h : lf->peds)
        if (auto* p = dynamic_cast<vq::pedestrian*>(h.get())) p->set_global_position(pp + eng::Vec3(500.0f, 0.0f, 0.0f));
    a->set_global_position(pp + eng::Vec3(0.5f, 0.0f, 0.0f));
    b->set_global_position(pp + eng::Vec3(0.0f, 0.0f, 0.6f));
    a->down_t = b->down_t = 0.0;
    k->talk_cd.clear();
    // At zero the check is due at once, even with a delta of 0.
    k->talk_t = 0.0;
    k->_ped_talk(0.0);
    // Only the first in list order speaks in one check.
    ASSERT_EQ(k->talk_cd.size(), 1u);
    EXPECT_EQ(k->talk_cd.begin()->first, lf->peds[0].id);
    // The stored value is a moment on the run_t clock, not a remaining time, so it needs no
    // counting down.
    EXPECT_DOUBLE_EQ(k->talk_cd.begin()->second, m->run_t + 8.0);
    EXPECT_NE(a->find_child("Bubble"), nullptr);
    // The next check gives the other its turn; the first waits out its 8 s.
    k->_ped_talk(0.3);
    EXPECT_EQ(k->talk_cd.size(), 2u);
    const double until = k->talk_cd[lf->peds[0].id];
    k->_ped_talk(0.3);
    EXPECT_DOUBLE_EQ(k->talk_cd[lf->peds[0].id], until);
}

TEST(PedChatter, NobodyTalksToAPlayerInAVehicle) {
    Career w;
    vq::main* m = w.g.m;
    vq::mega* k = w.k;
    auto* lf = m->life.get();
    ASSERT_NE(lf, nullptr);
    ASSERT_FALSE(lf->peds.empty());
    const eng::Vec3 pp = m->player->global_position();
    auto* c = m->_spawn_car(pp + eng::Vec3(2.0f, 0.6f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
    m->cars.emplace_back(c);
    // Moved to 1 m from the car, since try_enter must find it within reach.
    m->player->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    m->player->try_enter();
    ASSERT_EQ(m->player->vehicle.get(), c);
    // Every walker at the driver's door: each would complain on foot.
    for (const auto& h : lf->peds)
        if (auto* p = dynamic_cast<vq::pedestrian*>(h.get())) {
            p->set_global_position(m->player->global_position() + eng::Vec3(0.5f, 0.0f, 0.0f));
            p->down_t = 0.0;
        }
    k->talk_cd.clear();
    for (int i = 0; i < 5; ++i) {
        // Reset on each pass, so that all five checks are due and the silence is not just a timer
        // still running.
        k->talk_t = 0.0;
        k->_ped_talk(0.3);
    }
    EXPECT_TRUE(k->talk_cd.empty());
    for (const auto& h : lf->peds)
        if (auto* p = dynamic_cast<vq::pedestrian*>(h.get())) {
            EXPECT_EQ(p->find_child("Bubble"), nullptr);
        }
}
