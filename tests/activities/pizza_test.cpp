/*
 * Runs the pizzeria's delivery shift, which lends a motorbike and goes through five deliveries,
 * each with its own target and clock. Tests set the clock, the delivery index or the earnings
 * right at the edge of interest and let one frame of the whole game decide. Earnings gather in the
 * shift and are paid into the bank when it ends, be that after the fifth pizza, by quitting,
 * because of stars or through the loss of the motorbike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "activities/extras.h"
#include "activities/play_fixture.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"

using vqtest::Play;

namespace {
// A shift started from the pizzeria's first row.
void start(Play& p) {
    // A failing ASSERT returns from the function it stands in, so this helper has to be void.
    p.x->open_pizzeria();
    ASSERT_EQ(p.m->shop->items[0].name, "Empezar turno de reparto");
    ASSERT_TRUE(p.m->shop->items[0].enabled);
    p.m->shop->items[0].cb();
    ASSERT_TRUE(p.x->pizza);
}
void stand_on_target(Play& p) { p.m->player->set_global_position(p.x->pizza->target + eng::Vec3(0.0f, 0.5f, 0.0f)); }
// Compares addresses without looking into c, so it can be asked about a car that has already been
// taken away.
bool in_cars(const Play& p, const vq::car* c) {
    for (const auto& w : p.m->cars)
        if (w.get() == c) return true;
    return false;
}
// Keeps overwriting the result, so the newest headline wins; the text is empty if there was none.
std::string last_big(const Play& p) {
    std::string out;
    for (const auto& l : p.m->hud->lines)
        if (l.kind == "big") out = l.text;
    return out;
}
}  // namespace

TEST(PizzaShift, StartingLendsTheRedMotorbikeBesideThePizzeria) {
    Play p;
    start(p);
    EXPECT_FALSE(p.m->shop->open_now());
    vq::car* moto = p.x->pizza->moto.get();
    ASSERT_TRUE(moto);
    EXPECT_EQ(moto->type_id, "moto");
    EXPECT_EQ(moto->car_id, -7);
    EXPECT_TRUE(in_cars(p, moto));
    const eng::Vec3 want = p.m->_poi_named("PIZZA") + eng::Vec3(0.0f, 0.6f, -14.3f);
    // Height is left out of the comparison; only the place on the ground has to match.
    EXPECT_LT(std::hypot(moto->global_position().x - want.x, moto->global_position().z - want.z), 0.5f);
    EXPECT_EQ(p.x->pizza->i, 0);
    EXPECT_EQ(p.x->target(), p.x->pizza->target);
    EXPECT_TRUE(p.headline("PIZZA VELOZ"));
    EXPECT_EQ(p.told("feed").back(), "Pizza 1/5: entrega marcada en el mapa");
    EXPECT_EQ(p.x->pizza_text().rfind("REPARTO · pizza 1/5 · ", 0), 0u);
    const vq::car* first = moto;
    p.x->start_pizza();  // a second start changes nothing
    EXPECT_EQ(p.x->pizza->moto.get(), first);
}

TEST(PizzaShift, DeliveryTimeAndPay) {
    // The clock is 25 s plus a second for every 9 m: 120 m add 13.33 and 420 m add 46.67.
    EXPECT_NEAR(vq::extras::delivery_time(120.0), 38.33, 0.01);
    EXPECT_NEAR(vq::extras::delivery_time(420.0), 71.67, 0.01);
    // A delivery pays 150 and 8 more for each second left, so 10 s give 230. Time below zero
    // counts as none and takes nothing off the fee.
    EXPECT_EQ(vq::extras::delivery_pay(10.0), 230);
    EXPECT_EQ(vq::extras::delivery_pay(0.0), 150);
    EXPECT_EQ(vq::extras::delivery_pay(-3.0), 150);
}

TEST(PizzaShift, EachDeliveryGetsItsClockFromItsDistance) {
    Play p;
    start(p);
    const eng::Vec3 me = p.m->player->global_position(), t = p.x->pizza->target;
    const double d = std::hypot(me.x - t.x, me.z - t.z);
    // Targets are drawn at least 110 m away, which gives a clock of 37 s or more.
    EXPECT_GE(d, 110.0);
    EXPECT_NEAR(p.x->pizza->t, vq::extras::delivery_time(d), 0.2);
}

TEST(PizzaShift, ArrivalPaysFeeAndTipAndDrawsTheNext) {
    Play p;
    start(p);
    const int64_t pizzas = p.m->stat("pizzas");
    // The frame takes its own length off the clock first, so 10 s are left for the tip on arrival.
    p.x->pizza->t = 10.0 + Play::STEP;
    stand_on_target(p);
    p.g.frames(1, Play::STEP);
    ASSERT_TRUE(p.x->pizza);
    EXPECT_EQ(p.x->pizza->i, 1);
    EXPECT_NEAR(static_cast<double>(p.x->pizza->earned), 230.0, 1.0);
    EXPECT_EQ(p.m->stat("pizzas") - pizzas, 1);
    EXPECT_GT(p.x->pizza->t, 30.0);
    EXPECT_EQ(p.told("feed").back(), "Pizza 2/5: entrega marcada en el mapa");
}

TEST(PizzaShift, ArrivingInTheFrameTheClockRunsOutStillCountsWithNoTip) {
    Play p;
    start(p);
    // Half a frame is left, so the clock is below zero when the frame is judged. Arrival has to be
    // looked at before lateness, or this pizza would be lost.
    p.x->pizza->t = Play::STEP / 2.0;
    stand_on_target(p);
    p.g.frames(1, Play::STEP);
    EXPECT_EQ(p.x->pizza->i, 1);
    EXPECT_EQ(p.x->pizza->earned, 150);
    const std::vector<std::string> feed = p.told("feed");
    EXPECT_NE(std::find(feed.begin(), feed.end(), "Pizza entregada: +150 € (propina 0 €)"), feed.end());
    // Late by one frame away from the door: lost.
    p.x->pizza->t = Play::STEP / 2.0;
    p.g.frames(1, Play::STEP);
    EXPECT_EQ(p.x->pizza->i, 2);
    EXPECT_EQ(p.x->pizza->earned, 150);
    // The last line already announces the next pizza, so the one about the cold pizza stands just
    // before it.
    EXPECT_EQ(p.told("feed")[p.told("feed").size() - 2], "La pizza ha llegado fría: el cliente no paga");
}

TEST(PizzaShift, TheBonusComesOnlyWithAFifthPizzaInTime) {
    for (bool in_time : {true, false}) {
        Play p;
        start(p);
        vq::car* moto = p.x->pizza->moto.get();
        // Counting starts at 0, so 4 is the fifth and last pizza; the 800 stand for what the first
        // four brought in.
        p.x->pizza->i = 4;
        p.x->pizza->earned = 800;
        const int64_t bank = p.m->bank;
        if (in_time) {
            p.x->pizza->t = Play::STEP / 2.0;
            stand_on_target(p);
        } else {
            // The player stays away from the door with no time left, so the fifth pizza is lost.
            // The 800 are still paid, without the fee of 150 and the bonus of 400.
            p.x->pizza->t = 0.0;
        }
        p.g.frames(1, Play::STEP);
        EXPECT_FALSE(p.x->pizza);
        EXPECT_EQ(p.m->bank - bank, in_time ? 800 + 150 + 400 : 800);
        EXPECT_EQ(last_big(p), in_time ? "TURNO TERMINADO · +1.350 € al banco (incluye 400 € de bonus)"
                                       : "TURNO TERMINADO · +800 € al banco")
            << "the headline as the display keeps it";
        EXPECT_FALSE(in_cars(p, moto));
        EXPECT_FALSE(p.x->target());
        EXPECT_EQ(p.x->pizza_text(), "");
    }
}

TEST(PizzaShift, AnyStarEndsTheShiftPayingWhatWasEarned) {
    Play p;
    start(p);
    // A star cancels the shift but costs nothing already earned: the bank receives all 470.
    p.x->pizza->earned = 470;
    const int64_t bank = p.m->bank;
    p.m->set_wanted(1);
    p.g.frames(1, Play::STEP);
    EXPECT_FALSE(p.x->pizza);
    EXPECT_EQ(p.m->bank - bank, 470);
    const std::vector<std::string> feed = p.told("feed");
    EXPECT_NE(std::find(feed.begin(), feed.end(),
                        "La pizzería no quiere líos con la policía: turno cancelado (cobras 470 €)"),
              feed.end());
}

TEST(PizzaShift, LosingTheMotorbikeEndsTheShift) {
    Play p;
    start(p);
    // Burning is set on the car itself, and the next frame of the shift has to notice it.
    p.x->pizza->moto->burnt = true;
    p.g.frames(1, Play::STEP);
    EXPECT_FALSE(p.x->pizza);
    EXPECT_NE(p.told("feed").back().find("La moto de reparto ha quedado destrozada"), std::string::npos);
}

TEST(PizzaShift, QuittingAtOncePaysNothingAndTakesTheMotorbikeBack) {
    Play p;
    start(p);
    vq::car* moto = p.x->pizza->moto.get();
    // Close enough to get on, so that the shift is ended with the player still on the motorbike.
    // It has to let the player off as well as remove the vehicle.
    p.m->player->set_global_position(moto->global_position() + eng::Vec3(1.2f, 0.0f, 0.0f));
    p.m->player->try_enter();
    const int64_t bank = p.m->bank;
    p.x->open_pizzeria();
    ASSERT_EQ(p.m->shop->items[0].name, "Dejar el turno");
    EXPECT_EQ(p.m->shop->items[0].desc, "Llevas 0/5 entregas.");
    p.m->shop->items[0].cb();
    EXPECT_FALSE(p.x->pizza);
    EXPECT_EQ(p.m->bank, bank);
    EXPECT_FALSE(in_cars(p, moto));
    EXPECT_FALSE(p.m->player->in_vehicle());
    EXPECT_EQ(p.told("feed").back(), "Has dejado el turno de reparto (cobras 0 €)");
    // Further frames show that nothing puts the player back on the motorbike once it is gone.
    p.g.frames(2);
    EXPECT_EQ(p.m->player->vehicle.get(), nullptr);
}

TEST(PizzaShift, PizzeriaRowsFollowStarsHealthAndCashInHand) {
    Play p;
    auto* pl = p.m->player.get();
    struct Case {
        int wanted;
        double health;
        int64_t money, bank;
        bool start, slice;
    };
    // The slice needs health below full and 50 in hand: 40 is too little even with 100000 in the
    // bank. Two stars close the shift row.
    const Case cases[] = {{0, 100.0, 1000, 0, true, false},
                          {2, 100.0, 1000, 0, false, false},
                          {0, 50.0, 40, 100000, true, false},
                          {0, 50.0, 50, 0, true, true}};
    for (const auto& c : cases) {
        p.m->wanted = c.wanted;
        pl->health = c.health;
        p.m->money = c.money;
        p.m->bank = c.bank;
        p.x->open_pizzeria();
        ASSERT_EQ(p.m->shop->items.size(), 3u);
        EXPECT_EQ(p.m->shop->items[0].enabled, c.start);
        EXPECT_EQ(p.m->shop->items[1].enabled, c.slice);
    }
    EXPECT_EQ(p.m->shop->title, "PIZZA VELOZ");
    EXPECT_EQ(p.m->shop->items[2].name.rfind("Comprar el local: ", 0), 0u);
    // Works on what the last case left behind, 50 health and 50 in cash. The slice adds 30 health
    // and takes all the cash, so that case has to stay last.
    p.m->shop->items[1].cb();
    EXPECT_EQ(pl->health, 80.0);
    EXPECT_EQ(p.m->money, 0);
}
