/*
 * Draws labels and an instanced box on a black background and compares the summed brightness of
 * whole frames. The fixture sets up the environment and a camera 4 m from the origin for each
 * test, while the renderer behind gl() is shared between them. Tests change one property between
 * calls to frame(), so a change in the sum comes from that property.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene_tree.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/label3d.h"
#include "render/light.h"
#include "render/multimesh.h"
#include "render/renderer.h"
#include "support/offscreen_gl.h"
#include "text/font.h"

using namespace eng;

namespace {

testing_support::OffscreenGl& gl() {
    static testing_support::OffscreenGl g = testing_support::open_offscreen_gl(96, 96);
    return g;
}

class LabelLook : public testing_support::GlDrawTest {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!gl().renderer) GTEST_SKIP() << "no GL context: " << gl().error;
        r = gl().renderer.get();
        r->set_viewport_size({96, 96});
        auto* we = tree.root()->make_child<WorldEnvironment>();
        env = we->environment.get();
        env->background_color = Color(0, 0, 0, 1);
        env->ambient_color = Color(0.2f, 0.2f, 0.2f);
        env->ambient_energy = 0.3f;
        camera = tree.root()->make_child<Camera3D>();
        camera->set_position({0, 0, 4});
        camera->make_current();
    }
    // Sums red, green and blue over the image and ignores alpha. The black background adds
    // nothing, so the result grows with the area and brightness of what is drawn.
    static float total(const Image& img) {
        float s = 0.0f;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const Color c = img.get_pixel(x, y);
                s += c.r + c.g + c.b;
            }
        return s;
    }
};

}  // namespace

TEST_F(LabelLook, ALitLabelChangesWithALightBesideItAnOrdinaryOneDoesNot) {
    for (bool shaded : {true, false}) {
        Label3D* label = tree.root()->make_child<Label3D>("MMM");
        label->font_size = 64;
        label->pixel_size = 0.02f;
        label->outline_size = 0;
        label->modulate = Color(0.8f, 0.8f, 0.8f);
        label->shaded = shaded;
        auto* lamp = tree.root()->make_child<OmniLight3D>();
        lamp->set_position({0.0f, 0.0f, 1.0f});
        lamp->range = 4.0f;
        // The lamp is already in the tree at zero energy for the first frame, so the two frames
        // differ in its energy alone. It hangs 1 m in front of the label, well within its range of
        // 4.
        lamp->energy = 0.0f;
        const float dark = total(frame());
        lamp->energy = 4.0f;
        const float bright = total(frame());
        EXPECT_GT(dark, 1.0f) << "the label shows";
        if (shaded) {
            EXPECT_GT(bright, dark * 1.3f);
        } else {
            // The unshaded label may drift by 1% at most, where the shaded one has to gain over
            // 30%.
            EXPECT_NEAR(bright, dark, dark * 0.01f);
        }
        // Both nodes go before the next pass, or the shaded label and its lamp would add to the
        // second measurement.
        tree.root()->remove_child(label);
        tree.root()->remove_child(lamp);
    }
}

TEST_F(LabelLook, AnItalicLabelFindsAFaceEvenWithoutTheFamiliesItNames) {
    // Missing families fall back to an installed face; a missing italic to the upright one.
    auto f = Font::system({"No Such Face 0x1"}, 700, true);
    ASSERT_TRUE(f);
    Label3D* label = tree.root()->make_child<Label3D>("TOXIC");
    label->font_families = {"Impact", "Arial Black"};
    label->italic = true;
    label->font_size = 48;
    label->pixel_size = 0.02f;
    // Which face gets used depends on the machine, so the test asks just that some text shows.
    EXPECT_GT(total(frame()), 1.0f);
}

TEST_F(LabelLook, AnInstanceBeyondItsVisibilityRangeIsNotDrawn) {
    auto mm = std::make_shared<MultiMesh>(Mesh::box({1, 1, 1}));
    mm->add_instance({Mat3(1.0f), Vec3(0.0f)});
    auto* batch = tree.root()->make_child<MultiMeshInstance3D>(mm, unlit(Color(1, 1, 1)));
    batch->visibility_range_end = 10.0f;
    batch->visibility_range_end_margin = 2.0f;
    EXPECT_GT(total(frame()), 100.0f);  // 3.5 m away: fully drawn
    // At 14 m the box is past the end and its margin together, 10 + 2 = 12.
    camera->set_position({0, 0, 14});
    EXPECT_LT(total(frame()), 0.5f);
    // An end of zero switches the limit off: the box shows again from the same distance. It looks
    // smaller from here, hence a lower bound than for the near view.
    batch->visibility_range_end = 0.0f;
    EXPECT_GT(total(frame()), 10.0f);
}
