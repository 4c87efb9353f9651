#include <gtest/gtest.h>

#include <cmath>

#include "combat/fx.h"
#include "combat/target.h"
#include "combat/weapons.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "render/material.h"
#include "world/city.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/mesh_instance.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "ui/basic.h"
#include "ui/gui.h"
#include "ui/label.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

bool red_orange(eng::Color c) { return c.r > 0.85f && c.g > 0.3f && c.g < 0.6f && c.b > 0.2f && c.b < 0.5f; }

}  // namespace

// The silenced pistol nearly empty, a worn vest, a hit on the reticle, the gun in the hand.
TEST(WeaponPicture, LowAmmunitionLineVestReticleHitAndGunInHand) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    if (auto* start = m->menu.get()) start->queue_free();
    m->time_of_day = 0.2;
    vq::weapons* w = m->weapons.get();
    vq::player* p = m->player.get();
    eng::Gui::of(g.tree).set_mouse_captured(true);

    m->stats["mod_sil_pistola"] = 1;
    w->owned["pistola"] = {3, 24};
    w->select("pistola");
    w->armor = 86.4;
    // The camera looks along -z; the body faces +x, so its right hand and the gun face the camera.
    p->yaw = 0.0;
    p->pitch = -0.12;
    p->spring_length = 2.6;
    g.frames(40);
    p->model->set_rotation({0.0f, static_cast<float>(M_PI / 2), 0.0f});
    w->hit_marker = 100.0;  // held through the frames below
    // The welcome banner, headline, bars and help have had their time.
    vq::hud* h = m->hud.get();
    h->big_t = 0.0;
    h->msg_t = 0.0;
    h->bars_t = 0.0;
    h->help_t = 0.0;
    g.frames(30);
    ASSERT_EQ(w->info->text(), "PISTOLA (SIL)   3 / 24\nCHALECO 86 %");
    ASSERT_TRUE(w->cross->visible());
    ASSERT_TRUE(w->gun->visible());

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "armas_pantalla.png"), "");
    const eng::Image& img = *shot;

    // The line in red-orange, in its box near the top-right corner.
    const eng::Rect2 box = w->info->global_rect();
    EXPECT_NEAR(box.position.x, kW - 460.0f, 1.0f);
    EXPECT_NEAR(box.end().x, kW - 24.0f, 1.0f);
    int warm = 0;
    for (int y = static_cast<int>(box.position.y); y < static_cast<int>(box.end().y); ++y)
        for (int x = static_cast<int>(box.position.x); x < static_cast<int>(box.end().x); ++x)
            warm += red_orange(img.get_pixel(x, y)) ? 1 : 0;
    EXPECT_GT(warm, 150);

    // The red reticle and its white hit mark around the centre.
    int red = 0, white = 0;
    for (int y = kH / 2 - 20; y <= kH / 2 + 20; ++y)
        for (int x = kW / 2 - 20; x <= kW / 2 + 20; ++x) {
            const eng::Color c = img.get_pixel(x, y);
            red += c.r > 0.85f && c.g < 0.45f && c.b < 0.45f ? 1 : 0;
            const bool diag = std::abs(std::abs(x - kW / 2) - std::abs(y - kH / 2)) <= 1;
            white += diag && c.r > 0.9f && c.g > 0.9f && c.b > 0.9f ? 1 : 0;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 6);

    // The near-black gun where its mesh projects, in front of the camera.
    eng::Camera3D* cam = p->camera.get();
    const eng::Vec3 gun_at = w->gun->global_position();
    ASSERT_FALSE(cam->is_position_behind(gun_at));
    const eng::Vec2 px = cam->unproject_position(gun_at, {kW, kH});
    ASSERT_GT(px.x, 0.0f);
    ASSERT_LT(px.x, static_cast<float>(kW));
    ASSERT_GT(px.y, 0.0f);
    ASSERT_LT(px.y, static_cast<float>(kH));
    int dark = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const eng::Color c = img.get_pixel(static_cast<int>(px.x) + dx, static_cast<int>(px.y) + dy);
            dark += c.r + c.g + c.b < 0.6f ? 1 : 0;
        }
    EXPECT_GT(dark, 20);
}

// A pistol shot at a gallery target in front of a wall: the yellow trace from the
// muzzle flash, the sparks of the hit, and the hole of a second bullet in the wall.
TEST(WeaponPicture, ATracerFromTheMuzzleToAGalleryTargetWithSparksAndAHoleBehind) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();
    vq::main* m = g.m;
    if (auto* start = m->menu.get()) start->queue_free();
    m->time_of_day = 0.2;
    vq::weapons* w = m->weapons.get();
    vq::player* p = m->player.get();
    eng::Gui::of(g.tree).set_mouse_captured(true);
    w->owned["pistola"] = {12, 24};
    w->select("pistola");
    p->yaw = 0.0;
    p->pitch = -0.05;
    p->spring_length = 2.6;
    g.frames(40);
    vq::hud* h = m->hud.get();
    h->big_t = h->msg_t = h->bars_t = h->help_t = 0.0;
    g.frames(20);

    // The target 9 m ahead on the line of sight, a wall 3 m behind it.
    eng::Camera3D* cam = p->camera.get();
    const eng::Transform3D view = cam->global_transform();
    const eng::Vec3 fwd = -glm::normalize(view.basis[2]);
    const eng::Vec3 right = glm::normalize(view.basis[0]);
    auto t = std::make_unique<vq::target>();
    t->main = m;
    auto* tg = static_cast<vq::target*>(m->add_child(std::move(t)));
    tg->set_global_position(view.origin + fwd * 6.5f);
    tg->moving = false;
    const eng::Vec3 wall_at = view.origin + fwd * 9.5f;
    auto wall = std::make_unique<eng::StaticBody3D>(m->city->world(),
                                                    std::vector<eng::Shape>{eng::Shape::box({8.0f, 6.0f, 0.3f})});
    auto* wb = static_cast<eng::StaticBody3D*>(m->add_child(std::move(wall)));
    wb->set_global_transform(eng::Transform3D(eng::basis_looking_at(fwd), wall_at));
    auto face = std::make_unique<eng::MeshInstance3D>(
        eng::Mesh::box({8.0f, 6.0f, 0.3f}), std::make_shared<eng::StandardMaterial>(eng::Color(0.55f, 0.52f, 0.48f)));
    wb->add_child(std::move(face));
    g.frames(20);  // popped up

    w->heat = 0.0;
    w->aiming = true;
    w->cd = 0.0;
    w->fire();
    ASSERT_TRUE(tg->hit);
    // A second bullet past the target's edge, into the wall.
    const eng::Vec3 past = glm::normalize(fwd * 9.5f + right * 1.4f);
    w->_ray(view.origin, past, w->gun->global_position() + 0.3f * fwd, 34, 90);
    ASSERT_FALSE(vq::fx::decals().empty());
    g.frames(2);  // the sparks fly out; the trace is still bright
    // The floating damage numbers would hide the disc.
    for (const auto& c : m->children())
        if (auto* l = dynamic_cast<eng::Label3D*>(c.get())) l->set_visible(false);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "disparo_diana.png"), "");
    const eng::Image& img = *shot;

    // Yellow of the trace between the muzzle and the target on the screen.
    const eng::Vec2 a = cam->unproject_position(w->gun->global_position() + 0.3f * fwd, {kW, kH});
    const eng::Vec2 b = cam->unproject_position(tg->global_position(), {kW, kH});
    int yellow = 0;
    for (int i = 1; i < 20; ++i) {
        const eng::Vec2 q = a + (b - a) * (static_cast<float>(i) / 20.0f);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = static_cast<int>(q.x) + dx, y = static_cast<int>(q.y) + dy;
                if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
                const eng::Color c = img.get_pixel(x, y);
                yellow += c.r > 0.7f && c.g > 0.55f && c.b < 0.55f && c.r > c.b + 0.25f ? 1 : 0;
            }
    }
    EXPECT_GT(yellow, 5);
}
