/*
 * Checks the hidden bags, the neighbours' favours, the gym levels and how all of these are read
 * from a save. Tests set stats or move the player, then mostly call tick(0.0) on vq::side, which
 * makes it decide once without any time passing; the bag tests run real frames instead. A favour
 * goes from start_favor through its steps to payment or failure, and either way the neighbour who
 * gave it then rests for 45 seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "activities/play_fixture.h"
#include "activities/side.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/files.h"
#include "os/random.h"
#include "people/player.h"
#include "render/label3d.h"
#include "root/main.h"
#include "vehicles/car.h"

using vqtest::Play;

namespace {
// A favour of the wanted kind with neighbour 0, drawn again until it comes up.
void favour_of(vq::side* s, const std::string& kind) {
    // The kind is drawn at random, so a wrong one is ended and another asked for, up to 200 times.
    // Calling start_favor directly works even though _end has just put the neighbour to rest,
    // since the rest only holds back the prompt and the mark.
    auto& n = s->npcs.front();
    s->start_favor(n);
    for (int i = 0; i < 200 && s->favor && s->favor->kind != kind; ++i) {
        s->_end(n);
        s->start_favor(n);
    }
    ASSERT_TRUE(s->favor);
    ASSERT_EQ(s->favor->kind, kind);
}

// Returns null when there is no favour car or the player did not end up in it, so callers must
// check the result.
vq::car* enter_favour_car(Play& p, vq::side* s) {
    vq::car* c = s->fav_car.get();
    if (!c) return nullptr;
    p.m->player->set_global_position(c->global_position() + eng::Vec3(2.0f, 0.0f, 0.0f));
    // Traffic passing nearer than the favour car would take the key.
    p.m->_enter_only(c);
    return p.m->player->vehicle.get() == c ? c : nullptr;
}
}  // namespace

TEST(SideBags, LayoutIsItsOwnAndFoundBagsLeaveTheOthersInPlace) {
    Play p;
    vq::side* s = p.m->side.get();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->bags.size(), 20u);
    const std::vector<eng::Vec3> all = vq::side::bag_layout();
    // `i` is the bag's place in the full layout, not in `bags`. The two part ways as soon as a
    // found bag is left out.
    for (const auto& b : s->bags) EXPECT_EQ(b.pos, all[static_cast<size_t>(b.i)]);
    for (const auto& b : all) {
        // On a kerb 0.9 m inside a block edge, on the ground.
        EXPECT_EQ(b.y, 0.0f);
        EXPECT_GE(b.x, 14.0f);
        EXPECT_GE(b.z, 14.0f);
    }

    // A second start with bags 3 and 7 found, under a global generator in another state.
    eng::rng().set_seed(99);
    // Two bits set, so 18 of the 20 bags should be laid out.
    p.m->stats["bolsas_mask"] = (1 << 3) | (1 << 7);
    auto again = std::make_unique<vq::side>();
    again->main = p.m;
    // Joining the tree is what makes the second instance lay out its bags; from here on the tree
    // owns it and `s2` only points to it.
    auto* s2 = static_cast<vq::side*>(p.m->add_child(std::move(again)));
    ASSERT_EQ(s2->bags.size(), 18u);
    for (const auto& b : s2->bags) {
        EXPECT_NE(b.i, 3);
        EXPECT_NE(b.i, 7);
        EXPECT_EQ(b.pos, all[static_cast<size_t>(b.i)]);
    }
    s2->queue_free();
}

TEST(SideBags, OnFootABagPaysByTheNewCountAndTheTwentiethShowsTheHeadline) {
    struct Case {
        int64_t found_before;
        int64_t gain;
        bool headline;
    };
    // Both amounts fit 500 plus 50 for each bag in the new count: 500 + 50 × 1 = 550 and 500 + 50
    // × 20 = 1500.
    for (const Case c : {Case{0, 550, false}, Case{19, 1500, true}}) {
        Play p;
        vq::side* s = p.m->side.get();
        // Only the count is set, not the mask, so all 20 bags are still on the street even in the
        // case where 19 count as found.
        p.m->stats["bolsas"] = c.found_before;
        // A copy, because picking the bag up removes it from the vector.
        const vq::side::HiddenBag bag = s->bags.front();
        const int64_t before = p.m->money;
        p.m->player->set_global_position(bag.pos + eng::Vec3(1.0f, 0.5f, 0.0f));
        p.g.frames(2);
        EXPECT_EQ(s->bags.size(), 19u);
        EXPECT_EQ(p.m->money - before, c.gain);
        EXPECT_EQ(p.m->stat("bolsas"), c.found_before + 1);
        EXPECT_EQ(p.m->stat("bolsas_mask"), int64_t{1} << bag.i);
        const auto msgs = p.told("msg");
        ASSERT_FALSE(msgs.empty());
        EXPECT_EQ(msgs.back(), fmt::format("BOLSA ESCONDIDA {}/20 · +{} €", c.found_before + 1, vq::main::fmt(c.gain)));
        EXPECT_EQ(p.headline("¡TODAS LAS BOLSAS!"), c.headline);
    }
}

TEST(SideBags, DrivingOverABagTakesNothing) {
    Play p;
    vq::side* s = p.m->side.get();
    const eng::Vec3 at = s->bags.front().pos;
    vq::car* c = p.m->_spawn_car(p.m->player->global_position() + eng::Vec3(2.0f, 0.6f, 0.0f), 0.0f, false,
                                 vq::origin::event, "berlina");
    p.m->cars.emplace_back(c);
    p.m->player->try_enter();
    ASSERT_EQ(p.m->player->vehicle.get(), c);
    const int64_t before = p.m->money;
    for (int i = 0; i < 5; ++i) {
        // Put back on the bag before each frame, so that the car cannot roll off it and pass the
        // test by being elsewhere.
        c->set_global_position(at + eng::Vec3(0.0f, 0.6f, 0.0f));
        p.g.frames(1);
    }
    EXPECT_EQ(s->bags.size(), 20u);
    EXPECT_EQ(p.m->money, before);
    EXPECT_EQ(p.m->stat("bolsas"), 0);
}

TEST(SideNeighbours, TheMarkAndPromptVanishDuringAFavourAndFor45SecondsForTheOneServed) {
    Play p;
    vq::side* s = p.m->side.get();
    ASSERT_EQ(s->npcs.size(), 5u);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(s->npcs[k].name, vq::side::NAMES[k]);
    // Places the player beside neighbour `k` and returns the prompt after one tick. `before` plays
    // the part of a prompt another system set earlier in the frame.
    auto prompt_near = [&](size_t k, const std::string& before = "") {
        p.m->player->set_global_position(s->npcs[k].pos + eng::Vec3(1.0f, 0.5f, 0.0f));
        p.m->prompt = before;
        s->tick(0.0);
        return p.m->prompt;
    };
    EXPECT_EQ(prompt_near(1), "Pulsa [E] · Hablar con Manolo");
    // Only a prompt nobody set earlier in the frame.
    EXPECT_EQ(prompt_near(1, "Pulsa [F] para robar: Berlina"), "Pulsa [F] para robar: Berlina");

    // One favour at a time: while neighbour 0 has one running, none of the five may offer another.
    s->start_favor(s->npcs[0]);
    ASSERT_TRUE(s->favor);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(prompt_near(k), "") << k;
        EXPECT_FALSE(s->npcs[k].mark->visible()) << k;
    }
    s->_end(s->npcs[0]);
    EXPECT_EQ(prompt_near(2), "Pulsa [E] · Hablar con Lucía");
    EXPECT_EQ(prompt_near(0), "");
    // 44 s and then 1 s more meet the 45 s rest exactly, which shows the offer returns at 45 and
    // not later.
    s->tick(44.0);
    EXPECT_EQ(prompt_near(0), "");
    EXPECT_FALSE(s->npcs[0].mark->visible());
    s->tick(1.0);
    EXPECT_EQ(prompt_near(0), "Pulsa [E] · Hablar con Doña Carmen");
    EXPECT_TRUE(s->npcs[0].mark->visible());
}

TEST(SideFavours, EveryKindAsksItsStepsAndPay) {
    struct Case {
        const char* kind;
        size_t steps;
        int64_t pay;
        const char* first;
    };
    const Case cases[] = {
        {"paquete", 1, 400, "FAVOR · Lleva el paquete de Doña Carmen a la dirección marcada (+400 €)"},
        {"mascota", 2, 600, "FAVOR · Busca a Bigotes, el gato de Doña Carmen (+600 €)"},
        {"coche", 2, 900, "FAVOR · Recupera el coche rosa robado de Doña Carmen (+900 €)"},
    };
    Play p;
    vq::side* s = p.m->side.get();
    for (const Case& c : cases) {
        // All three kinds are run in one game, so the previous favour must have been ended before
        // this one is asked for.
        favour_of(s, c.kind);
        EXPECT_EQ(s->favor->steps.size(), c.steps) << c.kind;
        EXPECT_EQ(s->favor->pay, c.pay) << c.kind;
        EXPECT_EQ(s->text(), c.first) << c.kind;
        EXPECT_TRUE(s->target()) << c.kind;
        EXPECT_EQ(p.m->objective_text(), c.first) << c.kind;
        // The neighbour asks in two lines.
        const auto said = p.said();
        // Drawing until the right kind comes up may have made the neighbour ask several times, so
        // only the last two lines surely belong to this favour.
        ASSERT_GE(said.size(), 2u);
        EXPECT_EQ(said[said.size() - 2].rfind("Doña Carmen: ", 0), 0u);
        s->_end(s->npcs[0]);
        p.m->hud->lines.clear();
    }
    EXPECT_EQ(s->text(), "");
    EXPECT_FALSE(s->target());
}

TEST(SideFavours, AFavourCarBurntBeforeEntryFailsTheFavour) {
    Play p;
    vq::side* s = p.m->side.get();
    favour_of(s, "coche");
    vq::car* c = s->fav_car.get();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->car_id, -10);
    EXPECT_EQ(c->paint, (eng::Color{0.95f, 0.4f, 0.7f}));
    c->burnt = true;
    s->tick(0.0);
    EXPECT_FALSE(s->favor);
    const auto feed = p.told("feed");
    ASSERT_FALSE(feed.empty());
    EXPECT_EQ(feed.back(), "El coche ha quedado destrozado: el vecino no está nada contento");
    // `c` serves only as an address here; the car it pointed to has been taken out of the game.
    for (const auto& w : p.m->cars) EXPECT_NE(w.get(), c);
    EXPECT_EQ(s->npcs[0].cd, 45.0);
    EXPECT_EQ(p.m->stat("favores"), 0);
}

TEST(SideFavours, ReachingTheNeighbourDrivingTheFavourCarCompletesIt) {
    Play p;
    vq::side* s = p.m->side.get();
    favour_of(s, "coche");
    const eng::Vec3 home = s->npcs[0].pos;
    // On foot at the neighbour's door the car step still waits.
    p.m->player->set_global_position(home + eng::Vec3(0.0f, 0.5f, 0.0f));
    // The first step asks for the player to be in the car, so standing at the destination must not
    // skip it.
    s->tick(0.0);
    ASSERT_TRUE(s->favor);
    EXPECT_EQ(s->favor->phase, 0u);

    vq::car* c = enter_favour_car(p, s);
    ASSERT_TRUE(c);
    // This tick finds the player in the car and moves on to the return step.
    s->tick(0.0);
    ASSERT_TRUE(s->favor);
    EXPECT_EQ(s->favor->phase, 1u);
    EXPECT_EQ(s->text(), "FAVOR · Devuelve el coche a Doña Carmen (+900 €)");

    const int64_t before = p.m->money;
    // 2 m from the neighbour is near enough to hand the car back.
    c->set_global_position(home + eng::Vec3(2.0f, 0.6f, 0.0f));
    s->tick(0.0);
    EXPECT_FALSE(s->favor);
    EXPECT_EQ(p.m->money - before, 900);
    EXPECT_EQ(p.m->stat("favores"), 1);
    EXPECT_TRUE(p.headline("FAVOR HECHO · Doña Carmen te paga 900 €"));
    // The player is put out of the car on delivery, and the favour lets go of it.
    EXPECT_FALSE(p.m->player->in_vehicle());
    EXPECT_FALSE(s->fav_car);
}

TEST(SideGym, PunchDamageFollowsStrengthAndTheMeleeWeapon) {
    struct Case {
        int64_t fuerza, melee;
        double damage;
    };
    Play p;
    vq::side* s = p.m->side.get();
    // The base is 25, each strength level adds 8, and melee weapons 1 and 2 add 20 and 45: level 2
    // with weapon 1 gives 25 + 16 + 20 = 61. Values outside the tables are held to the nearest
    // end, so 9/7 hits like 5/2 and -3/-1 like 0/0.
    for (const Case c : {Case{0, 0, 25}, Case{5, 0, 65}, Case{0, 1, 45}, Case{2, 1, 61}, Case{5, 2, 110},
                         Case{9, 7, 110}, Case{-3, -1, 25}}) {
        p.m->stats["fuerza"] = c.fuerza;
        p.m->stats["melee"] = c.melee;
        EXPECT_DOUBLE_EQ(s->punch_damage(), c.damage) << c.fuerza << "/" << c.melee;
    }
    p.m->stats["cardio"] = 5;
    EXPECT_DOUBLE_EQ(s->sprint_bonus(), 3.0);
    EXPECT_DOUBLE_EQ(s->regen_mult(), 2.5);
}

TEST(SideGym, TrainingPaysRisesAndStopsAtLevelFive) {
    Play p;
    vq::side* s = p.m->side.get();
    p.m->money = 1000;
    // With an empty bank the fee can only come out of the 1000 in hand, leaving 600.
    p.m->bank = 0;
    s->open_gym();
    ASSERT_EQ(p.m->shop->title, "GIMNASIO HIERRO");
    ASSERT_GE(p.m->shop->items.size(), 5u);
    EXPECT_EQ(p.m->shop->items[0].name, "Pesas · fuerza 0/5");
    EXPECT_EQ(p.m->shop->items[0].desc, "Cada nivel suma daño a tus puñetazos (ahora 25).");
    EXPECT_EQ(p.m->shop->items[4].name, "PELEAS CLANDESTINAS y perro guardián");
    p.m->shop->items[0].cb();
    EXPECT_EQ(p.m->stat("fuerza"), 1);
    EXPECT_EQ(p.m->money, 600);
    EXPECT_EQ(p.told("msg").back(), "Fuerza sube a nivel 1");
    // Training refreshes the open shop, so the row already shows the price of the second level.
    EXPECT_EQ(p.m->shop->items[0].price, 800);

    p.m->stats["cardio"] = 5;
    p.m->money = 50000;
    // Opened again so that the rows are built from the new cardio level.
    s->open_gym();
    EXPECT_FALSE(p.m->shop->items[1].enabled);
    // Calls the callback of a disabled row on purpose: it must refuse by itself, without relying
    // on the button being off.
    p.m->shop->items[1].cb();
    EXPECT_EQ(p.m->stat("cardio"), 5);
    EXPECT_EQ(p.m->money, 50000);
}

TEST(SideSave, EditedLevelsAndBagBitsAreHeldToTheirRanges) {
    // The save is written before start_game, so the game starts from these values.
    Play p(false, [] {
        std::ofstream(eng::user_path("rozud_urorev.json"), std::ios::binary)
            << R"({"stats": {"fuerza": 9, "cardio": -4, "cinturon": 12, "perro_lvl": 7, "bolsas_mask": 1049600}})";
    });
    EXPECT_EQ(p.m->stat("fuerza"), 5);
    EXPECT_EQ(p.m->stat("cardio"), 0);
    EXPECT_EQ(p.m->stat("cinturon"), 5);
    EXPECT_EQ(p.m->stat("perro_lvl"), 5);
    // Bit 20 means nothing; bit 10 is a found bag.
    EXPECT_EQ(p.m->stat("bolsas_mask"), 1 << 10);
    EXPECT_EQ(p.m->side->bags.size(), 19u);
}

TEST(SideFavours, OnFootFavoursCompleteAtTheirPointsAndTheCatIsAnnounced) {
    struct Case {
        const char* kind;
        int64_t pay;
        bool cat;
    };
    for (const Case c : {Case{"paquete", 400, false}, Case{"mascota", 600, true}}) {
        Play p;
        vq::side* s = p.m->side.get();
        favour_of(s, c.kind);
        ASSERT_TRUE(s->step_mark->visible());
        const int64_t before = p.m->money;
        // The parcel has one step and the cat two, so three rounds are enough; the limit keeps a
        // step that never completes from looping for ever.
        for (int stage = 0; stage < 3 && s->favor; ++stage) {
            const eng::Vec3 at = *s->favor->steps[s->favor->phase].go;
            // The mark has to move along with the current step, so it is compared at each stage.
            EXPECT_EQ(s->step_mark->global_position().x, at.x) << c.kind;
            // 3 m off the point still counts as arriving.
            p.m->player->set_global_position(at + eng::Vec3(3.0f, 0.5f, 0.0f));
            s->tick(0.0);
        }
        EXPECT_FALSE(s->favor) << c.kind;
        EXPECT_EQ(p.m->money - before, c.pay) << c.kind;
        EXPECT_FALSE(s->step_mark->visible()) << c.kind;
        bool cat = false;
        for (const auto& f : p.told("feed")) cat |= f == "¡Bigotes encontrado! Miau.";
        EXPECT_EQ(cat, c.cat) << c.kind;
        // The neighbour thanks the player in one line.
        EXPECT_EQ(p.said().back().rfind("Doña Carmen: ", 0), 0u) << c.kind;
    }
}

TEST(SideNeighbours, TheInteractKeyAtAnOfferingNeighbourStartsAFavour) {
    Play p;
    vq::side* s = p.m->side.get();
    // Neighbours stand at random street spots; another one may share this one's corner.
    for (size_t k = 0; k < s->npcs.size(); ++k)
        if (k != 3) s->npcs[k].pos += eng::Vec3(500.0f, 0.0f, 0.0f);
    p.m->player->set_global_position(s->npcs[3].pos + eng::Vec3(1.0f, 0.5f, 0.0f));
    // Neighbours stay silent when a prompt is already set, so an old one would hide the offer.
    p.m->prompt.clear();
    p.g.tree.input().action_press("interact");
    s->tick(0.0);
    p.g.tree.input().action_release("interact");
    ASSERT_TRUE(s->favor);
    EXPECT_EQ(s->favor->npc, 3);
}
