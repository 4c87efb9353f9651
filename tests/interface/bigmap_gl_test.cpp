#include <gtest/gtest.h>

#include "interface/bigmap.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "people/player.h"
#include "render/render_target.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "ui/gui.h"
#include "ui/label.h"
#include "world/city.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

}  // namespace

// The open map at zoom 1 over the city: labels, the arrow, the job's and the destination's marks.
TEST(BigMapPicture, TheOpenMapShowsTheCityWithItsLabelsAndMarks) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    if (auto* mn = g.m->menu.get()) mn->visible = false;
    g.m->stats["novedades_v"] = 100;  // no changelog of a first start over the map
    eng::Gui::of(g.tree).set_viewport_size({kW, kH});
    vq::bigmap* map = g.m->bigmap.get();
    g.m->player->yaw = 0.0;
    map->set_waypoint(eng::Vec3(430, 0, 150));
    g.tap('m');
    ASSERT_TRUE(map->is_open());
    g.frames(300);  // the banner and the headline are gone by now
    // Until the objective chain answers, the job mark is put where the errand's spot lies.
    const vq::RobSpot& spot = g.m->city->rob_spots.front();
    map->job_mark->show();
    map->job_mark->set_position(map->world_to_map(spot.pos) + eng::Vec2(-36, 6));
    g.tree.gui_update();

    gl().renderer->settings = g.m->render_settings;
    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "mapa.png"), "");
    const eng::Image& img = *shot;
    EXPECT_GT(map->target->frames_drawn(), 0u);

    // The dim darkens the city at the screen's left edge, outside the square.
    eng::Rect2 v = map->view->global_rect();
    ASSERT_GT(v.position.x, 40.0f);
    eng::Color side = img.get_pixel(10, kH / 2);
    EXPECT_LT(side.r + side.g + side.b, 0.9f);

    // Pink letters of the destination mark, cyan of the job mark, red of the arrow, gold of the spots.
    auto count_in = [&](eng::Control* c, auto&& pick) {
        eng::Rect2 r = c->global_rect();
        int n = 0;
        for (int y = std::max(0, static_cast<int>(r.position.y)); y < std::min(kH, static_cast<int>(r.end().y)); ++y)
            for (int x = std::max(0, static_cast<int>(r.position.x)); x < std::min(kW, static_cast<int>(r.end().x));
                 ++x)
                n += pick(img.get_pixel(x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_GT(count_in(map->dest_mark.get(), [](eng::Color c) { return c.r > 0.8f && c.g < 0.6f && c.b > 0.7f; }), 5);
    EXPECT_GT(count_in(map->job_mark.get(), [](eng::Color c) { return c.r < 0.6f && c.g > 0.7f && c.b > 0.8f; }), 5);
    EXPECT_GT(count_in(map->player_marker.get(), [](eng::Color c) { return c.r > 0.8f && c.g < 0.4f && c.b < 0.4f; }),
              3);
    EXPECT_GT(count_in(map->title.get(), [](eng::Color c) { return c.r > 0.8f && c.g > 0.55f && c.b < 0.4f; }), 20);
}
