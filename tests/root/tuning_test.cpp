/*
 * Runs the game's tuning garage menu without a window and checks what its purchases do to the car,
 * the money, the wanted level and the saved garage record. Each test builds a fresh game through
 * the fixture, seats the player in a car, sets the money, opens the "taller" place and then finds
 * rows by the start of their text and presses them. A purchase refreshes the rows by itself, but a
 * change made straight on the car needs another open_place before the menu is read. The later
 * tests follow the link between the own car and its record: purchases reach the record while the
 * two are linked and stop doing so once another car takes its place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/hud.h"
#include "interface/shop.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"

using eng::Vec3;
using vqtest::Game;

namespace {

// A game in play with the player at the wheel of a car the test chooses.
struct Garage {
    Game g{std::vector<std::string>{}};
    // Borrowed from g, so it is valid just as long as the game above it lives.
    vq::main* m = nullptr;
    // GoogleTest's ASSERT_ macros cannot be used in a constructor, so a failed start is recorded
    // with EXPECT_ and the test still runs on.
    Garage() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        g.frames(2);
        m->hud->lines.clear();
        // The escape cases depend on how far off a patrol car is, so the list starts out with none
        // but those a test adds.
        m->police_cars.clear();
    }
    Vec3 at() const { return m->player->global_position(); }
    vq::car* drive(const std::string& type, bool police = false) {
        // The car appears three metres to the side and the player is seated by setting the vehicle
        // directly, with no walk to the door. It is not taken from the garage record, so my_car
        // stays as it was.
        auto* c = m->_spawn_car(at() + Vec3(3, 0, 0), 0.0f, police, vq::origin::event, type);
        m->cars.emplace_back(c);
        m->player->vehicle = c;
        return c;
    }
    // Takes the garage's car out and sits in it.
    vq::car* drive_own() {
        // The car is built from the garage record, so set_garage has to come first. It lands in
        // my_car, which callers that rely on it check for null.
        m->_take_car();
        m->player->vehicle = m->my_car;
        return m->my_car.get();
    }
    vq::PlaceItem* item(const std::string& prefix) {
        // rfind with position 0 matches at the very start of the name, so "Llantas" finds
        // "Llantas: Plata → Negras" whatever option is on offer. The pointer goes into the shop's
        // own rows: fetch it again after a press or a new open_place.
        for (auto& it : m->shop->items)
            if (it.name.rfind(prefix, 0) == 0) return &it;
        return nullptr;
    }
    void press(const std::string& prefix) {
        vq::PlaceItem* it = item(prefix);
        // A failed ASSERT_ leaves this helper but not the test that called it. The row's enabled
        // flag is not looked at, so a press also reaches the callback of a greyed-out row.
        ASSERT_NE(it, nullptr) << prefix;
        ASSERT_TRUE(it->cb) << prefix;
        auto cb = it->cb;  // the press rebuilds the rows it lives in
        cb();
    }
    std::string name_of(const std::string& prefix) {
        // Returns a copy, which outlives a rebuild of the rows, and a missing row shows up as a
        // readable mismatch instead of a null dereference.
        vq::PlaceItem* it = item(prefix);
        return it ? it->name : "(none)";
    }
};

vq::GarageCar record(const char* type) {
    vq::GarageCar g;
    g.type = type;
    g.paint = {1, 0, 0, 1};
    return g;
}

}  // namespace

// ---- the menu ----

TEST(TuningGarage, OpensOnlyInAVehicleWithItsRowsInOrder) {
    Garage t;
    t.m->open_place("taller");
    EXPECT_FALSE(t.m->shop->open_now());

    vq::car* c = t.drive("deportivo");
    t.m->open_place("taller");
    ASSERT_TRUE(t.m->shop->open_now());
    EXPECT_EQ(t.m->shop->title, "TALLER TUNING");
    // The factor 3.6 turns metres per second into km/h and the cast drops the fraction: 50.5 m/s
    // would read as 181, not 182.
    EXPECT_EQ(t.m->shop->info, fmt::format("Deportivo  ·  {} km/h máx  ·  valor {} €",
                                           static_cast<int>(c->max_speed * 3.6), vq::main::fmt(c->value())));
    std::vector<std::string> names;
    for (const auto& it : t.m->shop->items) names.push_back(it.name);
    // The paint on offer depends on the colour the car was spawned with, so names[4] stands in for
    // itself here and just its prefix is checked below.
    const std::vector<std::string> want{"Motor  (nivel 0/3)",
                                        "Frenos  (nivel 0/3)",
                                        "Blindaje  (nivel 0/3)",
                                        "Nitro  (nivel 0/3)",
                                        names[4],
                                        "Neón de bajos: Rosa",
                                        "Alerón deportivo: Sin alerón → Con alerón",
                                        "Llantas: Plata → Negras",
                                        "Lunas tintadas: Normales → Tintadas",
                                        "Suspensión rebajada: De serie → Rebajada",
                                        "Reparar y cambiar ruedas",
                                        "Guardar en tu garaje"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(names[4].rfind("Pintura: ", 0), 0u);
}

TEST(TuningGarage, TheLastMotorLevelCostsFiveThousandThenTheRowIsAtTheTop) {
    Garage t;
    vq::car* c = t.drive("berlina");
    c->tune["motor"] = 2;
    // Brings max_speed in line with the level set by hand, so the gain measured later is the step
    // from level 2 to 3 alone.
    c->apply_stats();
    const double before = c->max_speed;
    t.m->money = 6000;
    t.m->open_place("taller");
    vq::PlaceItem* motor = t.item("Motor");
    ASSERT_NE(motor, nullptr);
    EXPECT_EQ(motor->name, "Motor  (nivel 2/3)");
    EXPECT_EQ(motor->desc, "Más velocidad punta y aceleración.");
    EXPECT_EQ(motor->price, 5000);
    EXPECT_EQ(motor->label, "Mejorar");
    EXPECT_TRUE(motor->enabled);
    t.press("Motor");
    EXPECT_EQ(c->tune["motor"], 3);
    EXPECT_GT(c->max_speed, before);
    EXPECT_EQ(t.m->money, 1000);
    ASSERT_TRUE(t.m->shop->open_now());
    // The purchase rebuilt the rows, so the earlier pointer can no longer be used.
    motor = t.item("Motor");
    EXPECT_EQ(motor->name, "Motor  (nivel 3/3)");
    EXPECT_EQ(motor->label, "Al máximo");
    // At the top level the price is -1, unlike the 0 of a row that can be used for free, such as
    // taking off the underglow.
    EXPECT_EQ(motor->price, -1);
    EXPECT_FALSE(motor->enabled);
}

TEST(TuningGarage, APoliceCarIsOnlyPaintedLitAndRepaired) {
    Garage t;
    vq::car* c = t.drive("", /*police=*/true);
    // The repair row is disabled on an undamaged car, so without this damage it would fail the
    // second loop.
    c->health = 60.0;
    t.m->open_place("taller");
    for (const char* off : {"Motor", "Frenos", "Blindaje", "Nitro", "Alerón", "Llantas", "Lunas", "Suspensión",
                            "Guardar en tu garaje"})
        EXPECT_FALSE(t.item(off)->enabled) << off;
    for (const char* on : {"Pintura", "Neón de bajos", "Reparar y cambiar ruedas"})
        EXPECT_TRUE(t.item(on)->enabled) << on;
}

TEST(TuningGarage, RepairMendsDamageAndTheFlatTyre) {
    Garage t;
    vq::car* c = t.drive("berlina");
    t.m->money = 1000;
    t.m->open_place("taller");
    EXPECT_EQ(t.item("Reparar")->desc, "Vida: 100 %.");
    EXPECT_FALSE(t.item("Reparar")->enabled);
    // Damage done behind the menu's back shows in its text and price after the reopening below.
    c->flat = true;
    c->health = 42.5;
    t.m->open_place("taller");
    EXPECT_EQ(t.item("Reparar")->desc, "Vida: 42 % · rueda pinchada.");
    EXPECT_EQ(t.item("Reparar")->price, 300);
    t.press("Reparar");
    EXPECT_FALSE(c->flat);
    EXPECT_DOUBLE_EQ(c->health, 100.0);
    EXPECT_EQ(t.m->money, 700);
}

TEST(TuningGarage, StoringClosesTheMenuAndKeepsTheCar) {
    Garage t;
    vq::car* c = t.drive("muscle");
    c->tune["frenos"] = 2;
    t.m->open_place("taller");
    t.press("Guardar en tu garaje");
    EXPECT_FALSE(t.m->shop->open_now());
    EXPECT_EQ(t.m->garage["type"], "muscle");
    // The tuning goes into the record with the car, even though this car never came out of the
    // garage.
    EXPECT_EQ(t.m->garage["tune"]["frenos"], 2);
    EXPECT_FALSE(t.m->player->in_vehicle());
}

// ---- paint and underglow ----

TEST(TuningGarage, EveryPaintStillMatchesAfterItsSixDigitText) {
    // Six hex digits hold eight bits a channel, so a colour can come back slightly off. The lookup
    // has to forgive that much, yet still tell neighbouring paints apart, since each index must
    // return as itself.
    for (size_t i = 0; i < vq::main::PAINTS.size(); ++i) {
        const auto back = vq::parse_html_color(vq::html_color(vq::main::PAINTS[i].color));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(vq::main::_paint_row(*back), static_cast<int>(i)) << vq::main::PAINTS[i].name;
    }
    EXPECT_EQ(vq::main::_paint_row({0.3f, 0.3f, 0.3f}), -1);
    EXPECT_EQ(vq::main::_neon_row({0.4f, 0.9f, 0.1f, 0.0f}), 4);  // alpha 0 is no underglow
}

TEST(TuningGarage, TheNextPaintFollowsTheCurrentOneAndWraps) {
    struct Case {
        const char* what;
        eng::Color paint;
        const char* offered;
    };
    // Row 6 is the last, so the next is 0. A colour on no list has row -1, and one further is
    // again 0. Row 0 moves on to 1.
    const std::vector<Case> cases{
        {"the last paint wraps", vq::main::PAINTS[6].color, "Pintura: Rojo fuego"},
        {"a paint on no list", {0.3f, 0.3f, 0.3f}, "Pintura: Rojo fuego"},
        {"the first paint", vq::main::PAINTS[0].color, "Pintura: Azul eléctrico"},
    };
    for (const auto& k : cases) {
        Garage t;
        vq::car* c = t.drive("berlina");
        c->set_paint(k.paint);
        t.m->open_place("taller");
        EXPECT_EQ(t.name_of("Pintura"), k.offered) << k.what;
    }
}

TEST(TuningGarage, AnOwnCarFromASavedGarageOffersTheColourAfterItsOwn) {
    Garage t;
    vq::GarageCar g = record("deportivo");
    g.paint = vq::main::PAINTS[0].color;  // 0.75 comes back as 191/255
    t.m->set_garage(g);
    // 0.75 × 255 is 191.25, stored as 191, or bf. Were that not matched to the first paint, the
    // menu would offer the car the red it already wears.
    ASSERT_EQ(t.m->garage["paint"], "bf0d0d");
    t.drive_own();
    t.m->open_place("taller");
    EXPECT_EQ(t.name_of("Pintura"), "Pintura: Azul eléctrico");
}

TEST(TuningGarage, UnderglowCostsSixHundredAndComesOffForFree) {
    Garage t;
    vq::car* c = t.drive("berlina");
    t.m->money = 600;
    t.m->open_place("taller");
    vq::PlaceItem* neon = t.item("Neón de bajos");
    EXPECT_EQ(neon->name, "Neón de bajos: Rosa");
    EXPECT_EQ(neon->price, 600);
    EXPECT_EQ(neon->label, "Poner");

    c->set_neon(vq::main::NEONS[3].color);  // "Morado"
    t.m->open_place("taller");
    neon = t.item("Neón de bajos");
    EXPECT_EQ(neon->name, "Neón de bajos: Quitar");
    EXPECT_EQ(neon->price, 0);
    EXPECT_EQ(neon->label, "Quitar");
    t.m->money = 0;
    t.press("Neón de bajos");
    EXPECT_LE(c->neon.a, 0.0f);
    // After a removal the offer starts again from the first colour, not from the one after
    // "Morado".
    EXPECT_EQ(t.name_of("Neón de bajos"), "Neón de bajos: Rosa");
}

// ---- the repaint escape ----

TEST(TuningGarage, ARepaintNobodySeesAtOneOrTwoStarsLosesThePolice) {
    struct Case {
        const char* what;
        int stars;
        float patrol_at;  // metres; 0 for no patrol car
        int stars_after;
        bool sentence;
    };
    // The patrol cases sit on either side of the distance limit, at 39 and 41 metres. The promise
    // in the row's text follows the stars alone, so it is there even when a patrol car is too
    // close for the escape to work.
    const std::vector<Case> cases{
        {"two stars, nobody near", 2, 0.0f, 0, true},
        {"two stars, a patrol car at 39 m", 2, 39.0f, 2, true},
        {"two stars, a patrol car at 41 m", 2, 41.0f, 0, true},
        {"three stars", 3, 0.0f, 3, false},
    };
    for (const auto& k : cases) {
        Garage t;
        vq::car* c = t.drive("berlina");
        if (k.patrol_at > 0.0f) {
            auto* p = t.m->_spawn_car(t.at() + Vec3(0, 0, k.patrol_at), 0.0f, true, vq::origin::police);
            // Fixes the distance outright after spawning, because two metres decide the outcome.
            p->set_global_position(t.at() + Vec3(0, 0, k.patrol_at));
            t.m->police_cars.emplace_back(p);
        }
        t.m->money = 400;
        t.m->set_wanted(k.stars);
        t.m->open_place("taller");
        // Copied before the press, which replaces the rows.
        const std::string desc = t.item("Pintura")->desc;
        const bool has_sentence = desc.find("la policía perderá tu rastro") != std::string::npos;
        EXPECT_EQ(has_sentence, k.sentence) << k.what;
        const eng::Color before = c->paint;
        t.press("Pintura");
        // The coat is sold and applied in every case, whether or not it shakes off the police.
        EXPECT_NE(c->paint, before) << k.what;
        EXPECT_EQ(t.m->wanted, k.stars_after) << k.what;
        const int escaped = k.stars_after == 0 ? 1 : 0;
        EXPECT_EQ(t.m->stat("escapes"), escaped) << k.what;
        EXPECT_EQ(t.m->stat("repintados"), escaped) << k.what;
        EXPECT_EQ(t.m->hud->big_title == "COCHE IRRECONOCIBLE", escaped == 1) << k.what;
    }
}

// ---- the visual kit ----

TEST(TuningGarage, KitOptionsWrapAndEachChangeIsCounted) {
    Garage t;
    vq::car* c = t.drive("deportivo");
    // Option 3 is the last wheel finish, so the next press wraps to 0. Going back to the factory
    // look costs the same 700 and counts as a change too.
    c->set_kit(nlohmann::json{{"llantas", 3}});
    t.m->money = 700;
    t.m->open_place("taller");
    EXPECT_EQ(t.name_of("Llantas"), "Llantas: Rojas → Plata");
    EXPECT_EQ(t.item("Llantas")->price, 700);
    EXPECT_EQ(t.item("Llantas")->desc, "Tuning visual (se guarda con el coche en tu garaje).");
    t.press("Llantas");
    EXPECT_EQ(c->kit["llantas"], 0);
    EXPECT_EQ(t.m->stat("tuning_visual"), 1);
    EXPECT_EQ(t.name_of("Llantas"), "Llantas: Plata → Negras");
}

TEST(TuningGarage, AKitValueOutsideItsListReadsAsTheFactoryLook) {
    Garage t;
    vq::GarageCar g = record("deportivo");
    g.kit["aleron"] = 3;  // the record holds every part to 0-3
    t.m->set_garage(g);
    vq::car* c = t.drive_own();
    ASSERT_NE(c, nullptr);
    // Written straight to the car, past the limits of the record. Neither this -2 nor the
    // spoiler's 3, which has two options, names a real choice, so both read as option 0 and the
    // spoiler's next step is 1, not 4.
    c->kit["llantas"] = -2;
    t.m->money = 2000;
    t.m->open_place("taller");
    EXPECT_EQ(t.name_of("Alerón"), "Alerón deportivo: Sin alerón → Con alerón");
    EXPECT_EQ(t.name_of("Llantas"), "Llantas: Plata → Negras");
    t.press("Alerón");
    EXPECT_EQ(c->kit["aleron"], 1);
}

// ---- the own car keeps what was paid for ----

TEST(OwnCar, TuningBoughtOnItSurvivesTheNextTakeOut) {
    Garage t;
    t.m->set_garage(record("deportivo"));
    t.drive_own();
    ASSERT_TRUE(t.m->own_car_linked());
    t.m->money = 100000;
    t.m->open_place("taller");
    for (int i = 0; i < 3; ++i) t.press("Motor");
    for (int i = 0; i < 2; ++i) t.press("Llantas");  // silver -> black -> gold
    EXPECT_EQ(t.m->garage["tune"]["motor"], 3);
    EXPECT_EQ(t.m->garage["kit"]["llantas"], 2);

    // The phone's mechanic brings it out again from the record.
    t.m->_take_car();
    // Read my_car again here, since the second take-out may have replaced the car that the first
    // one returned.
    vq::car* again = t.m->my_car.get();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tune["motor"], 3);
    EXPECT_EQ(again->kit["llantas"], 2);

    // And the save holds it.
    t.m->set_garage(nullptr);
    // The record was emptied just before, so the values checked next can come from nowhere but the
    // save.
    t.m->_load();
    EXPECT_EQ(t.m->garage["tune"]["motor"], 3);
    EXPECT_EQ(t.m->garage["kit"]["llantas"], 2);
}

TEST(OwnCar, ACarPutInTheGarageLaterIsNeverOverwritten) {
    Garage t;
    t.m->set_garage(record("deportivo"));
    vq::car* own = t.drive_own();
    ASSERT_NE(own, nullptr);
    // The agency (or the dealer) puts another car in the garage.
    const nlohmann::json other = record("muscle");
    t.m->set_garage(other);
    EXPECT_FALSE(t.m->own_car_linked());
    t.m->money = 100000;
    t.m->open_place("taller");
    t.press("Motor");
    t.press("Pintura");
    // The purchases still work on the car being driven; it is the record of the other car that
    // must stay untouched.
    EXPECT_EQ(own->tune["motor"], 1);
    EXPECT_EQ(t.m->garage, other);
}

TEST(OwnCar, ARefusedPaymentChangesNothing) {
    Garage t;
    t.m->set_garage(record("deportivo"));
    vq::car* own = t.drive_own();
    ASSERT_NE(own, nullptr);
    const nlohmann::json before = t.m->garage;
    t.m->money = 0;
    t.m->bank = 0;
    t.m->open_place("taller");
    // Since press ignores the enabled flag, this exercises the refusal inside each callback and
    // not merely a greyed-out button.
    for (const char* row : {"Motor", "Pintura", "Neón de bajos", "Alerón"}) t.press(row);
    EXPECT_EQ(own->tune["motor"], 0);
    EXPECT_EQ(own->kit["aleron"], 0);
    EXPECT_EQ(vq::html_color(own->paint), "ff0000");
    EXPECT_LE(own->neon.a, 0.0f);
    EXPECT_EQ(t.m->garage, before);
    EXPECT_TRUE(t.m->shop->open_now());
}

TEST(OwnCar, StoringSellingAndLoadingDropTheLink) {
    Garage t;
    t.m->set_garage(record("deportivo"));
    t.drive_own();
    ASSERT_TRUE(t.m->own_car_linked());
    t.m->_sell_car(100);
    EXPECT_FALSE(t.m->own_car_linked());
    EXPECT_TRUE(t.m->garage.is_null());

    // Each way of ending the link needs a newly linked car, so the record is set and the car taken
    // out again before the next one.
    t.m->set_garage(record("deportivo"));
    t.drive_own();
    t.m->_store_car();
    EXPECT_FALSE(t.m->own_car_linked());

    t.m->set_garage(record("deportivo"));
    t.drive_own();
    t.m->_load();
    EXPECT_FALSE(t.m->own_car_linked());
}
