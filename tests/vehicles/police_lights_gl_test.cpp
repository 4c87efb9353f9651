#include <gtest/gtest.h>

#include "people/player.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "vehicles/car.h"

namespace {

// Red above green and blue, summed over the picture.
double red_excess(const eng::Image& img) {
    double sum = 0.0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const eng::Color c = img.get_pixel(x, y);
            sum += std::max(0.0f, c.r - 0.5f * (c.g + c.b));
        }
    return sum;
}

}  // namespace

// A police car with its light bar on, in the red phase, beside an emergency
// ambulance, on the street at night: kept as a picture for people to look at.
TEST(PoliceLook, SirenLightsPaintTheStreetRedAtNight) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    m->time_of_day = 0.75;  // midnight
    m->player->set_global_position({200, 1, 200});

    // On road line 3, both facing +x.
    constexpr float kFaceX = -1.5707963f;
    vq::car* police = m->_spawn_car({232, 0.4f, 220.2f}, kFaceX, true, vq::origin::police);
    police->ai_target = {};  // stands where it is, bar and siren on
    vq::car* amb = m->_spawn_car({233, 0.4f, 213.8f}, kFaceX, false, vq::origin::emergency, "ambulancia");
    amb->make_service();
    vqtest::look_camera(m, {227.0f, 4.5f, 230.0f}, {233.0f, 0.6f, 217.0f}, 60.0f, 400.0f);
    g.frames(30);
    r->settings = m->render_settings;
    ASSERT_TRUE(m->is_night);
    ASSERT_EQ(police->siren_omni.size(), 2u);

    auto shoot = [&]() {
        for (int k = 0; k < 3; ++k) r->draw(g.tree);
        auto img = r->capture();
        EXPECT_TRUE(img.has_value());
        return img ? *img : eng::Image();
    };
    // The red phase, held still for the picture.
    police->siren_t = 0.05;
    police->_light_bar(0.0);
    ASSERT_TRUE(police->siren_omni[0]->is_visible_in_tree());
    ASSERT_FALSE(police->siren_omni[1]->is_visible_in_tree());
    const eng::Image lit = shoot();
    EXPECT_EQ(testing_support::keep_picture(lit, "policia_luces.png"), "");

    for (auto& o : police->siren_omni) o->set_visible(false);
    const eng::Image dark = shoot();
    EXPECT_GT(red_excess(lit), red_excess(dark) * 1.1);
}
