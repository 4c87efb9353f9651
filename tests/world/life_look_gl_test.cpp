#include <gtest/gtest.h>

#include <cmath>

#include "people/pedestrian.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

using eng::Vec3;

// A street at dusk in the rain: walkers under umbrellas on both pavements, the drops
// falling, the wet road with its puddles and a traffic car coming on with its lights.
// Kept as a picture for people to look at.
TEST(CityLifeLook, RainAtDuskWithUmbrellasAndHeadlights) {
    auto gl = testing_support::open_offscreen_gl(960, 540);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({960, 540});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    vq::life* l = m->life.get();
    ASSERT_NE(l, nullptr);
    m->time_of_day = 0.495;  // just after nightfall, the sky still golden
    l->raining = true;
    l->storm = false;
    l->rain_k = 1.0;
    l->weather_t = 1e6;
    // The road along x = 217 with the pavements of the blocks either side.
    m->player->set_global_position({219.5f, 0.1f, 270.0f});
    for (int i = 0; i < 8; ++i) {
        auto* p = dynamic_cast<vq::pedestrian*>(l->peds.at(static_cast<size_t>(i)).get());
        ASSERT_NE(p, nullptr);
        const bool right = i % 2 == 0;
        p->block = right ? glm::ivec2{3, 3} : glm::ivec2{2, 3};
        p->inset = 1.5;
        p->corners = vq::pedestrian::rectangle(p->block, p->inset);
        p->set_global_position({right ? 225.5f : 208.5f, 0.08f, 256.0f - 4.5f * static_cast<float>(i)});
        p->set_rotation({0.0f, right ? 1.2f : -1.9f, 0.0f});
        p->flee_t = 0.0;
        p->pause_t = 1000.0;
    }
    // One car coming toward the camera in its lane, one going away.
    auto* toward = dynamic_cast<vq::car*>(l->traffic.at(0).get());
    auto* away = dynamic_cast<vq::car*>(l->traffic.at(1).get());
    ASSERT_TRUE(toward && away);
    for (auto* c : {toward, away}) {
        c->remote_driven = true;
        c->speed = 0.0;
        c->velocity = Vec3(0.0f);
    }
    toward->set_global_position({213.8f, 0.4f, 236.0f});
    toward->set_rotation({0.0f, static_cast<float>(M_PI), 0.0f});
    away->set_global_position({220.2f, 0.4f, 222.0f});
    away->set_rotation({0.0f, 0.0f, 0.0f});

    vqtest::look_camera(m, {218.5f, 1.7f, 263.0f}, {216.5f, 1.4f, 228.0f}, 65.0f, 400.0f);
    g.frames(75);  // the drops fill the air
    r->settings = m->render_settings;
    r->shader_time = 30.0;

    ASSERT_TRUE(m->is_night);
    ASSERT_TRUE(l->night);
    for (int i = 0; i < 8; ++i) {
        auto* p = dynamic_cast<vq::pedestrian*>(l->peds.at(static_cast<size_t>(i)).get());
        EXPECT_TRUE(p->visible() && p->umbrella && p->umbrella->visible()) << i;
    }
    ASSERT_NE(l->rain.get(), nullptr);
    EXPECT_TRUE(l->rain->emitting);
    EXPECT_GT(l->rain->alive(), 500u);
    ASSERT_FALSE(toward->headlights.empty());
    EXPECT_TRUE(toward->headlights[0]->visible());
    ASSERT_NE(m->city->puddles.get(), nullptr);
    EXPECT_TRUE(m->city->puddles->visible());

    for (int k = 0; k < 3; ++k) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "lluvia_peatones.png"), "");
    r->shader_time = 0.0;
}
