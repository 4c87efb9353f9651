#include <gtest/gtest.h>

#include <cmath>

#include "combat/weapons.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "people/player.h"
#include "render/camera.h"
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
