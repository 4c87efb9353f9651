/*
 * Exercises the pause menu inside a running game: opening and closing it, its hold on game time,
 * its controls and its settings file. Playing starts a game with a sound output in memory, and
 * keys are sent through the game's input, so other screens get their chance to take Esc first.
 * UserDir holds the settings file when a test must prepare it beforehand or read it in a second
 * game. Settings are read as the game starts and written when the menu closes, which is why many
 * tests press Esc twice.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "audio/audio_server.h"
#include "core/input_event.h"
#include "core/time_scale.h"
#include "interface/hud.h"
#include "interface/pause.h"
#include "interface/shop.h"
#include "online/net.h"
#include "os/files.h"
#include "os/json.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "people/player.h"
#include "render/light.h"
#include "root/game_fixture.h"
#include "ui/ui.h"

using vqtest::Game;

namespace {

// A per-user folder that outlives one game, so a settings file can wait for the
// root's start-up and a second game can read what the first wrote.
struct UserDir {
    std::string path;
    UserDir() {
        char tmpl[] = "/tmp/vq_pause_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~UserDir() { eng::remove_path(path, true); }
    std::string file() const { return path + "/" + vq::pause::SETTINGS; }
    // Call this before Playing is constructed, since a file written later would miss the read at
    // start-up. ASSERT works here because the method returns void.
    void write(const std::string& text) const { ASSERT_EQ(eng::write_file_safely(file(), text), ""); }
};

// A single-player game under way, with a sound output in memory.
struct Playing {
    // Declared before the game so that it is destroyed after it; the game can still reach its
    // sound output while shutting down.
    std::unique_ptr<eng::AudioServer> audio;
    std::unique_ptr<Game> g;
    // Points into the game's own menu and is valid for as long as g holds the game.
    vq::pause* p = nullptr;
    explicit Playing(const UserDir* dir = nullptr, std::vector<std::string> args = {}, const char* mode = "solo") {
        eng::AudioOptions o;
        o.force_memory_mix = true;
        audio = std::make_unique<eng::AudioServer>(o);
        // The folder has to be set before the game is built. The last argument of Game then tells
        // it to keep this folder; without a UserDir the game is left to use its own.
        if (dir) eng::set_user_data_dir(dir->path);
        g = std::make_unique<Game>(std::move(args), false, dir != nullptr);
        EXPECT_EQ(g->m->start_game(mode, "", "Ana"), "");
        // One frame passes after the start before the pause menu is looked up.
        g->frames(1);
        p = g->m->pause_menu.get();
    }
    double scale() const { return g->tree.time_scale().value(); }
    void esc() { g->tap(eng::kKeyEscape); }
};

// Handheld builds for the life of one test.
struct Handheld {
    // The feature switch is global to the process, so the destructor has to reset it or later
    // tests would run as handhelds too. Declare this before Playing, because the default quality
    // is chosen at start-up.
    Handheld() { eng::set_feature("mobile", true); }
    ~Handheld() { eng::reset_features(); }
};

// Returns the index of the one pressed preset, -1 if none is pressed and -2 if several are. A
// broken button group therefore cannot pass for a valid choice.
int pressed_preset(const vq::pause& p) {
    int found = -1;
    for (size_t i = 0; i < p.quality_buttons.size(); ++i)
        if (p.quality_buttons[i]->button_pressed()) {
            if (found >= 0) return -2;  // more than one
            found = static_cast<int>(i);
        }
    return found;
}

std::optional<eng::Json> saved(const UserDir& d) { return eng::json_read_file(d.file()); }

}  // namespace

TEST(PauseMenu, EscPausesSinglePlayerAndResumesIt) {
    Playing s;
    ASSERT_NE(s.p, nullptr);
    EXPECT_FALSE(s.p->is_open());
    EXPECT_FALSE(s.p->panel->visible());
    EXPECT_EQ(s.p->layer, 20);

    s.esc();
    EXPECT_TRUE(s.p->is_open());
    EXPECT_TRUE(s.p->panel->visible());
    // The open menu shares this flag with the chat line, and closing has to clear it again.
    EXPECT_TRUE(s.g->m->chat_open);
    EXPECT_EQ(s.scale(), 0.0);

    s.esc();
    EXPECT_FALSE(s.p->is_open());
    EXPECT_FALSE(s.p->panel->visible());
    EXPECT_FALSE(s.g->m->chat_open);
    EXPECT_EQ(s.scale(), 1.0);
    // Every close writes the settings, changed or not.
    EXPECT_TRUE(eng::json_read_file(eng::user_path(vq::pause::SETTINGS)).has_value());
}

TEST(PauseMenu, ContinueClosesItLikeThePauseAction) {
    Playing s;
    s.p->open();
    s.g->frames(1);
    s.p->continue_button->click();
    s.g->frames(1);
    EXPECT_FALSE(s.p->is_open());
    EXPECT_EQ(s.scale(), 1.0);
    EXPECT_FALSE(s.g->m->chat_open);
}

TEST(PauseMenu, OnlineTimeRunsOnWhileItIsOpen) {
    Playing s(nullptr, {vqtest::port_switch(vqtest::free_port())}, "host");
    ASSERT_TRUE(s.g->m->net->can_send());
    s.esc();
    ASSERT_TRUE(s.p->is_open());
    EXPECT_EQ(s.scale(), 1.0);
    // A scale of 1 alone would not show who holds time, so this also checks that the menu has
    // registered no pause of its own.
    EXPECT_FALSE(s.g->tree.time_scale().is_set(eng::TimeSource::Pause));
    s.esc();
    EXPECT_FALSE(s.p->is_open());
    EXPECT_EQ(s.scale(), 1.0);
}

TEST(PauseMenu, ClosingLeavesPhotoModeStillAndBulletTimeSlow) {
    {
        Playing s;
        s.g->tap('p');
        ASSERT_TRUE(s.g->m->hud->photo);
        s.esc();
        ASSERT_TRUE(s.p->is_open());
        s.esc();
        ASSERT_FALSE(s.p->is_open());
        // Each source of slowed or stopped time has its own entry. Closing the menu withdraws the
        // pause entry and leaves the one from photo mode, so the scale stays at zero.
        EXPECT_EQ(s.scale(), 0.0);  // photo mode keeps time stopped
        EXPECT_TRUE(s.g->tree.time_scale().is_set(eng::TimeSource::PhotoMode));
    }
    {
        Playing s;
        s.g->tree.time_scale().set(eng::TimeSource::BulletTime, 0.35);
        s.esc();
        EXPECT_EQ(s.scale(), 0.0);
        s.esc();
        // While the menu was open the pause won over 0.35. Once it is closed the earlier value is
        // back, where a plain reset would have given 1.
        EXPECT_DOUBLE_EQ(s.scale(), 0.35);
    }
}

TEST(PauseMenu, TheEscOfAnotherScreenLeavesItClosed) {
    Playing s;
    // The place menu closes on it.
    s.g->m->shop->show_place("TU GUARIDA", "", {});
    s.g->frames(2);
    s.esc();
    // One key press must have one effect: the place menu uses it up, and the pause menu must not
    // open on the same press.
    EXPECT_FALSE(s.g->m->shop->open_now());
    EXPECT_FALSE(s.p->is_open());
    EXPECT_EQ(s.scale(), 1.0);

    // So does the chat line.
    s.g->tap('t');
    // The chat line gets a frame to take the focus before Esc is sent to it.
    s.g->frames(1);
    ASSERT_TRUE(s.g->m->hud->chat_line->has_focus());
    s.esc();
    EXPECT_FALSE(s.g->m->hud->chat_line->visible());
    EXPECT_FALSE(s.p->is_open());

    // The next one is the pause menu's.
    s.esc();
    EXPECT_TRUE(s.p->is_open());
}

TEST(PauseMenu, GamepadStartOpensIt) {
    Playing s;
    eng::InputEvent ev;
    ev.type = eng::InputEventType::JoyButton;
    ev.button = eng::kPadStart;
    ev.pressed = true;
    // The event is queued by hand and reaches the game with the next frame, the same route a real
    // button press would take through the input handling.
    s.g->pending.push_back(ev);
    s.g->frames(1);
    EXPECT_TRUE(s.p->is_open());
}

TEST(PauseMenu, ShowsItsRowsInOrderWithTheCountersFilledOnOpening) {
    Playing s;
    vq::main* m = s.g->m;
    m->stats["robos"] = 12;
    m->stats["coches"] = 3;
    m->stats["escapes"] = 5;
    m->stats["detenciones"] = 2;
    m->stats["ganado"] = 1250000;
    m->xp = 1600;
    s.esc();

    std::vector<std::string> texts;
    auto* col = s.p->box->find_child("Column");
    ASSERT_NE(col, nullptr);
    // Collects the visible texts from top to bottom. The check boxes are caught by the Button
    // cast, sliders are noted by a marker because they have no text, and the row of presets is
    // searched one level deeper since its buttons are not direct children of the column.
    for (size_t i = 0; i < col->child_count(); ++i) {
        eng::Node* n = col->child(i);
        if (auto* l = dynamic_cast<eng::Label*>(n)) texts.push_back(l->text());
        if (auto* b = dynamic_cast<eng::Button*>(n)) texts.push_back(b->text());
        if (dynamic_cast<eng::HSlider*>(n)) texts.push_back("<slider>");
        if (dynamic_cast<eng::HBoxContainer*>(n))
            for (size_t k = 0; k < n->child_count(); ++k)
                if (auto* b = dynamic_cast<eng::Button*>(n->child(k))) texts.push_back(b->text());
    }
    const std::vector<std::string> want{
        "PAUSA",
        "Sensibilidad del ratón: 1.0",
        "<slider>",
        "Volumen: 80 %",
        "<slider>",
        "Calidad gráfica",
        "BAJA",
        "MEDIA",
        "ALTA",
        "ULTRA",
        "Alta: niebla con rayos de sol y luz rebotada · Ultra: iluminación global (PC potente)",
        "Sombras (desactívalas si va lento)",
        "Mostrar FPS",
        "Atracos: 12   ·   Coches vendidos: 3   ·   Fugas: 5   ·   Detenciones: 2",
        "Ganado en total: 1.250.000 €   ·   Rango: Atracador",
        "Logros 0/98\nSiguiente → Primer golpe: Haz tu primer atraco. (+300 €)",  // none yet
        "Continuar",
        "Salir del juego",
    };
    // Comparing whole lists makes a missing, extra or moved row fail, not just a wrong text.
    EXPECT_EQ(texts, want);
    EXPECT_EQ(pressed_preset(*s.p), 2);
    EXPECT_TRUE(s.p->shadows_box->button_pressed());
    EXPECT_FALSE(s.p->fps_box->button_pressed());
}

TEST(PauseMenu, EveryControlAppliesAtOnce) {
    Playing s;
    vq::main* m = s.g->m;
    s.esc();
    s.p->sens_slider->set_value(2.3);
    EXPECT_NEAR(m->player->sens, 2.3, 1e-9);
    EXPECT_EQ(s.p->sens_label->text(), "Sensibilidad del ratón: 2.3");
    s.p->volume_slider->set_value(0);
    EXPECT_EQ(s.p->volume_label->text(), "Volumen: 0 %");
    // Zero percent is held at a floor of -60 dB, since the logarithm of zero has no finite value.
    EXPECT_NEAR(eng::AudioServer::current()->master_volume_db(), -60.0, 1e-4);
    s.p->volume_slider->set_value(80);
    // 80 % is a gain of 0.8, and 20 * log10(0.8) is about -1.9382 dB.
    EXPECT_NEAR(eng::AudioServer::current()->master_volume_db(), -1.9382, 1e-3);
    s.p->shadows_box->click();
    EXPECT_FALSE(m->sun->shadow);
    s.p->quality_buttons[3]->click();
    EXPECT_EQ(m->quality, 3);
    EXPECT_EQ(pressed_preset(*s.p), 3);
    // Pressing the pressed preset again keeps it pressed.
    s.p->quality_buttons[3]->click();
    EXPECT_EQ(pressed_preset(*s.p), 3);
}

TEST(PauseMenu, TheFrameCounterShowsAtTheTopRightWhileItIsOn) {
    Playing s;
    s.g->frames(2);
    EXPECT_FALSE(s.p->fps_label->visible());
    s.esc();
    // The box is switched with the menu open and the label is checked after closing, because the
    // counter has to stay on screen during play.
    s.p->fps_box->click();
    s.esc();
    s.g->frames(2);
    ASSERT_TRUE(s.p->fps_label->visible());
    EXPECT_TRUE(std::regex_match(s.p->fps_label->text(), std::regex("[0-9]+ FPS"))) << s.p->fps_label->text();
    eng::Rect2 r = s.p->fps_label->global_rect();
    // The left edge must lie beyond 1280 * 0.7 = 896 pixels.
    EXPECT_GT(r.position.x, 1280.0f * 0.7f);
    EXPECT_LT(r.position.y, 40.0f);
}

TEST(PauseMenu, SettingsSurviveARestartInTheirKeyOrder) {
    UserDir d;
    {
        Playing s(&d);
        s.esc();
        s.p->sens_slider->set_value(2.0);
        s.p->volume_slider->set_value(35);
        s.p->shadows_box->click();
        s.p->fps_box->click();
        s.p->quality_buttons[1]->click();
        s.esc();
    }
    std::string text = eng::read_file_text(d.file()).value_or("");
    // Holds the position of the key found last. Each key has to be found no earlier than the one
    // before it, which checks the order in the file without fixing its spacing.
    size_t at = 0;
    for (const char* key : {"\"sens\"", "\"volume\"", "\"shadows\"", "\"fps\"", "\"calidad\""}) {
        size_t here = text.find(key);
        ASSERT_NE(here, std::string::npos) << key;
        EXPECT_GE(here, at) << key;
        at = here;
    }
    // The first game ended with its block, so these values can come from nowhere but the file.
    Playing again(&d);
    EXPECT_DOUBLE_EQ(again.p->sens, 2.0);
    EXPECT_DOUBLE_EQ(again.p->volume, 35.0);
    EXPECT_FALSE(again.p->shadows);
    EXPECT_TRUE(again.p->show_fps);
    EXPECT_EQ(again.p->quality, 1);
    // The menu and the root object each hold a quality value, and both have to agree after
    // loading.
    EXPECT_EQ(again.g->m->quality, 1);  // the root read the same key at start-up
    EXPECT_DOUBLE_EQ(again.g->m->player->sens, 2.0);
    EXPECT_FALSE(again.g->m->sun->shadow);
    EXPECT_DOUBLE_EQ(again.p->sens_slider->value(), 2.0);
    EXPECT_DOUBLE_EQ(again.p->volume_slider->value(), 35.0);
    EXPECT_EQ(pressed_preset(*again.p), 1);
}

TEST(PauseMenuSettings, EveryValueIsHeldToItsRangeAndAWrongTypeReadsItsDefault) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // none: no file
        double sens, volume;
        bool shadows, fps;
        int quality;
    };
    // Numbers outside a range move to its nearest end: sens to 0.3 or 3.0, volume to 0 or 100,
    // calidad to 0 or 3. Values of the wrong type give the default instead, so 1.5 for calidad
    // becomes 2 and is not rounded, and a flag written as 0 or 1 is ignored. An unreadable file
    // gives the defaults throughout.
    const std::vector<Case> cases{
        {"missing", std::nullopt, 1.0, 80, true, false, 2},
        {"damaged", R"({"sens": 2.0, "volume": )", 1.0, 80, true, false, 2},
        {"an array", "[1, 2, 3]", 1.0, 80, true, false, 2},
        {"volume 1000", R"({"volume": 1000})", 1.0, 100, true, false, 2},
        {"volume below 0", R"({"volume": -40})", 1.0, 0, true, false, 2},
        {"sens as text", R"({"sens": "x"})", 1.0, 80, true, false, 2},
        {"sens 0", R"({"sens": 0})", 0.3, 80, true, false, 2},
        {"sens 9", R"({"sens": 9})", 3.0, 80, true, false, 2},
        {"calidad 7", R"({"calidad": 7})", 1.0, 80, true, false, 3},
        {"calidad -2", R"({"calidad": -2})", 1.0, 80, true, false, 0},
        {"calidad 1.5", R"({"calidad": 1.5})", 1.0, 80, true, false, 2},
        {"flags as numbers", R"({"shadows": 0, "fps": 1})", 1.0, 80, true, false, 2},
        {"all good", R"({"sens": 1.7, "volume": 25, "shadows": false, "fps": true, "calidad": 1})", 1.7, 25,
         false, true, 1},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the file written at the end of one from being read by
        // the next.
        UserDir d;
        if (c.file) d.write(*c.file);
        Playing s(&d);
        EXPECT_DOUBLE_EQ(s.p->sens, c.sens) << c.what;
        EXPECT_DOUBLE_EQ(s.p->volume, c.volume) << c.what;
        EXPECT_EQ(s.p->shadows, c.shadows) << c.what;
        EXPECT_EQ(s.p->show_fps, c.fps) << c.what;
        EXPECT_EQ(s.p->quality, c.quality) << c.what;
        EXPECT_EQ(s.g->m->quality, c.quality) << c.what;
        EXPECT_EQ(pressed_preset(*s.p), c.quality) << c.what;
        EXPECT_NEAR(eng::AudioServer::current()->master_volume_db(), vq::pause::volume_db(c.volume), 1e-4)
            << c.what;
        // The next close writes the values in force.
        s.esc();
        // The first press opened the menu, and this one closes it and so writes the file. What is
        // stored are the corrected values, not those read.
        s.esc();
        auto j = saved(d);
        ASSERT_TRUE(j.has_value()) << c.what;
        EXPECT_DOUBLE_EQ(eng::json_real(*j, "sens"), c.sens) << c.what;
        EXPECT_DOUBLE_EQ(eng::json_real(*j, "volume"), c.volume) << c.what;
        // The fallback of -1 is no valid quality, so a missing key cannot be mistaken for a stored
        // 0.
        EXPECT_EQ(eng::json_int(*j, "calidad", -1), c.quality) << c.what;
    }
}

TEST(PauseMenuSettings, AHandheldWithoutAFileShowsBajaAndWritesZero) {
    // Set before the game starts and reset after it is gone, since locals are destroyed in reverse
    // order.
    Handheld h;
    UserDir d;
    Playing s(&d);
    // On a handheld the default is 0, where the cases without a file above expect 2.
    EXPECT_EQ(s.p->quality, 0);
    EXPECT_EQ(pressed_preset(*s.p), 0);
    s.esc();
    s.esc();
    auto j = saved(d);
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(eng::json_int(*j, "calidad", -1), 0);
}

TEST(PauseMenuSettings, VolumeZeroIsMinusSixtyDecibels) {
    EXPECT_NEAR(vq::pause::volume_db(0), -60.0, 1e-9);
    EXPECT_NEAR(vq::pause::volume_db(80), 20.0 * std::log10(0.8), 1e-9);
    // Full volume is a gain of 1, whose logarithm is 0, so the sound passes unchanged.
    EXPECT_NEAR(vq::pause::volume_db(100), 0.0, 1e-9);
}

TEST(PauseMenuSettings, AFileThatCannotBeWrittenKeepsTheSettingsForThisRun) {
    UserDir d;
    Playing s(&d);
    // A folder where the file should be: never replaced.
    ASSERT_EQ(eng::make_dirs(d.file()), "");
    s.esc();
    s.p->sens_slider->set_value(2.5);
    s.esc();
    // The failed write must neither keep the menu open nor undo the new sensitivity, which was
    // applied when the slider moved.
    EXPECT_FALSE(s.p->is_open());
    EXPECT_DOUBLE_EQ(s.g->m->player->sens, 2.5);
    EXPECT_DOUBLE_EQ(s.p->sens, 2.5);
}

TEST(PauseMenu, LeavingTheGameSavesAndQuitsWithZero) {
    UserDir d;
    Playing s(&d);
    // An amount set just before leaving shows that quitting writes the current state and not an
    // earlier save.
    s.g->m->money = 4321;
    s.esc();
    s.p->quit_button->click();
    EXPECT_EQ(s.g->m->quit_code(), 0);
    auto save = eng::json_read_file(d.path + "/" + s.g->m->SAVE_PATH);
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(eng::json_int(*save, "money"), 4321);
}
