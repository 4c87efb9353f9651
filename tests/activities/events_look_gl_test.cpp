#include <gtest/gtest.h>

#include "activities/events.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "render/window.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "vehicles/car.h"

// The armoured van in traffic and the crate under its parachute, kept as a picture.
TEST(EventsLook, TheVanWithItsLabelAndTheCrateUnderItsParachuteArePictured) {
    auto gl = testing_support::open_offscreen_gl(640, 360);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({640, 360});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();
    g.m->time_of_day = 0.3;
    vq::events* ev = g.m->events.get();
    ev->start("blindado");
    vq::car* van = ev->target.get();
    ASSERT_TRUE(van);
    van->remote_driven = true;  // held still for the picture
    // A second event object drops the crate beside the van: the rotation runs one event at a time.
    auto* drop = g.m->make_child<vq::events>();
    drop->main = g.m;
    drop->start("paquete");
    auto* crate = drop->crate.get();
    ASSERT_TRUE(crate);
    const eng::Transform3D vx = van->global_transform();
    crate->set_global_position(van->global_position() + vx.basis[0] * 6.0f + eng::Vec3(0, 2.5f, 0));
    g.frames(3);

    // The player stands back so both fill the view.
    vq::player* p = g.m->player.get();
    p->set_global_position(van->global_position() - vx.basis[2] * 9.0f + vx.basis[0] * 2.5f);
    p->yaw = std::atan2(vx.basis[2].x, vx.basis[2].z);
    p->pitch = -0.05;
    g.frames(3);
    r->settings = g.m->render_settings;
    for (int i = 0; i < 3; ++i) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "evento_furgon_paquete.png"), "");
}
