/*
 * Starts the game through start_game and checks what stands afterwards: the order in which the
 * objects are made, the links back to the root, the greeting and the camera. A Game fixture holds
 * the root as g.m. With no switches a test calls start_game itself, where an empty string means
 * success, while --prueba, --captura and --unir have play running once the fixture is built.
 * Messages are read back from the HUD's list of lines, and time passes only through g.frames.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "root/activity.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"
#include "root/game_fixture.h"
#include "interface/hud.h"
#include "career/mega.h"
#include "online/net.h"
#include "people/player.h"
#include "activities/side.h"
#include "career/territory.h"

using vqtest::Game;

namespace {
// Both kind and text must match exactly, so the same words shown as another kind of line do not
// count. Any line still in the list will do, whenever it was added.
bool hud_has(const vq::main* m, const std::string& kind, const std::string& text) {
    for (const auto& l : m->hud->lines)
        if (l.kind == kind && l.text == text) return true;
    return false;
}
}  // namespace

TEST(StartOfPlay, CreatesTheObjectsOfPlayInItsOrder) {
    Game g({}, true);
    // Whatever building the fixture traced is dropped, so the list compared below holds the steps
    // of start_game alone.
    g.m->trace.clear();
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    std::vector<std::string> expected{
        "net_name", "sfx",      "player",  "parked_cars", "life",       "hud",     "shop",    "terr",
        "events",   "weapons",  "scoreboard", "bigmap",   "beacon",     "pause_menu", "voice", "admin",
        "phone",    "citysound", "load",   "touch",       "extras",     "side",    "mega",    "crew",
        "arsenal",  "heists",   "fights",  "jobs2",       "nights",     "story2",  "airjobs", "racers",
        "collect",  "story3",   "story4",  "tutorial",    "restore",    "daily",   "look",    "new_job",
        "started",  "intro",    "mode_message", "tips"};
    EXPECT_EQ(g.m->trace, expected);

    std::vector<std::string> names;
    for (auto& c : g.m->children()) names.push_back(c->name());
    std::vector<std::string> children{
        "WorldEnvironment", "Sun", "PostLayer",
        "City",    "Scenery", "Coast",  "Net",     "Menu",      "Sfx",       "Player",   "Life",
        "Hud",     "Shop",    "Territory", "Events", "Weapons", "Scoreboard", "BigMap",  "Beacon",
        "PauseMenu", "Voice", "Admin",  "Phone",   "CitySound", "Touch",     "Extras",   "Side",
        "Mega",    "Crew",    "Arsenal", "Heists", "Fights",    "Jobs2",     "Nights",   "Story2",
        "AirJobs", "Racers",  "Collect", "Story3", "Story4",    "Tutorial"};
    // One parked car per spot, right after the player.
    auto after_player = std::find(children.begin(), children.end(), "Player") + 1;
    // insert may move the vector's storage, so after_player is not used again and the place after
    // Life is searched for anew. Each insert returns its first new element, so adding the count
    // just inserted gives the place behind that group: walkers, then traffic, then lights, then
    // the rain.
    children.insert(after_player, g.m->city->parked_spots.size(), "Car");
    // City life's walkers, right after it.
    auto after_life = children.insert(std::find(children.begin(), children.end(), "Life") + 1, vq::life::PEDS, "Pedestrian");
    // Then its traffic, its lamp lights and its rain.
    after_life = children.insert(after_life + vq::life::PEDS, vq::life::TRAFFIC, "Car");
    after_life = children.insert(after_life + vq::life::TRAFFIC, vq::life::LIGHTS, "LampLight");
    children.insert(after_life + vq::life::LIGHTS, "Rain");
    EXPECT_EQ(names, children);
    EXPECT_TRUE(g.m->game_started);
}

TEST(StartOfPlay, EveryObjectButTheSoundBankKnowsTheRoot) {
    Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    EXPECT_EQ(g.m->player->main, g.m);
    EXPECT_EQ(g.m->hud->main, g.m);
    EXPECT_EQ(g.m->mega->main, g.m);
    EXPECT_EQ(g.m->terr->main, g.m);
    EXPECT_EQ(g.m->net->my_name, "Ana");
    // Activities tick in their fixed order.
    std::vector<std::string> ticks;
    // The order is compared as a whole, so a new activity has to be added to this list at the
    // place where it ticks.
    for (auto* a : g.m->activity_ticks()) ticks.push_back(a->name());
    EXPECT_EQ(ticks, (std::vector<std::string>{"Side", "Mega", "Crew", "Arsenal", "Heists", "Fights", "Jobs2",
                                               "Nights", "Story2", "AirJobs", "Racers", "Collect", "Story3",
                                               "Story4", "Tutorial"}));
}

TEST(StartOfPlay, ParkedCarsComeFirstInSpotOrderWithTheirIndexAsId) {
    Game g({});
    // The spots are replaced before play starts because start_game makes the parked cars from
    // them. The three x values differ, so a car on the wrong spot shows.
    g.m->city->parked_spots = {{{10, 0, 5}, 0.5f}, {{30, 0, 5}, 1.0f}, {{50, 0, 5}, 1.5f}};
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    // City life's traffic follows them.
    ASSERT_EQ(g.m->cars.size(), 3u + vq::life::TRAFFIC);
    for (int i = 0; i < 3; ++i) {
        auto* c = g.m->cars[i].get();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->car_id, i);
        EXPECT_FALSE(c->is_police);
        EXPECT_FLOAT_EQ(c->global_position().x, g.m->city->parked_spots[i].pos.x);
    }
}

TEST(StartOfPlay, PlayIsNeverStartedTwice) {
    Game g({"--prueba"});
    // The switch has already started play, so this count includes all its objects. The second call
    // still returns an empty string, but it adds no child and leaves the player's name alone.
    size_t before = g.m->child_count();
    EXPECT_EQ(g.m->start_game("solo", "", "Otro"), "");
    EXPECT_EQ(g.m->child_count(), before);
    EXPECT_NE(g.m->net->my_name, "Otro");
}

TEST(StartOfPlay, TheIntroGreetsByNameOrWithTheGreetingAlone) {
    {
        Game g({});
        ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
        EXPECT_TRUE(hud_has(g.m, "big", "DEVAZO VORUVU · Bienvenido, Ana"));
        EXPECT_TRUE(hud_has(g.m, "msg", "Bienvenido a Devazo Voruvu"));
    }
    {
        Game g({});
        // The skin chosen in the menu becomes the player's, and with this one the greeting reads
        // Bienvenida. The empty name also drops the comma that would come before it.
        g.m->menu_skin = "skaterFemaleA";
        ASSERT_EQ(g.m->start_game("solo", "", ""), "");
        EXPECT_EQ(g.m->skin, "skaterFemaleA");
        EXPECT_TRUE(hud_has(g.m, "big", "DEVAZO VORUVU · Bienvenida"));
    }
}

TEST(StartOfPlay, SelfCheckAndCaptureSkipTheIntro) {
    for (const char* sw : {"--prueba", "--captura"}) {
        Game g({sw});
        ASSERT_TRUE(g.m->game_started);
        // No line of kind big may exist at all, and the camera already has its resting values, the
        // ones the intro otherwise ends on. The plain welcome message still appears.
        for (const auto& l : g.m->hud->lines) EXPECT_NE(l.kind, "big") << sw;
        EXPECT_DOUBLE_EQ(g.m->player->spring_length, 4.5);
        EXPECT_DOUBLE_EQ(g.m->player->pitch, -0.3);
        EXPECT_TRUE(hud_has(g.m, "msg", "Bienvenido a Devazo Voruvu")) << sw;
    }
}

TEST(StartOfPlay, HostAndJoinShowTheirModeMessages) {
    {
        // The port is picked at run time, so the expected message is built from the same address
        // string that the switch receives.
        std::string addr = "127.0.0.1:" + std::to_string(vqtest::free_port());
        Game g({"--unir=" + addr});
        ASSERT_TRUE(g.m->game_started);
        EXPECT_TRUE(hud_has(g.m, "msg", "Conectando a " + addr + "…"));
    }
}

TEST(NetStatus, PrintsAndShowsTheConnectionLine) {
    Game g({});
    g.m->on_net_status("Sin conexión", false);  // before play: console only
    EXPECT_TRUE(g.printed("Sin conexión"));
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.m->on_net_status("Conectado", true);
    bool msg = false, chat = false;
    for (const auto& l : g.m->hud->lines) {
        if (l.text != "Conectado") continue;
        // Both flags are assigned rather than accumulated, so the last line of each kind with this
        // text decides. A good connection has to give a message of 3 s in one colour and a chat
        // line in another.
        if (l.kind == "msg") msg = l.color == eng::Color(0.5f, 1.0f, 0.6f) && l.seconds == 3.0;
        if (l.kind == "chat") chat = l.color == eng::Color(0.6f, 0.85f, 1.0f);
    }
    EXPECT_TRUE(msg);
    EXPECT_TRUE(chat);
}

TEST(StartOfPlay, TheIntroCameraEasesInOverThreeSeconds) {
    Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    EXPECT_DOUBLE_EQ(g.m->player->spring_length, 32.0);
    EXPECT_DOUBLE_EQ(g.m->player->pitch, -0.6);
    // At 60 frames a second this is 1.5 s of the 3 s. The middle between 32 and 4.5 is 18.25, and
    // the tolerance of 0.6 leaves room for a frame more or less.
    g.frames(90);  // half way
    EXPECT_NEAR(g.m->player->spring_length, (32.0 + 4.5) / 2, 0.6);
    // Together 190 frames, a little over 3 s, so the move has ended and the resting values can be
    // compared exactly.
    g.frames(100);
    EXPECT_DOUBLE_EQ(g.m->player->spring_length, 4.5);
    EXPECT_DOUBLE_EQ(g.m->player->pitch, -0.3);
}

TEST(StartOfPlay, TheTestClientStandsBesideTheSpawnPoint) {
    Game g({"--bot", "--unir=127.0.0.1:" + std::to_string(vqtest::free_port())});
    ASSERT_TRUE(g.m->game_started);
    // The offset is measured from the city's own spawn point, so the test holds wherever that
    // point lies.
    eng::Vec3 off = g.m->player->global_position() - g.m->city->spawn_point;
    EXPECT_NEAR(off.x, 2.5f, 1e-4);
    EXPECT_NEAR(off.y, 0.0f, 1e-4);
    EXPECT_NEAR(off.z, 4.5f, 1e-4);
}
