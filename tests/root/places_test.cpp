/*
 * Plays the city's places through a running game: the scan that offers a nearby place, the menus
 * it opens, and the row callbacks that trade cars, clothes, health and businesses for money. Tests
 * built on Places can swap the city's places, find a menu row by the start of its name and run its
 * callback, then check money, stats and messages on the root. Timers are often driven by calling
 * an update method with a chosen step, which keeps the sums exact. The last cases cover lookups,
 * time text, kerb points and saving.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/files.h"
#include "os/random.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"
#include "world/city.h"

using eng::Vec3;
using vqtest::Game;

namespace {

// A game in play whose city places the test chooses.
struct Places {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Places() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        g.frames(2);
        // Messages from the start of the game are dropped, so shown() finds only what the test
        // caused.
        m->hud->lines.clear();
    }
    Vec3 at() const { return m->player->global_position(); }
    // Replaces the whole list, so no real place near the player can win the scan. Tests that need
    // the real hideout leave the list alone.
    void only_pois(std::vector<vq::Poi> pois) { m->city->pois = std::move(pois); }
    static vq::Poi poi(const char* kind, const char* name, Vec3 pos, const char* id = "") {
        vq::Poi p;
        p.kind = kind;
        p.name = name;
        p.pos = pos;
        p.id = id;
        return p;
    }
    // The prompt the place scan writes in one step of its own.
    std::string scan() {
        // Cleared first, so an empty result means the scan offered nothing and not that an old
        // prompt was left. The step of 0 keeps the chop shop's wait from running.
        m->prompt.clear();
        m->_update_pois(0.0);
        return m->prompt;
    }
    // Matches the start of the name because rows add their state at the end, such as " (puesta)"
    // or "(nivel 2/3)". The pointer goes into the shop's list and must not be kept across a press
    // or another open_place.
    vq::PlaceItem* item(const std::string& prefix) {
        for (auto& it : m->shop->items)
            if (it.name.rfind(prefix, 0) == 0) return &it;
        return nullptr;
    }
    // Runs the callback whatever the row's enabled flag or price says, so a refusal has to come
    // from the callback itself. A failed ASSERT leaves only this helper; the test goes on.
    void press(const std::string& prefix) {
        vq::PlaceItem* it = item(prefix);
        ASSERT_NE(it, nullptr) << prefix;
        ASSERT_TRUE(it->cb) << prefix;
        auto cb = it->cb;  // the press rebuilds the rows it lives in
        cb();
    }
    bool shown(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.text == text) return true;
        return false;
    }
    // A car the player sits in (not one of the parked cars).
    vq::car* drive(const std::string& type, bool police = false) {
        // The car is added to the root's list, where sales and storage look, and the player is
        // seated by setting the handle, with no entering action.
        auto* c = m->_spawn_car(at() + Vec3(3, 0, 0), 0.0f, police, vq::origin::event, type);
        m->cars.emplace_back(c);
        m->player->vehicle = c;
        return c;
    }
};

// A fixed list, so the test below knows which type pays double whatever list the game would draw
// up.
struct HotMega : vq::mega {
    std::vector<std::string> chop_list() const override { return {"deportivo", "moto", "taxi"}; }
};

}  // namespace

// ---- finding the place ----

TEST(PlaceScan, OnFootALaterShopInsideTheChopShopsCircleWinsAndEOpensIt) {
    Places p;
    const Vec3 here = p.at();
    // Both places are in reach, the chop shop first in the list. On foot it could only hint, so
    // the scan must go on to the market behind it.
    p.only_pois({Places::poi("desguace", "DESGUACE", here + Vec3(4.5f, 0, 0)),
                 Places::poi("mercado", "MERCADO NEGRO", here + Vec3(0, 0, 3.0f))});
    EXPECT_EQ(p.scan(), "Pulsa [E] · MERCADO NEGRO");
    p.g.key('e', true);
    p.g.frames(1);
    EXPECT_TRUE(p.m->shop->open_now());
    EXPECT_EQ(p.m->shop->title, "MERCADO NEGRO");
}

TEST(PlaceScan, OnFootAVehiclePlaceOnlyHintsAndAtItsEdgeAFootPlaceIsStillOutOfReach) {
    Places p;
    const Vec3 here = p.at();
    // At 4.9 m the chop shop still gives its hint. The clothes shop, 3.3 m away on the ground and
    // 9 m up, must not take the prompt.
    p.only_pois({Places::poi("desguace", "DESGUACE", here + Vec3(4.9f, 0, 0)),
                 Places::poi("ropa", "ROPA URBANA", here + Vec3(0, 9, 3.3f))});
    EXPECT_EQ(p.scan(), "Trae aquí un coche robado para venderlo");
}

TEST(PlaceScan, InAVehicleOnlyVehiclePlacesPromptAndTheTuningGarageReachesSevenMetres) {
    Places p;
    p.drive("berlina");
    const Vec3 here = p.at();
    // The clothes shop is much nearer but does not count from a vehicle. Moving the garage from
    // 6.9 m to 7.1 m is then enough to leave no prompt at all.
    p.only_pois({Places::poi("ropa", "ROPA URBANA", here + Vec3(1, 0, 0)),
                 Places::poi("taller", "TALLER TUNING", here + Vec3(0, 0, 6.9f))});
    EXPECT_EQ(p.scan(), "Pulsa [E] · TALLER TUNING");
    p.only_pois({Places::poi("ropa", "ROPA URBANA", here + Vec3(1, 0, 0)),
                 Places::poi("taller", "TALLER TUNING", here + Vec3(0, 0, 7.1f))});
    EXPECT_EQ(p.scan(), "");
}

TEST(PlaceScan, NoPromptWhileAHoldRunsOrAMenuIsOpenButTheChopWaitStillCountsDown) {
    Places p;
    p.only_pois({Places::poi("hospital", "HOSPITAL", p.at())});
    p.m->chop_cd = 10.0;
    p.m->rob_ratio = 0.3;
    p.m->prompt.clear();
    // Called directly, since scan() passes a step of 0 and the countdown is part of the check: 10
    // - 1.5 = 8.5 even though the prompt is held back.
    p.m->_update_pois(1.5);
    EXPECT_EQ(p.m->prompt, "");
    EXPECT_DOUBLE_EQ(p.m->chop_cd, 8.5);
    p.m->rob_ratio = 0.0;
    p.m->chat_open = true;
    EXPECT_EQ(p.scan(), "");
    p.m->chat_open = false;
    // With both blocks lifted the same place prompts at once, which shows that the empty prompts
    // above came from the blocks and not from distance.
    EXPECT_EQ(p.scan(), "Pulsa [E] · HOSPITAL");
}

TEST(PlaceScan, AHeldKeyReopensNothingAndANewPressDoes) {
    Places p;
    p.only_pois({Places::poi("hospital", "HOSPITAL", p.at())});
    p.g.key('e', true);
    p.g.frames(1);
    ASSERT_TRUE(p.m->shop->open_now());
    p.m->shop->close();
    // The key is still down from the first press. Opening on the key's state instead of the press
    // would bring the menu back here.
    p.g.frames(5);
    EXPECT_FALSE(p.m->shop->open_now());
    p.g.key('e', false);
    // A frame has to see the key up, otherwise the next press would look like the same one still
    // held.
    p.g.frames(1);
    p.g.key('e', true);
    p.g.frames(1);
    EXPECT_TRUE(p.m->shop->open_now());
}

TEST(PlaceMenus, AVehiclePlaceOnFootAndAnUnknownBusinessOnlyPlayTheDoor) {
    Places p;
    for (auto [kind, id] : std::vector<std::pair<const char*, const char*>>{
             {"desguace", ""}, {"negocio", "joyeria"}, {"negocio", ""}, {"taller", ""}, {"carreras", ""}}) {
        // Calls the menu directly, without the scan, so open_place itself must turn down a vehicle
        // place on foot and a business id it does not know.
        p.m->open_place(kind, id);
        EXPECT_FALSE(p.m->shop->open_now()) << kind << " " << id;
    }
}

// ---- the rows ----

TEST(PlaceMenus, HideoutMoneyRowsFollowCashAndBank) {
    Places p;
    p.m->money = 0;
    // One euro short of the 1.000 € withdrawal, and no cash to deposit, so both rows are off.
    p.m->bank = 999;
    p.m->open_place("guarida");
    EXPECT_EQ(p.m->shop->title, "TU GUARIDA");
    EXPECT_EQ(p.m->shop->info, "En mano: 0 €   ·   Banco: 999 €   ·   Rango: Novato");
    EXPECT_FALSE(p.item("Guardar todo en el banco")->enabled);
    EXPECT_FALSE(p.item("Sacar 1.000 €")->enabled);

    p.m->money = 250;
    p.m->bank = 1000;
    // The amounts were changed behind the menu, so it is opened again to build its rows from them.
    // 1.000 € in the bank is just enough for a withdrawal.
    p.m->open_place("guarida");
    p.press("Guardar todo en el banco");
    EXPECT_EQ(p.m->money, 0);
    EXPECT_EQ(p.m->bank, 1250);
    p.press("Sacar 1.000 €");
    EXPECT_EQ(p.m->money, 1000);
    EXPECT_EQ(p.m->bank, 250);
    // The menu was not reopened after the presses, so the callbacks themselves must refresh this
    // line.
    EXPECT_EQ(p.m->shop->info, "En mano: 1.000 €   ·   Banco: 250 €   ·   Rango: Novato");
}

TEST(PlaceMenus, AnAccessoryTooDearChangesNothingAndTheCrownIsFreeWithFiftyAchievements) {
    Places p;
    p.m->money = 250;
    // Nothing in the bank, so 250 € is all the player has and the cap is out of reach.
    p.m->bank = 0;
    p.m->open_place("ropa");
    EXPECT_EQ(p.m->shop->title, "ROPA URBANA");
    // Skins, accessories, then the career layer's quick change, mask and helmet.
    ASSERT_EQ(p.m->shop->items.size(), 13u);
    EXPECT_EQ(p.m->shop->items.back().name, "Casco de moto");
    EXPECT_EQ(p.item("Chándal blanco")->label, "Puesto");
    EXPECT_EQ(p.item("Corona de leyenda")->desc, "Se desbloquea con 50 logros (llevas 0).");
    EXPECT_FALSE(p.item("Aureola de prestigio")->enabled);
    p.press("Gorra");
    EXPECT_TRUE(p.shown("No te llega el dinero"));
    EXPECT_TRUE(p.m->accs.empty());
    // The refusal must come before the purchase is recorded, or the cap would count as owned
    // without having been paid for.
    EXPECT_FALSE(p.m->upgrades.count("compra_gorra"));
    EXPECT_EQ(p.m->money, 250);

    // The ids are made up; fifty entries marked true are enough. The crown then loses its price,
    // shown as -1, and can be put on.
    for (int i = 0; i < 50; ++i) p.m->logros["x" + std::to_string(i)] = true;
    p.m->open_place("ropa");
    EXPECT_EQ(p.item("Corona de leyenda")->price, -1);
    EXPECT_EQ(p.item("Corona de leyenda")->label, "Poner");
    p.press("Corona de leyenda");
    EXPECT_EQ(p.m->accs, std::vector<std::string>{"corona"});
    EXPECT_EQ(p.item("Corona de leyenda (puesta)")->label, "Quitar");
    // The same row toggles: the first press puts the crown on, this one takes it off, and neither
    // costs anything.
    p.press("Corona de leyenda");
    EXPECT_TRUE(p.m->accs.empty());
    EXPECT_EQ(p.m->money, 250);

    // Exactly the price of the glasses, so the cash must land on 0 with no refusal. The purchase
    // is kept under "compra_" plus the id, and the look code joins skin and accessory with a bar.
    p.m->money = 300;
    p.press("Gafas de sol");
    EXPECT_EQ(p.m->money, 0);
    EXPECT_TRUE(p.m->upgrades["compra_gafas"]);
    EXPECT_EQ(p.m->look_code(), "criminalMaleA|gafas");
}

TEST(PlaceMenus, SleepIsOfflineOnlyAndWakesAtEight) {
    {
        Places p;
        p.m->time_of_day = 0.7;
        p.m->open_place("guarida");
        p.press("Descansar hasta el día siguiente");
        // A twelfth of a day is two hours, so waking at eight puts the clock's zero at six in the
        // morning.
        EXPECT_DOUBLE_EQ(p.m->time_of_day, 1.0 / 12.0);
        EXPECT_FALSE(p.m->shop->open_now());
    }
    // The solo game above has gone out of scope before this one starts. A free port keeps the host
    // from clashing with another server on the machine.
    Game g{{vqtest::port_switch(vqtest::free_port())}};
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    g.frames(3, 0.1);
    ASSERT_TRUE(g.m->net->can_send());
    g.m->open_place("guarida");
    // Without this flag a renamed or missing row would let the loop pass with nothing checked.
    bool found = false;
    for (const auto& it : g.m->shop->items)
        if (it.name == "Descansar hasta el día siguiente") {
            found = true;
            EXPECT_FALSE(it.enabled);
        }
    EXPECT_TRUE(found);
}

TEST(PlaceMenus, BlackMarketAndHospitalChargeThroughSpend) {
    Places p;
    p.m->money = 2500;
    p.m->open_place("mercado");
    p.press("Ganzúa profesional");
    EXPECT_TRUE(p.m->has_up("ganzua"));
    // The lock pick costs 2000 of the 2500 €, and healing then takes 150 of the remaining 500.
    EXPECT_EQ(p.m->money, 500);
    EXPECT_TRUE(p.shown("Comprado: Ganzúa profesional"));
    EXPECT_EQ(p.item("Ganzúa profesional")->label, "Lo tienes");
    EXPECT_FALSE(p.item("Ganzúa profesional")->enabled);

    p.m->player->health = 42.6;
    p.m->open_place("hospital");
    // 42.6 is shown as 42: health is cut to a whole number, as the seconds of the chop shop's wait
    // are.
    EXPECT_EQ(p.item("Curarte")->desc, "Te dejamos al 100 % (vida: 42 %).");
    p.press("Curarte");
    EXPECT_DOUBLE_EQ(p.m->player->health, 100.0);
    EXPECT_EQ(p.m->money, 350);
    EXPECT_FALSE(p.item("Curarte")->enabled);
}

// ---- cars ----

TEST(ChopShop, AHotCarPaysDoubleThenTheShopWaitsItsWholeSeconds) {
    Places p;
    // Takes the place of the root's mega node. The raw pointer is kept because add_child takes
    // over the unique_ptr, and the old node is only queued for deletion, so the root's handle must
    // be moved to the new one by hand.
    auto hm = std::make_unique<HotMega>();
    hm->main = p.m;
    auto* hot = hm.get();
    p.m->mega->queue_free();
    p.m->add_child(std::move(hm));
    p.m->mega = hot;
    // An errand to deliver a car would add its bonus and spoil the check for exactly twice the
    // value.
    p.m->job = nullptr;

    vq::car* c = p.drive("deportivo");
    // Read before the sale, since the car may not outlive it.
    const int64_t value = c->value();
    p.m->money = 0;
    p.m->open_place("desguace");
    EXPECT_EQ(p.m->shop->title, "DESGUACE");
    EXPECT_EQ(p.m->shop->items[0].name, "Lista de hoy: Deportivo, Moto, Taxi");
    EXPECT_FALSE(p.m->shop->items[0].enabled);
    EXPECT_EQ(p.item("Vender este coche")->name, "Vender este coche  · ¡DE LA LISTA, x2!");
    p.press("Vender este coche");
    EXPECT_EQ(p.m->money, 2 * value);
    EXPECT_FALSE(p.m->player->in_vehicle());
    EXPECT_FALSE(p.m->shop->open_now());
    EXPECT_EQ(p.m->stat("coches"), 1);
    EXPECT_TRUE(p.shown("Coche vendido: +" + vq::main::fmt(2 * value) + " €"));

    // The sale starts a 45 s wait. After 0.4 s there are 44.6 left, shown as 44, and a second car
    // cannot be sold yet.
    p.m->_update_pois(0.4);
    p.drive("berlina");
    p.m->open_place("desguace");
    EXPECT_EQ(p.m->shop->info, "Aquí no hacemos preguntas. Vuelve en 44 s para vender otro.");
    EXPECT_FALSE(p.item("Vender este coche")->enabled);
}

TEST(ChopShop, SellingPaysTheValueInHandAndCompletesACarErrand) {
    Places p;
    p.m->job = nlohmann::json{{"type", "car"}, {"bonus", 900}, {"text", "Lleva un coche robado al desguace"}};
    p.drive("berlina");
    p.m->money = 0;
    p.m->open_place("desguace");
    EXPECT_TRUE(p.item("Vender este coche")->desc.ends_with(" € en mano y cumples el encargo."));
    // Sells at a given price, so the sum does not depend on the car's value. Cash gets price and
    // bonus, 10900 in all, while the "ganado" stat counts the price alone.
    p.m->_sell_car(10000);
    EXPECT_EQ(p.m->money, 10000 + 900);
    EXPECT_DOUBLE_EQ(p.m->chop_cd, 45.0);
    EXPECT_EQ(p.m->stat("ganado"), 10000);
}

TEST(ChopShop, APoliceCarIsRepairedButNeverSold) {
    Places p;
    vq::car* c = p.drive("", /*police=*/true);
    c->health = 40.0;
    p.m->money = 1000;
    p.m->open_place("desguace");
    // Being police rules out the sale on its own: nothing has been sold before in this game, so no
    // wait is running.
    EXPECT_FALSE(p.item("Vender este coche")->enabled);
    EXPECT_EQ(p.item("Reparar el coche")->desc, "Lo dejamos como nuevo (vida: 40 %).");
    p.press("Reparar el coche");
    EXPECT_DOUBLE_EQ(c->health, 100.0);
    // The repair takes 300 €, and with the car back at full health its row turns off.
    EXPECT_EQ(p.m->money, 700);
    EXPECT_FALSE(p.item("Reparar el coche")->enabled);
}

TEST(Garage, SellingTheOwnCarEmptiesTheGarage) {
    Places p;
    vq::GarageCar g;
    g.type = "muscle";
    p.m->set_garage(g);
    p.m->_take_car();
    vq::car* own = p.m->my_car.get();
    ASSERT_NE(own, nullptr);
    p.m->player->vehicle = own;
    p.m->_sell_car(500);
    EXPECT_TRUE(p.m->garage.is_null());
    EXPECT_FALSE(p.m->my_car);
    // Compares addresses only and never follows own, which may be gone. No frame runs after the
    // sale, so the sale itself must take the car off the list.
    for (const auto& w : p.m->cars) EXPECT_NE(w.get(), own);
}

TEST(Garage, AStoredParkedCarGoesBackToItsSpotUntuned) {
    Places p;
    vq::car* c = p.m->cars[0].get();
    // The id ties a parked car to the spot of the same index, so car 0 must return to
    // parked_spots[0].
    ASSERT_EQ(c->car_id, 0);
    // Moved, tuned and damaged first, so that each part of the reset can be told from the state
    // the car started in.
    c->set_global_position(p.at() + Vec3(5, 0, 0));
    c->tune["motor"] = 2;
    c->health = 50.0;
    p.m->player->vehicle = c;
    p.m->_store_car();
    EXPECT_EQ(p.m->garage["type"], c->type_id);
    // The garage entry must take type and tuning before the car is reset, or the motor level would
    // be stored as 0.
    EXPECT_EQ(p.m->garage["tune"]["motor"], 2);
    const auto& spot = p.m->city->parked_spots[0];
    EXPECT_LT(glm::distance(c->global_position(), spot.pos), 1e-3f);
    EXPECT_EQ(c->tune["motor"], 0);
    EXPECT_DOUBLE_EQ(c->health, 100.0);
    EXPECT_FALSE(p.m->player->in_vehicle());
    EXPECT_TRUE(p.shown("Coche guardado en tu garaje"));
}

TEST(Garage, TwoTakeOutsLeaveOneOwnCarAtTheHideoutDoor) {
    Places p;
    vq::GarageCar g;
    g.type = "deportivo";
    g.tune["motor"] = 3;
    g.paint = {1, 0, 0, 1};
    p.m->set_garage(g);
    p.m->_take_car();
    // Seated in the first car, so the second take-out has to put the player out before that car
    // goes.
    p.m->player->vehicle = p.m->my_car;
    p.m->_take_car();
    p.g.frames(1);
    int own = 0;
    // Skips empty handles and cars waiting for deletion, so the count is of cars that remain in
    // play.
    for (const auto& w : p.m->cars)
        if (w && w->car_id == vq::origin::garage && !w->is_queued_for_deletion()) ++own;
    EXPECT_EQ(own, 1);
    vq::car* c = p.m->my_car.get();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(p.m->player->in_vehicle());
    EXPECT_EQ(c->type_id, "deportivo");
    EXPECT_EQ(c->tune["motor"], 3);
    EXPECT_EQ(vq::html_color(c->paint), "ff0000");
    const Vec3 want = p.m->_poi_pos("guarida") + Vec3(0, 0.6f, -14.3f);
    // Height is left out: the car is placed 0.6 m above the hideout's position and a frame has run
    // since, so it may have begun to settle.
    EXPECT_LT(glm::distance(glm::vec2(c->global_position().x, c->global_position().z), glm::vec2(want.x, want.z)),
              0.1f);
    EXPECT_TRUE(p.shown("Tu Deportivo te espera en la puerta"));
}

TEST(Garage, AnUnknownTypeOrUnreadablePaintStillGivesACar) {
    Places p;
    // Each field is wrong in its own way: an unknown type, a paint that is no colour, text where
    // the tuning table belongs and a number for the neon. The row prints the type as stored and
    // the levels as 0.
    p.m->set_garage(nlohmann::json{{"type", "nave_espacial"}, {"paint", "zzz"}, {"tune", "x"}, {"neon", 5}});
    p.m->open_place("guarida");
    ASSERT_NE(p.item("Sacar tu coche del garaje"), nullptr);
    EXPECT_EQ(p.item("Sacar tu coche del garaje")->desc,
              "nave_espacial con motor 0, frenos 0 y blindaje 0. Aparece en la puerta.");
    p.press("Sacar tu coche del garaje");
    vq::car* c = p.m->my_car.get();
    ASSERT_NE(c, nullptr);
    // The car falls back to a type that exists, so later code can read it without a check for
    // null.
    EXPECT_NE(c->type(), nullptr);
    EXPECT_FALSE(p.m->shop->open_now());
}

// ---- businesses ----

TEST(Business, TheBoxHoldsFifteenMinutesOfIncome) {
    Places p;
    p.m->biz["lavanderia"] = nlohmann::json{{"lvl", 2}, {"cash", 0.0}};
    EXPECT_DOUBLE_EQ(p.m->biz_income("lavanderia"), 135.0);
    EXPECT_DOUBLE_EQ(p.m->biz_income("bar"), 0.0);
    // 200 steps of 7 s are 1400 s, which at 135 € a minute would bring 3150 €. The box stops at 15
    // minutes' worth, 15 x 135 = 2025.
    for (int i = 0; i < 200; ++i) p.m->_update_business(7.0);
    EXPECT_DOUBLE_EQ(p.m->_biz_cash("lavanderia"), 2025.0);
}

TEST(Business, CollectingTakesWholeEurosAndLeavesTheFraction) {
    Places p;
    p.m->biz["lavanderia"] = nlohmann::json{{"lvl", 1}, {"cash", 12.7}};
    p.m->bank = 0;
    p.m->_collect_biz("lavanderia");
    EXPECT_EQ(p.m->bank, 12);
    // 12.7 - 12 is not exactly 0.7 in binary, hence the tolerance. The fraction stays in the box
    // and counts towards the next euro.
    EXPECT_NEAR(p.m->_biz_cash("lavanderia"), 0.7, 1e-9);
    EXPECT_TRUE(p.shown("Caja cobrada: +12 € al banco"));
    // With 0.7 € left there is no whole euro to move, so collecting again leaves the bank at 12.
    p.m->_collect_biz("");
    EXPECT_EQ(p.m->bank, 12);

    p.m->biz["lavanderia"]["cash"] = 0.9;
    p.m->open_place("negocio", "lavanderia");
    EXPECT_EQ(p.m->shop->title, "LAVANDERÍA BURBUJA");
    EXPECT_EQ(p.m->shop->info, "Tuyo  ·  90 € por minuto  ·  caja máxima 1.350 €");
    EXPECT_FALSE(p.item("Cobrar la caja")->enabled);
}

TEST(Business, BuyingThenUpgradingCosts4800Then9600) {
    Places p;
    // The sum of the purchase and both upgrades, so the money must end at exactly 0 and one euro
    // too much at any step would stop the chain.
    p.m->money = 8000 + 4800 + 9600;
    p.m->open_place("negocio", "lavanderia");
    EXPECT_EQ(p.m->shop->info, "Un negocio tapadera: dinero limpio que entra solo.");
    p.press("Comprar el negocio");
    EXPECT_EQ(p.m->_biz_level("lavanderia"), 1);
    EXPECT_TRUE(p.shown("¡Lavandería Burbuja es tuyo!"));
    EXPECT_EQ(p.item("Ampliar el negocio")->price, 4800);
    // The upgrade price follows the level held: 4800 at level 1, twice that at level 2. At level 3
    // there is no next price, so the row shows -1.
    p.press("Ampliar el negocio");
    EXPECT_EQ(p.item("Ampliar el negocio")->name, "Ampliar el negocio  (nivel 2/3)");
    EXPECT_EQ(p.item("Ampliar el negocio")->price, 9600);
    p.press("Ampliar el negocio");
    EXPECT_EQ(p.m->_biz_level("lavanderia"), 3);
    EXPECT_EQ(p.m->money, 0);
    EXPECT_EQ(p.item("Ampliar el negocio")->label, "Al máximo");
    EXPECT_EQ(p.item("Ampliar el negocio")->price, -1);
    EXPECT_FALSE(p.item("Ampliar el negocio")->enabled);
}

TEST(Business, OtherMenusShowABusinessThroughItsRow) {
    Places p;
    vq::PlaceItem r = p.m->biz_item("casino");
    EXPECT_EQ(r.name, "Comprar el local: Casino Gran Fortuna");
    EXPECT_EQ(r.desc, "Genera 1.200 € por minuto mientras juegas.");
    EXPECT_EQ(r.price, 120000);
    EXPECT_EQ(r.label, "Ver");
    p.m->money = 0;
    // The row only leads to the business's own menu, so it works and costs nothing even with no
    // money.
    r.cb();
    EXPECT_EQ(p.m->shop->title, "CASINO GRAN FORTUNA");
    EXPECT_EQ(p.m->money, 0);
    p.m->biz["casino"] = nlohmann::json{{"lvl", 1}, {"cash", 33.9}};
    r = p.m->biz_item("casino");
    EXPECT_EQ(r.name, "Tu negocio: Casino Gran Fortuna");
    EXPECT_EQ(r.desc, "Caja: 33 € · cobra o amplía.");
    EXPECT_EQ(r.label, "Gestionar");
    p.m->open_place("guarida");
    EXPECT_EQ(p.item("Cobrar la caja de tus negocios")->desc,
              "Hay 33 € esperando. Va directo al banco (dinero limpio).");
}

TEST(Business, TheSaveHoldsLevelsAndBoxesToWhatTheGameCanReach) {
    vq::SaveRecord r;
    // Loading limits the level to 1 to 3 and the box to between 0 and 15 minutes of income. At
    // level 3 the laundry earns 90 x 2 = 180 € a minute, so 1e30 becomes 2700, while text or a
    // negative amount becomes 0.
    vq::from_json(nlohmann::json::parse(R"({"biz": {
        "lavanderia": {"lvl": 50, "cash": 1e30},
        "bar": {"lvl": 2, "cash": "mucho"},
        "club": {"lvl": 0, "cash": -5},
        "pizzeria": {"lvl": 2, "cash": 12.5},
        "nave": {"lvl": 9, "cash": 1e30}}})"),
                  r);
    EXPECT_EQ(r.biz["lavanderia"]["lvl"], 3);
    EXPECT_DOUBLE_EQ(r.biz["lavanderia"]["cash"].get<double>(), 90 * 2 * 15);
    EXPECT_EQ(r.biz["bar"]["lvl"], 2);
    EXPECT_DOUBLE_EQ(r.biz["bar"]["cash"].get<double>(), 0.0);
    EXPECT_EQ(r.biz["club"]["lvl"], 1);
    EXPECT_DOUBLE_EQ(r.biz["club"]["cash"].get<double>(), 0.0);

    // What the game writes reads back unchanged.
    nlohmann::json written = r;
    vq::SaveRecord again;
    vq::from_json(written, again);
    EXPECT_EQ(nlohmann::json(again)["biz"], written["biz"]);
    EXPECT_DOUBLE_EQ(again.biz["pizzeria"]["cash"].get<double>(), 12.5);

    // An id the game does not have earns nothing and shows no box.
    Places p;
    p.m->apply_save_record(r);
    EXPECT_DOUBLE_EQ(p.m->biz_income("nave"), 0.0);
    p.m->open_place("negocio", "nave");
    EXPECT_FALSE(p.m->shop->open_now());
    p.m->open_place("guarida");
    // 2700 + 0 + 0 + 12.5 makes 2712.5, shown as 2712. The unknown "nave" must stay out of the
    // sum, whatever its entry holds.
    EXPECT_EQ(p.item("Cobrar la caja de tus negocios")->desc,
              "Hay 2.712 € esperando. Va directo al banco (dinero limpio).");
}

// ---- helpers ----

TEST(PlaceLookups, UnknownPrefixesGiveTheSpawnPointOrAPositionOnlySpot) {
    Places p;
    EXPECT_EQ(p.m->_poi_named("TU GUARIDA"), p.m->_poi_pos("guarida"));
    // The two lookups fail differently: an unknown name gives the spawn point, an unknown kind the
    // origin. A caller cannot treat their results alike.
    EXPECT_EQ(p.m->_poi_named("ZZZ"), p.m->city->spawn_point);
    EXPECT_EQ(p.m->_poi_pos("nada"), Vec3(0.0f));
    vq::RobSpot none = p.m->_spot_named("ZZZ");
    // Callers can tell a failed search by the empty name; the position is still usable as a point
    // on the map.
    EXPECT_TRUE(none.name.empty());
    EXPECT_EQ(none.pos, p.m->city->spawn_point);
    EXPECT_EQ(none.max, 0);
    EXPECT_EQ(p.m->_spot_named("Cajero").name.rfind("Cajero", 0), 0u);
}

TEST(PlaceLookups, TimesRoundToTenthsBeforeSplittingMinutes) {
    struct Case {
        double t;
        const char* text;
    };
    // 59.96 rounds to 60.0 and only then splits into 1:00.0; splitting first would print 0:60.0.
    // Negative, NaN and infinite times give 0:00.0.
    for (const Case& c : {Case{5, "0:05.0"}, Case{75.5, "1:15.5"}, Case{59.96, "1:00.0"}, Case{119.97, "2:00.0"},
                          Case{-1, "0:00.0"}, Case{NAN, "0:00.0"}, Case{INFINITY, "0:00.0"}, Case{65, "1:05.0"}})
        EXPECT_EQ(vq::main::_fmt_time(c.t), c.text) << c.t;
}

TEST(PlaceLookups, KerbPointsLieOnTheMinusZSideOfABlockWithinReachElseTheSpawnPoint) {
    Places p;
    // A fixed seed makes the forty points the same on each run.
    eng::rng().set_seed(4242);
    const Vec3 from = p.m->city->spawn_point;
    for (int i = 0; i < 40; ++i) {
        const Vec3 k = p.m->_taxi_spot(from);
        const float d = glm::distance(k, from);
        EXPECT_GT(d, 120.0f);
        EXPECT_LT(d, 420.0f);
        EXPECT_FLOAT_EQ(k.y, 0.1f);
        // Points repeat every 70 m from x 42 and z 15.2, so what remains after dividing by 70 must
        // be near zero.
        EXPECT_NEAR(std::fmod(k.x - 42.0f, 70.0f), 0.0f, 1e-3f) << k.x;
        EXPECT_NEAR(std::fmod(k.z - 15.2f, 70.0f), 0.0f, 1e-3f) << k.z;
    }
    const uint64_t before = eng::rng().draws();
    // No block lies in reach of a point this far out. The search gives up after 60 draws, and the
    // count guards against an endless loop as well as a change in how much randomness it uses up.
    EXPECT_EQ(p.m->_taxi_spot(Vec3(5000.0f, 0.0f, 5000.0f)), p.m->city->spawn_point);
    EXPECT_EQ(eng::rng().draws() - before, 60u);
}

TEST(PlaceMenus, ASkinCostsFiveHundredEveryTimeAndInsuranceIsBoughtOnce) {
    Places p;
    // Two skins at 500 € each and the insurance at 5000 €. Going back to the first skin is paid
    // for again.
    p.m->money = 1000 + 5000;
    p.m->open_place("ropa");
    p.press("Skater (chica)");
    EXPECT_EQ(p.m->skin, "skaterFemaleA");
    EXPECT_EQ(p.item("Skater (chica)")->label, "Puesto");
    // The skin reaches the settings file at the press, with no frame run in between.
    EXPECT_NE(eng::read_file_text(eng::user_path("ajustes.json")).value_or("").find("skaterFemaleA"),
              std::string::npos);
    p.press("Chándal blanco");
    EXPECT_EQ(p.m->skin, "criminalMaleA");
    EXPECT_EQ(p.m->money, 5000);

    p.m->open_place("guarida");
    p.press("Seguro médico");
    EXPECT_EQ(p.m->stat("seguro"), 1);
    EXPECT_EQ(p.m->money, 0);
    EXPECT_EQ(p.item("Seguro médico"), nullptr);
}

TEST(Business, OwningOneSavesEveryThirtySeconds) {
    Places p;
    const std::string save = eng::user_path(p.m->SAVE_PATH);
    // A save left by an earlier test would make the check below meaningless.
    eng::remove_path(save, false);
    p.m->_update_business(31.0);
    EXPECT_FALSE(eng::path_exists(save));  // nothing owned
    p.m->biz["bar"] = nlohmann::json{{"lvl", 1}, {"cash", 0.0}};
    // A step of 0 saves at once: the 31 s above were counted although nothing was owned. Saving
    // sets the timer back to 0, so the next save needs a fresh 30 s, reached here by 29 + 2.
    p.m->_update_business(0.0);
    ASSERT_TRUE(eng::path_exists(save));
    EXPECT_DOUBLE_EQ(p.m->biz_save_t, 0.0);
    EXPECT_NE(eng::read_file_text(save).value_or("").find("\"bar\""), std::string::npos);
    eng::remove_path(save, false);
    p.m->_update_business(29.0);
    EXPECT_FALSE(eng::path_exists(save));
    p.m->_update_business(2.0);
    EXPECT_TRUE(eng::path_exists(save));
}
