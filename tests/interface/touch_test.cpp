/*
 * Plays a game without drawing it and drives the touch pad with made-up fingers, checking what the
 * pad does to actions, keys, camera and its own layout. Each test builds a Pad, which starts a
 * solo game and clears away whatever would get in the pad's way. A touch is queued and one frame
 * is run, after which the test reads the pad's public state, the input actions, or the key events
 * the pad pushed. Those key events sit in a queue that is emptied by reading it, so the order of
 * reads matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/bigmap.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "interface/phone.h"
#include "interface/touch.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "ui/gui.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Game;

namespace {

constexpr float kW = 1280, kH = 720;

// Owns the game and a plain pointer to its touch pad, so the pointer is good only while the Pad
// lives. The viewport is sized before the game starts, and the menu is hidden and the prompt
// emptied before the first frames.
struct Pad {
    Game g;
    vq::touch* t = nullptr;
    explicit Pad(std::vector<std::string> args = {"--tactil"}) : g(std::move(args)) {
        eng::Gui::of(g.tree).set_viewport_size({kW, kH});
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        g.tree.tweens().clear();  // no intro camera
        if (auto* mn = g.m->menu.get()) mn->visible = false;
        g.m->prompt.clear();
        t = g.m->touch.get();
        g.frames(2);
        // Throws away events pushed during the start, so that the first keys() call reports only
        // what the test caused.
        g.tree.take_pushed_input();
    }
    // One event, one frame: checks made right after the call already see its result. Two fingers
    // therefore never land in the same frame.
    void send(eng::InputEventType type, int finger, eng::Vec2 at, bool pressed = false) {
        eng::InputEvent ev;
        ev.type = type;
        ev.pressed = pressed;
        ev.touch_index = finger;
        ev.position = at;
        g.pending.push_back(ev);
        g.frames(1);
    }
    void down(int finger, eng::Vec2 at) { send(eng::InputEventType::TouchPress, finger, at, true); }
    // A lift is a TouchPress with pressed false. The position may stay at the corner because the
    // pad knows a finger by its number, not by where it leaves.
    void up(int finger, eng::Vec2 at = {0, 0}) { send(eng::InputEventType::TouchPress, finger, at, false); }
    void drag(int finger, eng::Vec2 at) { send(eng::InputEventType::TouchDrag, finger, at); }
    // Works for hidden buttons too, which lets a test press the spot where one would be. The name
    // must exist, since the result is used unchecked.
    eng::Vec2 at(const std::string& name) { return t->button(name)->pos; }
    // The key events the pad has pushed since the last call, as "f+" and "f-".
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        for (const eng::InputEvent& ev : g.tree.take_pushed_input()) {
            // Events that don't carry the pad's own device number are dropped here, and they are
            // gone from the queue as well.
            if (ev.type != eng::InputEventType::Key || ev.device != vq::touch::DEVICE) continue;
            EXPECT_EQ(ev.key, ev.physical);
            out.push_back(std::string(1, static_cast<char>(ev.key)) + (ev.pressed ? "+" : "-"));
        }
        return out;
    }
    bool pressed(const char* a) const { return g.tree.input().is_action_pressed(a); }
    eng::Vec2 stick_home() const { return {0.13f * kW, 0.72f * kH}; }
};

}  // namespace

TEST(TouchPad, OffOnADesktopWithoutTheSwitch) {
    // The empty list replaces the default switch, so the pad has to decide by itself to stay off.
    Pad p(std::vector<std::string>{});
    EXPECT_FALSE(p.t->active);
    EXPECT_TRUE(p.t->buttons.empty());
    p.down(0, p.stick_home());
    EXPECT_EQ(p.t->stick_touch, -1);
}

TEST(TouchPad, TwentyOneButtonsLaidOutFromTheWindowAndAgainOnResize) {
    Pad p;
    ASSERT_TRUE(p.t->active);
    ASSERT_EQ(p.t->buttons.size(), 21u);
    EXPECT_EQ(p.t->buttons.front().name, "disparar");
    EXPECT_EQ(p.t->buttons.back().name, "carrera");
    const vq::TouchButton* b = p.t->button("disparar");
    EXPECT_NEAR(b->pos.x, 0.885f * kW, 0.01f);
    EXPECT_NEAR(b->r, 0.085f * kH, 0.01f);
    // b is read again after the resize, so the layout has to move the buttons in place; rebuilding
    // the list could leave the pointer dangling. At 600 high the centre goes to y = 372 and the
    // radius to 51.
    eng::Gui::of(p.g.tree).set_viewport_size({800, 600});
    p.g.frames(1);
    EXPECT_NEAR(b->pos.y, 0.62f * 600, 0.01f);
    EXPECT_NEAR(b->r, 0.085f * 600, 0.01f);
    // Mouse clicks no longer fire, aim or change weapon.
    for (const char* a : {"shoot", "aim", "weapon"})
        for (const eng::InputBinding& bd : p.g.tree.input().bindings(a))
            EXPECT_NE(bd.kind, eng::InputBinding::Kind::MouseButton) << a;
}

TEST(TouchPad, TapButtonsSendKeyDownAndUpAtOnceHoldButtonsUntilTheLift) {
    Pad p;
    p.down(0, p.at("coche"));
    EXPECT_EQ(p.keys(), (std::vector<std::string>{"f+", "f-"}));
    EXPECT_EQ(p.t->buzzes, 1);
    p.up(0);
    EXPECT_TRUE(p.keys().empty());

    p.down(1, p.at("usar"));
    EXPECT_EQ(p.keys(), (std::vector<std::string>{"e+"}));
    // Thirty frames of holding must add no event: the key isn't repeated, and its release waits
    // for the finger.
    p.g.frames(30);
    EXPECT_TRUE(p.keys().empty());
    p.up(1);
    EXPECT_EQ(p.keys(), (std::vector<std::string>{"e-"}));
}

TEST(TouchPad, TheStickPressesMovementByItsShareAboveTheDeadZone) {
    Pad p;
    const eng::Vec2 o = p.stick_home();
    const float reach = vq::touch::STICK_R * kH;
    p.down(0, o);
    EXPECT_EQ(p.t->stick_touch, 0);
    // A twentieth of the reach lies within the dead zone. Half the reach then gives a strength of
    // 0.5, so the share is passed on as it is and not stretched to start from the zone's edge.
    p.drag(0, o - eng::Vec2(0, 0.05f * reach));
    EXPECT_FALSE(p.pressed("forward"));
    p.drag(0, o - eng::Vec2(0, 0.5f * reach));
    EXPECT_TRUE(p.pressed("forward"));
    EXPECT_NEAR(p.g.tree.input().action_strength("forward"), 0.5f, 0.01f);
    EXPECT_FALSE(p.pressed("back"));
    // Far past the ring it is length 1.
    p.drag(0, o + eng::Vec2(3 * reach, 0));
    EXPECT_NEAR(glm::length(p.t->stick_vec), 1.0f, 1e-4f);
    EXPECT_TRUE(p.pressed("right"));
    EXPECT_FALSE(p.pressed("forward"));
    p.up(0);
    EXPECT_FALSE(p.pressed("right"));
}

TEST(TouchPad, AThirdFingerMissingEveryButtonIsIgnored) {
    Pad p;
    p.down(0, p.stick_home());
    // x is 704 of 1280, clear of the stick and the buttons, so this finger takes the look role.
    // With both roles taken, the next one has nothing left to do.
    p.down(1, {0.55f * kW, 0.5f * kH});
    EXPECT_EQ(p.t->look_touch, 1);
    eng::InputEvent ev;
    ev.type = eng::InputEventType::TouchPress;
    ev.pressed = true;
    ev.touch_index = 2;
    ev.position = {0.5f * kW, 0.45f * kH};
    // Dispatched directly instead of through send(), because the return value is what counts:
    // false says that the pad left the event to others.
    EXPECT_FALSE(p.g.tree.dispatch_input(ev));
    EXPECT_EQ(p.t->stick_touch, 0);
    EXPECT_EQ(p.t->look_touch, 1);
}

TEST(TouchPad, TheLookFingerTurnsTheCameraWithinThePitchLimits) {
    Pad p;
    vq::player* pl = p.g.m->player.get();
    // With a sensitivity of 1 the expected turn is just pixels times LOOK_SENS. Dragging right
    // lowers the yaw.
    pl->sens = 1.0;
    p.down(1, {0.55f * kW, 0.5f * kH});
    const double yaw = pl->yaw;
    p.drag(1, {0.55f * kW + 100, 0.5f * kH});
    EXPECT_NEAR(pl->yaw, yaw - 100 * vq::touch::LOOK_SENS, 1e-6);
    p.drag(1, {0.55f * kW + 100, 0.5f * kH + 5000});
    EXPECT_DOUBLE_EQ(pl->pitch, vq::touch::PITCH_MIN);
    p.drag(1, {0.55f * kW + 100, 0.5f * kH - 5000});
    EXPECT_DOUBLE_EQ(pl->pitch, vq::touch::PITCH_MAX);
    // The finger is still down but doesn't move. Holding it is enough to bring the idle time back
    // to zero.
    pl->mouse_idle = 3.0;
    p.g.frames(1);
    EXPECT_EQ(pl->mouse_idle, 0.0);
}

TEST(TouchPad, ThePhoneHidesThePadAndReleasesEverything) {
    Pad p;
    const eng::Vec2 o = p.stick_home();
    p.down(0, o);
    p.drag(0, o - eng::Vec2(0, vq::touch::STICK_R * kH));
    p.down(1, p.at("usar"));
    ASSERT_TRUE(p.pressed("forward"));
    // The pad's key event needs a further frame to show up in the input state. keys() must not be
    // called in between, as it would take the event away.
    p.g.frames(1);
    ASSERT_TRUE(p.g.tree.input().is_key_pressed('e'));
    // No finger is lifted from here on, so the releases checked below have to come from the pad
    // itself when it hides.
    p.down(2, p.at("movil"));
    p.g.frames(2);
    ASSERT_TRUE(p.g.m->phone->open_now);
    EXPECT_FALSE(p.t->shown);
    EXPECT_FALSE(p.pressed("forward"));
    EXPECT_FALSE(p.g.tree.input().is_key_pressed('e'));
    EXPECT_EQ(p.t->stick_touch, -1);
    EXPECT_EQ(glm::length(p.t->stick_vec), 0.0f);
    for (const vq::TouchButton& b : p.t->buttons) EXPECT_EQ(b.touch, -1) << b.name;
    // While hidden it takes no touch.
    p.down(3, o);
    EXPECT_EQ(p.t->stick_touch, -1);
}

TEST(TouchPad, VisibilityFollowsGrenadesGunsTheTankAndPhotoMode) {
    Pad p;
    vq::main* m = p.g.m;
    m->stats["granadas"] = 0;
    p.g.frames(1);
    const eng::Vec2 g = p.at("granada");
    EXPECT_FALSE(p.t->button("granada")->shown);
    // A hidden button doesn't catch the press: no key is sent, and the finger falls through to
    // looking around.
    p.down(4, g);
    EXPECT_TRUE(p.keys().empty());
    EXPECT_EQ(p.t->look_touch, 4);
    p.up(4);
    m->stats["granadas"] = 2;
    p.g.frames(1);
    EXPECT_TRUE(p.t->button("granada")->shown);

    m->weapons->owned["pistola"] = {12, 24};
    p.g.frames(1);
    for (const char* n : {"disparar", "apuntar", "recargar", "arma"}) EXPECT_TRUE(p.t->button(n)->shown) << n;
    vq::car* tank = m->_spawn_car(m->player->global_position() + eng::Vec3(4, 0, 0), 0.0f, false,
                                  vq::origin::event, "tanque");
    m->cars.emplace_back(tank);
    // Put into the vehicle directly, without the boarding steps. The tank keeps the fire button
    // and adds the horn, while the buttons for use on foot go away.
    m->player->vehicle = tank;
    p.g.frames(1);
    EXPECT_TRUE(p.t->button("disparar")->shown);
    for (const char* n : {"apuntar", "recargar", "arma", "granada", "rodar"}) EXPECT_FALSE(p.t->button(n)->shown) << n;
    EXPECT_TRUE(p.t->button("claxon")->shown);
    m->player->vehicle = nullptr;
    p.g.frames(1);

    p.down(5, p.at("foto"));
    p.up(5);
    p.g.frames(1);
    ASSERT_TRUE(m->hud->photo);
    EXPECT_FALSE(p.t->menu_open());
    EXPECT_TRUE(p.t->shown);
}

TEST(TouchPad, WithTheMapShownLiftsStillReleaseAndMapaClosesIt) {
    Pad p;
    const eng::Vec2 o = p.stick_home();
    p.down(0, o);
    p.drag(0, o - eng::Vec2(0, vq::touch::STICK_R * kH));
    ASSERT_TRUE(p.pressed("forward"));
    p.down(1, p.at("mapa"));
    p.up(1);
    ASSERT_TRUE(p.g.m->bigmap->is_open());
    EXPECT_TRUE(p.t->shown);
    // Another press is the map's: it sets the destination instead of starting a look.
    p.down(2, {0.5f * kW, 0.5f * kH});
    EXPECT_EQ(p.t->look_touch, -1);
    // Finger 0 went down before the map opened. If its lift were lost to the map, the player would
    // go on walking.
    p.up(0);
    EXPECT_FALSE(p.pressed("forward"));
    p.down(3, p.at("mapa"));
    p.g.frames(1);
    EXPECT_FALSE(p.g.m->bigmap->is_open());
}

TEST(TouchPad, NothingIsRedrawnWhileNothingChanges) {
    Pad p;
    p.g.frames(2);
    const int before = p.t->redraws;
    p.g.frames(10);
    EXPECT_EQ(p.t->redraws, before);
    p.down(0, p.stick_home());
    // Exactly one redraw for the press; the held, unmoving stick then costs nothing in the next
    // five frames.
    EXPECT_EQ(p.t->redraws, before + 1);
    p.g.frames(5);
    EXPECT_EQ(p.t->redraws, before + 1);
    // The [E] hint pulses every frame: stand at a place that offers it.
    vq::main* m = p.g.m;
    for (const auto& poi : m->city->pois) {
        // The prompt is worked out during a frame, hence one frame per place. If no place offers
        // the key, the assertion after the loop fails and prints the last prompt.
        m->player->set_global_position(poi.pos);
        p.g.frames(1);
        if (m->prompt.find("[E]") != std::string::npos) break;
    }
    ASSERT_TRUE(p.t->glow) << m->prompt;
    const int lit = p.t->redraws;
    p.g.frames(3);
    EXPECT_EQ(p.t->redraws, lit + 3);
}

TEST(TouchPad, FingersNeverPressedAndAZeroSizedWindowAreIgnored) {
    Pad p;
    const double yaw = p.g.m->player->yaw;
    // Finger 7 has never gone down, so neither its drag nor its lift may turn the camera, take the
    // stick or send a key.
    p.drag(7, {100, 100});
    p.up(7);
    EXPECT_EQ(p.t->stick_touch, -1);
    EXPECT_EQ(p.g.m->player->yaw, yaw);
    EXPECT_TRUE(p.keys().empty());
    eng::Gui::of(p.g.tree).set_viewport_size({0, 0});  // kept at 1 x 1
    p.g.frames(1);
    p.down(0, {0, 0});
    p.down(1, {10, 10});
    EXPECT_EQ(p.t->stick_touch, -1);
    EXPECT_EQ(p.t->look_touch, -1);
    EXPECT_TRUE(p.keys().empty());
}
