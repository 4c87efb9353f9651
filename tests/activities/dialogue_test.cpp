/*
 * Tests the timing, order and text of the dialogue box in a running game. A line sets how long it
 * stays and how fast it is revealed from its length in characters; lines said meanwhile wait their
 * turn, while the chat gets all of them at once. Most tests say a line, run frames and compare the
 * box with the expected time, within a frame or two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/extras.h"
#include "activities/play_fixture.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "ui/containers.h"
#include "ui/label.h"

using vq::extras;
using vqtest::Play;

namespace {
// Repeats the whole string, so a letter of two bytes is never cut in half.
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
}  // namespace

TEST(DialogueBox, EachLineStaysAndRevealsByItsLengthInCharacters) {
    struct Case {
        std::string line;
        double stays, reveal;
    };
    // A line stays 2.5 s plus 0.045 s a character, so "Hola" gives 2.5 + 4 * 0.045 = 2.68. The
    // reveal takes 0.022 s a character, held between 0.3 and 1.6: 50 characters give 1.1, while
    // 100 would give 2.2 and are cut to 1.6. Counted in bytes, the line of 100 "ñ" would stay 11.5
    // s.
    const Case cases[] = {
        {"", 2.5, 0.3},
        {"Hola", 2.68, 0.3},
        {times("a", 50), 4.75, 1.1},
        {times("a", 100), 7.0, 1.6},
        {times("ñ", 100), 7.0, 1.6},  // two bytes each, one character
        {times("á", 300), 16.0, 1.6},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(extras::line_time(c.line), c.stays, 1e-9) << c.line;
        EXPECT_NEAR(extras::reveal_time(c.line), c.reveal, 1e-9) << c.line;
    }
}

TEST(DialogueBox, ALineOfAHundredCharactersStaysSevenSecondsOrFiveAndAHalfWithEnter) {
    for (const bool enter : {false, true}) {
        for (const std::string& line : {times("a", 100), times("é", 100)}) {
            Play p;
            p.x->say("La Reina", {line});
            ASSERT_TRUE(p.x->speaking());
            EXPECT_NEAR(p.x->dlg_t, 7.0, 1e-9);
            if (enter) p.g.key(eng::kKeyReturn, true);
            const double stayed = p.until([&] { return !p.x->speaking(); }, 10.0);
            // Enter takes 1.5 s off the line's time. The end is only seen at a frame's edge, hence
            // the two steps of tolerance.
            EXPECT_NEAR(stayed, enter ? 5.5 : 7.0, 2.0 * Play::STEP) << enter;
            EXPECT_FALSE(p.x->panel->visible());
        }
    }
}

TEST(DialogueBox, AnEmptyLineStaysTwoAndAHalfSeconds) {
    Play p;
    p.x->say("El Gato", {""});
    // Even without characters the reveal keeps its lower limit, and the box is shown rather than
    // skipped.
    EXPECT_NEAR(p.x->reveal_len, 0.3, 1e-9);
    const double stayed = p.until([&] { return !p.x->speaking(); }, 5.0);
    EXPECT_NEAR(stayed, 2.5, 2.0 * Play::STEP);
}

TEST(DialogueBox, TheLineIsRevealedOverItsRevealTimeAndTheNameInCapitals) {
    Play p;
    const std::string line = times("ó", 100);
    p.x->say("Ñoño Álvarez", {line});
    ASSERT_TRUE(p.x->panel->visible());
    EXPECT_EQ(p.x->name_lbl->text(), "ÑOÑO ÁLVAREZ");
    EXPECT_EQ(p.x->shown_text(), "");
    // Half of the 1.6 s reveal, so about 50 of the 100 characters are out. The next wait brings
    // the total to 1.65 s, just past the end.
    p.seconds(0.8);
    const size_t half = extras::length(p.x->shown_text());
    EXPECT_GE(half, 45u);
    EXPECT_LE(half, 55u);
    p.seconds(0.85);
    EXPECT_EQ(p.x->shown_text(), line);
    EXPECT_EQ(p.x->text_lbl->text(), line);
    // The bars stay at least as long as the line.
    EXPECT_GE(p.m->hud->bars_t, p.x->dlg_t);
}

TEST(DialogueBox, LinesSaidDuringALineFollowInOrderAndAllReachTheChatAtOnce) {
    Play p;
    p.x->say("La Reina", {"Uno."});
    p.x->say("El Gato", {"Dos.", "Tres."});
    p.x->say("El Comisario", {"Cuatro."});
    const std::vector<std::string> want{"La Reina: Uno.", "El Gato: Dos.", "El Gato: Tres.", "El Comisario: Cuatro."};
    // No frame has run yet, so the chat doesn't wait for the box.
    EXPECT_EQ(p.said(), want);
    for (const auto& l : p.m->hud->lines) {
        if (l.kind == "chat") {
            EXPECT_EQ(l.color, extras::CHAT_AMBER);
        }
    }
    std::vector<std::string> shown;
    // At most 1200 frames, 20 s at 60 a second; the four lines need about 10.9 s.
    for (int i = 0; i < 60 * 20 && (p.x->speaking() || shown.empty()); ++i) {
        const std::string now = p.x->on_screen.who + ": " + p.x->on_screen.line;
        // A line is noted only when it differs from the last one, so each counts once however many
        // frames it stays.
        if (p.x->speaking() && (shown.empty() || shown.back() != now)) shown.push_back(now);
        p.g.frames(1);
    }
    EXPECT_EQ(shown, want);
    EXPECT_FALSE(p.x->panel->visible());
    EXPECT_EQ(p.said(), want);  // nothing more when they are shown
}

TEST(DialogueBox, StandsStillWhileTimeStandsStill) {
    Play p;
    p.x->say("La Reina", {"Quieta."});
    p.seconds(0.5);
    const double left = p.x->dlg_t;
    p.g.tree.time_scale().set(eng::TimeSource::Pause, 0.0);
    // Longer than the roughly 2.3 s the line has left, so a box that ignored the pause would have
    // closed.
    p.seconds(5.0);
    EXPECT_DOUBLE_EQ(p.x->dlg_t, left);
    EXPECT_TRUE(p.x->panel->visible());
    p.g.tree.time_scale().restore(eng::TimeSource::Pause);
    p.seconds(0.5);
    EXPECT_LT(p.x->dlg_t, left);
}

TEST(DialogueBox, IsBuiltHiddenOnItsOwnLayer) {
    Play p;
    ASSERT_TRUE(p.x->layer);
    EXPECT_EQ(p.x->layer->layer, extras::LAYER);
    EXPECT_FALSE(p.x->panel->visible());
    EXPECT_FALSE(p.x->speaking());
    for (const char* k : {"historia", "hist_on", "hist_base", "pizzas", "premios"})
        EXPECT_EQ(p.m->stats.count(k), 1u) << k;
    // Not one of the activities the root ticks.
    for (vq::activity* a : p.m->activity_ticks()) EXPECT_NE(a, p.x);
}

TEST(DialogueBox, TheLineKeepsItsRowsWhileItIsRevealed) {
    Play p;
    const std::string line = "Así que tú eres el chico de El Gato. Yo soy La Reina, y el puerto es mío. "
                             "Aquí nadie trabaja solo, y quien me falla no vuelve a trabajar en el puerto.";
    p.x->say("La Reina", {line});
    p.seconds(0.4);
    // Proves that the reveal is still under way; otherwise both row counts would come from the
    // full line.
    ASSERT_LT(p.x->shown_chars, extras::length(line));
    const auto part = p.x->text_lbl->layout().lines.size();
    p.seconds(2.0);
    ASSERT_EQ(p.x->shown_text(), line);
    // With a single row the comparison below would hold even if the text were wrapped anew as it
    // grows.
    EXPECT_GE(part, 2u);
    EXPECT_EQ(p.x->text_lbl->layout().lines.size(), part);
}

TEST(DialogueBox, ALineShowsTheBracketsItHoldsAsWritten) {
    Play p;
    const std::string line = "Pulsa [J] y luego [b]nada[/b] ni [color=#ff0000]esto[/color].";
    p.x->say("El Gato", {line});
    // No reveal takes more than 1.6 s, so the line is complete here, and it is still on screen.
    p.seconds(2.0);
    EXPECT_EQ(p.x->shown_text(), line);
    EXPECT_EQ(p.x->text_lbl->parsed_text(), "Pulsa [J] y luego (b]nada(/b] ni (color=#ff0000]esto(/color].");
}
