/*
 * Lights a wide floor of batched tiles with point lamps and checks two things: that ground near a
 * lamp is bright while distant ground stays black, and that the number of draw calls stays low.
 * The fixture places the camera 60 m up with no ambient light, so brightness on the floor comes
 * from lamps. Tests lay tiles, add lamps, call frame(), then sample the image at world positions
 * through at() or read the renderer's statistics.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"
#include "support/offscreen_gl.h"

using namespace eng;

namespace {

testing_support::OffscreenGl& gl() {
    static testing_support::OffscreenGl g = testing_support::open_offscreen_gl(256, 256);
    return g;
}

// A dark ground seen from above, so each lamp's pool shows on it.
class LightGrid : public testing_support::GlDrawTest {
protected:
    void SetUp() override {
        if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
        r = gl().renderer.get();
        r->set_viewport_size({256, 256});
        auto* we = tree.root()->make_child<WorldEnvironment>();
        env = we->environment.get();
        env->background_color = Color(0, 0, 0, 1);
        env->ambient_energy = 0.0f;
        camera = tree.root()->make_child<Camera3D>();
        // The tiny z offset keeps the view from being exactly vertical, where looking along the up
        // axis would leave the camera's roll undefined.
        camera->set_position({0, 60, 0.01f});
        camera->look_at({0, 0, 0});
        camera->make_current();
        grey = std::make_shared<StandardMaterial>(Color(0.7f, 0.7f, 0.7f));
    }

    Color at(const Image& img, Vec3 world) {
        // Projects the world point with the image's own size, so the result is already in pixels;
        // the casts below drop the fraction.
        Vec2 p = camera->unproject_position(world, Vec2(img.width(), img.height()));
        return img.get_pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    static float brightness(const Color& c) { return c.r + c.g + c.b; }

    // Ground tiles of one look, every one its own instance: they batch into one call.
    void tiles(float half, float step) {
        // Tiles are centred half a step in, so they cover -half to half without gaps. Their centre
        // at -0.05 and height of 0.1 put the top at y = 0, the height the tests sample.
        for (float x = -half; x < half; x += step)
            for (float z = -half; z < half; z += step)
                box({x + step * 0.5f, -0.05f, z + step * 0.5f}, grey, {step, 0.1f, step});
    }
    OmniLight3D* lamp(Vec3 p, float range) {
        auto* l = tree.root()->make_child<OmniLight3D>();
        l->set_position(p);
        l->range = range;
        l->energy = 4.0f;
        return l;
    }

    // One material shared by the tiles and boxes, which lets them batch.
    std::shared_ptr<StandardMaterial> grey;
};

}  // namespace

TEST_F(LightGrid, ALampAmongHundredsOfBatchedBoxesLightsTheGroundUnderItOnly) {
    tiles(40.0f, 4.0f);  // 400 tiles
    for (int i = 0; i < 12; ++i) box({-30.0f + 5.0f * i, 0.5f, -30.0f}, grey, {1, 1, 1});
    // The ground below is 5 m from the lamp, inside its range of 12; the two dark samples are over
    // 20 m away.
    lamp({6, 5, 6}, 12.0f);
    Image img = frame();
    EXPECT_LE(r->stats().draw_calls, 4u);  // tiles, boxes, the picture onto the window
    EXPECT_GT(brightness(at(img, {6, 0, 6})), 0.6f);
    EXPECT_LT(brightness(at(img, {-14, 0, 6})), 0.03f);  // 20 m away
    EXPECT_LT(brightness(at(img, {6, 0, -14})), 0.03f);
}

TEST_F(LightGrid, TwoLampsAtOppositeEndsOfOneBatchEachLightTheirOwnEnd) {
    tiles(40.0f, 4.0f);
    // With range 8 at height 4, a lamp reaches about 6.9 m along the ground (the root of 64 - 16),
    // so the middle, 30 m off, gets neither.
    auto* warm = lamp({-30, 4, 0}, 8.0f);
    warm->color = Color(1, 0.2f, 0.1f);
    auto* cold = lamp({30, 4, 0}, 8.0f);
    cold->color = Color(0.1f, 0.3f, 1);
    Image img = frame();
    Color west = at(img, {-30, 0, 0}), east = at(img, {30, 0, 0}), middle = at(img, {0, 0, 0});
    EXPECT_GT(west.r, west.b + 0.2f);
    EXPECT_GT(east.b, east.r + 0.2f);
    EXPECT_LT(brightness(middle), 0.03f);
}

TEST_F(LightGrid, MoreLampsThanOneDrawEverTookStillEachLightTheirPool) {
    tiles(40.0f, 4.0f);
    // A row of lamps along one batch, many more than eight.
    for (int i = 0; i < 16; ++i) lamp({-37.5f + 5.0f * i, 3, 10}, 4.0f);
    Image img = frame();
    for (int i = 0; i < 16; ++i) EXPECT_GT(brightness(at(img, {-37.5f + 5.0f * i, 0, 10})), 0.6f) << i;
    EXPECT_LT(brightness(at(img, {0, 0, -20})), 0.03f);
}

TEST_F(LightGrid, TheBatchedViewKeepsItsCallsWhenLightsAreAdded) {
    tiles(40.0f, 4.0f);
    for (int i = 0; i < 40; ++i) box({-38.0f + 2.0f * i, 0.5f, 20.0f}, grey, {1, 1, 1});
    frame();
    // Read before the next frame(), since the statistics are compared per frame; this is the count
    // with no lamps at all.
    const uint32_t dark = r->stats().draw_calls;
    // The lamps run diagonally across the floor, from -39 to 40.6 on both axes, so many tiles are
    // lit by different sets of them.
    for (int i = 0; i < 200; ++i) lamp({-39.0f + 0.4f * i, 3, -39.0f + 0.4f * i}, 6.0f);
    frame();
    EXPECT_EQ(r->stats().draw_calls, dark);
    EXPECT_LE(r->stats().draw_calls, 4u);
}

TEST_F(LightGrid, ALightKeepsToTheLayersItLights) {
    tiles(40.0f, 4.0f);
    auto* l = lamp({0, 4, 0}, 10.0f);
    EXPECT_GT(brightness(at(frame(), {0, 0, 0})), 0.6f);
    // 0x2 sets the second layer's bit, while layer 1 is bit 0x1, so the mask and the tiles have no
    // layer in common.
    l->cull_mask = 0x2u;  // the tiles are on layer 1 only
    EXPECT_LT(brightness(at(frame(), {0, 0, 0})), 0.03f);
}
