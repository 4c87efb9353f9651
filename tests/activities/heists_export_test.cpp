/*
 * Checks the export job, in which a guarded supercar is stolen, driven to the quay and paid for by
 * its condition. The fixture starts the job for each test, and the tests place the car and call
 * `_tick_export` themselves, so each step is judged at a known position, speed and time. Delivery,
 * a lost car and a timeout all clear `xport`, so anything needed afterwards has to be copied out
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "activities/heists.h"
#include "activities/play_fixture.h"
#include "os/clock.h"
#include "people/player.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace {

// `Play` is a base class, so its game is already running when the constructor body uses `m`.
struct Export : ::testing::Test, vqtest::Play {
    vq::heists* h = nullptr;
    Export() {
        h = m->heists.get();
        m->set_wanted(0);
        h->start_export();
    }
    // Null once the export is over. `drive` and `at_quay` use the result unchecked and need a
    // running export.
    vq::car* car() const { return h->xport ? h->xport->car.get() : nullptr; }
    void drive() {
        m->player->set_global_position(car()->global_position() + eng::Vec3(1.5f, 0.0f, 0.0f));
        m->player->try_enter();
    }
    // The car on the quay, moving at speed m/s.
    void at_quay(double speed, const eng::Vec3& off = eng::Vec3(0.0f)) {
        car()->set_global_position(h->xport->drop + off + eng::Vec3(0.0f, 0.7f, 0.0f));
        car()->speed = speed;
    }
    int64_t now() const { return static_cast<int64_t>(eng::clock().unix_time()); }
};

}  // namespace

TEST_F(Export, StartsAGuardedSupercarWithTheQuayAsDrop) {
    ASSERT_TRUE(h->xport);
    ASSERT_NE(car(), nullptr);
    EXPECT_EQ(car()->type_id, "superdeportivo");
    EXPECT_EQ(car()->car_id, vq::origin::export_car);
    EXPECT_EQ(h->xport->guards.size(), 2u);
    EXPECT_FLOAT_EQ(h->xport->drop.x, 400.0f);
    EXPECT_FLOAT_EQ(h->xport->drop.z, m->city->size + 140.0f);
    EXPECT_TRUE(headline("EXPORTACIÓN DE LUJO"));
    EXPECT_EQ(h->text(), "EXPORTACIÓN · Roba el superdeportivo");
    ASSERT_TRUE(h->target());
    EXPECT_EQ(*h->target(), car()->global_position());
    // The menu row waits while one runs.
    EXPECT_FALSE(h->menu_items()[5].enabled);
}

TEST_F(Export, TheFirstEntryRaisesTheAlarmOnceAndPointsToTheQuay) {
    drive();
    ASSERT_EQ(m->player->vehicle.get(), car());
    h->_tick_export(0.1);
    EXPECT_EQ(m->wanted, 2);
    // Clearing the stars makes a second alarm visible: had the next tick raised it again, the
    // level would be back at 2.
    m->set_wanted(0);
    h->_tick_export(0.1);
    EXPECT_EQ(m->wanted, 0);
    ASSERT_TRUE(h->target());
    EXPECT_EQ(*h->target(), h->xport->drop);
}

TEST_F(Export, OnFootOrTooFastThroughThePointNothingIsDelivered) {
    at_quay(0.0);
    // The car stands still at the drop and the player is right beside it, so being on foot is the
    // only thing that holds the delivery back.
    m->player->set_global_position(h->xport->drop + eng::Vec3(2.0f, 0.5f, 0.0f));
    h->_tick_export(0.1);
    EXPECT_TRUE(h->xport);
    drive();
    at_quay(-2.5);  // reversing counts too
    h->_tick_export(0.1);
    EXPECT_TRUE(h->xport);
    EXPECT_EQ(m->prompt, "Para el coche aquí para cargarlo en el barco");
    at_quay(6.0);
    h->_tick_export(0.1);
    EXPECT_TRUE(h->xport);
    EXPECT_EQ(m->stat("exportados"), 0);
}

TEST_F(Export, PayFallsWithDamageAndTheLineShowsThePercent) {
    struct Case {
        double health;
        int64_t pay;
        const char* line;
    };
    // Pay follows the shown percent only down to a point. At 51 health 60 % of 12,000 gives 7,200,
    // but at 10 health the line shows 11 % and the pay is still 3,600, which is 30 %.
    const Case cases[] = {
        {100.0, 12000, "EXPORTACIÓN · Llévalo al barco del puerto · 100 % intacto"},
        {51.0, 7200, "EXPORTACIÓN · Llévalo al barco del puerto · 60 % intacto"},
        {10.0, 3600, "EXPORTACIÓN · Llévalo al barco del puerto · 11 % intacto"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vq::heists::export_pay(c.health), c.pay) << c.health;
        // The delivery before this one set the cooldown, so it is cleared before another export is
        // started.
        m->stats["export_cd"] = 0;
        if (!h->xport) h->start_export();
        ASSERT_TRUE(h->xport);
        drive();
        car()->health = c.health;
        EXPECT_EQ(h->text(), c.line);
        m->set_wanted(0);
        // Slow but not stopped, and 6 m off on both axes, about 8.5 m from the point: this still
        // counts as delivered.
        at_quay(1.5, eng::Vec3(6.0f, 0.0f, 6.0f));
        const int64_t cash = m->money;
        const int64_t done = m->stat("exportados");
        // Kept because `car()` gives null after the delivery. It is read again before the next
        // frame, while the car is only queued for deletion.
        vq::car* was = car();
        h->_tick_export(0.1);
        EXPECT_FALSE(h->xport) << c.health;
        EXPECT_EQ(m->money - cash, c.pay) << c.health;
        EXPECT_EQ(m->stat("exportados"), done + 1);
        // The cooldown is 300 s. One second of slack covers the clock ticking over between the
        // delivery and this line.
        EXPECT_GE(m->stat("export_cd"), now() + 299);
        EXPECT_EQ(m->player->vehicle.get(), nullptr);
        EXPECT_TRUE(was->is_queued_for_deletion());
        EXPECT_TRUE(headline("COCHE EXPORTADO"));
        g.frames(1);
    }
    // Delivered: the row waits out its cooldown.
    EXPECT_NE(h->menu_items()[5].desc.find(" · disponible en 5 min"), std::string::npos);
}

TEST_F(Export, LosingTheCarOrTheTimeFailsWithoutCooldownAndSendsTheGuardsAway) {
    // A copy of the handles, since the failure clears `xport` along with its list. A handle may be
    // empty by then, hence the check in the loop.
    std::vector<eng::NodeHandle> guards = h->xport->guards;
    h->xport->t = 0.05;
    h->_tick_export(0.1);
    EXPECT_FALSE(h->xport);
    EXPECT_EQ(m->stat("export_cd"), 0);
    for (const auto& g : guards) {
        if (eng::Node* n = g.get()) {
            EXPECT_TRUE(n->is_queued_for_deletion());
        }
    }
    EXPECT_TRUE(h->menu_items()[5].enabled);
    h->start_export();
    ASSERT_TRUE(h->xport);
    car()->health = 0.0;
    h->_tick_export(0.1);
    EXPECT_FALSE(h->xport);
}

TEST_F(Export, AnArrestDuringAnExportAloneLeavesItRunning) {
    drive();
    h->_tick_export(0.1);
    m->_busted();
    g.frames(2);
    EXPECT_TRUE(h->xport);
    EXPECT_EQ(h->text().rfind("EXPORTACIÓN · ", 0), 0u);
}
