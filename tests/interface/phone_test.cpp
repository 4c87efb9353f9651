/*
 * Drives the phone inside a solo game and checks what its pages charge, refuse and change. Pocket
 * starts the game with no money; a test then sets up cash, stars or a vehicle, opens the phone,
 * builds a page and presses a card by name. Results are read from the game's money and bank, the
 * HUD lines and the phone's open_now. A page reflects the state at the time it was built, so tests
 * that alter amounts directly build the page again, while others leave it stale on purpose.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/input_event.h"
#include "interface/hud.h"
#include "interface/pause.h"
#include "interface/phone.h"
#include "online/admin.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "ui/ui.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace {

// A single-player game under way with the phone at hand.
struct Pocket {
    // Owns the game; m and ph below are plain pointers into it and are valid only as long as g
    // lives.
    std::unique_ptr<vqtest::Game> g = std::make_unique<vqtest::Game>(std::vector<std::string>{});
    vq::main* m = nullptr;
    vq::phone* ph = nullptr;
    Pocket() {
        EXPECT_EQ(g->m->start_game("solo", "", "Ana"), "");
        g->tree.tweens().clear();  // no intro camera
        g->frames(2);
        m = g->m;
        ph = m->phone.get();
        // Known zero amounts let a test check exact sums, and make a payment fail unless the test
        // gives money first.
        m->money = 0;
        m->bank = 0;
    }
    // Compares whole lines, so a message that differs by one character or has already left the HUD
    // list does not count.
    bool shown(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.text == text) return true;
        return false;
    }
    // Puts the player at the wheel of a new car 8 m toward minus z. The player is first moved to 1
    // m beside it, so that try_enter has this car next to him, and the check confirms it took this
    // one and not another.
    vq::car* ride() {
        const eng::Vec3 pos = m->player->global_position() + eng::Vec3(0, 0.6f, -8.0f);
        vq::car* c = m->_spawn_car(pos, 0.0f, false, vq::origin::event, "berlina");
        m->cars.emplace_back(c);
        m->player->set_global_position(pos + eng::Vec3(1.0f, 0, 0));
        m->player->try_enter();
        EXPECT_EQ(m->player->vehicle.get(), c);
        m->set_wanted(0);  // taking it may have been seen
        return c;
    }
    // Needs both the card's own flag and its live button to agree. A missing card fails the test
    // but returns false instead of dereferencing null.
    bool enabled(const std::string& title) const {
        const vq::phone::Card* c = ph->card(title);
        EXPECT_NE(c, nullptr) << title;
        return c && c->enabled && c->button && !c->button->disabled();
    }
};

}  // namespace

TEST(Phone, AppsAreTheTenOfTheHomePage) {
    Pocket p;
    p.ph->open();
    EXPECT_EQ(p.ph->page_title, "Inicio");
    EXPECT_TRUE(p.ph->on_home());
    ASSERT_EQ(p.ph->icons.size(), vq::phone::APPS.size());
    EXPECT_STREQ(vq::phone::APPS[0].id, "contactos");
    EXPECT_STREQ(vq::phone::APPS[9].id, "dron");
    // chat_open is the game's general input lock, not just the chat's; the phone holds it while
    // open.
    EXPECT_TRUE(p.m->chat_open);
}

TEST(Phone, LawyerChargesTheStarsOfThePageAndClearsThem) {
    Pocket p;
    p.m->money = 10'000;
    p.m->set_wanted(2);
    p.ph->open();
    p.ph->_contacts();
    ASSERT_NE(p.ph->card("⚖"), nullptr);
    EXPECT_EQ(p.ph->card("⚖")->desc, "Hace desaparecer tus estrellas. 5.000 €.");
    ASSERT_TRUE(p.ph->press("⚖"));
    // The fee is 2,500 per star: two stars cost 5,000, which leaves 5,000 of the 10,000.
    EXPECT_EQ(p.m->money, 5'000);
    EXPECT_EQ(p.m->wanted, 0);
    EXPECT_FALSE(p.ph->open_now);
    EXPECT_TRUE(p.shown("SIN CARGOS · La abogada ha hecho su magia"));
}

TEST(Phone, LawyerRebuildsThePageWhenTheStarsChangedAndChargesNothing) {
    for (int now : {0, 1, 3}) {
        Pocket p;
        p.m->money = 10'000;
        p.m->set_wanted(2);
        p.ph->open();
        p.ph->_contacts();
        // Changed after the page was built for two stars, so the card still offers the 5,000 price
        // when it is pressed. The press must notice the mismatch, charge nothing and show the new
        // price: 2,500 for 0 or 1 star, 7,500 for 3. All of these are within the 10,000 in hand,
        // so lack of money can't explain the unchanged cash.
        p.m->set_wanted(now);
        // At 0 stars the rebuilt page's button rests; before that the press still reaches it.
        ASSERT_TRUE(p.ph->press("⚖")) << now;
        EXPECT_EQ(p.m->money, 10'000) << now;
        EXPECT_EQ(p.m->wanted, now);
        EXPECT_TRUE(p.ph->open_now);
        EXPECT_EQ(p.ph->card("⚖")->desc,
                  "Hace desaparecer tus estrellas. " + vq::main::fmt(2500 * std::max(now, 1)) + " €.");
        EXPECT_EQ(p.enabled("⚖"), now > 0);
    }
}

TEST(Phone, BankButtonsFollowCashAndBalance) {
    struct Case {
        int64_t cash, bank;
        bool deposit, withdraw;
    };
    // The cases sit on the two thresholds: any cash at all allows a deposit, while a withdrawal
    // needs a full 1,000 in the bank, so 999 is refused and 1,000 accepted.
    for (const Case& c : {Case{0, 999, false, false}, Case{1, 1000, true, true}, Case{50, 0, true, false}}) {
        Pocket p;
        p.m->money = c.cash;
        p.m->bank = c.bank;
        p.ph->open();
        p.ph->_app("banco");
        EXPECT_EQ(p.enabled("Ingresar todo"), c.deposit) << c.cash << " " << c.bank;
        EXPECT_EQ(p.enabled("Sacar 1.000 €"), c.withdraw) << c.cash << " " << c.bank;
    }
}

TEST(Phone, BankMovesStayWithinTheSaveLimit) {
    constexpr int64_t MAX = vq::SaveRecord::MAX_AMOUNT;
    Pocket p;
    p.m->money = 100;
    p.m->bank = MAX - 10;
    p.ph->open();
    p.ph->_bank();
    // The bank has room for just 10 more, so 10 of the 100 move and 90 stay in hand; no money is
    // lost at the limit.
    ASSERT_TRUE(p.ph->press("Ingresar todo"));
    EXPECT_EQ(p.m->bank, MAX);
    EXPECT_EQ(p.m->money, 90);
    p.m->money = MAX - 400;
    // Amounts were set behind the phone's back, so the page is built again before the press.
    p.ph->_bank();
    // The limit binds the cash side as well: with room for 400 in hand, 400 moves instead of
    // 1,000.
    ASSERT_TRUE(p.ph->press("Sacar"));
    EXPECT_EQ(p.m->money, MAX);
    EXPECT_EQ(p.m->bank, MAX - 400);
    p.m->money = 0;
    p.m->bank = 2500;
    p.ph->_bank();
    ASSERT_TRUE(p.ph->press("Sacar"));
    EXPECT_EQ(p.m->money, 1000);
    EXPECT_EQ(p.m->bank, 1500);
    EXPECT_EQ(p.ph->card("Saldo")->desc,
              "En mano: 1.000 €\nEn el banco: 1.500 €\nLo del banco no se pierde si te detienen.");
}

TEST(Phone, RefusedTaxiKeepsThePlayerInHisVehicle) {
    Pocket p;
    vq::car* c = p.ride();
    p.ph->open();
    // Pocket leaves the player with no money, so the fare can't be paid. The refusal must come
    // before he is taken out of the car.
    p.ph->_taxi(p.m->city->spawn_point, "Casa");
    EXPECT_EQ(p.m->player->vehicle.get(), c);
    EXPECT_TRUE(p.shown("No te llega el dinero"));
    EXPECT_TRUE(p.ph->open_now);
}

TEST(Phone, PaidTaxiLandsSixMetresTowardMinusZHalfAMetreUp) {
    Pocket p;
    p.ride();
    p.m->money = 1000;
    const vq::Poi& dest = p.m->city->pois.front();
    p.ph->open();
    p.ph->_taxi_pick();
    ASSERT_TRUE(p.ph->press(dest.name));
    // The fare is 300, taken at the press and not on arrival.
    EXPECT_EQ(p.m->money, 700);
    EXPECT_FALSE(p.m->player->in_vehicle());
    EXPECT_FALSE(p.ph->open_now);
    const eng::Vec3 want = dest.pos + eng::Vec3(0.0f, 0.5f, -6.0f);
    bool landed = false;
    // Arrival is some frames after the payment, so the position is polled for up to 600 frames.
    // Only x and z decide that he has landed; height is checked on that first frame, with a wider
    // tolerance.
    for (int i = 0; i < 600 && !landed; ++i) {
        p.g->frames(1);
        const eng::Vec3 at = p.m->player->global_position();
        landed = std::abs(at.x - want.x) < 0.01f && std::abs(at.z - want.z) < 0.01f;
        if (landed) {
            EXPECT_NEAR(at.y, want.y, 0.1f);
        }
    }
    EXPECT_TRUE(landed);
    EXPECT_TRUE(p.shown("Taxi: llegas a " + dest.name));
}

TEST(Phone, TaxiAndMechanicRefuseWithStarsBeforeAnyPayment) {
    Pocket p;
    p.m->money = 5000;
    p.m->set_wanted(1);
    p.ph->open();
    // 5,000 would cover both services, so the star is the sole reason for refusal and the cash
    // must stay untouched.
    p.ph->_taxi(p.m->city->spawn_point, "Casa");
    EXPECT_TRUE(p.shown("Ningún taxi te recoge con la policía detrás"));
    p.ph->_mechanic();
    EXPECT_TRUE(p.shown("Paco no viene con la policía detrás"));
    EXPECT_EQ(p.m->money, 5000);
}

TEST(Phone, MechanicWillNotBringTheCarToADriver) {
    Pocket p;
    p.m->money = 5000;
    p.m->set_garage({{"type", "deportivo"}});
    p.ride();
    p.ph->open();
    p.ph->_contacts();
    // The button stays enabled for a driver; the refusal comes from the action itself. So press()
    // returning true means that the button was reached, not that the service was given.
    EXPECT_TRUE(p.enabled("🔧"));
    ASSERT_TRUE(p.ph->press("🔧"));
    EXPECT_TRUE(p.shown("Paco no puede traerte el coche mientras conduces"));
    EXPECT_EQ(p.m->money, 5000);
}

TEST(Phone, MechanicLeavesTheCarBesideAPlayerOnFoot) {
    Pocket p;
    p.m->money = 5000;
    p.m->set_garage({{"type", "deportivo"}});
    p.ph->open();
    p.ph->_mechanic();
    // The delivery costs 500. The car then stands 4 m along x from the player and 0.8 m above his
    // position.
    EXPECT_EQ(p.m->money, 4500);
    vq::car* c = p.m->my_car.get();
    ASSERT_NE(c, nullptr);
    const eng::Vec3 d = c->global_position() - p.m->player->global_position();
    EXPECT_NEAR(d.x, 4.0f, 0.01f);
    EXPECT_NEAR(d.y, 0.8f, 0.01f);
    EXPECT_NEAR(d.z, 0.0f, 0.01f);
    EXPECT_TRUE(p.shown("Paco te deja el coche aquí al lado"));
    EXPECT_FALSE(p.ph->open_now);
}

TEST(Phone, KDuringTheSlideOutOpensAgainAndStaysVisible) {
    Pocket p;
    p.g->tap('k');
    ASSERT_TRUE(p.ph->open_now);
    p.g->frames(40);
    // slide_top is measured from the bottom edge of the screen, so fully open is a negative value.
    EXPECT_FLOAT_EQ(p.ph->slide_top(), -vq::phone::OPEN_TOP);
    p.g->tap('k');
    EXPECT_FALSE(p.ph->open_now);
    // Pressed while the phone is still sliding out. The end of that earlier slide must not hide
    // the frame, hence the 60 frames before checking that it is visible.
    p.g->tap('k');
    EXPECT_TRUE(p.ph->open_now);
    p.g->frames(60);
    EXPECT_TRUE(p.ph->frame->visible());
    EXPECT_FLOAT_EQ(p.ph->slide_top(), -vq::phone::OPEN_TOP);
    EXPECT_TRUE(p.m->chat_open);
}

TEST(Phone, PauseActionClosesThePhoneAndGoesNoFurther) {
    Pocket p;
    p.g->tap('k');
    ASSERT_TRUE(p.ph->open_now);
    p.g->tap(eng::kKeyEscape);
    EXPECT_FALSE(p.ph->open_now);
    EXPECT_FALSE(p.m->pause_menu->is_open());
    // open_now drops at once, but the frame stays visible until the slide out has ended.
    p.g->frames(30);
    EXPECT_FALSE(p.ph->frame->visible());
    EXPECT_FALSE(p.m->chat_open);
}

TEST(Phone, HomeBarOnTheHomePageClosesThePhone) {
    Pocket p;
    p.ph->open();
    p.ph->_app("banco");
    // Inside an app the bar goes back to the home page; a second click, now on the home page,
    // closes the phone.
    p.ph->home_bar->click();
    EXPECT_TRUE(p.ph->open_now);
    EXPECT_TRUE(p.ph->on_home());
    p.ph->home_bar->click();
    EXPECT_FALSE(p.ph->open_now);
}

TEST(Phone, ErrandWithoutOneShowsNothingNow) {
    Pocket p;
    // job holds JSON, and null stands for no errand; taking one turns it into an object.
    p.m->job = nullptr;
    p.ph->open();
    p.ph->_app("encargo");
    ASSERT_NE(p.ph->card("El Gato"), nullptr);
    EXPECT_EQ(p.ph->card("El Gato")->desc, "«Tengo algo para ti…»\nAhora: nada");
    ASSERT_TRUE(p.ph->press("El Gato"));
    EXPECT_TRUE(p.m->job.is_object());
    EXPECT_TRUE(p.shown("El Gato: nuevo encargo marcado en el mapa"));
}

TEST(Phone, DroneIsRefusedAtThreeStarsAndPaidAtTwo) {
    Pocket p;
    p.m->money = 5000;
    p.m->set_wanted(3);
    p.ph->open();
    p.ph->_app("dron");
    ASSERT_TRUE(p.ph->press("Munición"));
    EXPECT_EQ(p.m->money, 5000);
    EXPECT_TRUE(p.shown("Con tanta policía el dron no se acerca"));
    EXPECT_TRUE(p.ph->open_now);
    // The page isn't rebuilt between the two presses, so the action reads the stars when pressed.
    // The paid drop costs 900: 5,000 falls to 4,100.
    p.m->set_wanted(2);
    ASSERT_TRUE(p.ph->press("Munición"));
    EXPECT_EQ(p.m->money, 4100);
    EXPECT_FALSE(p.ph->open_now);
}

TEST(Phone, MusicCardTogglesTheHeadphonesAndPicksAStation) {
    Pocket p;
    p.m->radio_i = 0;
    p.ph->open();
    p.ph->_app("musica");
    ASSERT_TRUE(p.ph->press("Auriculares"));
    EXPECT_TRUE(p.ph->music_on);
    // Putting the headphones on at index 0 moves the radio to station 1, so that something plays.
    EXPECT_EQ(p.m->radio_i, 1);
    EXPECT_EQ(p.ph->card("Auriculares")->label, "Quitar auriculares");
    ASSERT_TRUE(p.ph->press(vq::main::RADIOS[3]));
    EXPECT_EQ(p.m->radio_i, 3);
    ASSERT_TRUE(p.ph->press("Auriculares"));
    EXPECT_FALSE(p.ph->music_on);
    // Taking them off clears music_on but keeps the chosen station.
    EXPECT_EQ(p.m->radio_i, 3);
}

TEST(Phone, AdminTeleportStopsTheVehicleAMetreUp) {
    Pocket p;
    vq::car* c = p.ride();
    c->velocity = eng::Vec3(5.0f, 0, 0);
    const eng::Vec3 to = p.m->city->spawn_point;
    // With the player driving, the vehicle is what moves. Its velocity and speed are both cleared,
    // or it would drive on from the new place.
    p.m->admin->teleport(to);
    EXPECT_NEAR(c->global_position().y, to.y + 1.0f, 0.001f);
    EXPECT_EQ(c->velocity, eng::Vec3(0.0f));
    EXPECT_EQ(c->speed, 0.0);
}
