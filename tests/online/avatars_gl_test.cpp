/*
 * Places two remote players ahead of the camera, one on foot and one in a car, feeds them states
 * by hand and keeps a picture of them. Positions and headings all derive from one flat direction,
 * fwd, so the scene holds together whichever way the player starts out facing. The tag, the bubble
 * and the brake lights are checked before the drawing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "interface/hud.h"
#include "interface/menu.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "support/picture_game.h"
#include "ui/containers.h"
#include "vehicles/car.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

}  // namespace

TEST(AvatarsPicture, OneOnFootWithTagStarsBountyAndBubbleOneInABrakingGhostCar) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(vqtest::start_picture_game(g), "");
    vq::main* m = g.m;
    vq::hud* h = m->hud.get();
    m->time_of_day = 0.3;
    vq::player* p = m->player.get();
    p->pitch = -0.12;
    g.frames(20);

    const eng::Vec3 me = p->global_position();
    eng::Vec3 fwd = me - p->camera->global_position();
    fwd.y = 0.0f;
    // Flattening leaves nothing to normalize if the camera is straight above the player, so it
    // must stand off to a side.
    fwd = glm::normalize(fwd);
    // With fwd (0, 0, -1), right is (1, 0, 0), face_cam is pi, and the opposite heading, away, is
    // 0.
    const eng::Vec3 right(-fwd.z, 0.0f, fwd.x);
    const float face_cam = std::atan2(-fwd.x, -fwd.z) + static_cast<float>(M_PI);

    vq::remote_player* beto = m->net->_avatar(2);
    m->net->names[2] = "Beto";
    beto->set_display_name("Beto");
    const eng::Vec3 foot = me + fwd * 4.5f - right * 1.6f;
    beto->apply_state(foot, face_cam, 0.0, -1, eng::Vec3(0.0f), 0.0f, 3);
    beto->say("¡Nos vemos en el puerto!");

    vq::remote_player* cris = m->net->_avatar(3);
    cris->set_display_name("Cris");
    cris->set_look(-2, "deportivo", "d01818");
    const eng::Vec3 drive = me + fwd * 10.0f + right * 2.6f;
    // Its rear to the camera, so the brake lights show.
    const float away = std::atan2(-fwd.x, -fwd.z);
    cris->apply_state(drive, away, 0.0, -2, drive, away, 1, 4);
    g.frames(30);
    cris->apply_state(drive, away, 0.0, -2, drive, away, 1, 4);
    beto->apply_state(foot, face_cam, 0.0, -1, eng::Vec3(0.0f), 0.0f, 3);
    g.frames(2);
    // A camera of the picture's own, close to the pair.
    h->help_t = 0.0;
    if (auto* hb = h->help_box.get()) hb->hide();
    auto* cam = m->make_child<eng::Camera3D>();
    cam->fov = 60.0f;
    cam->cull_mask = 1u;  // as the player's camera: the map layer stays off
    const eng::Vec3 mid = (foot + drive) * 0.5f;
    // With the player at the origin and fwd (0, 0, -1), foot is (-1.6, 0, -4.5) and drive is (2.6,
    // 0, -10). The camera then stands at (-0.4, 2.6, 2.5), behind the player, whose own model is
    // hidden so that it can't block the view.
    cam->set_global_position(foot - fwd * 7.0f + right * 1.2f + eng::Vec3(0.0f, 2.6f, 0.0f));
    if (m->cam_attr) m->cam_attr->dof_blur_far_enabled = false;
    if (auto* own = p->model.get()) own->set_visible(false);
    cam->look_at(mid + eng::Vec3(0.0f, 1.5f, 0.0f));
    cam->make_current();
    g.frames(1);

    ASSERT_TRUE(cris->ghost);
    EXPECT_TRUE(cris->ghost->brake_on);
    EXPECT_EQ(beto->tag->text, "Beto  ★★★\nSE BUSCA · 2100 €");
    EXPECT_TRUE(beto->bubble->visible());

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "avatares.png"), "");
}
