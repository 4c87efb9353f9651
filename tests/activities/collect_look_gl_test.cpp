#include <gtest/gtest.h>

#include <cmath>

#include "activities/collect.h"
#include "activities/tutorial.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "online/net.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"

namespace {
constexpr int kW = 1280, kH = 720;
}

// Two neighbouring spots on a sidewalk by day: one still to sign, one signed with the player's name.
TEST(CollectLook, AnUnsignedAndASignedGraffitiSpotOnTheSidewalk) {
    auto& gl = testing_support::shared_offscreen_gl_ui(kW, kH);
    if (!gl.ui) GTEST_SKIP() << "no GL context: " << gl.error;
    vqtest::Game g({"--hora=12"});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    m->stats["tuto"] = vq::tutorial::SKIPPED;
    if (auto* start = m->menu.get()) start->queue_free();
    g.frames(2);
    vq::collect* c = m->collect.get();
    ASSERT_GE(c->tags.size(), 2u);
    m->net->my_name = "Ana";

    // The signed one sits beside the unsigned one, as two spots on the same block would.
    vq::collect::GraffitiTag& first = c->tags.front();
    const eng::Vec3 spot = first.pos;
    vq::player* p = m->player.get();
    p->velocity = eng::Vec3(0.0f);
    p->set_global_position(spot + eng::Vec3(0.0f, 0.5f, 0.0f));
    c->_sign(first);
    ASSERT_FALSE(c->signatures.empty());
    if (auto* unsigned_mark = c->tags.front().node.get()) unsigned_mark->set_global_position(spot + eng::Vec3(-5.0f, 0.0f, 0.0f));
    c->tags.front().pos = spot + eng::Vec3(-5.0f, 0.0f, 0.0f);

    // The camera stands on the road side, looking at both.
    const eng::Vec3 at = spot + eng::Vec3(-2.5f, 0.5f, -9.0f);
    p->set_global_position(at);
    p->yaw = 0.0;
    p->pitch = -0.05;
    g.frames(10);
    vq::hud* h = m->hud.get();
    h->big_t = 0.0;
    h->msg_t = 0.0;
    h->help_t = 0.0;
    g.frames(2);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl, g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "grafiti.png"), "");
}
