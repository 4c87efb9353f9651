#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "career/mega.h"
#include "people/character.h"
#include "people/dog.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/label3d.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/daylight.h"
#include "support/offscreen_gl.h"

using eng::Vec3;

namespace {
std::string tag_of(const std::string& role) {
    if (role == "escort") return "ESCOLTA";
    if (role == "rival") return "TIBURONES";
    if (role == "boxer") return "EL TORO";
    return {};
}
}  // namespace

// The nine roles of the people on foot in a row, with the guard dog in front, kept as a picture.
TEST(PeopleLook, TheNineRolesSideBySideAndTheGuardDog) {
    auto gl = testing_support::open_offscreen_gl(960, 400);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({960, 400});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    testing_support::add_daylight(g.tree.root(), {-0.8f, 0.5f, 0});
    g.frames(2);
    vq::mega* k = g.m->mega.get();
    ASSERT_TRUE(k);

    // Over the sea past the city's corner, where nothing else stands in the picture.
    const Vec3 at{-60.0f, 300.0f, -60.0f};
    g.m->player->set_global_position(at + Vec3(0, 0, 30));
    const char* roles[] = {"cop", "swat", "k9", "robber", "victim", "target", "escort", "rival", "boxer"};
    int i = 0;
    for (const char* role : roles) {
        vq::npc_mega* n = k->spawn_npc_ex(role, at + Vec3(-7.2f + 1.8f * i++, 0, 0),
                                          tag_of(role),
                                          {0.9f, 0.15f, 0.15f, 1.0f});
        n->set_rotation({0.0f, std::string(role) == "cop" || std::string(role) == "swat" ? 2.6f : 0.0f, 0.0f});
        if (auto* b = n->body.get()) b->play("idle", 0.0f);
    }
    // Nobody acts: the picture is of their looks.
    k->npcs.clear();
    auto* rocky = g.m->make_child<vq::dog>();
    rocky->set_global_position(at + Vec3(0.8f, 0.0f, 2.0f));
    rocky->set_rotation({0.0f, 0.6f, 0.0f});
    ASSERT_TRUE(rocky->name_l);
    rocky->name_l->text = "ROCKY";

    auto* cam = g.m->make_child<eng::Camera3D>();
    cam->set_global_position(at + Vec3(0.0f, 1.5f, 12.0f));
    cam->look_at(at + Vec3(0.0f, 1.1f, 0.0f));
    cam->fov = 42.0f;
    // The far blur would smear the tags, which draw no depth of their own.
    if (g.m->cam_attr) g.m->cam_attr->dof_blur_amount = 0.0f;
    cam->make_current();
    g.frames(3);
    for (int f = 0; f < 3; ++f) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "gente_a_pie.png"), "");
    EXPECT_FALSE(cam->is_position_behind(rocky->global_position()));
}
