#include <gtest/gtest.h>

#include "interface/shop.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "vehicles/car.h"

namespace {

// Pixels of a strong pink (the paint and its underglow).
int pink_pixels(const eng::Image& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const eng::Color c = img.get_pixel(x, y);
            n += c.r > 0.55f && c.b > 0.3f && c.g < 0.6f * c.r && c.b > 1.4f * c.g ? 1 : 0;
        }
    return n;
}

}  // namespace

// The own car at the tuning garage's door after the menu has dressed it up:
// kept as a picture for people to look at.
TEST(TuningLook, TheOwnCarWearsEverythingTheMenuSold) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    m->time_of_day = 0.5;  // dusk: the underglow shows, and the sun casts no shadows to draw
    vqtest::clear_street(m);

    vq::GarageCar rec;
    rec.type = "deportivo";
    rec.paint = vq::main::PAINTS[5].color;  // gold: the next coat is "Rosa neón"
    m->set_garage(rec);
    m->_take_car();
    vq::car* c = m->my_car.get();
    ASSERT_NE(c, nullptr);
    m->player->set_global_position(c->global_position() + eng::Vec3(1.5f, 0.0f, 0.0f));
    m->player->try_enter();
    ASSERT_EQ(m->player->vehicle.get(), c);

    // In the street before the garage's door, side on.
    const eng::Vec3 door = m->_poi_pos("taller");
    c->set_global_position(door + eng::Vec3(0.0f, 0.6f, -6.0f));
    c->set_rotation({0.0f, 1.5707963f, 0.0f});
    g.frames(2);

    m->money = 100000;
    m->open_place("taller");
    ASSERT_TRUE(m->shop->open_now());
    auto press = [m](const std::string& prefix) {
        for (const auto& it : m->shop->items)
            if (it.name.rfind(prefix, 0) == 0) {
                auto cb = it.cb;
                cb();
                return;
            }
        ADD_FAILURE() << prefix;
    };
    press("Pintura");
    press("Neón de bajos");
    press("Alerón");
    press("Llantas");
    press("Llantas");
    press("Lunas");
    press("Suspensión");
    m->shop->close();
    EXPECT_TRUE(vq::main::_same_color(c->paint, vq::main::PAINTS[6].color));
    EXPECT_TRUE(vq::main::_same_color(c->neon, vq::main::NEONS[0].color));
    EXPECT_EQ(c->kit, (std::map<std::string, int>{{"aleron", 1}, {"llantas", 2}, {"tintado", 1}, {"rebaje", 1}}));
    EXPECT_EQ(m->garage["kit"]["llantas"], 2);

    const eng::Vec3 at = c->global_position();
    vqtest::look_camera(m, door + eng::Vec3(-4.5f, 1.9f, -13.5f), at + eng::Vec3(0.0f, 0.5f, 0.0f), 50.0f, 400.0f);
    g.frames(20);
    vqtest::hide_popups(m);  // the purchases' money popups
    auto img = vqtest::scene_shot(r, g);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "taller_tuning.png"), "");
    EXPECT_GT(pink_pixels(*img), 1500);
}
