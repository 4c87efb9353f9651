#include <gtest/gtest.h>

#include "career/mega.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "interface/shop.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/basic.h"
#include "ui/button.h"
#include "ui/containers.h"

namespace {
constexpr int kW = 1280, kH = 720;
testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }
float luma(eng::Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
}  // namespace

// The career menu at its skills, opened with J over the street, kept as a picture.
TEST(CareerMenuPicture, SkillsTabWithItsTabRowAndSixSkills) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    m->time_of_day = 0.3;
    m->player->pitch = -0.1;
    m->xp = 4200;
    m->stats["sk_bonus"] = 5;
    m->stats["sk_volante"] = 2;
    m->stats["sk_labia"] = 5;
    m->stats["sk_aguante"] = 1;
    g.frames(30);
    g.tap('j');
    vq::shop* s = m->shop.get();
    ASSERT_TRUE(s->open_now());
    ASSERT_EQ(s->title, "CARRERA CRIMINAL");
    g.frames(60);  // past the entrance and the cards' fade

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "carrera_menu.png"), "");
    auto at = [&](eng::Vec2 q) { return shot->get_pixel(static_cast<int>(q.x), static_cast<int>(q.y)); };

    // Ten tabs in one row above six skill cards.
    ASSERT_EQ(s->tab_row->child_count(), 10u);
    ASSERT_EQ(s->row_count(), 6u);
    auto* skills_tab = dynamic_cast<eng::Control*>(s->tab_row->child(1));
    auto* guide_tab = dynamic_cast<eng::Control*>(s->tab_row->child(0));
    ASSERT_TRUE(skills_tab && guide_tab);
    EXPECT_LT(skills_tab->global_rect().position.y + skills_tab->global_rect().size.y,
              s->row_button(0)->global_rect().position.y);
    // The tab shown stands out from the others.
    const eng::Color active = at(skills_tab->global_rect().position + eng::Vec2(6, 6));
    const eng::Color other = at(guide_tab->global_rect().position + eng::Vec2(6, 6));
    EXPECT_GT(std::abs(luma(active) - luma(other)) + std::abs(active.r - other.r), 0.05f);
    // A live "Mejorar" is coloured; Labia at its top level greys its "Máximo".
    const eng::Color live = at(s->row_button(0)->global_rect().position + eng::Vec2(8, 8));
    const eng::Color top = at(s->row_button(3)->global_rect().position + eng::Vec2(8, 8));
    EXPECT_EQ(s->items[3].label, "Máximo");
    EXPECT_GT(std::abs(live.r - live.b) + std::abs(live.g - live.b), std::abs(top.r - top.b) + std::abs(top.g - top.b));
}
