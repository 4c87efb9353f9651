/*
 * Checks what one frame of the game root does: the order of its steps, whose text ends up in the
 * prompt, and when the horn, the radio and the input lock take effect. The order tests clear the
 * trace, run frames through the fixture and compare the recorded step names. The other tests start
 * from a game already in play, write state straight onto the root, run frames and read the result
 * back. Where a test needs code in the middle of a frame, it swaps an activity for a scripted one.
 * A frame is 1/60 s, so frame counts stand for time.
 */
#include <gtest/gtest.h>

#include <functional>

#include "vehicles/car.h"
#include "root/game_fixture.h"
#include "support/picture_game.h"
#include "interface/hud.h"
#include "world/life.h"
#include "interface/phone.h"
#include "people/player.h"
#include "sound/sfx.h"
#include "interface/shop.h"
#include "activities/side.h"
#include "activities/tutorial.h"

using vqtest::Game;

namespace {

// An activity whose frame step runs a test's code.
template <class Base>
struct Scripted : Base {
    // While this is empty the tick does nothing, so a replaced activity stays silent until a test
    // gives it code.
    std::function<void(vq::main*)> on_tick;
    void tick(double) override {
        if (on_tick) on_tick(this->main);
    }
};

// Puts a scripted activity in the place of one the start of play made.
template <class T>
Scripted<T>* replace(vq::main* m, eng::Weak<T>& handle) {
    auto n = std::make_unique<Scripted<T>>();
    n->main = m;
    // Taken before add_child moves the ownership into the tree; from then on the tree decides how
    // long the node lives.
    auto* raw = n.get();
    if (handle) handle->queue_free();
    m->add_child(std::move(n));
    handle = raw;
    return raw;
}

// Starts a solo game unless the arguments already did, then runs one frame, so that tests begin
// after the first frame of play. Tracing is on.
struct Playing : Game {
    Playing(std::vector<std::string> args = {}) : Game(std::move(args), true) {
        if (!m->game_started) {
            EXPECT_EQ(m->start_game("solo", "", "Ana"), "");
        }
        frames(1);
    }
    vq::car* car_at(eng::Vec3 pos, int id, const std::string& type) {
        auto* c = m->_spawn_car(pos, 0.0f, false, id, type);
        c->type_id = type;
        // Appended, so cars made by successive calls stand in the list in call order, which the
        // prompt tests rely on.
        m->cars.emplace_back(c);
        return c;
    }
    vq::car* drive() {
        auto* c = car_at(m->player->global_position(), -9, "compacto");
        m->player->vehicle = c;
        return c;
    }
    size_t count(const std::string& kind, const std::string& text) const {
        size_t n = 0;
        for (const auto& l : m->hud->lines) n += l.kind == kind && l.text == text;
        return n;
    }
};

}  // namespace

TEST(FrameLoop, RunsItsStepsInOrderOncePlayHasStarted) {
    Game g({}, true);
    g.m->trace.clear();
    g.frames(1);
    EXPECT_EQ(g.m->trace, (std::vector<std::string>{"daylight", "props"}));  // menu time: the day goes on

    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    // Cleared after start_game, so that only the steps of the one frame below are compared.
    g.m->trace.clear();
    g.frames(1);
    // The comparison is exact: a step added, dropped or moved in the frame needs the same change
    // here. The prompt tests depend on vehicle_prompt coming before Side and Tutorial, and on
    // drift coming after them.
    std::vector<std::string> expected{
        "daylight", "props",   "vehicle_prompt", "robbery", "heist",    "taxi",     "places", "Side",
        "Mega",     "Crew",    "Arsenal",        "Heists",  "Fights",   "Jobs2",    "Nights", "Story2",
        "AirJobs",  "Racers",  "Collect",        "Story3",  "Story4",   "Tutorial", "Coast",  "pickpocket",
        "terr",     "events",  "weapons",        "police",  "beacon",   "business", "roadblock", "race",
        "gps",      "drift",   "logros",         "radio_key", "radio",  "horn",     "engine"};
    EXPECT_EQ(g.m->trace, expected);
}

TEST(FrameLoop, DevelopmentModesRunLast) {
    Game g({"--bot", "--captura"}, true);
    g.m->trace.clear();
    g.frames(1);
    // Must be fatal: on a trace shorter than two, size() - 2 would wrap around to a huge index.
    ASSERT_GE(g.m->trace.size(), 3u);
    EXPECT_EQ(g.m->trace[g.m->trace.size() - 2], "bot");
    EXPECT_EQ(g.m->trace.back(), "capture");
}

TEST(FrameLoop, DedicatedServerRunsOnlyLightingAndProps) {
    Game g({"--servidor", vqtest::port_switch(vqtest::free_port())}, true);
    g.m->trace.clear();
    g.frames(3);
    EXPECT_EQ(g.m->trace, (std::vector<std::string>{"daylight", "props", "daylight", "props", "daylight", "props"}));
}

TEST(FrameLoop, RunTimeCountsGameTime) {
    Playing g;
    double before = g.m->run_t;
    // With this source at 0 the frames still run but add nothing to run_t. After the restore, 30
    // frames add 30 / 60 = 0.5 s.
    g.tree.time_scale().set(eng::TimeSource::Pause, 0.0);
    g.frames(30);
    EXPECT_DOUBLE_EQ(g.m->run_t, before);
    g.tree.time_scale().restore(eng::TimeSource::Pause);
    g.frames(30);
    EXPECT_NEAR(g.m->run_t, before + 0.5, 1e-9);
}

TEST(VehiclePrompt, NamesTheFirstUsableCarInListOrder) {
    Playing g;
    g.m->player->set_global_position({100, 0, 100});
    auto* parked = g.car_at({102, 0, 100}, 0, "berlina");
    g.car_at({100, 0, 101}, -2, "taxi");  // nearer, but later in the list
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "Pulsa [F] para robar: Berlina");

    // A locked car is passed over, and the search goes on to the next one in the list.
    parked->set_tag("locked");
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "Pulsa [F] para robar: Taxi");

    parked->clear_tag("locked");
    g.m->my_car = parked;
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "Pulsa [F] para subir a tu Berlina");

    parked->remote_driven = true;  // another player drives it
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "Pulsa [F] para robar: Taxi");
}

TEST(VehiclePrompt, FarOrFreedCarsGiveNoPrompt) {
    Playing g;
    g.m->player->set_global_position({100, 0, 100});
    g.car_at({104.6f, 0, 100}, 0, "berlina");
    // Only 1 m away, so nothing but its being freed can keep it out of the prompt; the car above
    // is ruled out by distance.
    auto* freed = g.car_at({101, 0, 100}, 1, "taxi");
    freed->queue_free();
    g.frames(2);
    EXPECT_EQ(g.m->prompt, "");
    g.drive();
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "[F] bajar del coche · [Espacio] freno de mano");
}

TEST(Prompt, TheLastWriterOfTheFrameWins) {
    Playing g;
    // Side ticks before Tutorial, so this text is written first and then overwritten.
    replace(g.m, g.m->side)->on_tick = [](vq::main* m) { m->prompt = "Pulsa [E] · GIMNASIO"; };
    replace(g.m, g.m->tutorial)->on_tick = [](vq::main* m) { m->prompt = "Mantén [E] para robarle la cartera"; };
    g.frames(2);
    EXPECT_EQ(g.m->prompt, "Mantén [E] para robarle la cartera");
}

TEST(Prompt, TheDriftPromptReplacesOnlyAnEmptyOrVehiclePrompt) {
    Playing g;
    vqtest::clear_street(g.m);  // a passing traffic car would name itself on foot
    g.drive();
    // Shown as 123: the fraction is cut off, not rounded.
    g.m->drift_score = 123.7;
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "DERRAPE  123");

    auto* writer = replace(g.m, g.m->side);
    // Written after the vehicle step and before the drift step, so the drift step finds a text it
    // must leave alone.
    writer->on_tick = [](vq::main* m) { m->prompt = "¡La policía te está deteniendo! ¡Muévete!"; };
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "¡La policía te está deteniendo! ¡Muévete!");

    writer->on_tick = nullptr;
    g.m->player->vehicle.reset();  // on foot beside the car: its prompt stays
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "Pulsa [F] para robar: Compacto");
    g.m->player->set_global_position({300, 0, 300});  // nothing near: empty prompt
    g.frames(1);
    EXPECT_EQ(g.m->prompt, "DERRAPE  123");
}

TEST(Prompt, ADriftEndsAfterAnIdleSpell) {
    Playing g;
    g.drive();
    g.m->drift_score = 50;
    g.frames(50);  // 0.83 s without a drift report
    EXPECT_GT(g.m->drift_score, 0.0);
    // Makes 60 frames, or 1 s, since the score was set; the idle limit lies somewhere after the
    // 50th.
    g.frames(10);
    EXPECT_EQ(g.m->drift_score, 0.0);
    EXPECT_EQ(g.m->prompt, "[F] bajar del coche · [Espacio] freno de mano");
}

TEST(Horn, SoundsOncePerPressWithAHalfSecondCoolDownInGameTime) {
    Playing g;
    g.drive();
    g.frames(60);  // the car settles on the ground, the player with it
    auto& alarms = g.m->life->alarms;
    g.tap('h');
    ASSERT_EQ(alarms.size(), 1u);
    // A driven car never sleeps: it may shift by a hair between frames.
    EXPECT_LT(glm::distance(alarms[0], g.m->player->global_position()), 1e-3f);
    g.tap('h');  // 2 frames later
    EXPECT_EQ(alarms.size(), 1u);

    // While time stands still the cool-down does not run out.
    g.tree.time_scale().set(eng::TimeSource::Pause, 0.0);
    // A full second of real time, twice the cool-down, yet none of it counts.
    g.frames(60);
    g.tap('h');
    EXPECT_EQ(alarms.size(), 1u);
    g.tree.time_scale().restore(eng::TimeSource::Pause);
    g.frames(30);
    g.tap('h');
    EXPECT_EQ(alarms.size(), 2u);

    // Holding the key sounds it once.
    g.frames(40);
    g.key('h', true);
    // 1.5 s is three cool-downs, so a horn that repeated while held would add more than one alarm.
    g.frames(90);
    g.key('h', false);
    g.frames(1);
    EXPECT_EQ(alarms.size(), 3u);
}

TEST(Horn, NeedsAVehicleAndAFreeInputLock) {
    Playing g;
    g.tap('h');
    EXPECT_TRUE(g.m->life->alarms.empty());
    g.drive();
    g.m->chat_open = true;
    g.tap('h');
    EXPECT_TRUE(g.m->life->alarms.empty());
}

TEST(RadioKey, ChangesTheStationOnlyInAVehicleWithTheLockFree) {
    Playing g;
    g.tap('r');  // on foot R is the reload key
    EXPECT_EQ(g.m->radio_i, 0);

    g.drive();
    g.m->chat_open = true;
    g.tap('r');
    EXPECT_EQ(g.m->radio_i, 0);

    g.m->chat_open = false;
    g.tap('r');
    EXPECT_EQ(g.m->radio_i, 1);
    EXPECT_EQ(g.count("radio", "Sombra FM · lo-fi"), 1u);
    EXPECT_EQ(g.count("feed", "Radio: Sombra FM · lo-fi"), 1u);
    // From station 1 three more presses go 2, 3 and back to 0, which is the radio switched off.
    for (int i = 0; i < 3; ++i) g.tap('r');
    EXPECT_EQ(g.m->radio_i, 0);
    EXPECT_EQ(g.count("radio", "RADIO APAGADA"), 1u);
    EXPECT_EQ(g.count("feed", "Radio: Apagada"), 1u);
}

TEST(RadioOutput, PlaysInAVehicleOrWithHeadphonesAndStopsOnLeaving) {
    Playing g;
    g.drive();
    g.m->radio_i = 2;
    g.frames(1);
    EXPECT_EQ(g.m->sfx->radio_cur, 2);
    // Leaving the car silences the output but keeps radio_i at 2, which is why the headphones
    // below bring the same station back.
    g.m->player->vehicle.reset();
    g.frames(1);
    EXPECT_EQ(g.m->sfx->radio_cur, 0);
    g.m->phone->music_on = true;
    g.frames(1);
    EXPECT_EQ(g.m->sfx->radio_cur, 2);
}

TEST(InputLock, StillHeldForTheRestOfTheFrameAScreenCloses) {
    Playing g;
    g.drive();
    g.m->shop->show_place("TU GUARIDA", "", {});
    EXPECT_TRUE(g.m->chat_open);
    g.frames(2);
    EXPECT_TRUE(g.m->chat_open);

    // The menu closes during the activity ticks of the frame in which R is pressed.
    replace(g.m, g.m->side)->on_tick = [](vq::main* m) {
        // Side's turn comes before the radio key step, so R is handled after the menu has closed
        // but in the same frame. The lock must still hold then, or the key press would also change
        // the station.
        if (m->shop->open_now()) m->shop->close();
    };
    g.key('r', true);
    g.frames(1);
    EXPECT_EQ(g.m->radio_i, 0);
    EXPECT_FALSE(g.m->chat_open);  // released at the end of that frame
    g.key('r', false);
    g.frames(1);
    g.tap('r');
    EXPECT_EQ(g.m->radio_i, 1);
}
