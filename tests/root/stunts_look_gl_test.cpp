#include <gtest/gtest.h>

#include "core/input.h"
#include "core/scene_tree.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "vehicles/car.h"
#include "world/city.h"

// A street seen from above after a handbrake turn: the two tracks of the rear
// wheels curve over the asphalt beside the car. Kept as a picture for people to look at.
TEST(SkidMarksLook, AHandbrakeTurnLeavesTwoDarkCurvedTracks) {
    auto gl = testing_support::open_offscreen_gl(640, 480);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 480});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    m->time_of_day = 0.25;  // midday
    const float line = vq::city::road_line(3);
    const eng::Vec3 start{line, 0.4f, vq::city::road_line(4) + 33.0f};
    vq::car* c = m->_spawn_car(start, 0.0f, false, vq::origin::event, "berlina");
    m->cars.emplace_back(c);
    m->player->set_global_position(start + eng::Vec3(1.0f, 0, 0));
    m->player->try_enter();
    ASSERT_TRUE(m->player->in_vehicle());
    g.frames(40);  // down on its wheels
    c->speed = 18.0;
    g.tree.input().action_press("jump");
    g.tree.input().action_press("left");
    g.frames(40);
    g.tree.input().action_release("jump");
    g.tree.input().action_release("left");
    g.frames(240);  // the tyre smoke clears
    int marks = 0;
    eng::Vec3 middle{0.0f};
    for (const auto& w : m->skids)
        if (const eng::Node3D* k = w.get(); k && k->visible()) {
            middle += k->global_position();
            ++marks;
        }
    ASSERT_GT(marks, 10);
    middle /= static_cast<float>(marks);

    vqtest::look_camera(m, middle + eng::Vec3(0.0f, 16.0f, 0.01f), middle, 50.0f, 200.0f, eng::Vec3(0, 0, -1));
    m->player->set_visible(false);  // the body would stand in the way of the camera's view
    g.frames(2);
    r->settings = m->render_settings;
    for (int k = 0; k < 3; ++k) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "derrape_marcas.png"), "");
    // Dark pixels around the middle of the tracks, where only the asphalt would be without them.
    auto grey = [&](int x, int y) {
        const eng::Color px = img->get_pixel(x, y);
        return (px.r + px.g + px.b) / 3.0f;
    };
    const int x0 = img->width() * 2 / 5, x1 = img->width() * 3 / 5;
    const int y0 = img->height() / 4, y1 = img->height() * 3 / 4;
    float sum = 0.0f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += grey(x, y);
    const float mean = sum / static_cast<float>((x1 - x0) * (y1 - y0));
    int dark = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) dark += grey(x, y) < 0.75f * mean;
    EXPECT_GT(dark, 200);
}
