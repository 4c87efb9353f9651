#include <gtest/gtest.h>

#include "people/player.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "vehicles/car.h"
#include "world/city.h"

// The two patrol cars across the road and the spike strip before them, as the
// approaching driver sees them: kept as a picture for people to look at.
TEST(RoadblockLook, TheCarsStandAcrossTheRoadBehindTheStrip) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    m->time_of_day = 0.25;  // midday
    vqtest::clear_street(m);
    const float line = vq::city::road_line(3);
    const eng::Vec3 start{line, 0.4f, vq::city::road_line(4) + 33.0f};
    vq::car* mine = m->_spawn_car(start, 0.0f, false, vq::origin::event, "berlina");
    m->cars.emplace_back(mine);
    m->player->set_global_position(start + eng::Vec3(1.0f, 0, 0));
    m->player->try_enter();
    ASSERT_TRUE(m->player->in_vehicle());
    m->set_wanted(3);  // below three stars it would be taken down
    m->_spawn_roadblock(false);
    ASSERT_TRUE(m->roadblock);
    const auto rb = *m->roadblock;
    // The driver's eye, a little before the strip.
    mine->remote_driven = true;
    mine->set_global_position(eng::Vec3(line, 0.4f, rb.spikes.z + 20.0f));
    vqtest::look_camera(m, eng::Vec3(line - 0.4f, 1.4f, rb.spikes.z + 17.5f), eng::Vec3(line, 0.4f, rb.pos.z), 60.0f, 400.0f);
    g.frames(3);
    ASSERT_TRUE(m->roadblock);
    // Midday: a storm city life may have drawn at the start would light the headlights over the strip.
    mine->set_lights(false);
    r->settings = m->render_settings;
    for (int k = 0; k < 3; ++k) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "control_policial.png"), "");
    // The yellow of the strip shows in the lower half of the picture.
    int yellow = 0;
    for (int y = img->height() / 2; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x) {
            const eng::Color c = img->get_pixel(x, y);
            yellow += c.r > 0.5f && c.g > 0.45f && c.b < 0.3f;
        }
    EXPECT_GT(yellow, 20);
}
