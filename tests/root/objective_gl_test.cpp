#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "people/player.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "world/city.h"

namespace {
constexpr int kSize = 640;

// The glow through the map's haze: light cyan, greener than the pale grey roads it
// runs on (their green and red are alike) and than the darker grey-blue blocks.
bool route_blue(const eng::Color& c) {
    return c.g > 0.72f && c.b > 0.72f && c.g >= c.r + 0.05f && c.g >= c.b + 0.04f;
}
bool blip_white(const eng::Color& c) { return c.r > 0.8f && c.g > 0.85f && c.b > 0.8f; }

// A pixel of that kind within a few pixels of a point: markers are a few pixels wide.
template <class Pick>
bool near(const eng::Image& img, eng::Vec2 px, Pick pick, int reach = 2) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int x = static_cast<int>(px.x) + dx, y = static_cast<int>(px.y) + dy;
            if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
            if (pick(img.get_pixel(x, y))) return true;
        }
    return false;
}
}  // namespace

// The minimap's view of the route: the map layer alone, orthographic from above.
TEST(GpsPicture, TheDottedRouteRunsAlongTheStreetsToTheBeaconsBlip) {
    auto gl = testing_support::open_offscreen_gl(kSize, kSize);
    if (!gl.renderer) GTEST_SKIP() << "no GL context: " << gl.error;
    eng::Renderer* r = gl.renderer.get();
    r->set_viewport_size({kSize, kSize});

    vqtest::Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();
    vq::main* m = g.m;
    const eng::Vec3 start = vq::city::intersection({1, 1});
    m->player->set_global_position(start + eng::Vec3(0, 0.5f, 0));
    // The errand at the rob spot nearest 300 m away, so the route turns a few corners.
    size_t pick = 0;
    float best = std::numeric_limits<float>::max();
    for (size_t i = 0; i < m->city->rob_spots.size(); ++i) {
        const eng::Vec3 p = m->city->rob_spots[i].pos;
        const float off = std::abs(std::hypot(p.x - start.x, p.z - start.z) - 300.0f);
        if (off < best) best = off, pick = i;
    }
    const eng::Vec3 goal = m->city->rob_spots[pick].pos;
    m->job = {{"type", "rob"}, {"spot", pick}, {"bonus", 800}, {"text", "Atraca"}};
    g.frames(3);
    m->gps_t = 0.0;
    g.frames(1);
    ASSERT_GT(m->gps_visible_count(), 20);
    ASSERT_TRUE(m->beacon->visible());

    auto* cam = g.tree.root()->make_child<eng::Camera3D>();
    cam->projection = eng::Projection::Orthogonal;
    const eng::Vec3 mid = (start + goal) * 0.5f;
    cam->size = std::max(std::abs(goal.x - start.x), std::abs(goal.z - start.z)) + 90.0f;
    cam->far = 400.0f;
    cam->cull_mask = 0;
    cam->set_cull_mask_value(2, true);
    cam->set_position({mid.x, 200.0f, mid.z});
    cam->look_at({mid.x, 0.0f, mid.z}, {0.0f, 0.0f, -1.0f});
    cam->make_current();
    r->settings = m->render_settings;
    for (int i = 0; i < 3; ++i) r->draw(g.tree);
    auto img = r->capture();
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(testing_support::keep_picture(*img, "gps_ruta.png"), "");

    const eng::Vec2 view(kSize, kSize);
    int lit = 0, shown = 0;
    for (const auto& w : m->gps_nodes)
        if (w && w->visible()) {
            ++shown;
            lit += near(*img, cam->unproject_position(w->global_position(), view), route_blue) ? 1 : 0;
        }
    EXPECT_GE(lit, shown - 2);
    EXPECT_TRUE(near(*img, cam->unproject_position(goal + eng::Vec3(0, 93, 0), view), blip_white));
    // Off the route the ground shows through.
    EXPECT_FALSE(route_blue(img->get_pixel(kSize / 2, kSize / 2 + 40)));
}
