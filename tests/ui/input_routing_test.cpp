/*
 * Sends made-up mouse, key and text events through a scene tree and checks who gets them. An event
 * meets the _input handlers first, then the controls, and what nobody takes goes on to
 * _unhandled_input; Listener records both ends of that path. Each test gets a fresh tree with an
 * 800 by 600 viewport, a BoxFont as default and one Listener. Tests that place controls call
 * gui.update before they click or ask what lies under a point.
 */
#include <gtest/gtest.h>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "ui/ui.h"

using namespace eng;

namespace {

// One half of a click. A button's pressed signal needs both halves, so tests send a press and then
// a release.
InputEvent click(Vec2 p, bool down) {
    InputEvent e;
    e.type = InputEventType::MouseButton;
    e.button = 1;
    e.pressed = down;
    e.position = p;
    return e;
}

// Leaves the physical key unset; tests that go through action bindings fill it in themselves.
InputEvent key(KeyCode k, bool down = true) {
    InputEvent e;
    e.type = InputEventType::Key;
    e.key = k;
    e.pressed = down;
    return e;
}

// Text arrives apart from the key press, so typing a letter into a field takes this event and not
// just key().
InputEvent typed(const std::string& t) {
    InputEvent e;
    e.type = InputEventType::Text;
    e.text = t;
    return e;
}

// Records what reaches the game's two passes.
struct Listener : Node {
    // When set, each event ends in the first pass, and neither the controls nor the unhandled pass
    // sees it.
    bool first_pass_takes = false;
    std::vector<InputEventType> first, unhandled;
    Listener() : Node("Listener") {
        set_process_input(true);
        set_process_unhandled_input(true);
    }
    void _input(const InputEvent& e) override {
        // Recorded before the event is marked as handled, so first also lists the events this node
        // takes.
        first.push_back(e.type);
        if (first_pass_takes) tree()->set_input_as_handled();
    }
    void _unhandled_input(const InputEvent& e) override { unhandled.push_back(e.type); }
};

struct Routing : ::testing::Test {
    SceneTree tree;
    Gui& gui = Gui::of(tree);
    Listener* game = nullptr;
    void SetUp() override {
        set_default_font(std::make_shared<BoxFont>());
        gui.set_viewport_size({800, 600});
        game = tree.root()->make_child<Listener>();
    }
    void TearDown() override { set_default_font(nullptr); }
};

}  // namespace

TEST_F(Routing, MouseFilterDecidesWhoGetsTheClick) {
    auto* back = tree.root()->make_child<Button>("atrás");
    back->set_rect({0, 0, 200, 200});
    // Same rectangle as the button but added later, so it lies on top and is asked first.
    auto* cover = tree.root()->make_child<Control>();
    cover->set_rect({0, 0, 200, 200});
    int clicks = 0;
    back->pressed.connect([&] { ++clicks; });

    struct Case {
        MouseFilter filter;
        int clicks;
        bool reaches_game;
    } cases[] = {
        {MouseFilter::Stop, 0, false},   // the cover takes it
        {MouseFilter::Ignore, 1, false}, // the button under it takes it
        {MouseFilter::Pass, 0, true},    // the cover sees it, nothing above takes it, so the game gets it
    };
    for (auto& c : cases) {
        // The three cases share one tree, so the records of the case before have to be cleared.
        clicks = 0;
        game->unhandled.clear();
        cover->mouse_filter = c.filter;
        gui.update();
        tree.dispatch_input(click({50, 50}, true));
        tree.dispatch_input(click({50, 50}, false));
        EXPECT_EQ(clicks, c.clicks) << static_cast<int>(c.filter);
        EXPECT_EQ(!game->unhandled.empty(), c.reaches_game) << static_cast<int>(c.filter);
    }
}

TEST_F(Routing, PassLetsTheParentTakeTheClick) {
    auto* panel = tree.root()->make_child<Panel>();
    panel->set_rect({100, 100, 300, 300});
    auto* art = panel->make_child<TextureRect>();
    art->set_rect({10, 10, 50, 50});
    int seen = 0;
    panel->gui_input.connect([&](const InputEvent& e) {
        if (e.type == InputEventType::MouseButton) {
            ++seen;
            // 120 - 100 = 20 on both axes. In the picture's own space the point would be (10, 10),
            // so this also shows that the position is converted again for the parent.
            EXPECT_EQ(e.position, Vec2(20, 20));  // in the panel's own space
        }
    });
    gui.update();
    EXPECT_EQ(gui.control_at({120, 120}), art);
    // The picture is hit but does not take the press, and the panel does, so the dispatch reports
    // it as taken and the game gets nothing.
    EXPECT_TRUE(tree.dispatch_input(click({120, 120}, true)));
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(game->unhandled.empty());
}

TEST_F(Routing, HigherLayersAndLaterSiblingsAreHitFirst) {
    auto* low = tree.root()->make_child<CanvasLayer>(-5);
    auto* high = tree.root()->make_child<CanvasLayer>(3);
    auto* a = high->make_child<Control>();
    a->set_rect({0, 0, 100, 100});
    auto* b = low->make_child<Control>();
    b->set_rect({0, 0, 100, 100});
    auto* c = low->make_child<Control>();
    c->set_rect({50, 50, 100, 100});
    gui.update();
    // Both a and b cover this point. Since a was made before b, it is the layer number that
    // decides here, not the order of creation.
    EXPECT_EQ(gui.control_at({10, 10}), a);
    EXPECT_EQ(gui.control_at({120, 120}), c);
    high->visible = false;
    // Hiding the layer takes its controls out of the hit test at once, with no gui.update in
    // between.
    EXPECT_EQ(gui.control_at({10, 10}), b);
    EXPECT_EQ(gui.control_at({500, 500}), nullptr);
    auto order = gui.controls_in_order();
    // The list runs from the lowest layer to the highest and still holds a, though its layer is
    // hidden.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.front(), b);
    EXPECT_EQ(order.back(), a);
}

TEST_F(Routing, RotatedAndScaledControlsAreHitWhereTheyAreDrawn) {
    auto* c = tree.root()->make_child<Control>();
    c->set_rect({100, 100, 100, 20});
    c->set_pivot_offset({50, 10});
    // The pivot is in the control's own space, so the bar now spans x 140 to 160 and y 60 to 160.
    // That takes in (150, 150) and leaves out (190, 110), which the unrotated rectangle would
    // hold.
    c->set_rotation(3.14159265f / 2);  // now a tall bar around (150, 110)
    gui.update();
    EXPECT_EQ(gui.control_at({150, 150}), c);
    EXPECT_EQ(gui.control_at({190, 110}), nullptr);
    c->set_rotation(0);
    // Doubled around the same pivot the control spans x 50 to 250 and y 90 to 130, so y = 125 is a
    // hit only because of the scale.
    c->set_scale({2, 2});
    EXPECT_EQ(gui.control_at({195, 125}), c);
}

TEST_F(Routing, FirstPassHandlerConsumesBeforeTheControls) {
    auto* b = tree.root()->make_child<Button>("x");
    b->set_rect({0, 0, 100, 100});
    int clicks = 0;
    b->pressed.connect([&] { ++clicks; });
    gui.update();
    game->first_pass_takes = true;
    EXPECT_TRUE(tree.dispatch_input(click({10, 10}, true)));
    EXPECT_TRUE(tree.dispatch_input(click({10, 10}, false)));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(game->first.size(), 2u);
    EXPECT_TRUE(game->unhandled.empty());
    // The same click works once the listener stops taking events, so nothing else was holding the
    // button back.
    game->first_pass_takes = false;
    tree.dispatch_input(click({10, 10}, true));
    tree.dispatch_input(click({10, 10}, false));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Routing, KeysNobodyTookReachTheGame) {
    auto* field = tree.root()->make_child<LineEdit>();
    field->set_rect({0, 0, 200, 30});
    gui.update();
    tree.dispatch_input(key('f'));
    ASSERT_EQ(game->unhandled.size(), 1u);
    // A focused text field keeps the keys.
    field->grab_focus();
    tree.dispatch_input(key('f'));
    tree.dispatch_input(typed("f"));
    // The field took both events, yet it holds a single f: the letter comes from the text event
    // and the key press adds none.
    EXPECT_EQ(game->unhandled.size(), 1u);
    EXPECT_EQ(field->text(), "f");
}

TEST_F(Routing, ClickingAButtonFocusesItAndReleaseOutsideDoesNotPress) {
    auto* b = tree.root()->make_child<Button>("ok");
    b->set_rect({0, 0, 100, 40});
    int clicks = 0;
    b->pressed.connect([&] { ++clicks; });
    gui.update();
    tree.dispatch_input(click({10, 10}, true));
    // Focus comes with the press, before any release.
    EXPECT_TRUE(b->has_focus());
    EXPECT_EQ(b->draw_mode(), ButtonDrawMode::Pressed);
    // Letting go outside drops the click but not the focus, which is why Return can press the
    // button next.
    tree.dispatch_input(click({300, 300}, false));
    EXPECT_EQ(clicks, 0);
    tree.dispatch_input(key(kKeyReturn));
    EXPECT_EQ(clicks, 1);
    b->set_disabled(true);
    tree.dispatch_input(click({10, 10}, true));
    tree.dispatch_input(click({10, 10}, false));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Routing, ToggleButtonsAndCheckBoxesKeepTheirState) {
    auto* look = tree.root()->make_child<Button>("CHICO");
    // With this set the pressed state outlasts the release, so one full click leaves the button
    // down.
    look->toggle_mode = true;
    look->set_rect({0, 0, 100, 40});
    auto* check = tree.root()->make_child<CheckBox>("Sombras");
    check->set_rect({0, 100, 200, 40});
    std::vector<bool> states;
    check->toggled.connect([&](bool on) { states.push_back(on); });
    gui.update();
    for (int i = 0; i < 2; ++i) {
        tree.dispatch_input(click({10, 110}, true));
        tree.dispatch_input(click({10, 110}, false));
    }
    // The signal carries the new state on each click: on after the first, off after the second.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    tree.dispatch_input(click({10, 10}, true));
    tree.dispatch_input(click({10, 10}, false));
    EXPECT_TRUE(look->button_pressed());
    look->set_pressed(false, true);
    EXPECT_FALSE(look->button_pressed());
}

TEST_F(Routing, TextFieldKeepsToItsLengthSubmitsAndCancels) {
    auto* f = tree.root()->make_child<LineEdit>();
    f->set_max_length(5);
    f->set_rect({0, 0, 300, 30});
    std::string submitted;
    int cancelled = 0;
    f->text_submitted.connect([&](const std::string& t) { submitted = t; });
    f->text_cancelled.connect([&] { ++cancelled; });
    bool text_input = false;
    // Called with true when the field gains focus and with false when it loses it.
    gui.on_text_input = [&](bool on) { text_input = on; };
    gui.update();
    tree.dispatch_input(click({5, 5}, true));
    EXPECT_TRUE(text_input);
    tree.dispatch_input(typed("Jugá"));
    tree.dispatch_input(typed("dor"));
    // The limit counts characters and not bytes: "Jugá" is 4 characters in 5 bytes, so just the d
    // of "dor" still fits.
    EXPECT_EQ(f->text(), "Jugád");
    tree.dispatch_input(key(kKeyBackspace));
    tree.dispatch_input(key(kKeyLeft));
    tree.dispatch_input(typed("X"));
    // Backspace removes the d, Left puts the caret before the á, and the X goes in there, filling
    // the field to 5 again.
    EXPECT_EQ(f->text(), "JugXá");
    tree.dispatch_input(key(kKeyReturn));
    EXPECT_EQ(submitted, "JugXá");
    // Return submits without dropping the focus, so Escape still reaches the field and this time
    // ends the editing.
    tree.dispatch_input(key(kKeyEscape));
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(f->has_focus());
    EXPECT_FALSE(text_input);
    f->set_text("demasiado largo");
    // Text set from code is cut to the same limit as typed text.
    EXPECT_EQ(f->text(), "demas");
}

TEST_F(Routing, OptionSelectorOpensAListAndPicksAnItem) {
    auto* o = tree.root()->make_child<OptionButton>();
    o->add_item("BAJA");
    o->add_item("MEDIA");
    o->add_item("ALTA");
    o->set_rect({0, 0, 150, 30});
    int picked = -1;
    o->item_selected.connect([&](int i) { picked = i; });
    gui.update();
    tree.dispatch_input(click({10, 10}, true));
    tree.dispatch_input(click({10, 10}, false));
    ASSERT_TRUE(o->is_open());
    // The open list needs a layout pass before its rows can be clicked.
    gui.update();
    // Rows start under the button; the third row is two rows further down.
    Rect2 g = o->global_rect();
    float row_h = std::ceil(o->get_font()->line_height(o->get_font_size()) + 6.0f);
    // Two and a half rows down is the middle of the third row. The gap, the popup's top margin and
    // the row height have to match the list's own layout, or the click lands on another row.
    Vec2 third(g.position.x + 20, g.end().y + 2 + o->get_stylebox("popup").margin(kTop) + row_h * 2.5f);
    tree.dispatch_input(click(third, true));
    tree.dispatch_input(click(third, false));
    EXPECT_EQ(picked, 2);
    EXPECT_EQ(o->text(), "ALTA");
    EXPECT_FALSE(o->is_open());
}

TEST_F(Routing, SyntheticKeysArriveWithTheNextFrameMarked) {
    MainLoop loop(tree);
    tree.input().bind("car", InputBinding::key('f'));
    InputEvent k = key('f');
    k.physical = 'f';
    k.device = 77;
    tree.push_input(k);
    // push_input only queues the event, so the action stays up until the loop's next step.
    EXPECT_FALSE(tree.input().is_action_pressed("car"));
    // Keeps whole events, as Listener stores only their types and the flag and device are checked
    // here.
    struct Seen : Node {
        std::vector<InputEvent> got;
        Seen() { set_process_unhandled_input(true); }
        void _unhandled_input(const InputEvent& e) override { got.push_back(e); }
    };
    auto* seen = tree.root()->make_child<Seen>();
    loop.step(1.0 / 60.0);
    EXPECT_TRUE(tree.input().is_action_pressed("car"));
    ASSERT_EQ(seen->got.size(), 1u);
    // The test never sets this flag, so it is added on the way through the queue, while the device
    // number arrives unchanged.
    EXPECT_TRUE(seen->got[0].synthetic);
    EXPECT_EQ(seen->got[0].device, 77);
}

TEST_F(Routing, BindingsFollowThePhysicalKey) {
    tree.input().bind("forward", InputBinding::key('w'));
    InputEvent k = key('z');  // a French layout's key in the place of W
    // The key says z and the physical key says w. The action is bound to w, so it can only match
    // through the physical one.
    k.physical = 'w';
    tree.input().parse(k);
    EXPECT_TRUE(tree.input().is_action_pressed("forward"));
}

TEST_F(Routing, CapturedMouseSkipsTheControls) {
    auto* b = tree.root()->make_child<Button>("x");
    b->set_rect({0, 0, 100, 100});
    bool captured = false;
    gui.on_mouse_captured = [&](bool on) { captured = on; };
    gui.update();
    gui.set_mouse_captured(true);
    EXPECT_TRUE(captured);
    // The point is inside the button, but with the mouse captured the press goes past the controls
    // to the game, and the dispatch reports that nobody took it.
    EXPECT_FALSE(tree.dispatch_input(click({10, 10}, true)));
    EXPECT_EQ(game->unhandled.size(), 1u);
}
