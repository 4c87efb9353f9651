/*
 * Starts the root with different command-line switches and checks the state it ends up in: hour,
 * name, port, run mode, save file, world, shared values and key bindings. Many tests make a Game
 * from a list of switches and read the root through g.m, running frames where the result takes
 * time to appear. The random generator is shared by everything in the process, so the world tests
 * draw from it beforehand to show that the build does not depend on earlier use. Order matters in
 * the start-up itself, and the traced tests pin it down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "world/city.h"
#include "world/coast.h"
#include "root/game_fixture.h"
#include "interface/hud.h"
#include "career/mega.h"
#include "interface/menu.h"
#include "online/net.h"
#include "people/player.h"
#include "world/scenery.h"

using vqtest::Game;

// The hour is shifted by six and wrapped into one day: 30 gives (30 - 6) / 24 = 1, which becomes
// 0, and -6 gives -0.5, which becomes 0.5. An empty value reads as hour 0, like any text that is
// not a number.
TEST(StartingHour, SetsTimeOfDayFromTheHourSwitch) {
    struct Case {
        const char* value;
        double time_of_day;
    } cases[] = {
        {"6", 0.0}, {"18", 0.5}, {"30", 0.0}, {"0", 0.75}, {"12.5", 6.5 / 24.0},
        {"-6", 0.5}, {"abc", 0.75},  // not a number reads as 0, i.e. midnight
        {"", 0.75},
    };
    for (const auto& c : cases) {
        Game g({std::string("--hora=") + c.value});
        EXPECT_NEAR(g.m->time_of_day, c.time_of_day, 1e-9) << c.value;
        EXPECT_GE(g.m->time_of_day, 0.0);
        // The upper end is excluded, so hour 30 must come out as 0 and not as 1.
        EXPECT_LT(g.m->time_of_day, 1.0);
    }
}

TEST(StartingHour, WithoutTheSwitchTheDayStartsAtItsDefault) {
    Game g({});
    // 0.12 of a day after six in the morning is 2.88 hours, or about 08:53.
    EXPECT_DOUBLE_EQ(g.m->time_of_day, 0.12);
}

// The whole text has to be a number: "9x" gives 0 and not 9. A number of 400 digits is beyond what
// a double can hold and also gives 0.
TEST(SwitchNumber, ReadsTheLeadingNumberOrZero) {
    EXPECT_DOUBLE_EQ(vq::main::switch_number("42"), 42.0);
    EXPECT_DOUBLE_EQ(vq::main::switch_number("7.25"), 7.25);
    EXPECT_DOUBLE_EQ(vq::main::switch_number("-3"), -3.0);
    EXPECT_DOUBLE_EQ(vq::main::switch_number("9x"), 0.0);
    EXPECT_DOUBLE_EQ(vq::main::switch_number("x9"), 0.0);
    EXPECT_DOUBLE_EQ(vq::main::switch_number("."), 0.0);
    EXPECT_DOUBLE_EQ(vq::main::switch_number(std::string(400, '9')), 0.0);  // no infinity
}

// An empty value counts as a choice, so it replaces Ana and does not bring back the default name.
TEST(PlayerName, TheLaterNameSwitchWinsAndMayBeEmpty) {
    {
        Game g({"--nombre=Ana", "--nombre=Luis"});
        EXPECT_EQ(g.m->player_name, "Luis");
    }
    {
        Game g({"--nombre=Ana", "--nombre="});
        EXPECT_EQ(g.m->player_name, "");
    }
}

TEST(PlayerName, DefaultsToJugadorWithAThreeDigitNumber) {
    Game g({});
    // regex_match covers the whole name, and the first digit cannot be 0, so the number lies
    // between 100 and 999.
    EXPECT_TRUE(std::regex_match(g.m->player_name, std::regex("Jugador[1-9][0-9][0-9]"))) << g.m->player_name;
}

// The join address is emptied and the self-check ignored, whatever the order of the switches. The
// city and coast are still built, but there is no player, menu or HUD.
TEST(DedicatedServer, ServerSwitchWinsOverJoinAndStartsNothingElse) {
    int port = vqtest::free_port();
    Game g({"--unir=127.0.0.1:1", "--servidor", "--prueba", vqtest::port_switch(port)});
    EXPECT_TRUE(g.m->dedicated());
    EXPECT_TRUE(g.printed("[servidor] Vorsa Quelmo escuchando en el puerto " + std::to_string(port)));
    EXPECT_TRUE(g.m->join_address.empty());
    EXPECT_FALSE(g.m->game_started);
    EXPECT_FALSE(g.m->player);
    EXPECT_FALSE(g.m->menu);
    EXPECT_FALSE(g.m->hud);
    EXPECT_TRUE(g.m->city);
    EXPECT_TRUE(g.m->coast);
    ASSERT_TRUE(g.m->net);
    EXPECT_EQ(g.m->net->name(), "Net");
    // It keeps running: the self-check never ends the program.
    EXPECT_EQ(g.frames(200), 200);
    EXPECT_FALSE(g.m->quit_code());
}

// Valid ports run from 1 to 65535. A bad value leaves the port reached so far, which is 30120 at
// the start but 4000 in the last row, and the complaint is printed even though an earlier switch
// was good.
TEST(GamePort, TheLastValidPortWinsAndABadOneKeepsThePortInForce) {
    struct Case {
        std::vector<std::string> args;
        int port;
        bool complaint;
    } cases[] = {
        {{"--puerto=4000"}, 4000, false},
        {{"--puerto=4000", "--puerto=5000"}, 5000, false},
        {{"--puerto=65535"}, 65535, false},
        {{"--puerto=1"}, 1, false},
        {{"--puerto=abc"}, 30120, true},
        {{"--puerto=0"}, 30120, true},
        {{"--puerto=65536"}, 30120, true},
        {{"--puerto=-5"}, 30120, true},
        {{"--puerto=4000", "--puerto=nada"}, 4000, true},
    };
    for (auto& c : cases) {
        Game g(c.args);
        ASSERT_TRUE(g.m->net);
        EXPECT_EQ(g.m->net->PORT, c.port) << c.args.back();
        bool complained = false;
        for (const auto& l : g.lines) complained |= l.find("puerto no válido") != std::string::npos;
        EXPECT_EQ(complained, c.complaint) << c.args.back();
    }
}

TEST(RunMode, WithoutAStartSwitchTheStartMenuOpens) {
    // Unknown switches, and ones that do not start a game by themselves, must leave the menu open
    // just as an empty list does.
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"--desconocido", "--solo=45"},
                      std::vector<std::string>{"--t11"}}) {
        Game g(args);
        EXPECT_TRUE(g.m->menu);
        EXPECT_FALSE(g.m->game_started);
        EXPECT_EQ(g.frames(300), 300);  // no self-check runs
    }
}

TEST(RunMode, CaptureWithSelfCheckUsesTheSelfCheckSaveAndQuitsAtTheCapture) {
    Game g({"--captura", "--prueba"});
    EXPECT_TRUE(g.m->capture_mode);
    EXPECT_EQ(g.m->SAVE_PATH, "prueba.json");
    EXPECT_TRUE(g.m->game_started);
    // Stands in for the screen grab with a 4 by 4 image, so the test needs no graphics context. It
    // must be set before the frames run, because the capture happens during them and then ends the
    // program with code 0.
    g.m->capture_screen = [] { return std::optional<eng::Image>(eng::Image(4, 4)); };
    g.run_to_end();
    EXPECT_EQ(g.m->quit_code(), 0);
    EXPECT_LT(g.m->run_t, 7.1);  // long before the self-check ends
    EXPECT_TRUE(g.printed("[captura] jugadores=1"));
    EXPECT_FALSE(g.printed("[prueba] FIN OK"));
}

// Without the self-check the capture has its own file; with both switches, as in the test above,
// the self-check's file is used.
TEST(RunMode, CaptureAlonePlaysOnASaveOfItsOwn) {
    Game g({"--captura"});
    EXPECT_TRUE(g.m->game_started);
    EXPECT_EQ(g.m->SAVE_PATH, "captura.json");
    EXPECT_FALSE(g.m->menu);
}

// The save path is the ordinary one and not prueba.json, and 400 frames pass with no quit code, so
// the self-check is not running behind the join.
TEST(RunMode, AJoinAddressWinsOverTheSelfCheck) {
    Game g({"--prueba", "--unir=127.0.0.1:" + std::to_string(vqtest::free_port())});
    EXPECT_TRUE(g.m->game_started);
    EXPECT_EQ(g.m->SAVE_PATH, "rozud_urorev.json");
    EXPECT_EQ(g.frames(400), 400);
    EXPECT_FALSE(g.m->quit_code());
}

TEST(RunMode, AutoJoinFallsBackToTheOnlineServer) {
    Game g({"--unir=auto"});
    g.frames(1);
    EXPECT_FALSE(g.m->game_started);  // the home network is searched for 2 s first
    // Enough frames to get past the search. Finding no server at home is not an error: the game
    // starts anyway and the HUD names the online server it is trying.
    g.frames(130);
    EXPECT_TRUE(g.printed("[red] servidor en la red de casa: no encontrado"));
    EXPECT_TRUE(g.m->game_started);
    ASSERT_TRUE(g.m->hud);
    bool shown = false;
    for (const auto& l : g.m->hud->lines)
        shown |= l.text == "Conectando a " + g.m->online_server + "…";
    EXPECT_TRUE(shown);
}

TEST(RunMode, BotAndCaptureFlagsComeFromTheSwitches) {
    Game g({"--bot", "--captura"});
    EXPECT_TRUE(g.m->bot_mode);
    EXPECT_TRUE(g.m->capture_mode);
    // Made while the first game is still alive with both flags on, which shows that the flags
    // belong to each root and are not shared.
    Game plain({});
    EXPECT_FALSE(plain.m->bot_mode);
    EXPECT_FALSE(plain.m->capture_mode);
}

// The order carries rules. The preset comes after setup_world because it needs the environment to
// act on, and the city, scenery and coast builds all stand between seed_city and seed_clock, so
// that they draw from the fixed seed and play afterwards does not.
TEST(CreationStep, RunsItsStepsInOrder) {
    Game g({}, true);
    std::vector<std::string> expected{
        "switches",   "inputs",         "weapon_inputs", "setup_world",      "quality",
        "seed_city",  "city.build",     "city.build_ramps", "city.build_atms", "city.build_props",
        "scenery.build", "coast.build", "seed_clock",    "net",              "name_hour",
        "menu"};
    EXPECT_EQ(g.m->trace, expected);
    // The lighting first, then the world's objects in creation order, the network layer after them.
    std::vector<std::string> names;
    for (auto& c : g.m->children()) names.push_back(c->name());
    EXPECT_EQ(names, (std::vector<std::string>{"WorldEnvironment", "Sun", "PostLayer", "City", "Scenery", "Coast",
                                               "Net", "Menu"}));
    auto* sc = g.m->find_child_of_type<vq::scenery>(false);
    ASSERT_TRUE(sc);
    EXPECT_EQ(sc->city.get(), g.m->city.get());
    EXPECT_EQ(sc->main, g.m);
    EXPECT_EQ(g.m->city->main, g.m);
    EXPECT_EQ(g.m->coast->main, g.m);
    EXPECT_EQ(g.m->net->main, g.m);
}

// Hosting is the last step, straight after the network layer, so neither name_hour nor the menu is
// reached.
TEST(CreationStep, DedicatedServerStopsAfterHosting) {
    Game g({"--servidor", vqtest::port_switch(vqtest::free_port())}, true);
    ASSERT_GE(g.m->trace.size(), 2u);
    EXPECT_EQ(g.m->trace[g.m->trace.size() - 2], "net");
    EXPECT_EQ(g.m->trace.back(), "server");
}

TEST(WorldBuild, NothingButTheBuildsDrawsFromTheSeededGenerator) {
    // The same builds run alone under the seed give the generator the main's world build left.
    eng::rng().set_seed(vq::main::CITY_SEED);
    {
        vq::city c;
        c.build();
        c.build_ramps();
        c.build_atms();
        c.build_props();
        vq::scenery s;
        s.build();
        vq::coast co;
        co.build(&c);
    }
    // A copy, since the games made below seed and advance the shared generator again.
    eng::Random alone = eng::rng();
    uint64_t alone_draws = eng::rng().draws();

    // The second round uses up 17 numbers first, so it passes only if the root seeds the generator
    // itself before building.
    for (int before : {0, 17}) {
        for (int i = 0; i < before; ++i) eng::rng().raw();
        Game g({});
        EXPECT_EQ(g.m->world_draws, alone_draws);
        // Copies again, so that drawing does not disturb the saved states. An equal count of draws
        // and an equal next number mean both generators stand at the same point; a new draw added
        // between the builds would break this.
        eng::Random a = alone, b = g.m->world_rng_end;
        EXPECT_EQ(a.raw(), b.raw());
        // Right after the build the generator is reseeded from the clock.
        EXPECT_NE(eng::rng().seed(), vq::main::CITY_SEED);
    }
}

// Levels are held between 0 and 5, so 7 becomes 5 and -1 becomes 0. The escape timer goes back to
// 0 on each call, even when the level stays the same, as the second call with 2 shows.
TEST(WantedLevel, IsClampedAndEveryCallRestartsTheEscape) {
    Game g({});
    struct Case {
        int in, out;
    } cases[] = {{7, 5}, {-1, 0}, {3, 3}, {5, 5}, {0, 0}};
    for (auto c : cases) {
        g.m->escape_t = 4.0;
        g.m->set_wanted(c.in);
        EXPECT_EQ(g.m->wanted, c.out);
        EXPECT_EQ(g.m->escape_t, 0.0);
    }
    g.m->set_wanted(2);
    g.m->escape_t = 1.5;
    g.m->set_wanted(2);
    EXPECT_EQ(g.m->escape_t, 0.0);
}

TEST(SharedState, StartsWithTheDocumentedValues) {
    Game g({});
    EXPECT_EQ(g.m->stats.size(), 21u);
    for (const auto& [k, v] : g.m->stats) EXPECT_EQ(v, 0) << k;
    // The entries in stats are all 0, yet this gives 1, so the default difficulty comes from
    // stat() and not from the map. An unknown name gives 0.
    EXPECT_EQ(g.m->stat("dificultad"), 1);
    EXPECT_EQ(g.m->stat("nada"), 0);
    EXPECT_EQ(g.m->skin, "criminalMaleA");
    EXPECT_EQ(g.m->quality, 2);
    EXPECT_EQ(g.m->garajes.size(), 2u);
    EXPECT_TRUE(g.m->garajes[0].is_null());
    EXPECT_TRUE(g.m->job.is_null());
    EXPECT_EQ(vq::main::RANKS.back().xp, 20000);
    EXPECT_STREQ(vq::main::RADIOS[3], "Neón 88 · synthwave");
}

// Looks for each expected binding among those the action has, so extra bindings do not fail the
// test. Forward and back share axis 1 with opposite signs, but each also has an axis of its own, 5
// and 4.
TEST(InputSetUp, BindsTheRootsActionsToKeysAndGamepad) {
    Game g({});
    const eng::Input& in = g.tree.input();
    struct Case {
        const char* action;
        std::vector<eng::InputBinding> expected;
    } cases[] = {
        {"forward",
         {eng::InputBinding::key('w'), eng::InputBinding::key(0x40000052), eng::InputBinding::joy_axis(1, -1),
          eng::InputBinding::joy_axis(5, 1)}},
        {"back",
         {eng::InputBinding::key('s'), eng::InputBinding::key(0x40000051), eng::InputBinding::joy_axis(1, 1),
          eng::InputBinding::joy_axis(4, 1)}},
        {"jump", {eng::InputBinding::key(' '), eng::InputBinding::joy_button(0)}},
        {"pause", {eng::InputBinding::key(27), eng::InputBinding::joy_button(6)}},
        {"radio", {eng::InputBinding::key('r'), eng::InputBinding::joy_button(10)}},
        {"punch", {eng::InputBinding::key('q'), eng::InputBinding::joy_button(1)}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(in.has_action(c.action)) << c.action;
        auto got = in.bindings(c.action);
        for (const auto& b : c.expected)
            EXPECT_NE(std::find(got.begin(), got.end(), b), got.end()) << c.action << " " << b.code;
    }
    for (const char* a : {"left", "right", "sprint", "interact", "vehicle", "horn"}) EXPECT_TRUE(in.has_action(a)) << a;
}

TEST(InputSetUp, AnActionThatExistsKeepsItsBindingsAndGetsTheRootsOnesAdded) {
    eng::SceneTree tree;
    // Bound before the root exists, so its set-up meets an action that is already there and must
    // add to it, not replace it. The root's own key must then appear exactly once.
    tree.input().bind("horn", eng::InputBinding::key('j'));
    auto* m = tree.root()->make_child<vq::main>(std::vector<std::string>{});
    auto got = tree.input().bindings("horn");
    EXPECT_NE(std::find(got.begin(), got.end(), eng::InputBinding::key('j')), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), eng::InputBinding::key('h')), got.end());
    EXPECT_EQ(std::count(got.begin(), got.end(), eng::InputBinding::key('h')), 1);
    (void)m;
}

TEST(WorldBuild, TwoRunsGiveTheSameListsInTheSameOrder) {
    auto lists = [](int draws_before) {
        // Moves the shared generator by a different amount in each run, so equal lists show that
        // the build starts from its own seed. The numbers are compared exactly, with no tolerance,
        // and in order.
        for (int i = 0; i < draws_before; ++i) eng::rng().raw();
        Game g({});
        std::vector<float> out;
        for (const auto& s : g.m->city->rob_spots) out.insert(out.end(), {s.pos.x, s.pos.y, s.pos.z});
        for (const auto& s : g.m->city->parked_spots) out.insert(out.end(), {s.pos.x, s.pos.z, s.rot});
        for (const auto& p : g.m->city->pois) out.insert(out.end(), {p.pos.x, p.pos.y, p.pos.z});
        return out;
    };
    EXPECT_EQ(lists(0), lists(5));
}

// The career layer exists in all three modes; what differs is the flag, which is off when joining
// a server because that is ordinary play.
TEST(QuietFlag, HoldsBackTheCareerLayerInTheSelfCheckAndCapture) {
    for (auto [sw, quiet] : {std::pair{"--prueba", true}, std::pair{"--captura", true}, std::pair{"--unir=127.0.0.1:1", false}}) {
        Game g({sw});
        ASSERT_TRUE(g.m->mega) << sw;
        EXPECT_EQ(g.m->mega->quiet, quiet) << sw;
    }
}
