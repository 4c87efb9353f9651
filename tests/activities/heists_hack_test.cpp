#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "activities/heists.h"
#include "activities/play_fixture.h"
#include "interface/pause.h"
#include "people/player.h"
#include "ui/basic.h"
#include "ui/containers.h"
#include "ui/label.h"

namespace {

// A jewellery heist waiting at its hacking step, the player on foot at the place.
struct HackPanel : ::testing::Test, vqtest::Play {
    vq::heists* h = nullptr;
    HackPanel() {
        h = m->heists.get();
        m->xp = vq::main::RANKS[4].xp;
        m->set_wanted(0);
        h->start(*vq::heists::find("joyeria"));
        h->cur->i = 2;
        m->player->set_global_position(h->cur->pos + eng::Vec3(0.0f, 0.1f, 0.0f));
        m->hud->lines.clear();
    }
    bool shown() const { return h->hack_box.get() && h->hack_box->is_visible_in_tree(); }
};

}  // namespace

TEST(HackCode, ALineIsSevenHexWordsAndOneWordOfTheTrade) {
    const std::regex form("> ([0-9A-F]{4} ){7}(ACCESS|BYPASS|DECRYPT|ROOT|FIREWALL)");
    for (int i = 0; i < 20; ++i) {
        const std::string line = vq::heists::code_line();
        EXPECT_TRUE(std::regex_match(line, form)) << line;
    }
}

TEST_F(HackPanel, InteractAtThePlaceShowsThePanelWithItsBarCodeAndInfo) {
    EXPECT_FALSE(shown());
    g.tap('e');
    ASSERT_TRUE(h->hack_open);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(m->chat_open);
    EXPECT_EQ(h->hack_title->text(), "  ACCESO AL SISTEMA DE SEGURIDAD");
    seconds(0.5);
    // Only the last three code lines stay, and they change as the lines come in.
    ASSERT_EQ(h->hack_code.size(), 3u);
    const std::string last = h->hack_lines[2]->text();
    EXPECT_EQ(last, h->hack_code[2]);
    seconds(0.1);
    EXPECT_NE(h->hack_lines[2]->text(), last);
    EXPECT_EQ(h->hack_info->text(),
              "Pulsa [E] cuando la barra blanca esté en la zona verde · 0/3   (Esc para salir)");
    const auto [left, w] = h->hack_zone();
    EXPECT_FLOAT_EQ(h->hack_zone_rect->position().x, static_cast<float>(left));
    EXPECT_FLOAT_EQ(h->hack_zone_rect->size().x, static_cast<float>(w));
    EXPECT_FLOAT_EQ(h->hack_zone_rect->size().y, 34.0f);
    EXPECT_FLOAT_EQ(h->hack_cursor->size().x, 6.0f);
    EXPECT_FLOAT_EQ(h->hack_cursor->size().y, 44.0f);  // 5 px past the bar on each side
    EXPECT_NEAR(h->hack_cursor->position().x, h->hack_x, 6.0);
}

TEST_F(HackPanel, ThePanelReadsInteractThroughItsOwnLockAndShowsTheHits) {
    h->_hack_open();
    g.frames(1);
    const auto [left, w] = h->hack_zone();
    h->hack_x = left + w / 2.0 - 3.0;  // a frame's sweep stays well inside the zone
    g.tap('e');
    EXPECT_EQ(h->hack_hits, 1);
    EXPECT_TRUE(h->hack_open);
    EXPECT_NE(h->hack_info->text().find("· 1/3"), std::string::npos);
}

TEST_F(HackPanel, EscClosesOnlyThePanel) {
    h->_hack_open();
    g.frames(1);
    g.tap(eng::kKeyEscape);
    EXPECT_FALSE(h->hack_open);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(m->chat_open);
    EXPECT_FALSE(m->pause_menu->is_open());
    // No penalty, and the heist waits at the same step.
    ASSERT_TRUE(h->active());
    EXPECT_EQ(h->_step()["t"], "hack");
    EXPECT_EQ(m->stat("hack_fallos"), 0);
    EXPECT_EQ(m->wanted, 0);
    // The next press at the place opens it again.
    g.tap('e');
    EXPECT_TRUE(h->hack_open);
}

TEST_F(HackPanel, AFailedHeistTakesThePanelAway) {
    h->_hack_open();
    g.frames(1);
    h->fail("prueba");
    EXPECT_FALSE(h->hack_open);
    EXPECT_FALSE(shown());
    g.frames(1);
    EXPECT_FALSE(m->chat_open);
}
