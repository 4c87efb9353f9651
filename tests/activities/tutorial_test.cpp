/*
 * Checks the tutorial inside a whole game built by Play. The "tuto" stat is the only progress the
 * tests set: 0 to 4 are the five steps, shown to the player as 1/5 to 5/5. A test puts a step
 * there through at_step, changes what that step watches (robberies, stars, bank, weapons), runs
 * frames and reads the stat, text and target back. The order matters, because progress is measured
 * from the snapshot that at_step takes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "activities/play_fixture.h"
#include "activities/tutorial.h"
#include "combat/weapons.h"
#include "people/player.h"
#include "os/files.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

using vq::tutorial;
using vqtest::Play;

namespace {
// A game whose save holds these stats.
std::function<void()> save_with(const std::string& stats) {
    // The closure keeps its own copy of the text, so it does not depend on how long the caller's
    // string lives.
    return [stats] {
        // The text is pasted in as raw JSON, so it must be a complete object: {"robos": 3} gives
        // {"stats": {"robos": 3}}. The unnamed stream closes at the end of the statement, so the
        // file is complete when the closure returns.
        std::ofstream(eng::user_path("rozud_urorev.json")) << R"({"stats": )" << stats << "}";
    };
}
// The tutorial at step `s`, judged from now.
tutorial* at_step(Play& p, int64_t s) {
    tutorial* t = p.m->tutorial.get();
    // The step is written before the snapshot, so the baseline belongs to the step under test. The
    // bank test, for example, sets 500 before calling this and adds its rise afterwards.
    p.m->stats["tuto"] = s;
    t->snapshot();
    return t;
}
}  // namespace

TEST(Tutorial, ANewGameStartsAtTheFirstStepAndAnOldRobberSkipsIt) {
    {
        Play p(true);
        EXPECT_EQ(p.m->stat("tuto"), 0);
        EXPECT_TRUE(p.m->tutorial->active());
        EXPECT_EQ(p.m->objective_text(), "TUTORIAL 1/5 · Roba un coche: acércate a uno aparcado y pulsa [F]");
        EXPECT_FALSE(p.m->tutorial->target().has_value());
    }
    {
        // Robberies without a stored step mark a player from before the tutorial, who is not sent
        // through it.
        Play p(true, save_with(R"({"robos": 3})"));
        EXPECT_EQ(p.m->stat("tuto"), tutorial::SKIPPED);
        EXPECT_FALSE(p.m->tutorial->active());
        EXPECT_EQ(p.m->tutorial->text(), "");
    }
    {
        // A stored step wins over the robbery count: the same 3 robberies no longer skip anything,
        // and step 4 reads as 5/5.
        Play p(true, save_with(R"({"robos": 3, "tuto": 4})"));
        EXPECT_EQ(p.m->stat("tuto"), 4);
        EXPECT_EQ(p.m->tutorial->text(), "TUTORIAL 5/5 · Compra un arma en la ARMERÍA EL GATILLO (gris)");
    }
}

// Negative values read as the first step, while 5 and above count as over.
TEST(Tutorial, AnEditedStepReadsInsideTheTable) {
    Play p(true);
    tutorial* t = p.m->tutorial.get();
    for (int64_t v : {-7LL, -1'000'000'000'000'000LL}) {
        p.m->stats["tuto"] = v;
        EXPECT_EQ(t->text(), "TUTORIAL 1/5 · Roba un coche: acércate a uno aparcado y pulsa [F]") << v;
    }
    for (int64_t v : {5LL, 6LL, 99LL, 1'000'000'000'000'000LL}) {
        p.m->stats["tuto"] = v;
        EXPECT_FALSE(t->active()) << v;
        EXPECT_FALSE(t->target().has_value()) << v;
        // A frame leaves an out-of-range value as it is: 99 stays 99 and is not pulled back to a
        // known one.
        p.g.frames(1);
        EXPECT_EQ(p.m->stat("tuto"), v);
    }
}

TEST(Tutorial, TheFirstStepPassesAtOnceInAVehicle) {
    Play p(true);
    vq::car* c = p.m->cars.at(0).get();
    p.m->player->set_global_position(c->global_position() + eng::Vec3(1.5f, 0.0f, 0.0f));
    p.m->player->try_enter();
    ASSERT_TRUE(p.m->player->in_vehicle());
    // The step is set only after the player has got in, so it must pass on being in a vehicle and
    // not on the moment of entering.
    at_step(p, 0);
    p.g.frames(1);
    EXPECT_EQ(p.m->stat("tuto"), 1);
    // The next step shows the way to a shop the player may rob.
    const auto goal = p.m->tutorial->target();
    ASSERT_TRUE(goal.has_value());
    bool shop = false;
    // The goal must coincide with a spot whose name does not begin with "Cajero" and whose rank is
    // no higher than the player's.
    for (const auto& s : p.m->city->rob_spots)
        shop |= s.pos == *goal && s.name.rfind("Cajero", 0) != 0 && s.rank <= p.m->rank();
    EXPECT_TRUE(shop);
    EXPECT_EQ(p.m->job_target(), goal);
}

TEST(Tutorial, OneStepAFrameAndTheEscapeAtOnceWithoutStars) {
    Play p(true);
    at_step(p, 1);
    p.m->set_wanted(0);
    p.m->stats["robos"] = p.m->stat("robos") + 1;
    // With no stars the escape step is already met when the robbery step passes, yet this frame
    // moves only from 1 to 2. The second frame moves from 2 to 3.
    p.g.frames(1);
    EXPECT_EQ(p.m->stat("tuto"), 2);
    p.g.frames(1);
    EXPECT_EQ(p.m->stat("tuto"), 3);
    EXPECT_EQ(p.m->tutorial->target(), p.m->_poi_named("TU GUARIDA"));
}

TEST(Tutorial, TheEscapeWaitsForTheStarsToGo) {
    Play p(true);
    at_step(p, 2);
    p.m->set_wanted(2);
    p.g.frames(3);
    EXPECT_EQ(p.m->stat("tuto"), 2);
    p.m->set_wanted(0);
    p.g.frames(1);
    EXPECT_EQ(p.m->stat("tuto"), 3);
}

TEST(Tutorial, TheBankStepPassesOnAnyRiseOfTheBank) {
    for (int64_t rise : {1, 2000}) {
        Play p(true);
        p.m->bank = 500;
        at_step(p, 3);
        // Two frames with an unchanged balance show that the 500 already in the bank does not pass
        // the step.
        p.g.frames(2);
        EXPECT_EQ(p.m->stat("tuto"), 3);
        p.m->bank += rise;
        p.g.frames(1);
        EXPECT_EQ(p.m->stat("tuto"), 4);
        EXPECT_EQ(p.m->tutorial->target(), p.m->_poi_named("ARMERÍA"));
    }
}

TEST(Tutorial, TheLastStepPaysTwoThousandIntoTheBankOnly) {
    Play p(true);
    at_step(p, 4);
    // Without this, a weapon already owned could pass the step before the test adds one.
    p.m->weapons->owned.clear();
    p.g.frames(2);
    EXPECT_EQ(p.m->stat("tuto"), 4);
    const int64_t bank = p.m->bank, money = p.m->money, xp = p.m->xp, earned = p.m->stat("ganado");
    p.m->weapons->owned["pistola"] = {12, 12};
    p.g.frames(1);
    EXPECT_EQ(p.m->stat("tuto"), tutorial::FINISHED);
    EXPECT_FALSE(p.m->tutorial->active());
    EXPECT_EQ(p.m->bank, bank + 2000);
    EXPECT_EQ(p.m->money, money);
    EXPECT_EQ(p.m->xp, xp);
    EXPECT_EQ(p.m->stat("ganado"), earned);
    EXPECT_TRUE(p.headline("¡TUTORIAL COMPLETADO! · +2.000 € al banco · pulsa [J] para ver qué más hacer"));
    // More frames after the end must not pay the 2000 again.
    p.g.frames(3);
    EXPECT_EQ(p.m->bank, bank + 2000);
}

TEST(Tutorial, AFinishedStepSaysTheNextOne) {
    Play p(true);
    at_step(p, 1);
    // Stars keep the escape step unmet, so it is still the one to announce when the robbery step
    // passes.
    p.m->set_wanted(3);
    p.m->stats["robos"] = p.m->stat("robos") + 1;
    p.g.frames(1);
    bool told = false;
    for (const auto& l : p.m->hud->lines)
        told |= l.kind == "msg" &&
                l.text == "Bien hecho · siguiente: Despista a la policía: aléjate hasta que se apaguen las estrellas";
    EXPECT_TRUE(told);
}

TEST(Tutorial, WithNoShopThePlayerMayRobTheRobberyStepHasNoDestination) {
    Play p(true);
    // Shops are put out of reach by rank, while the "Cajero" spots keep theirs. An empty target
    // therefore also shows that those are not used instead.
    for (auto& s : p.m->city->rob_spots)
        if (s.name.rfind("Cajero", 0) != 0) s.rank = 99;
    at_step(p, 1);
    EXPECT_FALSE(p.m->tutorial->target().has_value());
    EXPECT_EQ(p.m->tutorial->text(), "TUTORIAL 2/5 · Atraca una tienda: entra y mantén [E] en el anillo amarillo");
}

TEST(Tutorial, SkippingEndsIt) {
    Play p(true);
    p.m->tutorial->skip();
    EXPECT_EQ(p.m->stat("tuto"), tutorial::SKIPPED);
    EXPECT_FALSE(p.m->tutorial->active());
    EXPECT_NE(p.m->objective_text().rfind("TUTORIAL", 0), 0u);
}
