/*
 * Checks how Input turns device events and calls from code into named actions with a pressed
 * state, a strength and one-frame edges. Some tests hand events straight to a bare Input through
 * parse; others let MainLoop pull them from a queue through the poll_events hook, because the
 * just-pressed and just-released edges only expire as frames go by. The last test leaves actions
 * aside and sends an event through SceneTree to its nodes, checking the order in which they hear
 * it and how one of them stops it.
 */
#include <gtest/gtest.h>

#include "core/input.h"
#include "core/main_loop.h"

using namespace eng;

namespace {
InputEvent key(KeyCode k, bool down, bool echo = false) {
    InputEvent ev;
    ev.type = InputEventType::Key;
    ev.key = k;
    ev.pressed = down;
    ev.echo = echo;
    return ev;
}
// An axis event sets no pressed flag: whether it presses an action follows from the value's sign
// and size and from the binding it meets.
InputEvent axis(int a, float v) {
    InputEvent ev;
    ev.type = InputEventType::JoyAxis;
    ev.axis = a;
    ev.axis_value = v;
    return ev;
}
}  // namespace

TEST(InputActions, ActionPressedFromCodeReadsPressedUntilReleased) {
    SceneTree tree;
    MainLoop loop(tree);
    Input& in = tree.input();
    in.add_action("horn");
    in.bind("horn", InputBinding::key('h'));
    // No step has run yet, so the press and its just-pressed edge must be readable at once, not
    // only from the next frame on.
    in.action_press("horn");
    EXPECT_TRUE(in.is_action_pressed("horn"));
    EXPECT_TRUE(in.is_action_just_pressed("horn"));
    for (int i = 0; i < 10; ++i) {
        loop.step(1.0 / 60.0);
        ASSERT_TRUE(in.is_action_pressed("horn"));
        ASSERT_FALSE(in.is_action_just_pressed("horn"));
    }
    // A device letting go of the same action does not end a press from code.
    in.parse(key('h', true));
    in.parse(key('h', false));
    // Lets go of whatever devices hold. The press made from code is kept apart from that, so the
    // strength stays 1.0 until action_release.
    in.release_devices();
    EXPECT_TRUE(in.is_action_pressed("horn"));
    EXPECT_FLOAT_EQ(in.action_strength("horn"), 1.0f);
    in.action_release("horn");
    EXPECT_FALSE(in.is_action_pressed("horn"));
    EXPECT_TRUE(in.is_action_just_released("horn"));
    EXPECT_FLOAT_EQ(in.action_strength("horn"), 0.0f);
}

TEST(InputActions, JustPressedAndReleasedLastOneFrame) {
    SceneTree tree;
    Input& in = tree.input();
    // Binding is enough to make the action usable; no add_action call comes first.
    in.bind("jump", InputBinding::key(' '));
    std::vector<InputEvent> queue;
    LoopHooks hooks;
    // Hands over the queued events and empties the queue, so an event reaches one step only.
    // Without the clear, the key press would be delivered again on every later step.
    hooks.poll_events = [&](std::vector<InputEvent>& out) {
        out.insert(out.end(), queue.begin(), queue.end());
        queue.clear();
    };
    MainLoop loop(tree, hooks);
    queue = {key(' ', true)};
    loop.step(1.0 / 60.0);
    EXPECT_TRUE(in.is_action_just_pressed("jump"));
    EXPECT_TRUE(in.is_action_pressed("jump"));
    queue = {key(' ', true, /*echo=*/true)};
    loop.step(1.0 / 60.0);
    EXPECT_FALSE(in.is_action_just_pressed("jump"));  // key repeat is no new press
    EXPECT_TRUE(in.is_action_pressed("jump"));
    queue = {key(' ', false)};
    loop.step(1.0 / 60.0);
    EXPECT_TRUE(in.is_action_just_released("jump"));
    EXPECT_FALSE(in.is_action_pressed("jump"));
    // A tap inside one frame still counts as just pressed.
    queue = {key(' ', true), key(' ', false)};
    // Both events are taken in by this one step. The key is already up when the checks run, so
    // only the edge can tell that a tap happened.
    loop.step(1.0 / 60.0);
    EXPECT_TRUE(in.is_action_just_pressed("jump"));
    EXPECT_FALSE(in.is_action_pressed("jump"));
}

TEST(InputActions, AWheelNotchIsAOneFramePressOfItsOwnButton) {
    SceneTree tree;
    Input& in = tree.input();
    in.bind("next", InputBinding::mouse_button(kMouseWheelUp));
    in.bind("prev", InputBinding::mouse_button(kMouseWheelDown));
    std::vector<InputEvent> queue;
    LoopHooks hooks;
    hooks.poll_events = [&](std::vector<InputEvent>& out) {
        out.insert(out.end(), queue.begin(), queue.end());
        queue.clear();
    };
    MainLoop loop(tree, hooks);
    InputEvent wheel;
    wheel.type = InputEventType::MouseWheel;
    wheel.wheel = 1.0f;
    queue = {wheel};
    loop.step(1.0 / 60.0);
    EXPECT_TRUE(in.is_action_just_pressed("next"));
    // The notch is pressed and released within the step, so the edge is set while the held state
    // already reads false.
    EXPECT_FALSE(in.is_action_pressed("next"));
    EXPECT_FALSE(in.is_action_just_pressed("prev"));
    // The queue is empty here, so this step brings no new notch and must end the edge left by the
    // last one.
    loop.step(1.0 / 60.0);
    EXPECT_FALSE(in.is_action_just_pressed("next"));
    // The sign picks the button: 1.0 pressed "next", -2.0 presses "prev". A value of two notches
    // still reads as a plain just-pressed.
    wheel.wheel = -2.0f;
    queue = {wheel};
    loop.step(1.0 / 60.0);
    EXPECT_TRUE(in.is_action_just_pressed("prev"));
    EXPECT_FALSE(in.is_action_just_pressed("next"));
    // A sideways-only scroll (no vertical notch) presses nothing.
    wheel.wheel = 0.0f;
    queue = {wheel};
    loop.step(1.0 / 60.0);
    EXPECT_FALSE(in.is_action_just_pressed("prev"));
    EXPECT_FALSE(in.is_action_just_pressed("next"));
}

TEST(InputActions, JustPressedIsSeenByTheNextPhysicsStep) {
    SceneTree tree;
    struct Watcher : Node {
        using Node::Node;
        int seen = 0;
        void _physics_process(double) override {
            if (tree()->input().is_action_just_pressed("fire")) ++seen;
        }
    };
    auto* w = tree.root()->make_child<Watcher>("w");
    MainLoop loop(tree);
    // Pressed before the first frame. Two frames of 1/144 s add up to about 0.0139 s, less than a
    // 1/60 s physics step, so the edge has to outlive both and still be set when the third frame
    // runs the first step.
    tree.input().action_press("fire");
    // At 144 fps most frames run no physics step: the press waits for the next one.
    for (int i = 0; i < 20; ++i) loop.step(1.0 / 144.0);
    // Twenty frames make about 0.139 s, or eight physics steps. The first one sees the edge and
    // the other seven must not, hence exactly one.
    EXPECT_EQ(w->seen, 1);
}

TEST(InputActions, EveryKindOfBindingDrivesTheAction) {
    struct Case {
        InputBinding binding;
        InputEvent down, up;
        float strength;
    };
    InputEvent mouse_down, mouse_up, pad_down, pad_up;
    // The up events never set pressed, so they count on its default being false.
    mouse_down.type = mouse_up.type = InputEventType::MouseButton;
    mouse_down.button = mouse_up.button = 1;
    mouse_down.pressed = true;
    pad_down.type = pad_up.type = InputEventType::JoyButton;
    pad_down.button = pad_up.button = 3;
    pad_down.pressed = true;
    // The axis rows show that a binding reads one side of the stick and gives a positive strength:
    // -0.8 on the negative side of axis 1 reads as 0.8. The last row releases by swinging to -0.9,
    // since a push to the opposite side must not hold the positive binding.
    const Case cases[] = {
        {InputBinding::key('w'), key('w', true), key('w', false), 1.0f},
        {InputBinding::mouse_button(1), mouse_down, mouse_up, 1.0f},
        {InputBinding::joy_button(3), pad_down, pad_up, 1.0f},
        {InputBinding::joy_axis(1, -1), axis(1, -0.8f), axis(1, 0.0f), 0.8f},
        {InputBinding::joy_axis(0, 1), axis(0, 0.6f), axis(0, -0.9f), 0.6f},
    };
    for (const Case& c : cases) {
        // A new Input for each row keeps bindings and held state of one case from leaking into the
        // next.
        Input in;
        in.bind("go", c.binding);
        in.parse(c.down);
        EXPECT_TRUE(in.is_action_pressed("go"));
        EXPECT_FLOAT_EQ(in.action_strength("go"), c.strength);
        in.parse(c.up);
        EXPECT_FALSE(in.is_action_pressed("go"));
    }
}

TEST(InputActions, AxisBelowTheDeadzoneDoesNotPress) {
    Input in;
    in.add_action("left", 0.3f);
    in.bind("left", InputBinding::joy_axis(0, -1));
    in.add_action("right", 0.3f);
    in.bind("right", InputBinding::joy_axis(0, 1));
    // The right direction for "left", but 0.2 stays under the 0.3 deadzone.
    in.parse(axis(0, -0.2f));
    EXPECT_FALSE(in.is_action_pressed("left"));
    in.parse(axis(0, 0.9f));
    // The value is now well past the deadzone in size, so only its sign keeps "left" up.
    EXPECT_FALSE(in.is_action_pressed("left"));
    EXPECT_TRUE(in.is_action_pressed("right"));
    // The full 0.9 comes through. Stretching the range above the deadzone to 0..1 would give (0.9
    // - 0.3) / 0.7, about 0.857, and fail here.
    EXPECT_FLOAT_EQ(in.axis("left", "right"), 0.9f);
}

TEST(InputActions, ActionHeldByTwoKeysStaysDownUntilBothAreUp) {
    Input in;
    in.bind("brake", InputBinding::key('s'));
    in.bind("brake", InputBinding::key(' '));
    in.parse(key('s', true));
    in.parse(key(' ', true));
    // The first key to go down is the first to go up, so the space bar alone must now hold the
    // action.
    in.parse(key('s', false));
    EXPECT_TRUE(in.is_action_pressed("brake"));
    in.parse(key(' ', false));
    EXPECT_FALSE(in.is_action_pressed("brake"));
}

TEST(InputActions, BindingsChangeAtRunTime) {
    Input in;
    in.bind("use", InputBinding::key('f'));
    in.bind("use", InputBinding::key('f'));
    // Binding the same key twice leaves one entry, which is why the single unbind below is enough
    // to remove it.
    EXPECT_EQ(in.bindings("use").size(), 1u);
    in.parse(key('f', true));
    // The key is still down at this point. Unbinding has to release the action itself, because a
    // later key-up no longer matches any binding and could not end the press.
    in.unbind("use", InputBinding::key('f'));
    EXPECT_FALSE(in.is_action_pressed("use"));
    in.bind("use", InputBinding::key('e'));
    in.parse(key('f', true));
    EXPECT_FALSE(in.is_action_pressed("use"));
    in.parse(key('e', true));
    EXPECT_TRUE(in.is_action_pressed("use"));
    // Asking about a name that was never added or bound is allowed and reads as not pressed.
    EXPECT_FALSE(in.is_action_pressed("unknown"));
}

TEST(InputEvents, NodesReceiveEventsDeepestFirstAndCanStopThem) {
    struct Listener : Node {
        using Node::Node;
        std::vector<std::string>* log = nullptr;
        bool eat = false;
        void _input(const InputEvent&) override {
            log->push_back(name());
            if (eat) tree()->set_input_as_handled();
        }
    };
    std::vector<std::string> log;
    SceneTree tree;
    auto* a = tree.root()->make_child<Listener>("a");
    auto* a1 = a->make_child<Listener>("a1");
    auto* b = tree.root()->make_child<Listener>("b");
    for (Listener* l : {a, a1, b}) {
        // _input uses this pointer without a null check, so it must be set before the first
        // dispatch.
        l->log = &log;
        l->set_process_input(true);
    }
    tree.dispatch_input(key('x', true));
    // The reverse of tree order: the later sibling "b" comes before the "a" branch, and the child
    // "a1" before its parent "a".
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a1", "a"}));
    log.clear();
    a1->eat = true;
    tree.dispatch_input(key('x', true));
    // "b" was served before "a1" marked the event as handled, so only "a" misses it.
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a1"}));
}
