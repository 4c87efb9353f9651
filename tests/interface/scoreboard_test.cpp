/*
 * Checks when the scoreboard opens and what its two columns say. Solo starts an offline game and
 * finds its board; tests then write stats and net scores, hold TAB and run a frame, since the text
 * is filled as the board appears. The ranking column and the place marks are also tested directly
 * through static functions.
 */
#include <gtest/gtest.h>

#include "core/input_event.h"
#include "interface/scoreboard.h"
#include "online/net.h"
#include "root/game_fixture.h"
#include "ui/label.h"

using vq::scoreboard;
using vqtest::Game;

namespace {

struct Solo {
    Game g{{}};
    scoreboard* board = nullptr;
    Solo() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        board = g.m->find_child_of_type<scoreboard>(false);
    }
    // parsed_text() gives the words without markup; tests that check colours read text() instead.
    std::string left() const { return board->left->parsed_text(); }
    std::string right() const { return board->right->parsed_text(); }
};

}  // namespace

TEST(Scoreboard, OfflineTabShowsTheOwnRowInGreenAndTheInvitationWhileHeld) {
    Solo s;
    ASSERT_TRUE(s.board);
    EXPECT_EQ(s.board->layer, 11);
    EXPECT_FALSE(s.board->is_open());
    s.g.m->stats["ganado"] = 1234567;
    s.g.key(eng::kKeyTab, true);
    s.g.frames(1);
    ASSERT_TRUE(s.board->is_open());
    EXPECT_EQ(s.left(), "EN LA CIUDAD AHORA\n●1 Ana (tú)  ·  " + s.g.m->rank_name() + "  ·  1.234.567 €");
    EXPECT_NE(s.board->left->text().find("[color=#7fffa0][b]Ana (tú)[/b][/color]"), std::string::npos);
    EXPECT_EQ(s.right(), "RÉCORD DEL SERVIDOR\nJuega online para entrar en el ranking.");
    // Filled once each time it shows, not while TAB stays down.
    s.g.m->stats["ganado"] = 5;
    s.g.frames(3);
    EXPECT_NE(s.left().find("1.234.567 €"), std::string::npos);
    s.g.key(eng::kKeyTab, false);
    s.g.frames(1);
    EXPECT_FALSE(s.board->is_open());
    s.g.key(eng::kKeyTab, true);
    s.g.frames(1);
    // The separator is part of the search, so a longer amount that merely ends in 5 can't match.
    EXPECT_NE(s.left().find("  ·  5 €"), std::string::npos);
}

TEST(Scoreboard, UnderTheInputLockTabShowsNothing) {
    Solo s;
    s.g.m->chat_open = true;
    s.g.key(eng::kKeyTab, true);
    s.g.frames(3);
    EXPECT_FALSE(s.board->is_open());
    // Opened, then the lock closes it at once.
    s.g.m->chat_open = false;
    // TAB has been down since before the lock, so lifting the lock is enough to open the board
    // without a new press.
    s.g.frames(1);
    EXPECT_TRUE(s.board->is_open());
    s.g.m->chat_open = true;
    s.g.frames(1);
    EXPECT_FALSE(s.board->is_open());
}

TEST(Scoreboard, OnlyTheOwnRowIsGreenStarsAreRedAndNamesCarryNoMarkup) {
    Solo s;
    s.g.m->stats["ganado"] = 100;
    // Shares the player's name, so the own row can't be recognised by name alone.
    s.g.m->net->scores[2] = {"Ana", "Capo", 900, 3};
    // An opening bracket in a name or rank is shown as a parenthesis, so no tag can begin; the
    // closing bracket may stay.
    s.g.m->net->scores[3] = {"[color=#ff0000]Eva", "Ra[b]tero", 50, 0};
    s.g.m->net->scores[4] = {"Cris", "Novato", 10, 5};
    s.g.key(eng::kKeyTab, true);
    s.g.frames(1);
    ASSERT_TRUE(s.board->is_open());
    // Rows are ordered by amount, highest first: 900, 100, 50, 10. The own 100 therefore comes
    // second, and the fourth place loses the coloured dot.
    EXPECT_EQ(s.left(), "EN LA CIUDAD AHORA\n"
                        "●1 Ana  ·  Capo  ·  900 €  ★★★\n"
                        "●2 Ana (tú)  ·  " + s.g.m->rank_name() + "  ·  100 €\n"
                        "●3 (color=#ff0000]Eva  ·  Ra(b]tero  ·  50 €\n"
                        "4. Cris  ·  Novato  ·  10 €  ★★★★★");
    const std::string& markup = s.board->left->text();
    EXPECT_EQ(markup.find("[color=#7fffa0][b]Ana[/b]"), std::string::npos);
    EXPECT_NE(markup.find("[color=#ff6b5b]★★★[/color]"), std::string::npos);
}

TEST(Scoreboard, PlaceMarksAndTheRankingColumn) {
    struct Case {
        int place;
        std::string markup;
    };
    for (const Case& c : {Case{1, "[color=#ffd84a]●1[/color]"}, Case{2, "[color=#d8dde6]●2[/color]"},
                          Case{3, "[color=#d98a4a]●3[/color]"}, Case{4, "4."}, Case{10, "10."}})
        EXPECT_EQ(scoreboard::mark(c.place), c.markup);
    // Places come from the order of the list given; amounts aren't compared here. Names are
    // stripped of opening brackets as in the left column.
    const std::string t = scoreboard::right_text({{"Eva", 2500000}, {"[Beto", 0}});
    EXPECT_EQ(t, "[color=#ffd84a][b]RÉCORD DEL SERVIDOR[/b][/color]\n"
                 "[color=#ffd84a]●1[/color] [b]Eva[/b]  ·  2.500.000 €\n"
                 "[color=#d8dde6]●2[/color] [b](Beto[/b]  ·  0 €");
}
