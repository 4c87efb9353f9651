/*
 * Tests the start menu's whole round trip: settings file to fields, fields to a started game, and
 * back to the file. Alone runs a menu in a bare tree for what it shows by itself, while Game
 * brings up the root object for tests in which a start must succeed, fail or save. The settings
 * live in a per-user folder, so a test that needs a prepared file writes it before the menu is
 * created. The helpers at the top hold the expected defaults, which both missing and damaged files
 * must lead to.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <regex>
#include <string>

#include <fmt/format.h>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "root/game_fixture.h"
#include "root/main.h"
#include "interface/menu.h"
#include "people/character.h"
#include "root/main.h"
#include "online/net.h"
#include "net/multiplayer.h"
#include "os/files.h"
#include "os/json.h"
#include "os/safe_write.h"
#include "ui/ui.h"

using vqtest::Game;

namespace {

// A menu alone in a tree with a per-user folder of its own, after its first frame.
struct Alone {
    std::string dir;
    eng::SceneTree tree;
    // The loop holds on to the tree, so it is declared after it: members are built in this order
    // and destroyed in reverse, and the tree outlives its loop.
    eng::MainLoop loop{tree};
    vq::menu* m = nullptr;
    // A null pointer means no settings file at all, while a pointer to an empty string creates an
    // empty file. The two are different cases and both are tested.
    explicit Alone(const std::string* prefs = nullptr) {
        char tmpl[] = "/tmp/vq_menu_XXXXXX";
        dir = mkdtemp(tmpl);
        eng::set_user_data_dir(dir);
        if (prefs) {
            // A constructor cannot use the ASSERT macros, because they return from the function
            // with a value expression, so a failed write is reported here without stopping the
            // test.
            EXPECT_EQ(eng::write_file_safely(eng::user_path("ajustes.json"), *prefs), "");
        }
        loop.set_virtual_clock(true);
        m = tree.root()->make_child<vq::menu>();
        // The first frame runs here, so tests that count frames start with one already spent.
        loop.iteration();
    }
    ~Alone() {
        eng::set_user_data_dir("");
        eng::remove_path(dir, true);
    }
};

// Accepts Jugador100 to Jugador999. The pattern must match the whole text, so Jugador1234 fails
// there, while Jugador042 passes the pattern and is turned down by the range check because 42 is
// below 100.
bool is_drawn_name(const std::string& s) {
    std::smatch mt;
    static const std::regex re("Jugador([0-9]{3})");
    if (!std::regex_match(s, mt, re)) return false;
    int n = std::stoi(mt[1].str());
    return n >= 100 && n <= 999;
}

// Pass -1 to require that no look is pressed; all four buttons must then be dimmed to 0.55. The
// ASSERT inside leaves just this helper, so the calling test goes on after a missing button.
void expect_only_pressed(const vq::menu& m, int which) {
    for (int i = 0; i < 4; ++i) {
        const eng::Button* b = m.look_buttons[static_cast<size_t>(i)].get();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->button_pressed(), i == which) << i;
        EXPECT_FLOAT_EQ(b->alpha(), i == which ? 1.0f : 0.55f) << i;
    }
}

void expect_defaults(const vq::menu& m) {
    EXPECT_TRUE(is_drawn_name(m.name_field->text())) << m.name_field->text();
    EXPECT_EQ(m.addr_field->text(), vq::main::ONLINE_SERVER);
    EXPECT_EQ(m.chosen_look, "criminalMaleA");
    expect_only_pressed(m, 0);
}

// A missing file and an empty one both read as an empty string here. A test that must prove that
// nothing was written has to ask for the file's presence itself.
std::string saved_text(const Game& g) { return eng::read_file_text(g.user_dir + "/ajustes.json").value_or(""); }

}  // namespace

TEST(StartMenu, WithoutASettingsFileShowsADrawnNameTheOnlineServerAndTheFirstLook) {
    Alone a;
    expect_defaults(*a.m);
    EXPECT_EQ(a.m->status->text(), "");
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a prefix test.
    EXPECT_EQ(a.m->tip_label->text().rfind("Consejo: ", 0), 0u);
}

TEST(StartMenu, SettingsFileFillsTheFieldsAndItsLookWinsOverTheDefault) {
    struct Case {
        std::string file;
        std::string name, addr, look;
        int pressed;  // -1: none
    };
    // The rows cover a full set of valid values, a retired server address that is replaced, an
    // unknown look that is kept with no button pressed, an empty look that falls back to the
    // first, and a name of more than 20 characters that is cut to 20.
    const Case cases[] = {
        {R"({"name":"Ana","addr":"10.0.0.7:9000","skin":"skaterFemaleA"})", "Ana", "10.0.0.7:9000", "skaterFemaleA", 2},
        {R"({"name":"Bea","addr":"juego.devazo-online.es:30120","skin":"cyborgFemaleA"})", "Bea",
         vq::main::ONLINE_SERVER, "cyborgFemaleA", 3},
        {R"({"skin":"robotX"})", "", vq::main::ONLINE_SERVER, "robotX", -1},
        {R"({"name":"Cris","skin":""})", "Cris", vq::main::ONLINE_SERVER, "criminalMaleA", 0},
        {R"({"name":"UnNombreDemasiadoLargoParaElCampo"})", "UnNombreDemasiadoLar", vq::main::ONLINE_SERVER,
         "criminalMaleA", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Alone a(&c.file);
        // An empty expected name stands for a drawn one, whose number differs from run to run and
        // can be checked for its form alone.
        if (c.name.empty())
            EXPECT_TRUE(is_drawn_name(a.m->name_field->text()));
        else
            EXPECT_EQ(a.m->name_field->text(), c.name);
        EXPECT_EQ(a.m->addr_field->text(), c.addr);
        EXPECT_EQ(a.m->chosen_look, c.look);
        expect_only_pressed(*a.m, c.pressed);
    }
}

TEST(StartMenu, ASettingsFileThatIsNoObjectChangesNothing) {
    // These are an object cut off after its first entry, an array, an empty file and a bare
    // string. The last one is valid JSON, so parsing successfully is not enough for the settings
    // to be used.
    for (std::string file : {"{\"name\":\"Ana\",", "[\"Ana\"]", "", "\"Ana\""}) {
        SCOPED_TRACE(file);
        Alone a(&file);
        expect_defaults(*a.m);
    }
}

TEST(StartMenu, TipsStepOneToThreeAheadEveryFiveSecondsAndFadeIn) {
    Alone a;
    int first = a.m->tip;
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 2);
    EXPECT_EQ(a.m->tip_label->text(), std::string("Consejo: ") + vq::menu::TIPS[static_cast<size_t>(first)]);
    int last = first;
    for (int k = 0; k < 6; ++k) {
        // 300 frames make up the five seconds between tips, at 60 frames to the second. The frame
        // already spent in the constructor puts each check just after a change rather than right
        // on its edge.
        for (int i = 0; i < 300; ++i) a.loop.iteration();
        // There are 14 tips and the index wraps round. Going from 13 to 1 gives (1 - 13 + 14) % 14
        // = 2; without the added 14 the remainder would be negative.
        int step = (a.m->tip - last + 14) % 14;
        EXPECT_GE(step, 1);
        EXPECT_LE(step, 3);
        EXPECT_LT(a.m->tip_label->alpha(), 0.2f);  // just changed
        last = a.m->tip;
    }
    // Forty frames are two thirds of a second: long enough for the fade to finish, and far short
    // of the next tip.
    for (int i = 0; i < 40; ++i) a.loop.iteration();
    EXPECT_FLOAT_EQ(a.m->tip_label->alpha(), 1.0f);
}

TEST(StartMenu, ABlankNameAndABlankOrRetiredAddressStartWithADrawnNameAndTheOnlineServer) {
    // The addresses are blank, or spellings of the retired server: bare, with spaces and a port,
    // and as a web socket URL with a path. Each has to be recognised despite its form.
    for (const char* addr : {"", "   ", "juego.devazo-online.es", " juego.devazo-online.es:30120 ",
                             "wss://juego.devazo-online.es/vorsa-ws"}) {
        SCOPED_TRACE(addr);
        Game g({});
        ASSERT_TRUE(g.m->menu);
        vq::menu* m = g.m->menu.get();
        m->name_field->set_text("   ");
        m->addr_field->set_text(addr);
        m->_start("solo");
        ASSERT_TRUE(g.m->game_started);
        auto j = eng::json_parse_object(saved_text(g));
        ASSERT_TRUE(j.has_value());
        EXPECT_TRUE(is_drawn_name(eng::json_str(*j, "name"))) << eng::json_str(*j, "name");
        // The name in the file must be the one the network object uses. Drawing once for each
        // would pass the form check above and still fail here.
        EXPECT_EQ(eng::json_str(*j, "name"), g.m->net->my_name);
        EXPECT_EQ(eng::json_str(*j, "addr"), g.m->online_server);
    }
}

TEST(StartMenu, AFailedStartShowsTheErrorAndKeepsTheMenuAsItWas) {
    eng::Multiplayer other;
    // Port 0 lets the system choose a free port. This object stays alive to the end of the test
    // and keeps that port taken, so hosting on it has to fail.
    ASSERT_EQ(other.host(0, {}, "127.0.0.1"), "");
    Game g({});
    g.m->net->PORT = other.port();
    vq::menu* m = g.m->menu.get();
    ASSERT_NE(m, nullptr);
    g.frames(1);
    m->name_field->set_text("Ana");
    m->addr_field->set_text("10.0.0.7");
    m->_pick_look("skaterMaleA");
    // A leftover backup address is planted so that the check after the failed start can show that
    // the start cleared it.
    g.m->join_backups = {"ws://127.0.0.1:1"};

    m->_start("host");
    g.frames(2);
    ASSERT_TRUE(g.m->menu);
    EXPECT_EQ(m->status->text(),
              fmt::format("No se pudo abrir el puerto {} (¿ya hay un servidor abierto?)", other.port()));
    EXPECT_FALSE(g.m->game_started);
    EXPECT_EQ(m->name_field->text(), "Ana");
    EXPECT_EQ(m->addr_field->text(), "10.0.0.7");
    EXPECT_TRUE(g.m->join_backups.empty());
    EXPECT_EQ(g.m->menu_skin, "skaterMaleA");
    // The file is read directly because a failed start must not create it at all. The chosen look,
    // by contrast, has already reached the root object by then.
    EXPECT_FALSE(eng::read_file_text(g.user_dir + "/ajustes.json").has_value());

    // Another try once the port is free.
    g.m->net->PORT = vqtest::free_port();
    m->_start("host");
    EXPECT_TRUE(g.m->game_started);
}

TEST(StartMenu, AStartThatWorksSavesNameAddressAndLookInThatOrderAndFreesTheMenu) {
    Game g({});
    vq::menu* m = g.m->menu.get();
    ASSERT_NE(m, nullptr);
    g.frames(1);
    m->name_field->set_text("  Ana  ");
    m->addr_field->set_text(" 192.168.1.20 ");
    m->_pick_look("robotX");  // not one of the four: handed on unchanged
    m->_start("solo");
    // Comparing the complete text fixes the key order and the one-space indentation as well as the
    // values, and shows that the spaces around name and address were trimmed.
    EXPECT_EQ(saved_text(g), "{\n \"name\": \"Ana\",\n \"addr\": \"192.168.1.20\",\n \"skin\": \"robotX\"\n}");
    EXPECT_EQ(g.m->menu_skin, "robotX");
    // The menu goes away by the end of the next frame, not necessarily within _start, so the raw
    // pointer m must not be used beyond this point.
    g.frames(1);
    EXPECT_FALSE(g.m->menu);
}

TEST(StartMenu, ClickingALookPicksItAndClickingItAgainKeepsItPicked) {
    Alone a;
    a.m->look_buttons[3]->click();
    EXPECT_EQ(a.m->chosen_look, "cyborgFemaleA");
    expect_only_pressed(*a.m, 3);
    // A second click on a toggle button would normally release it. The menu has to press it again,
    // or no look would appear chosen.
    a.m->look_buttons[3]->click();
    EXPECT_EQ(a.m->chosen_look, "cyborgFemaleA");
    expect_only_pressed(*a.m, 3);
}

TEST(StartMenu, ADamagedSettingsFileGivesTheDefaultsAndIsSetAsideBeforeItIsReplaced) {
    // The text is valid JSON nested 100,000 levels deep, which could exhaust the stack of a parser
    // that recurses without a limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string label, text;
    };
    std::vector<Case> cases;
    for (const char* key : {"name", "addr", "skin"})
        cases.push_back({std::string("brackets in ") + key, std::string("{\"") + key + "\": " + deep + "}"});
    // The shift gives 10 * 1,048,576 = 10,485,760 characters in the name, so this file is well
    // formed and damaged by its size alone.
    cases.push_back({"10 MB", R"({"name": ")" + std::string(10u << 20, 'n') + "\"}"});
    cases.push_back({"broken", "{\"name\": \"Ana\""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char tmpl[] = "/tmp/vq_menu_XXXXXX";
        std::string dir = mkdtemp(tmpl);
        eng::set_user_data_dir(dir);
        ASSERT_EQ(eng::write_file_safely(dir + "/ajustes.json", c.text), "");
        {
            // A plain start: the menu reads its settings before anything else.
            Game g({}, false, /*keep_user_dir=*/true);
            vq::menu* m = g.m->menu.get();
            ASSERT_NE(m, nullptr);
            g.frames(1);
            EXPECT_TRUE(is_drawn_name(m->name_field->text())) << m->name_field->text();
            EXPECT_EQ(m->addr_field->text(), g.m->online_server);
            EXPECT_EQ(m->chosen_look, "criminalMaleA");
            // Reading leaves the damaged file in place byte for byte. It is moved to its second
            // name by the start below, when new settings are about to take its place.
            EXPECT_EQ(eng::read_file_text(dir + "/ajustes.json"), c.text);
            m->name_field->set_text("Ana");
            m->_start("solo");
            EXPECT_EQ(eng::read_file_text(dir + "/ajustes.json.dañada"), c.text);
            auto now = eng::json_read_file(dir + "/ajustes.json");
            ASSERT_TRUE(now.has_value());
            EXPECT_EQ(eng::json_str(*now, "name"), "Ana");
        }
        // The inner block has ended, so the game is already destroyed when its folder is detached
        // and removed.
        eng::set_user_data_dir("");
        eng::remove_path(dir, true);
    }
}

TEST(StartMenu, SettingsTextsAreCutToTheirLimitsAndUnknownKeysSurviveTheNextStart) {
    // Doubled braces are how fmt writes a literal brace; the single pairs take the three texts of
    // 5,000 characters, each well beyond its limit.
    const std::string file = fmt::format(R"({{"name": "{}", "addr": "{}", "skin": "{}", "otra": [1, "dos"]}})",
                                         std::string(5000, 'N'), std::string(5000, 'a'), std::string(5000, 's'));
    Alone a(&file);
    EXPECT_EQ(a.m->name_field->text(), std::string(vq::menu::NAME_LIMIT, 'N'));
    EXPECT_EQ(a.m->addr_field->text(), std::string(vq::menu::ADDR_LIMIT, 'a'));
    EXPECT_EQ(a.m->chosen_look, std::string(vq::menu::LOOK_LIMIT, 's'));

    Game g({});
    ASSERT_EQ(eng::write_file_safely(g.user_dir + "/ajustes.json", R"({"otra": [1, "dos"], "name": "x"})"), "");
    vq::menu* m = g.m->menu.get();
    ASSERT_NE(m, nullptr);
    g.frames(1);
    m->name_field->set_text("Ana");
    m->addr_field->set_text("1.2.3.4");
    m->_pick_look("skaterMaleA");
    m->_start("solo");
    // The three known keys come first in their fixed order, although the file had the unknown key
    // in front. That key keeps its value and follows them, and the old name is replaced.
    EXPECT_EQ(saved_text(g), "{\n \"name\": \"Ana\",\n \"addr\": \"1.2.3.4\",\n \"skin\": \"skaterMaleA\",\n"
                             " \"otra\": [\n  1,\n  \"dos\"\n ]\n}");
}

TEST(StartMenu, ALookThatIsNoneOfTheFourNeverBecomesThePlayersSkin) {
    const std::string prefs = R"({"name":"Ana","skin":"robotX"})";
    char tmpl[] = "/tmp/vq_menu_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    eng::set_user_data_dir(dir);
    ASSERT_EQ(eng::write_file_safely(eng::user_path("ajustes.json"), prefs), "");
    {
        Game g({}, false, true);
        vq::menu* m = g.m->menu.get();
        ASSERT_NE(m, nullptr);
        g.frames(1);
        ASSERT_EQ(m->chosen_look, "robotX");  // the menu itself hands it on
        m->_start("solo");
        ASSERT_TRUE(g.m->game_started);
        // The value passes through two stages: the menu's choice is recorded unchanged, and the
        // check against the known looks takes effect in the skin the game uses.
        EXPECT_EQ(g.m->menu_skin, "robotX");
        EXPECT_EQ(g.m->skin, "criminalMaleA");
    }
    eng::remove_path(dir, true);
}

TEST(SavedLook, ASkinOutsideTheGamesLooksReadsAsTheDefault) {
    // The last entry is a valid look with a trailing space, so the comparison has to be exact,
    // with no trimming. The path-like entry must not get through as a name either.
    for (const char* skin : {"robotX", "../../ajustes", "criminalMaleA "}) {
        vq::SaveRecord r;
        from_json(nlohmann::json{{"skin", skin}}, r);
        EXPECT_EQ(r.skin, "criminalMaleA") << skin;
    }
    // The other half of the rule: a filter that turned everything into the default would pass the
    // loop above but fail here.
    for (const char* skin : vq::character::SKINS) {
        vq::SaveRecord r;
        from_json(nlohmann::json{{"skin", skin}}, r);
        EXPECT_EQ(r.skin, skin);
    }
}

TEST(StartMenu, ACommandLineJoinThatFailsAtOnceOpensTheMenuWithTheError) {
    Game g({"--unir=ftp://nadie.invalid"});
    EXPECT_FALSE(g.m->game_started);
    ASSERT_TRUE(g.m->menu);
    EXPECT_EQ(g.m->menu->status->text(), "Dirección de servidor no válida");
    // The rejected address is put into the field as typed, so the player can correct it instead of
    // entering it again.
    EXPECT_EQ(g.m->menu->addr_field->text(), "ftp://nadie.invalid");
    EXPECT_TRUE(g.printed("[red] Dirección de servidor no válida"));
    // A second try from the menu works.
    g.frames(1);
    // Single player starts even though the field still holds the invalid address.
    g.m->menu->_start("solo");
    EXPECT_TRUE(g.m->game_started);
}
