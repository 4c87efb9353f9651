/*
 * Drives a whole game with injected key events and checks the display's photo mode and chat line.
 * Keys are queued on the fixture and take effect when frames run, so each test presses, steps
 * frames, then reads the display, the time scale, the environment or the saved files. The tests
 * share one rule: while chat_open is set, the game's keys must do nothing, F1 excepted. Photo mode
 * adds a second hold, on time, which is taken offline only.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/input_event.h"
#include "core/time_scale.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/clock.h"
#include "render/environment.h"
#include "render/image.h"
#include "root/game_fixture.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/label.h"
#include "ui/line_edit.h"

using vqtest::Game;

namespace {

namespace fs = std::filesystem;

// A single-player game past its intro, with the display's state at hand.
struct Play {
    Game g{{}};
    vq::hud* h = nullptr;
    explicit Play(const std::string& mode = "solo") {
        // The port has to be in place before start_game, which opens the session in this mode; a
        // free one keeps the run from meeting a port already in use.
        if (mode == "host") g.m->net->PORT = vqtest::free_port();
        EXPECT_EQ(g.m->start_game(mode, "", "Ana"), "");
        h = g.m->hud.get();
        g.frames(2);
    }
    // Queues the key press and its text in one frame and the release in the next, as a keyboard
    // would. Only the first byte becomes a key code, so "hola" arrives as a press of h and one
    // text event carrying the whole word.
    void type(const std::string& text) {
        eng::InputEvent k;
        k.type = eng::InputEventType::Key;
        k.key = static_cast<unsigned char>(text[0]);
        k.pressed = true;
        g.pending.push_back(k);
        eng::InputEvent t;
        t.type = eng::InputEventType::Text;
        t.text = text;
        g.pending.push_back(t);
        g.frames(1);
        k.pressed = false;
        g.pending.push_back(k);
        g.frames(1);
    }
    double scale() const { return g.tree.time_scale().value(); }
    eng::Environment& env() { return *g.m->env->environment; }
    // Tests compare this count before and after an action, so lines logged while the game started
    // do not matter.
    size_t chats() const {
        size_t n = 0;
        for (const auto& l : h->lines) n += l.kind == "chat";
        return n;
    }
};

// A fixed local time for the photo names.
struct FixedClock : eng::ManualClock {
    // Installs itself as the process clock, so it must be declared before the Play that uses it:
    // locals die in reverse order, and the game is then gone before the clock is.
    FixedClock() {
        local = {2026, 12, 31, 10, 4, 5, 4};
        eng::set_clock(this);
    }
    ~FixedClock() override { eng::set_clock(nullptr); }
};

}  // namespace

TEST(HudKeys, PhotoKeysWaitForTheInputLockWhileF1StillToggles) {
    Play p;
    p.g.m->chat_open = true;  // a menu, the phone or the chat line holds it
    double help = p.h->help_t;
    size_t chats = p.chats();
    // Free of the lock, these three would enter photo mode, log a quick phrase and open the chat
    // line.
    for (eng::KeyCode k : {eng::KeyCode('p'), eng::KeyCode('1'), eng::KeyCode('t')}) p.g.tap(k);
    EXPECT_FALSE(p.h->photo);
    EXPECT_EQ(p.chats(), chats);
    EXPECT_FALSE(p.h->chat_line->visible());
    p.g.tap(eng::kKeyF1);
    // The expected value follows from help_t before the press: time left goes to 0, no time left
    // becomes 9999.
    EXPECT_EQ(p.h->help_t, help > 0.0 ? 0.0 : 9999.0);

    p.g.m->chat_open = false;
    p.g.tap('p');
    ASSERT_TRUE(p.h->photo);
    // The lock now arrives after photo mode has begun. C, Enter and P must all be ignored: the
    // filter stays 0, no save replaces the caption, and photo mode cannot be left.
    p.g.m->chat_open = true;
    p.g.tap('c');
    p.g.tap(eng::kKeyReturn);
    EXPECT_EQ(p.h->photo_filter, 0);
    EXPECT_EQ(p.h->photo_lbl->text(), vq::hud::PHOTO_LINE);
    p.g.tap('p');
    EXPECT_TRUE(p.h->photo);
}

TEST(HudChat, AnOfflineQuickPhraseLogsTheOwnNameAndSendsNothing) {
    Play p;
    p.g.tap('1');
    ASSERT_FALSE(p.h->lines.empty());
    EXPECT_EQ(p.h->lines.back().kind, "chat");
    EXPECT_EQ(p.h->lines.back().text, "Ana: ¡Hola!");
    EXPECT_EQ(p.h->lines.back().color, (eng::Color{1.0f, 0.95f, 0.6f}));
    EXPECT_EQ(p.g.m->net->link(), nullptr);
    EXPECT_FALSE(p.g.m->chat_open);  // a quick phrase takes no lock
    p.g.tap('4');
    EXPECT_EQ(p.h->lines.back().text, "Ana: ¡Jajaja!");
}

TEST(HudChat, TheLineTakesTheLockAtOnceAndTypedKeysAreNotGameKeys) {
    Play p;
    size_t chats = p.chats();
    // Press and release are sent apart, not as a tap, so that the lock can be checked after the
    // very first frame, with T still down.
    p.g.key('t', true);
    p.g.frames(1);
    EXPECT_TRUE(p.g.m->chat_open);
    ASSERT_TRUE(p.h->chat_line->visible());
    EXPECT_TRUE(p.h->chat_line->has_focus());
    p.g.key('t', false);
    p.g.frames(1);
    EXPECT_EQ(p.h->chat_line->text(), "");  // the T that opened it is not typed
    // As game keys these two would enter photo mode and log a phrase, so they show whether typing
    // leaks through to the game.
    p.type("p");
    p.type("1");
    EXPECT_EQ(p.h->chat_line->text(), "p1");
    EXPECT_FALSE(p.h->photo);
    EXPECT_EQ(p.chats(), chats);
    p.g.tap(eng::kKeyReturn);
    EXPECT_FALSE(p.h->chat_line->visible());
    EXPECT_FALSE(p.g.m->chat_open);
    EXPECT_EQ(p.h->lines.back().text, "Ana: p1");
    EXPECT_EQ(p.chats(), chats + 1);
}

TEST(HudChat, AnEmptyLineOrEscClosesAndWritesNothing) {
    for (eng::KeyCode closer : {eng::KeyCode(eng::kKeyReturn), eng::KeyCode(eng::kKeyEscape)}) {
        Play p;
        size_t chats = p.chats();
        p.g.tap('t');
        // Enter is tried on a line holding one blank, which counts as empty; Esc is tried on real
        // text, which must be dropped, not sent.
        if (closer == eng::kKeyEscape) p.type("hola");
        p.type(" ");
        ASSERT_TRUE(p.g.m->chat_open);
        p.g.key(closer, true);
        p.g.frames(1);
        EXPECT_FALSE(p.h->chat_line->visible()) << closer;
        EXPECT_FALSE(p.g.m->chat_open) << closer;
        p.g.key(closer, false);
        p.g.frames(1);
        EXPECT_EQ(p.chats(), chats) << closer;
    }
}

TEST(HudChat, OpenedInPhotoModeTheHiddenLineGivesTheLockBack) {
    Play p;
    p.g.tap('p');
    p.g.tap('t');
    p.g.frames(1);
    EXPECT_FALSE(p.g.m->chat_open);
    // P obeys the input lock, so a lock kept by the unseen chat line would leave the player stuck
    // in photo mode.
    p.g.tap('p');
    EXPECT_FALSE(p.h->photo);
}

TEST(HudPhoto, OfflineTimeStandsStillAndLeavingEndsOnlyThePhotoHold) {
    Play p;
    // A slowdown already running when photo mode starts: the hold at 0 must win over 0.6 and later
    // uncover it again, not reset the scale to 1.
    p.g.tree.time_scale().set_for(eng::TimeSource::BulletTime, 0.6, 5.0);
    p.g.tap('p');
    ASSERT_TRUE(p.h->photo);
    EXPECT_EQ(p.scale(), 0.0);
    EXPECT_FALSE(p.h->root->visible());
    EXPECT_TRUE(p.h->photo_lbl->visible());
    EXPECT_EQ(p.h->photo_lbl->text(), "MODO FOTO   ·   Enter: guardar foto   ·   C: filtro   ·   P: salir");
    p.g.frames(90);
    EXPECT_FLOAT_EQ(p.h->bar_h, vq::hud::BAR_HEIGHT);  // the bars stay while photo mode lasts
    p.g.tap('p');
    // Bullet time goes on for what was left of it.
    EXPECT_DOUBLE_EQ(p.scale(), 0.6);
    EXPECT_TRUE(p.h->root->visible());
    EXPECT_FALSE(p.h->photo_lbl->visible());
    // 360 frames are 6 s at 60 a second, longer than the 5 s given to the slowdown, so the scale
    // is back at 1 and the bars have closed fully.
    p.g.frames(360);
    EXPECT_DOUBLE_EQ(p.scale(), 1.0);
    EXPECT_EQ(p.h->bar_h, 0.0f);
}

TEST(HudPhoto, OnlineTimeRunsInPhotoMode) {
    // A host shares its world with other players, so its photo mode must leave the scale at 1 and
    // let game time run on.
    Play p("host");
    ASSERT_TRUE(p.g.m->net->can_send());
    p.g.tap('p');
    ASSERT_TRUE(p.h->photo);
    EXPECT_EQ(p.scale(), 1.0);
    double before = p.g.tree.game_time();
    p.g.frames(10);
    EXPECT_GT(p.g.tree.game_time(), before);
}

TEST(HudPhoto, FiltersHoldOverTheGradingAndLeavingGivesNormalThenTheGrading) {
    Play p;
    p.g.tap('p');
    struct Case {
        int filter;
        float saturation, contrast;
    };
    for (Case c : {Case{1, 0.0f, 1.25f}, Case{2, 0.45f, 1.1f}, Case{3, 1.6f, 1.15f}}) {
        p.g.tap('c');
        ASSERT_EQ(p.h->photo_filter, c.filter);
        // Several frames pass before the check, enough for the per-frame grading to overwrite the
        // filter if it were still applied.
        p.g.frames(3);
        EXPECT_FLOAT_EQ(p.env().saturation, c.saturation) << c.filter;
        EXPECT_FLOAT_EQ(p.env().contrast, c.contrast) << c.filter;
    }
    p.g.tap('c');
    EXPECT_EQ(p.h->photo_filter, 0);
    p.g.tap('c');  // filter 1 again, then off
    // Only one frame runs after the press. The values 1.18 and 1.06 last just that long before the
    // grading writes its own, so a tap's extra frame could miss them.
    p.g.key('p', true);
    p.g.frames(1);
    EXPECT_FALSE(p.h->photo);
    EXPECT_EQ(p.h->photo_filter, 0);
    EXPECT_FLOAT_EQ(p.env().saturation, 1.18f);
    EXPECT_FLOAT_EQ(p.env().contrast, 1.06f);
    p.g.frames(1);
    EXPECT_GT(p.env().contrast, 1.13f);  // the day-night grading's own
}

TEST(HudPhoto, TwoSavesInOneSecondGiveTwoFilesTakenWithoutTheLineOrTheBars) {
    FixedClock clock;
    Play p;
    int shots = 0;
    bool clean = true;
    // Stands in for the screen grab and looks at the display at the moment of the shot. The result
    // is accumulated, so one bad shot among the two is enough to fail.
    p.g.m->capture_screen = [&]() -> std::optional<eng::Image> {
        ++shots;
        clean = clean && !p.h->photo_lbl->visible() && !p.h->bar_top->visible() && !p.h->bar_bottom->visible();
        return eng::Image(8, 6, eng::Color(0.2f, 0.4f, 0.6f, 1));
    };
    p.g.tap('p');
    p.g.frames(30);
    // Both Enter keys go down in the same frame, giving two saves within one clock second. The
    // second must find the first file's name taken and move on to _2.
    p.g.key(eng::kKeyReturn, true);
    p.g.key(eng::kKeyKpEnter, true);
    p.g.frames(1);
    EXPECT_EQ(shots, 2);
    EXPECT_TRUE(clean);
    const std::string dir = vq::hud::photo_dir();
    ASSERT_EQ(p.h->photos_saved.size(), 2u);
    EXPECT_EQ(p.h->photos_saved[0], dir + "/foto_20261231_100405.png");
    EXPECT_EQ(p.h->photos_saved[1], dir + "/foto_20261231_100405_2.png");
    for (const auto& f : p.h->photos_saved) {
        auto img = eng::Image::load(f);
        ASSERT_TRUE(img.has_value()) << f;
        EXPECT_EQ(img->width(), 8);
    }
    EXPECT_TRUE(fs::path(dir).is_absolute());
    EXPECT_EQ(p.h->photo_lbl->text(), "Foto guardada en " + dir);
    // Hiding lasts only for the grab: caption and bars are back by the end of the same frame.
    EXPECT_TRUE(p.h->photo_lbl->visible());
    EXPECT_TRUE(p.h->bar_top->visible());
    // 2.5 s of real time, while game time stands still.
    p.g.frames(160);
    EXPECT_EQ(p.h->photo_lbl->text(), vq::hud::PHOTO_LINE);
}

TEST(HudPhoto, AFailedSaveShowsTheFailureTextAndPlaysNothing) {
    struct Case {
        const char* what;
        bool display;
        bool folder_blocked;
    };
    for (Case c : {Case{"no display", false, false}, Case{"folder cannot be made", true, true}}) {
        Play p;
        if (c.display)
            p.g.m->capture_screen = [] { return std::optional<eng::Image>(eng::Image(4, 4)); };
        // A plain file takes the folder's path, so the folder cannot be created although the grab
        // itself succeeds. The temporary stream closes at the end of the statement, before Enter
        // is pressed.
        if (c.folder_blocked) std::ofstream(eng::user_path("fotos")) << "no soy una carpeta";
        p.g.tap('p');
        p.g.frames(5);
        // Read just before Enter, so that sounds from entering photo mode are not counted.
        int voices = p.g.m->sfx->_voices;
        p.g.tap(eng::kKeyReturn);
        EXPECT_EQ(p.h->photo_lbl->text(), vq::hud::PHOTO_FAILED) << c.what;
        EXPECT_TRUE(p.h->photo_lbl->visible()) << c.what;
        EXPECT_TRUE(p.h->photos_saved.empty()) << c.what;
        EXPECT_EQ(p.g.m->sfx->_voices, voices) << c.what;  // no "click"
        EXPECT_EQ(p.h->photos_pending, 0) << c.what;
    }
}

TEST(HudPhoto, ANameTakenInTheSameSecondGetsTheNextNumber) {
    // mkdtemp writes the final name over the X characters, so it needs a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/vq_fotos_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    EXPECT_EQ(vq::hud::photo_name(dir, 2027, 1, 2, 3, 4, 5), "foto_20270102_030405.png");
    // Existence alone takes a name, whatever the file holds. With the plain name and _2 present
    // the search ends at _3.
    std::ofstream(dir + "/foto_20270102_030405.png") << "x";
    std::ofstream(dir + "/foto_20270102_030405_2.png") << "x";
    EXPECT_EQ(vq::hud::photo_name(dir, 2027, 1, 2, 3, 4, 5), "foto_20270102_030405_3.png");
    fs::remove_all(dir);
}
