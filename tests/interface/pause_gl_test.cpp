/*
 * Draws the same street twice, first bare and then under the pause menu, and compares the two
 * pictures pixel by pixel at chosen spots. The game is given fixed counters, time of day and
 * camera pitch before either picture. Opening the menu stops game time while the menu's own
 * entrance goes on, so frames still have to run before the second picture. Positions come from the
 * menu's controls, brightness from the images.
 */
#include <gtest/gtest.h>

#include "core/input_event.h"
#include "core/time_scale.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "interface/pause.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/ui.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

// The weights add up to 1, so white gives 1 and black 0, and differences can be read as fractions
// of full brightness.
float luma(eng::Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

}  // namespace

// The pause menu over a street that stands still, ALTA pressed and the counters filled.
TEST(PausePicture, PanelOverTheFrozenStreet) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    m->time_of_day = 0.3;
    m->player->pitch = -0.1;
    // The counters are set before the menu opens, because their texts are filled in on opening.
    m->stats["robos"] = 14;
    m->stats["coches"] = 6;
    m->stats["escapes"] = 9;
    m->stats["detenciones"] = 2;
    m->stats["ganado"] = 184350;
    m->xp = 4200;
    g.frames(30);

    // The street without the menu, for comparison.
    std::optional<eng::Image> street = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(street.has_value());

    g.tap(eng::kKeyEscape);
    vq::pause* p = m->pause_menu.get();
    ASSERT_TRUE(p->is_open());
    ASSERT_EQ(g.tree.time_scale().value(), 0.0);
    const eng::Vec3 before = m->player->global_position();
    g.frames(40);  // past the entrance
    // Exact equality is intended: with time at a scale of zero the player must not drift at all
    // during the 40 frames.
    EXPECT_EQ(m->player->global_position(), before);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "pausa.png"), "");
    auto at = [&](const eng::Image& img, eng::Vec2 q) {
        return img.get_pixel(static_cast<int>(q.x), static_cast<int>(q.y));
    };

    // A centred panel.
    eng::Rect2 box = p->box->global_rect();
    EXPECT_NEAR(box.position.x + box.size.x * 0.5f, kW * 0.5f, 1.5f);
    EXPECT_NEAR(box.position.y + box.size.y * 0.5f, kH * 0.5f, 1.5f);
    EXPECT_GE(box.size.x, 620.0f - 0.5f);
    // The veil darkens the street around it.
    for (eng::Vec2 q : {eng::Vec2{20, kH / 2.0f}, eng::Vec2{kW - 20.0f, kH * 0.75f}})
        EXPECT_LT(luma(at(*shot, q)), 0.5f * luma(at(*street, q)) + 0.02f);
    // ALTA stands out from the other presets.
    eng::Rect2 alta = p->quality_buttons[2]->global_rect();
    eng::Rect2 baja = p->quality_buttons[0]->global_rect();
    // Both samples lie 6 pixels from the left edge and 8 above the bottom, away from the caption,
    // and at the same offset so that they compare the same part of each button.
    eng::Color pressed = at(*shot, alta.position + eng::Vec2(6, alta.size.y - 8));
    eng::Color released = at(*shot, baja.position + eng::Vec2(6, baja.size.y - 8));
    // The absolute difference lets the pressed button be either lighter or darker than the others.
    EXPECT_GT(std::abs(luma(pressed) - luma(released)), 0.03f);
    EXPECT_EQ(p->counters->text(), "Atracos: 14   ·   Coches vendidos: 6   ·   Fugas: 9   ·   Detenciones: 2");
    EXPECT_EQ(p->earnings->text(), "Ganado en total: 184.350 €   ·   Rango: Profesional");
}
