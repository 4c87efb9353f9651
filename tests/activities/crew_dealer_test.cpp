/*
 * Drives the car dealer and the hideout's garage through their real menus: a test sets the game's
 * state, opens a menu, presses the row whose name starts with a given prefix, then reads the
 * result. The active car is the JSON record in garage, and the further places are the entries of
 * garajes, null when empty. Money, stats and the feed show what else a press changed. Row names
 * are thus part of what is tested, since a renamed row is no longer found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/crew.h"
#include "activities/play_fixture.h"
#include "career/mega.h"
#include "interface/shop.h"
#include "os/json.h"
#include "people/player.h"

namespace {

struct Dealer : vqtest::Play {
    vq::crew* c = nullptr;
    Dealer() {
        c = m->crew.get();
        m->money = 500'000;
    }
    static nlohmann::json car(const std::string& type) { return vq::crew::new_car_record(type); }
    std::string type_of(const nlohmann::json& j) const { return j.is_object() ? eng::json_str(j, "type") : ""; }
    // The pointer leads into the shop's own item list, so it holds only until that list is
    // rebuilt.
    const vq::PlaceItem* find(const std::string& prefix) {
        for (const auto& it : m->shop->items)
            if (it.name.rfind(prefix, 0) == 0) return &it;
        return nullptr;
    }
    // Opens a menu and presses the row whose name begins with prefix.
    void press(const std::function<void()>& open, const std::string& prefix) {
        open();
        const vq::PlaceItem* r = find(prefix);
        // A failed ASSERT leaves only this helper; the calling test runs on with nothing pressed.
        ASSERT_TRUE(r) << prefix;
        // The callback is copied out first, because pressing a row may rebuild the menu and
        // destroy the row that holds it.
        auto cb = r->cb;
        cb();
    }
    void buy(const std::string& prefix) {
        press([this] { c->open_dealer(); }, prefix);
    }
    void hideout(const std::string& prefix) {
        press([this] { m->open_place("guarida"); }, prefix);
    }
    bool fed(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.text == text) return true;
        return false;
    }
};

}  // namespace

TEST(CarDealer, RowsShowPriceSpeedAndHealthAndTheBusinessRowLast) {
    Dealer d;
    d.c->open_dealer();
    EXPECT_EQ(d.m->shop->title, "SOMBRA MOTORS");
    ASSERT_EQ(d.m->shop->items.size(), vq::crew::CARS.size() + 1);
    for (size_t i = 0; i < vq::crew::CARS.size(); ++i) {
        const auto& row = d.m->shop->items[i];
        const auto& c = vq::crew::CARS[i];
        EXPECT_EQ(row.price, d.m->mega->deal_price("coche", c.id, c.price)) << c.id;
        // The offer label must appear exactly when the price is under the list price, whichever
        // car is on offer.
        EXPECT_EQ(row.name.find("OFERTA -30 %") != std::string::npos, row.price < c.price) << c.id;
    }
    const auto& first = d.m->shop->items.front();
    EXPECT_NE(first.desc.find("km/h máx · vida"), std::string::npos);
    EXPECT_NE(first.desc.find("(sustituye al que tengas)"), std::string::npos);
}

TEST(CarDealer, ABoughtCarIsFreshAndWithNoPlaceReplacesTheActiveOne) {
    Dealer d;
    d.m->set_garage(Dealer::car("taxi"));
    const int64_t before = d.m->money;
    d.buy("Deportivo");
    EXPECT_EQ(d.type_of(d.m->garage), "deportivo");
    // 24000 is the list price; passing it through deal_price keeps the sum right when this car is
    // on offer.
    EXPECT_EQ(d.m->money, before - d.m->mega->deal_price("coche", "deportivo", 24000));
    EXPECT_EQ(d.m->stat("coches_comprados"), 1);
    EXPECT_TRUE(d.headline("¡COCHE NUEVO!"));
    const auto& g = d.m->garage;
    EXPECT_EQ(eng::json_str(g, "paint").size(), 6u);
    EXPECT_EQ(eng::json_str(g, "neon"), "");
    EXPECT_FALSE(g.contains("kit"));
    // g is const, so reading a key can't create it: nlohmann's const operator[] needs the key to
    // exist already.
    for (const char* k : {"motor", "frenos", "blindaje", "nitro"}) EXPECT_EQ(g["tune"][k], 0) << k;
    EXPECT_TRUE(d.m->garajes[0].is_null());
}

TEST(CarDealer, WithAnEmptyBoughtPlaceTheOldCarMovesThereFirst) {
    Dealer d;
    d.m->stats["plazas"] = 1;
    d.m->set_garage(Dealer::car("taxi"));
    d.buy("Compacto");
    // The active car counts as place 1, so garajes[0] is the "plaza 2" named in the feed.
    EXPECT_EQ(d.type_of(d.m->garajes[0]), "taxi");
    EXPECT_EQ(d.type_of(d.m->garage), "compacto");
    EXPECT_TRUE(d.fed("Tu Taxi pasa a la plaza 2"));
}

TEST(CarDealer, UseWithNoActiveCarTakesThePlacesCarAndEmptiesThePlace) {
    Dealer d;
    d.m->stats["plazas"] = 2;
    d.m->garajes[1] = Dealer::car("moto");
    // garajes[1] shows as place 3. A full place has a colon after its number, an empty one the
    // word "vacía".
    d.hideout("Plaza 3: ");
    EXPECT_EQ(d.type_of(d.m->garage), "moto");
    EXPECT_TRUE(d.m->garajes[1].is_null());
    EXPECT_EQ(d.m->shop->title, "TU GUARIDA");
    // Stored again, then the places swap with an active car.
    d.hideout("Plaza 2 vacía");
    EXPECT_TRUE(d.m->garage.is_null());
    EXPECT_EQ(d.type_of(d.m->garajes[0]), "moto");
    d.m->set_garage(Dealer::car("taxi"));
    d.hideout("Plaza 2: ");
    EXPECT_EQ(d.type_of(d.m->garage), "moto");
    EXPECT_EQ(d.type_of(d.m->garajes[0]), "taxi");
}

TEST(CarDealer, TheGarageGrowsTwiceAtRisingPrices) {
    Dealer d;
    const int64_t before = d.m->money;
    d.hideout("Ampliar el garaje (plaza 2)");
    d.hideout("Ampliar el garaje (plaza 3)");
    EXPECT_EQ(d.m->stat("plazas"), 2);
    // 45000 is the sum of both extensions.
    EXPECT_EQ(d.m->money, before - 45000);
    d.m->open_place("guarida");
    EXPECT_FALSE(d.find("Ampliar el garaje"));
}

TEST(CarDealer, PlacesOutOfRangeInAnEditedSaveAreHeld) {
    Dealer d;
    d.m->stats["plazas"] = 9;
    // The raw stat stays at 9; places() holds the value to 0..2 when it is read.
    EXPECT_EQ(d.c->places(), 2);
    EXPECT_EQ(d.c->garage_items().size(), 2u);
    d.m->stats["plazas"] = -3;
    EXPECT_EQ(d.c->places(), 0);
    EXPECT_EQ(d.c->garage_items().size(), 1u);
}

TEST(CarDealer, BuyingWhileTheOwnCarIsOutThenSellingItKeepsTheNewCar) {
    Dealer d;
    d.m->set_garage(Dealer::car("taxi"));
    d.m->_take_car();
    d.m->player->vehicle = d.m->my_car;
    ASSERT_TRUE(d.m->own_car_linked());
    d.buy("Berlina");
    // By now garage holds the berlina, not the taxi that was taken out, so the sale must leave
    // that record alone.
    d.m->_sell_car(500);
    EXPECT_EQ(d.type_of(d.m->garage), "berlina");
}
