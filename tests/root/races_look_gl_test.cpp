#include <gtest/gtest.h>

#include "activities/racers.h"

#include "people/character.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "world/life.h"
#include "vehicles/car.h"

namespace {

constexpr int W = 640, H = 360;

// Pixels of a strong gold or yellow (the ring and the pick-up disc).
int gold_pixels(const eng::Image& img, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            const eng::Color c = img.get_pixel(x, y);
            n += c.r > 0.6f && c.g > 0.45f && c.b < 0.5f * c.g ? 1 : 0;
        }
    return n;
}

std::optional<eng::Image> shot(eng::Renderer* r, vqtest::Game& g, vq::main* m, const eng::Vec3& from,
                               const eng::Vec3& to) {
    auto* cam = vqtest::look_camera(m, from, to, 55.0f, 400.0f);
    g.frames(3);
    vqtest::hide_popups(m);
    auto img = vqtest::scene_shot(r, g);
    cam->queue_free();
    return img;
}

}  // namespace

// Left: a car at the first gate of a race; right: a taxi beside the pick-up disc
// with its waiting client. Kept as a picture for people to look at.
TEST(RacesLook, TheFirstGateAndTheTaxiPickUp) {
    auto gl = testing_support::open_offscreen_gl(W, H);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({W, H});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    m->time_of_day = 0.3;
    vqtest::clear_street(m);

    // The race: counted down, the car standing before the first gate.
    auto* c = m->_spawn_car(m->player->global_position() + eng::Vec3(3, 0.6f, 0), 0.0f, false, vq::origin::event,
                            "deportivo");
    m->cars.emplace_back(c);
    m->player->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    m->player->try_enter();
    ASSERT_EQ(m->player->vehicle.get(), c);
    m->_start_race(0);
    ASSERT_TRUE(m->race.has_value());
    m->race->t = 0.5;
    m->race->go = true;
    // The rivals line up where the race began, out of this view of the gate.
    if (m->racers) {
        m->racers->tick(0.0);
        for (auto& rv : m->racers->rivals)
            if (rv.car) {
                rv.car->set_global_position({530.0f, 0.6f, 530.0f + 10.0f * static_cast<float>(&rv - &m->racers->rivals[0])});
                rv.car->ai_target = {};
            }
    }
    const eng::Vec3 cp = m->race->cps[0];
    const eng::Vec3 dir = glm::normalize(eng::Vec3(m->race->cps[1].x - cp.x, 0.0f, m->race->cps[1].z - cp.z));
    c->set_global_position(cp - dir * 12.0f + eng::Vec3(0, 0.6f, 0));
    c->set_rotation({0.0f, std::atan2(-dir.x, -dir.z), 0.0f});
    m->_update_race(0.0);
    auto* label = dynamic_cast<eng::Label3D*>(m->race_label.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "1 / 6");
    // Close enough that the buildings beyond leave the gate most of the frame.
    auto left = shot(r, g, m, cp - dir * 18.0f + eng::Vec3(4.0f, 4.0f, 0.0f), cp + eng::Vec3(0, 5.0f, 0));
    ASSERT_TRUE(left.has_value());

    // The taxi: out of the race, into a cab, stopped short of the disc.
    m->race.reset();
    m->player->exit_vehicle();
    auto* cab = m->_spawn_car(m->player->global_position() + eng::Vec3(-3, 0.6f, 0), 0.0f, false, vq::origin::army,
                              "taxi");
    m->cars.emplace_back(cab);
    m->player->set_global_position(cab->global_position());
    m->player->try_enter();
    ASSERT_EQ(m->player->vehicle.get(), cab);
    g.frames(2);
    ASSERT_TRUE(m->taxi.has_value());
    const eng::Vec3 kerb = m->taxi->pos;
    cab->set_global_position(kerb + eng::Vec3(-6.5f, 0.6f, -4.0f));
    cab->set_rotation({0.0f, 0.0f, 0.0f});
    cab->velocity = eng::Vec3(0.0f);
    g.frames(20);
    ASSERT_EQ(m->taxi->phase, 1);
    ASSERT_TRUE(m->taxi_client);
    auto right = shot(r, g, m, kerb + eng::Vec3(-2.0f, 6.0f, -16.0f), kerb + eng::Vec3(-2.5f, 0.5f, 0.0f));
    ASSERT_TRUE(right.has_value());

    eng::Image both(W * 2, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            both.set_pixel(x, y, left->get_pixel(x, y));
            both.set_pixel(W + x, y, right->get_pixel(x, y));
        }
    EXPECT_EQ(testing_support::keep_picture(both, "carrera_y_taxi.png"), "");
    EXPECT_GT(gold_pixels(both, 0, W), 400);
    EXPECT_GT(gold_pixels(both, W, 2 * W), 400);
}
