/*
 * Draws one frame of a running game that was started with the touch pad on, then reads two pixels
 * back to see that the pad reached the picture. The player gets a gun and grenades first, because
 * the buttons on show depend on what is carried. Touches pass through the game's pending input, as
 * in play, before the capture. Without a GL context the test skips itself.
 */
#include <gtest/gtest.h>

#include "combat/weapons.h"
#include "core/input_event.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "interface/touch.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "ui/gui.h"

namespace {

constexpr int kW = 1280, kH = 720;

testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }

}  // namespace

// On foot with a gun, the stick held up and to the right.
TEST(TouchPicture, PadOnFootWithAGunAndTheStickHeld) {
    if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    vqtest::Game g({"--tactil"});
    eng::Gui::of(g.tree).set_viewport_size({kW, kH});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.tree.tweens().clear();  // no intro camera
    vq::main* m = g.m;
    if (auto* start = m->menu.get()) start->queue_free();
    m->weapons->owned["pistola"] = {12, 24};
    m->stats["granadas"] = 3;
    m->time_of_day = 0.3;
    g.frames(20);
    vq::hud* h = m->hud.get();
    h->big_t = 0.0;
    h->msg_t = 0.0;
    h->bars_t = 0.0;
    g.frames(10);
    vq::touch* t = m->touch.get();
    ASSERT_TRUE(t->active);

    const eng::Vec2 o{0.15f * kW, 0.7f * kH};
    // Queues one event and runs one frame, so its effect is in place when the call returns.
    auto send = [&](eng::InputEventType type, eng::Vec2 at, bool pressed) {
        eng::InputEvent ev;
        ev.type = type;
        ev.pressed = pressed;
        ev.position = at;
        g.pending.push_back(ev);
        g.frames(1);
    };
    send(eng::InputEventType::TouchPress, o, true);
    // Screen y grows downwards, so -0.6 is up. The offset is about 0.85 of STICK_R long, which
    // keeps the knob inside the ring.
    send(eng::InputEventType::TouchDrag, o + eng::Vec2(0.6f, -0.6f) * (vq::touch::STICK_R * kH), false);
    ASSERT_EQ(t->stick_touch, 0);
    for (const char* n : {"disparar", "apuntar", "granada", "punyo", "recargar"}) EXPECT_TRUE(t->button(n)->shown) << n;
    EXPECT_FALSE(t->button("claxon")->shown);

    std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(testing_support::keep_picture(*shot, "tactil.png"), "");
    // The knob is near white; "FUEGO" has a white rim.
    const eng::Vec2 knob = o + t->stick_vec * (vq::touch::STICK_R * kH);
    const eng::Color k = shot->get_pixel(static_cast<int>(knob.x), static_cast<int>(knob.y));
    EXPECT_GT(k.r + k.g + k.b, 2.0f);
    const vq::TouchButton* f = t->button("disparar");
    // One pixel inside the button's right edge, level with its centre. Three channels add up to 3
    // at most, so 1.5 asks for half brightness on average.
    const eng::Color rim = shot->get_pixel(static_cast<int>(f->pos.x + f->r - 1), static_cast<int>(f->pos.y));
    EXPECT_GT(rim.r + rim.g + rim.b, 1.5f);
}
