/*
 * Checks images and gradients on the CPU, with no renderer: pixel access, normal map conversion, a
 * PNG round trip and gradient fills.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "render/image.h"
#include "render/texture.h"

using namespace eng;

TEST(Images, PixelsRoundTripAndClipOutside) {
    Image img(4, 3, Color(0, 0, 0, 1));
    img.set_pixel(2, 1, Color(1, 0.5f, 0, 1));
    img.set_pixel(9, 9, Color(1, 1, 1, 1));  // ignored
    Color c = img.get_pixel(2, 1);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    // The tolerance leaves room for 8-bit rounding: 128/255 is about 0.502.
    EXPECT_NEAR(c.g, 0.5f, 0.003f);
    // Reading outside gives transparent black, which differs in alpha from the opaque black fill.
    EXPECT_EQ(img.get_pixel(-1, 0), Color(0, 0, 0, 0));
}

TEST(Images, FlatHeightGivesAStraightUpNormalMap) {
    Image h(8, 8, Color(0.5f, 0.5f, 0.5f, 1));
    Image n = h.to_normal_map(5.0f);
    Color c = n.get_pixel(3, 3);
    // A normal of (0, 0, 1) packed from -1..1 into 0..1 becomes (0.5, 0.5, 1).
    EXPECT_NEAR(c.r, 0.5f, 0.01f);
    EXPECT_NEAR(c.g, 0.5f, 0.01f);
    EXPECT_NEAR(c.b, 1.0f, 0.01f);
}

TEST(Images, PngSavesAndLoadsBack) {
    auto path = std::filesystem::temp_directory_path() / "vq_image_test.png";
    Image img(5, 2, Color(0.2f, 0.4f, 0.6f, 1));
    ASSERT_EQ(img.save_png(path.string()), "");
    auto back = Image::load(path.string());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->bytes(), img.bytes());
    std::filesystem::remove(path);
    std::string err;
    // The file has just been removed, so this load must fail and fill in the error text.
    EXPECT_FALSE(Image::load(path.string(), &err).has_value());
    EXPECT_FALSE(err.empty());
}

TEST(Gradients, LinearAndRadialSampleTheirStops) {
    Gradient g{{0.0f, Color(0, 0, 0, 1)}, {1.0f, Color(1, 1, 1, 1)}};
    EXPECT_NEAR(g.sample(0.25f).r, 0.25f, 1e-5f);
    // Positions outside 0..1 take the colour of the nearest end stop.
    EXPECT_EQ(g.sample(-1.0f), Color(0, 0, 0, 1));
    EXPECT_EQ(g.sample(2.0f), Color(1, 1, 1, 1));

    Image lin = gradient_image(g, 64, 1);
    EXPECT_LT(lin.get_pixel(0, 0).r, 0.05f);
    EXPECT_GT(lin.get_pixel(63, 0).r, 0.95f);

    // The odd size puts pixel 32 exactly in the middle, 32.5/65 = 0.5. The radius is half the
    // width, so pixel 64 lies at about 0.98 of it.
    Image rad = gradient_image(g, 65, 65, GradientFill::Radial, {0.5f, 0.5f}, {1.0f, 0.5f});
    EXPECT_LT(rad.get_pixel(32, 32).r, 0.05f);
    EXPECT_GT(rad.get_pixel(64, 32).r, 0.95f);
    // The top and left edge midpoints are equally far from the centre, so they must match.
    EXPECT_NEAR(rad.get_pixel(32, 0).r, rad.get_pixel(0, 32).r, 0.01f);
}
