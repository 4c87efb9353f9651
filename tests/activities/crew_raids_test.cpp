/*
 * Checks the three kinds of fight that come to the player: survival waves, raids on a business and
 * raids on the hideout, with the revenge squads beside them. A fight is started directly or by
 * setting its countdown almost to zero; its enemies are then knocked out through their handles,
 * and money, stats and headlines are read. Ending a fight clears its state, so handles needed
 * afterwards are copied beforehand. Some tests call a single step by hand, because later frames
 * would change the value under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/crew.h"
#include "activities/play_fixture.h"
#include "career/mega.h"
#include "career/territory.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "world/city.h"

using eng::Vec3;

namespace {

struct Raids : vqtest::Play {
    vq::crew* c = nullptr;
    Raids() {
        c = m->crew.get();
        m->money = 10'000;
    }
    // Handles whose node is gone, or is of another type, give null in the cast and are left out,
    // so the result may be shorter than the input.
    static std::vector<vq::npc_mega*> people(const std::vector<eng::NodeHandle>& hs) {
        std::vector<vq::npc_mega*> out;
        for (const auto& h : hs)
            if (auto* n = dynamic_cast<vq::npc_mega*>(h.get())) out.push_back(n);
        return out;
    }
    // people() builds its whole list before the first hit lands, so a hit that changes the fight's
    // own handle list can't upset the loop.
    static void knock_all(const std::vector<eng::NodeHandle>& hs) {
        for (auto* n : people(hs)) n->take_hit(10'000.0, n->global_position() + Vec3(1, 0, 0));
    }
    // Frames until the survival's next wave is out.
    void next_wave() {
        const int w = c->surv->wave;
        // The wait also ends when the survival itself is over, so a caller that needs it running
        // must check surv again.
        ASSERT_GE(until([&] { return !c->surv || c->surv->wave > w; }, 10.0), 0.0);
    }
};

}  // namespace

TEST(Survival, WavesGrowInSizeAndHealth) {
    struct Case {
        int wave, size;
        double health;
    };
    // Both cases lie on 2 + 2 * wave for size and 45 + 6 * wave for health: wave 10 gives 22
    // enemies with 105 health.
    for (const Case k : {Case{1, 4, 51.0}, Case{10, 22, 105.0}}) {
        EXPECT_EQ(vq::crew::wave_size(k.wave), k.size);
        EXPECT_DOUBLE_EQ(vq::crew::wave_health(k.wave), k.health);
    }
    Raids r;
    r.c->start_survival();
    ASSERT_TRUE(r.c->surv);
    r.next_wave();
    ASSERT_TRUE(r.c->surv);
    auto wave = Raids::people(r.c->surv->enemies);
    ASSERT_EQ(wave.size(), 4u);
    const float size = r.m->city->size;
    for (auto* n : wave) {
        EXPECT_TRUE(n->is_hostile);
        EXPECT_EQ(n->npc_role, "rival");
        EXPECT_DOUBLE_EQ(n->health, 51.0);
        // The wave appears beyond the city's size in z, between 114 and 158 units further out.
        EXPECT_GE(n->global_position().z, size + 114.0f);
        EXPECT_LE(n->global_position().z, size + 158.0f);
    }
    EXPECT_EQ(r.c->surv_text(), "SUPERVIVENCIA · oleada 1 · quedan 4");
}

TEST(Survival, LeavingInThePauseAfterAClearedWaveNeitherPaysNorCountsIt) {
    Raids r;
    r.c->start_survival();
    r.next_wave();
    r.knock_all(r.c->surv->enemies);
    r.next_wave();  // wave 1 paid, wave 2 out
    // Wave 1 pays 1500 on top of the fixture's 10'000.
    EXPECT_EQ(r.m->money, 11'500);
    r.knock_all(r.c->surv->enemies);
    // One second is still inside the pause, so wave 2 is beaten but not yet paid when the player
    // leaves.
    r.seconds(1.0);
    // 95 units from the base is far enough to count as leaving.
    r.m->player->set_global_position(r.c->surv->base + Vec3(0, 0, 95));
    r.seconds(0.1);
    EXPECT_FALSE(r.c->surv);
    EXPECT_EQ(r.m->money, 11'500);
    EXPECT_EQ(r.m->stat("oleada_max"), 1);
    EXPECT_TRUE(r.headline("FIN DE LA SUPERVIVENCIA"));
}

TEST(Survival, EndingOnLowHealthLeavesFortyAndRemovesTheWave) {
    Raids r;
    r.c->start_survival();
    r.next_wave();
    // A copy of the handles, since surv and its list are gone after the step.
    auto left = r.c->surv->enemies;
    r.m->player->health = 17.0;
    r.c->_survival(Raids::STEP);  // one step: health regrows in later frames
    EXPECT_FALSE(r.c->surv);
    EXPECT_DOUBLE_EQ(r.m->player->health, 40.0);
    EXPECT_FALSE(r.m->player->health <= 0.0);
    for (auto* n : Raids::people(left)) EXPECT_TRUE(n->is_queued_for_deletion());
}

TEST(BusinessRaid, OnlyKnownBusinessesAreRaidedAndBeatingItPays) {
    Raids r;
    for (const char* bad : {"nada", "../casino", ""}) {
        // An id that names no business, the empty one included, must start nothing.
        r.c->start_biz_raid(bad);
        EXPECT_FALSE(r.c->braid) << bad;
    }
    r.m->biz["bar"] = nlohmann::json{{"lvl", 1}, {"cash", 900.0}};
    r.c->start_biz_raid("bar");
    ASSERT_TRUE(r.c->braid);
    EXPECT_EQ(r.c->braid->npcs.size(), 4u);
    EXPECT_EQ(r.c->text().rfind("DEFIENDE ", 0), 0u);
    EXPECT_TRUE(r.c->target().has_value());
    r.knock_all(r.c->braid->npcs);
    // The win is noticed in a later frame, not inside the hit.
    r.seconds(0.1);
    EXPECT_FALSE(r.c->braid);
    EXPECT_EQ(r.m->stat("negocios_defendidos"), 1);
    EXPECT_TRUE(r.headline("NEGOCIO DEFENDIDO"));
}

TEST(BusinessRaid, TimeRunningOutEmptiesTheTill) {
    Raids r;
    r.m->biz["bar"] = nlohmann::json{{"lvl", 1}, {"cash", 900.0}};
    r.c->start_biz_raid("bar");
    ASSERT_TRUE(r.c->braid);
    auto raiders = r.c->braid->npcs;
    // Less time is left than the 0.1 s step below, so that one step runs it out.
    r.c->braid->t = 0.05;
    r.c->_biz_raid(0.1);  // one step: the till fills again in later frames
    EXPECT_FALSE(r.c->braid);
    EXPECT_DOUBLE_EQ(r.m->biz["bar"]["cash"].get<double>(), 0.0);
    EXPECT_TRUE(r.headline("HAN SAQUEADO TU NEGOCIO"));
    for (auto* n : Raids::people(raiders)) EXPECT_TRUE(n->is_down || n->is_queued_for_deletion());
}

TEST(BusinessRaid, ARaidDueUnderStarsIsSkippedUntilTheNextDraw) {
    Raids r;
    r.m->biz["bar"] = nlohmann::json{{"lvl", 1}, {"cash", 0.0}};
    r.m->set_wanted(2);
    r.c->braid_t = 0.01;
    r.seconds(0.05);
    EXPECT_FALSE(r.c->braid);
    // The new wait is drawn at random, roughly 12 to 20 minutes; the skipped raid is not kept
    // waiting for the stars to go.
    EXPECT_GE(r.c->braid_t, 719.0);
    EXPECT_LE(r.c->braid_t, 1200.0);
}

TEST(BusinessRaid, CityEventsOffHoldBackBothRaidsButNotTheSquads) {
    Raids r;
    r.m->stats["eventos_off"] = 1;
    r.m->biz["bar"] = nlohmann::json{{"lvl", 1}, {"cash", 0.0}};
    // At home the hideout raid would be allowed, so only the events switch can be what holds it
    // back.
    r.m->player->set_global_position(r.m->_poi_named("TU GUARIDA"));
    r.c->braid_t = 0.01;
    r.c->raid_t = 0.01;
    r.seconds(0.1);
    EXPECT_FALSE(r.c->braid);
    EXPECT_TRUE(r.c->raid.empty());
    EXPECT_GT(r.c->braid_t, 0.0);
    EXPECT_GT(r.c->raid_t, 0.0);
    // A zone holder on foot still gets his revenge squad.
    ASSERT_TRUE(r.m->terr);
    r.m->terr->set_owned({0});
    r.c->rival_t = 0.01;
    r.seconds(0.1);
    EXPECT_FALSE(r.c->rivals.empty());
}

TEST(HideoutRaid, FarFromHomeItRetriesAndBeatingItPays) {
    Raids r;
    r.m->player->set_global_position(r.m->_poi_named("TU GUARIDA") + Vec3(200, 0, 0));
    r.c->raid_t = 0.01;
    r.seconds(0.05);
    EXPECT_TRUE(r.c->raid.empty());
    // Too far away, the raid is put off by 30 s; the tolerance covers the frames run since.
    EXPECT_NEAR(r.c->raid_t, 30.0, 0.1);
    // The distance matters to the countdown only: a direct start works from 200 units away.
    r.c->start_raid();
    ASSERT_EQ(r.c->raid.size(), 4u);
    EXPECT_TRUE(r.headline("¡ASALTO A TU GUARIDA!"));
    const int64_t before = r.m->money;
    r.knock_all(r.c->raid);
    r.seconds(0.1);
    EXPECT_TRUE(r.c->raid.empty());
    EXPECT_EQ(r.m->money, before + 3500);
    EXPECT_EQ(r.m->stat("guarida_defendida"), 1);
}
