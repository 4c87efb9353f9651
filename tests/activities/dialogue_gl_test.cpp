/*
 * Draws a real frame with the dialogue box open over the street and checks it by pixels as well as
 * by layout. The scene is first cleared of whatever could cover the box, then a line is spoken and
 * given time to appear in full, and only then is the picture taken. Colours are compared with
 * loose limits, because the street behind and the smoothing of edges vary. Without a GL context
 * the test is skipped.
 */
#include <gtest/gtest.h>

#include "activities/extras.h"
#include "activities/play_fixture.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "people/player.h"
#include "root/main.h"
#include "support/offscreen_gl.h"
#include "ui/containers.h"
#include "ui/label.h"
#include "world/city.h"

namespace {
constexpr int kW = 1280, kH = 720;
testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }
}  // namespace

TEST(DialoguePicture, ALineOfLaReinaInTheBoxOverTheStreetWithTheBars) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Play p;
    vq::main* m = p.m;
    if (auto* start = m->menu.get()) start->queue_free();
    vq::hud* h = m->hud.get();
    // Zeroed so that no headline or message is left on screen, and so that the bars come from the
    // dialogue alone.
    h->big_t = 0.0;
    h->msg_t = 0.0;
    h->bars_t = 0.0;
    m->time_of_day = 0.3;
    m->job = nullptr;
    vq::player* pl = m->player.get();
    pl->set_global_position(vq::city::intersection({2, 2}) + eng::Vec3(0.0f, 0.5f, 6.0f));
    pl->pitch = -0.2;
    // Lets the queued removal of the menu happen and the scene settle before the line starts.
    p.g.frames(30);
    p.x->say("La Reina", {"Así que tú eres el chico de El Gato. Yo soy La Reina, y el puerto es mío. "
                          "Aquí nadie trabaja solo."});
    p.seconds(2.0);  // the line all there, the bars grown
    ASSERT_TRUE(p.x->speaking());

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), p.g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "dialogo.png"), "");
    const eng::Image& img = *shot;

    const eng::Rect2 box = p.x->panel->global_rect();
    // y grows downwards, so the box's lower edge stands PANEL_LIFT above the bottom of the screen.
    EXPECT_FLOAT_EQ(box.end().y, kH - vq::extras::PANEL_LIFT);
    EXPECT_NEAR(box.center().x, kW / 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(box.size.x, vq::extras::PANEL_WIDTH);
    // The amber edge on the left, the dark body beside it.
    const int mid = static_cast<int>(box.center().y);
    const eng::Color edge = img.get_pixel(static_cast<int>(box.position.x) + 2, mid);
    EXPECT_GT(edge.r, 0.85f);
    EXPECT_GT(edge.g, 0.55f);
    EXPECT_LT(edge.b, 0.4f);
    // Close to the lower right corner, away from the text and from the amber edge.
    const eng::Color body = img.get_pixel(static_cast<int>(box.end().x) - 6, static_cast<int>(box.end().y) - 5);
    EXPECT_LT(body.r + body.g + body.b, 0.45f);
    // The speaker in amber capitals over the line.
    EXPECT_EQ(p.x->name_lbl->text(), "LA REINA");
    // Counting amber pixels shows that the letters were really drawn; the label's text alone would
    // not prove it.
    int amber = 0;
    const eng::Rect2 who = p.x->name_lbl->global_rect();
    for (int y = static_cast<int>(who.position.y); y < static_cast<int>(who.end().y); ++y)
        for (int x = static_cast<int>(who.position.x); x < static_cast<int>(who.end().x); ++x) {
            const eng::Color c = img.get_pixel(x, y);
            amber += c.r > 0.8f && c.g > 0.5f && c.b < 0.45f ? 1 : 0;
        }
    EXPECT_GT(amber, 30);
    EXPECT_GT(p.x->text_lbl->global_rect().position.y, who.end().y - 1.0f);
    // The letterbox bars, black over the street at the top and under the box.
    for (int y : {4, kH - 4}) {
        // A quarter of the way across, 4 pixels from the top and then from the bottom, at y = 716.
        const eng::Color bar = img.get_pixel(kW / 4, y);
        EXPECT_LT(bar.r + bar.g + bar.b, 0.05f) << y;
    }
}
