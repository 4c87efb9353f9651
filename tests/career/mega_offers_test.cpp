/*
 * Covers what the career object offers from the calendar, the wanted level and the save: daily
 * deals, the changelog, the quick change of look, clothes, the mask and the suggestions. The shop
 * tests set the main object's fields directly, open a shop, find a row by name or position and
 * call its callback, then compare money, stars and the open menu. Deals follow the date of the
 * ManualClock, and the changelog follows frames that run while no menu is open. The quick change
 * checks its conditions again when pressed, so its enabled flag is no guarantee.
 */
#include <gtest/gtest.h>

#include <string>

#include "career/career_fixture.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "people/player.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "vehicles/car.h"

using vqtest::Career;

namespace {

void set_date(eng::ManualClock& c, int y, int m, int d) {
    c.local.year = y;
    c.local.month = m;
    c.local.day = d;
}

vq::shop& menu(Career& w) { return *w.g.m->shop.get(); }

// Matches the start of the name, because names grow suffixes such as the deal notice. The pointer
// goes into the shop's items, so look the row up again after anything that shows the menu anew.
// nullptr means no such row.
const vq::PlaceItem* row_named(Career& w, const std::string& start) {
    for (const auto& it : menu(w).items)
        if (it.name.rfind(start, 0) == 0) return &it;
    return nullptr;
}

}  // namespace

TEST(Deals, TheDealsOfADateArePinnedAndTheSameOnEveryCall) {
    struct Case {
        int y, m, d;
        const char* gun;
        const char* car;
    };
    const Case cases[] = {
        {2026, 12, 31, "escopeta", "compacto"},
        {2027, 3, 14, "francotirador", "todoterreno"},
    };
    for (const Case& c : cases) {
        Career w(3, [&](eng::ManualClock& k) { set_date(k, c.y, c.m, c.d); });
        EXPECT_EQ(w.k->deal("arma"), c.gun) << c.y << c.m << c.d;
        EXPECT_EQ(w.k->deal("coche"), c.car) << c.y << c.m << c.d;
        EXPECT_EQ(w.k->deal("arma"), w.k->deal("arma"));
        // 30 % off 10000 is 7000. The discount needs the item of the day for its own kind: the
        // gun's name asked under coche pays the full price.
        EXPECT_EQ(w.k->deal_price("coche", c.car, 10000), 7000);
        EXPECT_EQ(w.k->deal_price("coche", c.gun, 10000), 10000);
    }
}

TEST(Deals, OnAPistolDayThePistolCosts1750BeforeLabiaAndOtherGunsKeepTheirPrice) {
    Career w;
    // The first date of the year whose gun deal is the pistol.
    int day = 0;
    // 336 is 12 months of 28 days, so each date tried exists in its month: d = 29 gives month 2,
    // day 1. The loop stops at the first pistol day, and day = 0 afterwards means there was none.
    for (int d = 1; d <= 336 && day == 0; ++d) {
        set_date(w.clock, 2027, 1 + (d - 1) / 28, 1 + (d - 1) % 28);
        if (w.k->deal("arma") == "pistola") day = d;
    }
    ASSERT_NE(day, 0);
    auto& m = *w.g.m;
    m.money = 100000;
    m.xp = 25000;
    m.weapons->owned.clear();
    m.weapons->open_shop();
    const vq::PlaceItem* pistol = row_named(w, "Pistola");
    ASSERT_TRUE(pistol);
    EXPECT_EQ(pistol->price, 1750);
    EXPECT_EQ(pistol->name, "Pistola  · OFERTA DEL DÍA -30 %");
    const vq::PlaceItem* shotgun = row_named(w, vq::weapons::gun_def("escopeta")->name);
    ASSERT_TRUE(shotgun);
    EXPECT_EQ(shotgun->price, vq::weapons::gun_def("escopeta")->price);
    EXPECT_EQ(w.k->deal_price("arma", "pistola", 0), 0);
    // 2501 * 0.7 is 1750.7; the part below one euro is dropped.
    EXPECT_EQ(w.k->deal_price("arma", "pistola", 2501), 1750);
}

TEST(Changelog, AskedWhileAMenuIsOpenItOpensFiveSecondsAfterItClosesAndOnlyThenStoresItsVersion) {
    Career w;
    auto& m = *w.g.m;
    m.stats["novedades_v"] = 3;
    menu(w).show_place("TIENDA", "", {});
    w.g.frames(1);
    w.k->show_news();
    w.k->show_news();  // a second request waits with the first
    // Six seconds outlast the five-second wait, yet the open shop is not replaced: the wait counts
    // from the closing, not from the request.
    w.g.frames(6 * 60);
    EXPECT_EQ(menu(w).title, "TIENDA");
    EXPECT_EQ(m.stat("novedades_v"), 3);
    menu(w).close();
    w.g.frames(4 * 60 + 50);  // 4.8 s later
    EXPECT_FALSE(menu(w).open_now());
    EXPECT_EQ(m.stat("novedades_v"), 3);
    // 290 + 30 frames are about 5.3 s since the closing, just past the wait.
    w.g.frames(30);
    ASSERT_TRUE(menu(w).open_now());
    EXPECT_EQ(menu(w).title, "NOVEDADES");
    EXPECT_EQ(m.stat("novedades_v"), 100);
    ASSERT_EQ(menu(w).items.size(), 30u);
    for (const auto& it : menu(w).items) {
        EXPECT_FALSE(it.enabled);
        EXPECT_EQ(it.label, "OK");
    }
    EXPECT_EQ(menu(w).items[0].name.rfind("10.0", 0), 0u);  // newest first
    menu(w).close();
    w.g.frames(12 * 60);
    EXPECT_FALSE(menu(w).open_now());  // shown once for both requests
}

TEST(Changelog, TheSettingsRowClosesTheMenuAndTheChangelogFollowsFiveSecondsLater) {
    Career w;
    w.k->open_menu("ajustes");
    w.g.frames(1);
    menu(w).items.back().cb();
    EXPECT_FALSE(menu(w).open_now());
    w.g.frames(4 * 60);
    EXPECT_FALSE(menu(w).open_now());
    w.g.frames(2 * 60);
    EXPECT_EQ(menu(w).title, "NOVEDADES");
}

TEST(QuickChange, IsOfferedAtOneOrTwoStarsWhileNoPoliceIsNear) {
    struct Case {
        int stars;
        double car_at;  // metres to a police car; 0 for none
        bool enabled;
    };
    // The stars must be 1 or 2. With two stars a police car at 39 m blocks the change and one at
    // 41 m does not, so the limit lies between them.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {2, 0, true}, {3, 0, false},
                          {5, 0, false}, {2, 39, false}, {2, 41, true}};
    for (const Case& c : cases) {
        Career w;
        auto& m = *w.g.m;
        m.set_wanted(c.stars);
        if (c.car_at > 0) {
            const eng::Vec3 at = m.player->global_position() + eng::Vec3(static_cast<float>(c.car_at), 0, 0);
            m.police_cars.emplace_back(m._spawn_car(at, 0.0f, true, vq::origin::police));
        }
        auto row = w.k->quick_change_item();
        // A row comes back even when the change is not possible; it is then disabled, not left
        // out.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->enabled, c.enabled) << c.stars << " " << c.car_at;
        EXPECT_EQ(row->price, 600);
        EXPECT_EQ(row->label, "Cambiarme");
    }
}

TEST(QuickChange, APressChecksAgainSoAStaleRowChargesNothing) {
    Career w;
    auto& m = *w.g.m;
    m.money = 5000;
    m.set_wanted(2);
    m.open_place("ropa");
    const vq::PlaceItem* row = row_named(w, "Cambio de look rápido");
    ASSERT_TRUE(row && row->enabled);
    // Copied because the press shows the shop anew and replaces the row it came from; row is
    // looked up again below for the same reason.
    auto press = row->cb;
    m.set_wanted(3);  // the stars rose while the shop stood open
    press();
    EXPECT_EQ(m.money, 5000);
    EXPECT_EQ(m.wanted, 3);
    EXPECT_TRUE(menu(w).open_now());
    row = row_named(w, "Cambio de look rápido");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->enabled);

    m.set_wanted(2);
    const int64_t escapes = m.stat("escapes");
    m.open_place("ropa");
    row_named(w, "Cambio de look rápido")->cb();
    EXPECT_EQ(m.money, 4400);
    EXPECT_EQ(m.wanted, 0);
    EXPECT_EQ(m.stat("escapes"), escapes + 1);
    EXPECT_FALSE(menu(w).open_now());

    // A payment that fails leaves the menu as it was.
    m.money = 0;
    // The bank is emptied too, so that the price of 600 cannot be met from there.
    m.bank = 0;
    m.set_wanted(1);
    m.open_place("ropa");
    row_named(w, "Cambio de look rápido")->cb();
    EXPECT_EQ(m.wanted, 1);
    EXPECT_TRUE(menu(w).open_now());
}

TEST(ClothesRows, TheMaskAndHelmetAreBoughtOnceAndTheShopShownAgain) {
    Career w;
    auto& m = *w.g.m;
    m.money = 3000;
    m.open_place("ropa");
    // The three rows stand at the end, so they are indexed from n. The indices stay good after a
    // purchase because the bought row is kept, disabled, under a new name.
    const size_t n = menu(w).items.size();
    ASSERT_GE(n, 3u);
    EXPECT_EQ(menu(w).items[n - 3].name, "Cambio de look rápido");
    EXPECT_EQ(menu(w).items[n - 2].name, "Máscara de atracador");
    EXPECT_EQ(menu(w).items[n - 1].name, "Casco de moto");
    menu(w).items[n - 2].cb();
    EXPECT_EQ(m.stat("mascara"), 1);
    // 3000 - 2500 for the mask leaves 500, too little for the helmet at 900.
    EXPECT_EQ(m.money, 500);
    EXPECT_EQ(menu(w).items[n - 2].name, "Máscara de atracador (ya la tienes)");
    EXPECT_FALSE(menu(w).items[n - 2].enabled);
    menu(w).items[n - 1].cb();  // 900 € it does not have
    EXPECT_EQ(m.stat("casco"), 0);
    EXPECT_EQ(m.money, 500);
    EXPECT_EQ(menu(w).title, "ROPA URBANA");
    EXPECT_EQ(menu(w).items[n - 1].price, 900);
}

TEST(Mask, ARobberyAboveOneStarEndsWithOneStarLess) {
    struct Case {
        int stars, after;
    };
    for (const Case& c : {Case{3, 2}, Case{1, 1}, Case{5, 4}}) {
        Career w;
        auto& m = *w.g.m;
        m.stats["mascara"] = 1;
        // Lets the career object see the count of robberies before it rises, so that the tick
        // below meets one new robbery.
        w.g.frames(1);
        m.set_wanted(c.stars);
        m.stats["robos"] += 1;
        w.k->_mask_tick();
        EXPECT_EQ(m.wanted, c.after) << c.stars;
        w.k->_mask_tick();
        EXPECT_EQ(m.wanted, c.after) << c.stars;  // one robbery, one star
    }
    Career w;
    auto& m = *w.g.m;
    m.stats["mascara"] = 1;
    w.k->_mask_tick();
    ASSERT_TRUE(w.k->mask_node);
    EXPECT_EQ(w.k->mask_node->parent(), m.player->model.get());
    EXPECT_FALSE(w.k->mask_node->visible());
    // A robbery in progress makes the mask appear; before it the node exists but is hidden.
    m.rob_ratio = 0.3;
    w.k->_mask_tick();
    EXPECT_TRUE(w.k->mask_node->visible());
}

TEST(Suggestions, AFreshSaveGivesTheSevenFirstStepsInOrder) {
    Career w;
    w.g.m->weapons->owned.clear();
    const auto list = w.k->suggestions();
    ASSERT_GE(list.size(), 7u);
    const char* want[] = {"Tu primer atraco", "Consigue un arma", "Coche propio", "Historia de El Gato",
                          "Monta tu banda",   "Dinero que entra solo", "Piso franco"};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i].title, want[i]) << i;
        EXPECT_FALSE(list[i].hint.empty()) << i;
    }
    w.k->open_menu("guia");
    ASSERT_EQ(w.g.m->shop->items.size(), 7u);
    EXPECT_EQ(w.g.m->shop->items[3].name, "Historia de El Gato");
}

TEST(Suggestions, FreePointsThenTheFinalChapterGoFirstAndTheFallbackStandsAlone) {
    Career w;
    auto& st = w.g.m->stats;
    st["sk_bonus"] = 2;
    st["historia"] = 7;
    st["hist2"] = 6;
    st["hist3"] = 6;
    // The final chapter is offered at hist4 = 0 and is gone from the list once the value is 3.
    st["hist4"] = 0;
    auto list = w.k->suggestions();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].title, "¡Tienes 2 puntos de habilidad!");
    EXPECT_EQ(list[1].title, "¡CAPÍTULO FINAL!");

    auto& m = *w.g.m;
    m.xp = 0;
    st["sk_bonus"] = 0;
    st["hist4"] = 3;
    // The settings from here on settle what the list would otherwise suggest, so that the fallback
    // is left alone. A suggestion added later may need its own setting here.
    m.weapons->owned["pistola"] = {12, 0};
    m.garage = nlohmann::json::object();
    m.biz["lavanderia"] = nlohmann::json{{"lvl", 1}, {"cash", 0.0}};
    for (const char* key : {"robos", "matones", "pisos_mask", "perro"}) st[key] = 1;
    // Masks with their low bits filled: 0x7fff has fifteen set, 63 has six, and 7 has three.
    st["grafitis_mask"] = 0x7fff;
    st["fotos_mask"] = 63;
    st["saltos_unicos_mask"] = 63;
    st["reto_ok"] = 7;
    list = w.k->suggestions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "Eres el rey de Devazo Voruvu");
}
