/*
 * Covers the agency's menu, the hired mates, contracts, target choice, revenge squads and street
 * robbery. Menu tests reopen the office for each look, so the rows reflect the current state, and
 * press a row through its callback. Mates, escorts and targets are held as handles, and stats keep
 * the counts that are saved. Some effects happen inside the call, such as winning a contract when
 * its target falls; others, such as the medic's, need one more frame. Timed parts are stepped by
 * hand with a chosen delta to place them on either side of a limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "activities/crew.h"
#include "activities/play_fixture.h"
#include "career/mega.h"
#include "career/territory.h"
#include "combat/weapons.h"
#include "interface/shop.h"
#include "people/gang.h"
#include "people/mate.h"
#include "people/npc_mega.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "render/camera.h"
#include "world/life.h"

using eng::Vec3;

namespace {

struct Agency : vqtest::Play {
    vq::crew* c = nullptr;
    Agency() {
        c = m->crew.get();
        m->money = 500'000;
        m->player->set_global_position({300.0f, 0.1f, 300.0f});
    }
    // Names are copied, so a list taken earlier can still be compared after the menu has been
    // rebuilt.
    std::vector<std::string> rows() {
        c->open_office();
        std::vector<std::string> out;
        for (const auto& it : m->shop->items) out.push_back(it.name);
        return out;
    }
    // Each call reopens the office and rebuilds its rows, so a pointer from an earlier call must
    // not be used again.
    const vq::PlaceItem* row(const std::string& prefix) {
        c->open_office();
        for (const auto& it : m->shop->items)
            if (it.name.rfind(prefix, 0) == 0) return &it;
        return nullptr;
    }
    void pay(const std::string& prefix) {
        const vq::PlaceItem* r = row(prefix);
        ASSERT_TRUE(r) << prefix;
        // Copied because the press may replace the rows, and this callback with them.
        auto cb = r->cb;
        cb();
    }
    // Counts only handles that still lead to a node; mates.size() would count dead ones too.
    int live_mates() const {
        int n = 0;
        for (const auto& w : c->mates) n += w.get() != nullptr;
        return n;
    }
};

bool has_prefix(const std::vector<std::string>& rows, const std::string& p) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(p, 0) == 0; });
}

}  // namespace

TEST(GangAgency, TheMenuOffersHireTrainingAndMedicOnlyWhenTheyApply) {
    Agency a;
    auto r = a.rows();
    EXPECT_EQ(a.m->shop->title, "EL SABUESO");
    EXPECT_TRUE(has_prefix(r, "Contratar a Toni «el Martillo»"));
    EXPECT_FALSE(has_prefix(r, "Entrenar"));
    EXPECT_FALSE(has_prefix(r, "Pagar el médico"));
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const std::string& s) { return s.rfind("CONTRATO: ", 0) == 0; }), 3);
    // The same prefix finds whichever mate is next for hire, at 1500, 3000 and then 5000.
    for (int i = 0; i < 3; ++i) a.pay("Contratar a");
    EXPECT_EQ(a.m->stat("matones"), 3);
    EXPECT_EQ(a.live_mates(), 3);
    EXPECT_EQ(a.m->money, 500'000 - 1500 - 3000 - 5000);
    r = a.rows();
    EXPECT_FALSE(has_prefix(r, "Contratar a"));
    EXPECT_TRUE(has_prefix(r, "Entrenar a la banda (nivel 0 → 1)"));
    // With all three mates standing there is nobody to heal, so the medic has no row.
    EXPECT_FALSE(has_prefix(r, "Pagar el médico"));
    // Five sessions reach the top level, and the row then disappears. Each level is worth 20
    // health over the base of 100, which makes 200 at level 5.
    for (int i = 0; i < 5; ++i) a.pay("Entrenar a la banda");
    EXPECT_EQ(a.c->level(), 5);
    EXPECT_FALSE(has_prefix(a.rows(), "Entrenar"));
    // Every standing mate took the new health.
    for (const auto& w : a.c->mates) EXPECT_EQ(w->health, 200.0);
    EXPECT_EQ(a.m->shop->info,
              "Agencia discreta: matones a sueldo y contratos de cazarrecompensas.  Matones: 3/3 · nivel 5 · "
              "contratos cumplidos: 0");
}

TEST(GangAgency, GrenadesStopSellingAtTwelve) {
    Agency a;
    // The limit is tested before the sale, not after it: 11 is under 12, so three more are sold
    // and the count ends at 14. From there the row stays listed but disabled.
    a.m->stats["granadas"] = 11;
    a.pay("Granadas x3");
    EXPECT_EQ(a.m->stat("granadas"), 14);
    const vq::PlaceItem* r = a.row("Granadas x3");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "Granadas x3  (tienes 14)");
    EXPECT_FALSE(r->enabled);
}

TEST(GangAgency, ThePaidMedicBringsEveryDownedMateBackInTheNextFrame) {
    Agency a;
    a.pay("Contratar a");
    a.pay("Contratar a");
    a.g.frames(1);
    for (const auto& w : a.c->mates) w->hurt(999.0);
    // Each downed mate has an entry in dead_t until he returns.
    EXPECT_EQ(a.c->dead_t.size(), 2u);
    EXPECT_EQ(a.told("feed").back(), "¡Han herido a Rocío «Gata»! Vuelve en 2 min");
    a.pay("Pagar el médico de la banda");
    // Paying only arranges the return; the mates stand up again in the next frame.
    a.g.frames(1);
    EXPECT_TRUE(a.c->dead_t.empty());
    for (const auto& w : a.c->mates) EXPECT_FALSE(w->down);
    const auto feed = a.told("feed");
    EXPECT_NE(std::find(feed.begin(), feed.end(), "Toni «el Martillo» vuelve a tu lado"), feed.end());
    EXPECT_NE(std::find(feed.begin(), feed.end(), "Rocío «Gata» vuelve a tu lado"), feed.end());
}

TEST(GangAgency, SavedMatesComeOneFrameLaterWithTheirCountsHeldToRange) {
    struct Case {
        int64_t matones, lvl;
        int mates;
        double health;
    };
    // A count of 7 is held to 3 and -4 to 0; level -2 counts as 0 and so gives 100 health. In the
    // last case there are no mates, so its health is never compared.
    for (const Case cs : {Case{2, 1, 2, 120.0}, Case{7, -2, 3, 100.0}, Case{-4, 9, 0, 0.0}}) {
        vqtest::Play p(false, [] {});
        vq::crew* c = p.m->crew.get();
        // As an edited save would leave them, before the agency's next frame.
        for (const auto& w : c->mates)
            if (w) w->queue_free();
        c->mates.clear();
        // With the list empty and this flag down, the next frame makes the mates again from the
        // stats set below.
        c->mates_made_ = false;
        p.m->stats["matones"] = cs.matones;
        p.m->stats["matones_lvl"] = cs.lvl;
        p.g.frames(1);
        ASSERT_EQ(static_cast<int>(c->mates.size()), cs.mates) << cs.matones;
        for (const auto& w : c->mates) EXPECT_EQ(w->health, cs.health);
    }
}

TEST(GangAgency, AContractRowIsClosedUnderStarsButStarsLaterDoNotEndIt) {
    Agency a;
    a.m->set_wanted(1);
    const vq::PlaceItem* r = a.row("CONTRATO: ");
    ASSERT_TRUE(r);
    // Stars disable the row but leave it in the menu.
    EXPECT_FALSE(r->enabled);
    a.m->set_wanted(0);
    // The name is copied because accepting takes the offer out of the list, which falls from three
    // to two.
    const std::string name = a.c->offers[0].name;
    a.pay("CONTRATO: ");
    ASSERT_TRUE(a.c->contract);
    EXPECT_EQ(a.c->contract->name, name);
    EXPECT_EQ(a.c->offers.size(), 2u);
    // Integer division adds an escort at every second rank: 1 at rank 0, 2 at rank 3, and never
    // more than 5.
    EXPECT_EQ(a.c->contract->esc.size(), static_cast<size_t>(std::min(1 + a.m->rank() / 2, 5)));
    auto* target = dynamic_cast<vq::npc_mega*>(a.c->contract->npc.get());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->npc_role, "target");
    EXPECT_EQ(target->tag_text, name);
    EXPECT_TRUE(a.headline("CONTRATO ACEPTADO"));
    a.m->set_wanted(3);
    a.g.frames(5);
    EXPECT_TRUE(a.c->contract);
    EXPECT_EQ(a.c->text().rfind("CONTRATO · Elimina a " + name + " · ", 0), 0u);
    EXPECT_EQ(a.c->target(), target->global_position());
}

TEST(GangAgency, AContractIsWonOnItsTargetAndLostOnTime) {
    Agency a;
    a.c->accept(1);
    ASSERT_TRUE(a.c->contract);
    // Read before the hit, since the contract is gone after it.
    const int64_t pay = a.c->contract->pay, money = a.m->money, xp = a.m->xp;
    auto* target = dynamic_cast<vq::npc_mega*>(a.c->contract->npc.get());
    auto escorts = a.c->contract->esc;
    target->take_hit(999.0, a.m->player->global_position());
    // No frame has run: the contract is closed within take_hit.
    EXPECT_FALSE(a.c->contract);
    EXPECT_EQ(a.m->money, money + pay);
    // Downing the target gives 60 by itself, as for any hostile role, which leaves 300 for the
    // contract.
    EXPECT_EQ(a.m->xp, xp + 360);
    EXPECT_EQ(a.m->stat("contratos"), 1);
    // The list is filled up to three again after the contract ends.
    EXPECT_EQ(a.c->offers.size(), 3u);
    for (const auto& h : escorts) EXPECT_TRUE(!h.get() || h.get()->is_queued_for_deletion());
    // The escorts are cleared away, but the beaten target is left lying there.
    EXPECT_FALSE(target->is_queued_for_deletion());

    a.c->accept(0);
    ASSERT_TRUE(a.c->contract);
    // The limit lies just past this step: 419 s leave the contract open, and 1.1 s more, 420.1 in
    // all, end it.
    a.c->_contract(419.0);
    EXPECT_TRUE(a.c->contract);
    a.c->_contract(1.1);
    EXPECT_FALSE(a.c->contract);
    EXPECT_EQ(a.told("msg").back(), "Contrato fallido: el objetivo se ha esfumado");
}

TEST(GangAgency, EveryDownedHostileRoleGivesSixtyAndARivalIsASicario) {
    Agency a;
    for (const char* role : {"escort", "target", "rival"}) {
        const int64_t xp = a.m->xp, sic = a.m->stat("sicarios"), bajas = a.m->stat("bajas");
        vq::npc_mega* n = a.m->mega->spawn_npc(role, {320.0f, 0.0f, 300.0f});
        n->take_hit(999.0, a.m->player->global_position());
        EXPECT_EQ(a.m->xp, xp + 60) << role;
        // Becomes 1 for a rival and 0 for the others, so the same two checks also prove that
        // escorts and targets leave these counters alone.
        const int rival = std::string(role) == "rival";
        EXPECT_EQ(a.m->stat("sicarios"), sic + rival) << role;
        EXPECT_EQ(a.m->stat("bajas"), bajas + rival) << role;
    }
}

TEST(GangAgency, PickTargetTakesTheStrictlyNearerAndPoliceOnlyFromTwoStars) {
    Agency a;
    const Vec3 at{320.0f, 0.0f, 300.0f};
    vq::mega* k = a.m->mega.get();
    // The cop stands 5 m away and both rivals exactly 10 m, on opposite sides. In the tie the
    // first rival must win, which only a strict comparison ensures.
    vq::npc_mega* cop = k->spawn_npc("cop", at + Vec3(5, 0, 0));
    vq::npc_mega* rival = k->spawn_npc("rival", at + Vec3(10, 0, 0));
    vq::npc_mega* twin = k->spawn_npc("rival", at + Vec3(-10, 0, 0));
    rival->is_hostile = twin->is_hostile = true;
    a.m->set_wanted(1);
    EXPECT_EQ(a.c->pick_target(at), rival);
    a.m->set_wanted(2);
    EXPECT_EQ(a.c->pick_target(at), cop);
    a.m->set_wanted(0);
    // A hostile gang member nearer still; a friendly one is never a target.
    vq::gang* g = a.m->terr->zone_members(0).front();
    g->set_global_position(at + Vec3(0, 0, 8));
    // At 8 m he is nearer than the rivals but not hostile, so he is passed over. Later, friendly
    // outweighs hostile.
    EXPECT_EQ(a.c->pick_target(at), rival);
    g->is_hostile = true;
    EXPECT_EQ(a.c->pick_target(at), g);
    g->is_friendly = true;
    EXPECT_EQ(a.c->pick_target(at), rival);
    // Exactly 30 m is out of reach.
    EXPECT_EQ(a.c->pick_target(at + Vec3(-20, 0, 0)), twin);
    // From here the first rival is exactly 30 m away, and everyone else is further off or not a
    // valid target.
    EXPECT_EQ(a.c->pick_target(at + Vec3(40, 0, 0)), nullptr);
}

TEST(GangAgency, RevengeSquadsComeOnlyForAZoneHolderOnFoot) {
    Agency a;
    a.c->rival_t = 0.0;
    a.c->_squads(0.1);
    // The countdown has run out, but with no zone held nobody comes.
    EXPECT_TRUE(a.c->rivals.empty());
    a.m->terr->set_owned({0, 1, 2});
    a.c->_squads(0.1);
    ASSERT_EQ(a.c->rivals.size(), 3u);
    for (const auto& h : a.c->rivals) {
        auto* n = dynamic_cast<vq::npc_mega*>(h.get());
        ASSERT_TRUE(n);
        EXPECT_EQ(n->npc_role, "rival");
        EXPECT_TRUE(n->is_hostile);
        EXPECT_EQ(n->tag_text, "LA FAMILIA");  // the one zone not held
    }
    // A new wait of 240 to 420 s is drawn as soon as the squad is sent.
    EXPECT_GE(a.c->rival_t, 240.0);
    EXPECT_LE(a.c->rival_t, 420.0);
    EXPECT_TRUE(a.headline("¡VENGANZA!"));
    // No second squad while one stands.
    a.c->rival_t = 0.0;
    a.c->_squads(0.1);
    EXPECT_EQ(a.c->rivals.size(), 3u);
}

TEST(GangAgency, AimingRobsOnePedestrianOnceAndSwitchingRestartsTheHold) {
    Agency a;
    a.m->weapons->owned["pistola"] = {12, 30};
    a.m->weapons->select("pistola");
    a.m->player->spring_length = 4.5;  // the camera close behind him, as in play
    a.g.frames(10);
    // No frame runs from here on, so the hold grows only by the deltas passed in by hand.
    a.m->weapons->aiming = true;
    // Emptied so that no passer-by of the city can come into the sights.
    a.m->life->peds.clear();
    const eng::Transform3D view = a.m->player->camera->global_transform();
    // The camera looks along its negative z axis, hence the minus.
    const Vec3 fwd = -glm::normalize(view.basis[2]);
    auto ped_at = [&](float d) {
        auto* p = a.m->make_child<vq::pedestrian>();
        // Placed 1.2 below the line of sight, so that the aim meets his body and not his feet.
        p->set_global_position(view.origin + fwd * d - Vec3(0.0f, 1.2f, 0.0f));
        // Robbery looks for its victims in this list, so being a child of the scene is not enough.
        a.m->life->peds.push_back(p->handle());
        return p;
    };
    vq::pedestrian* first = ped_at(7.0f);
    a.c->_street_robbery(1.0);
    EXPECT_EQ(a.c->aim_ped.get(), first);
    EXPECT_GT(first->tag("hands"), 0.0);
    EXPECT_EQ(a.m->prompt, "¡Manos arriba! Sigue apuntando…");
    // A second one nearer the player takes the sights: the first lowers his hands.
    vq::pedestrian* second = ped_at(6.0f);
    a.c->_street_robbery(0.1);
    EXPECT_EQ(a.c->aim_ped.get(), second);
    // The full second spent on the first pedestrian is not carried over.
    EXPECT_NEAR(a.c->aim_t, 0.1, 1e-9);
    EXPECT_EQ(first->tag("hands"), 0.0);
    // Robbed once, then left alone.
    const int64_t money = a.m->money;
    // The hold is now 0.1 + 1.5 = 1.6 s, which is enough; the 1.0 s spent on the first was not.
    a.c->_street_robbery(1.5);
    EXPECT_GE(a.m->money, money + 60);
    EXPECT_LE(a.m->money, money + 260);
    EXPECT_EQ(a.m->stat("atracos_calle"), 1);
    EXPECT_EQ(second->tag("hands"), 0.0);
    EXPECT_GT(second->flee_t, 0.0);
    // Back in the sights and nearer than the first, he would be chosen again had he not been
    // robbed.
    second->set_global_position(view.origin + fwd * 6.0f - Vec3(0.0f, 1.2f, 0.0f));
    a.c->_street_robbery(0.1);
    EXPECT_EQ(a.c->aim_ped.get(), first);
    // Placed anew, he has pockets again.
    second->place_random();
    // place_random has moved him away, so he must be put in the sights once more.
    second->set_global_position(view.origin + fwd * 5.0f - Vec3(0.0f, 1.2f, 0.0f));
    a.c->_street_robbery(0.1);
    EXPECT_EQ(a.c->aim_ped.get(), second);
    // Lowering the gun lets him go.
    a.m->weapons->aiming = false;
    a.c->_street_robbery(0.1);
    EXPECT_FALSE(a.c->aim_ped.get());
    EXPECT_EQ(second->tag("hands"), 0.0);
}
