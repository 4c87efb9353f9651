#include <gtest/gtest.h>

#include "people/player.h"
#include "render/camera.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "vehicles/car.h"
#include "vehicles/heli.h"
#include "world/city.h"

namespace {

double light_sum(const eng::Image& img) {
    double sum = 0.0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const eng::Color c = img.get_pixel(x, y);
            sum += c.r + c.g + c.b;
        }
    return sum;
}

}  // namespace

// The helicopter at night circling over the player, its beam down to the street:
// kept as a picture for people to look at.
TEST(HeliLook, AtNightTheBeamReachesTheGroundUnderTheHelicopter) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    m->time_of_day = 0.75;  // midnight
    const eng::Vec3 me{217.0f, 0.1f, 250.0f};  // on road line 3
    m->player->set_global_position(me);
    m->set_wanted(4);
    m->_update_police(0.0);
    for (const auto& w : m->police_cars) {
        w->remote_driven = true;
        w->set_global_position(me + eng::Vec3(400, 0, 400));
    }
    vq::heli* h = m->heli.get();
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 80; ++i) h->fly(0.1, me, true);
    vqtest::look_camera(m, me + eng::Vec3(-14.0f, 6.0f, 62.0f), me + eng::Vec3(0.0f, 21.0f, 0.0f), 65.0f, 400.0f);
    g.frames(3);
    r->settings = m->render_settings;
    ASSERT_TRUE(m->is_night);
    ASSERT_TRUE(h->beam && h->beam->visible());
    // The lit windows of the city's night look would swamp the beam's light in the sum.
    m->city->set_night(false);

    auto shoot = [&]() {
        for (int k = 0; k < 3; ++k) r->draw(g.tree);
        auto img = r->capture();
        EXPECT_TRUE(img.has_value());
        return img ? *img : eng::Image();
    };
    const eng::Image lit = shoot();
    EXPECT_EQ(testing_support::keep_picture(lit, "helicoptero_noche.png"), "");
    h->beam->set_visible(false);
    const eng::Image dark = shoot();
    EXPECT_GT(light_sum(lit), light_sum(dark) * 1.02);
}
