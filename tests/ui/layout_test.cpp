/*
 * Checks where controls end up after a layout pass. A test adds controls to the tree, sets sizes,
 * flags or text, calls gui.update() to settle the layout, and compares the resulting rectangles
 * with sums that can be done by hand. Rectangles are relative to the parent control. A change that
 * affects placement needs another update before it is read, while slider values and scroll offsets
 * are clamped as soon as they are set.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "ui/ui.h"

using namespace eng;

namespace {
// The GUI is looked up from the tree, so tree must stay declared above gui: members are
// initialised in declaration order.
struct UiFixture : ::testing::Test {
    SceneTree tree;
    Gui& gui = Gui::of(tree);
    void SetUp() override {
        // Fixed letter widths turn text sizes into exact numbers, whatever fonts the machine has.
        set_default_font(std::make_shared<BoxFont>());
        gui.set_viewport_size({800, 600});
    }
    // The default font outlives the fixture, so it is cleared to keep it out of the next test.
    void TearDown() override { set_default_font(nullptr); }
    template <class T, class... A>
    T* add(A&&... a) {
        return tree.root()->make_child<T>(std::forward<A>(a)...);
    }
};
}  // namespace

TEST_F(UiFixture, AnchorsFollowTheScreenAfterAResize) {
    auto* full = add<Control>();
    full->set_anchors_preset(LayoutPreset::FullRect);
    auto* corner = add<Control>();
    corner->set_custom_minimum_size({100, 50});
    corner->set_anchors_and_offsets_preset(LayoutPreset::BottomRight, 10);
    auto* centre = add<Control>();
    centre->set_custom_minimum_size({200, 100});
    centre->set_anchors_and_offsets_preset(LayoutPreset::Center);
    gui.update();
    EXPECT_EQ(full->rect(), Rect2(0, 0, 800, 600));
    // The offset of 10 is kept from both edges: 800 - 10 - 100 = 690 and 600 - 10 - 50 = 540.
    EXPECT_EQ(corner->rect(), Rect2(690, 540, 100, 50));
    EXPECT_EQ(centre->rect(), Rect2(300, 250, 200, 100));

    int resized = 0;
    // Connected after the first layout, so the count covers only the change of window size.
    full->resized.connect([&] { ++resized; });
    gui.set_viewport_size({1024, 768});
    gui.update();
    EXPECT_EQ(full->rect(), Rect2(0, 0, 1024, 768));
    EXPECT_EQ(corner->rect(), Rect2(914, 708, 100, 50));
    EXPECT_EQ(centre->rect(), Rect2(412, 334, 200, 100));
    EXPECT_EQ(resized, 1);
}

TEST_F(UiFixture, ResizeEventFromTheWindowReachesTheLayout) {
    auto* full = add<Control>();
    full->set_anchors_preset(LayoutPreset::FullRect);
    InputEvent ev;
    ev.type = InputEventType::WindowResized;
    // For this event the position field carries the new window size.
    ev.position = {640, 360};
    tree.dispatch_input(ev);
    gui.update();
    EXPECT_EQ(full->size(), Vec2(640, 360));
}

TEST_F(UiFixture, AControlGrowsToItsMinimumSize) {
    auto* c = add<Control>();
    c->set_size({10, 10});
    c->set_custom_minimum_size({40, 30});
    gui.update();
    EXPECT_EQ(c->size(), Vec2(40, 30));
    // Growing toward the start keeps the right edge where it was.
    auto* d = add<Control>();
    d->set_position({100, 0});
    d->set_size({10, 10});
    d->grow_horizontal = GrowDirection::Begin;
    d->set_custom_minimum_size({30, 10});
    gui.update();
    // The right edge was at 100 + 10 = 110, and 110 - 30 gives the new left edge.
    EXPECT_EQ(d->rect(), Rect2(80, 0, 30, 10));
}

TEST_F(UiFixture, BoxesShareTheRoomByExpandFlags) {
    auto* row = add<HBoxContainer>();
    row->add_theme_constant_override("separation", 10);
    row->set_size({300, 40});
    auto* a = row->make_child<Control>();
    a->set_custom_minimum_size({50, 20});
    auto* b = row->make_child<Control>();
    b->set_custom_minimum_size({20, 20});
    b->size_flags_horizontal = kSizeExpandFill;
    auto* c = row->make_child<Control>();
    c->set_custom_minimum_size({30, 10});
    c->size_flags_vertical = kSizeShrinkCenter;
    gui.update();
    EXPECT_EQ(a->rect(), Rect2(0, 0, 50, 40));
    // Two separations and the minimum widths take 20 + 100 of the 300. The spare 180 goes to b,
    // the one child that expands: 20 + 180 = 200.
    EXPECT_EQ(b->rect(), Rect2(60, 0, 200, 40));
    // Shrinking to the centre keeps the height at 10 and puts it at (40 - 10) / 2 = 15, while a
    // and b fill the row's 40.
    EXPECT_EQ(c->rect(), Rect2(270, 15, 30, 10));
    // The minimum adds widths and separations (100 + 20) but takes the tallest height.
    EXPECT_EQ(row->combined_minimum_size(), Vec2(120, 20));
}

TEST_F(UiFixture, HiddenChildrenTakeNoRoomInAColumn) {
    auto* col = add<VBoxContainer>();
    col->add_theme_constant_override("separation", 5);
    auto* a = col->make_child<Control>();
    a->set_custom_minimum_size({10, 10});
    auto* b = col->make_child<Control>();
    b->set_custom_minimum_size({10, 10});
    auto* c = col->make_child<Control>();
    c->set_custom_minimum_size({10, 10});
    b->hide();
    gui.update();
    // One child and one separation lie above c: 10 + 5. Counting the hidden b would give 30.
    EXPECT_EQ(c->position().y, 15);
    EXPECT_EQ(col->size().y, 25);
}

TEST_F(UiFixture, GridAndFlowPlaceChildrenInRows) {
    auto* grid = add<GridContainer>(2);
    // Zero separations keep the theme's own spacing out of the sums below.
    grid->add_theme_constant_override("h_separation", 0);
    grid->add_theme_constant_override("v_separation", 0);
    Control* cells[3];
    float widths[3] = {30, 50, 40};
    for (int i = 0; i < 3; ++i) {
        cells[i] = grid->make_child<Control>();
        cells[i]->set_custom_minimum_size({widths[i], 10});
    }
    auto* flow = add<FlowContainer>();
    flow->add_theme_constant_override("h_separation", 0);
    flow->add_theme_constant_override("v_separation", 0);
    flow->set_size({100, 0});
    Control* items[4];
    for (auto& it : items) {
        it = flow->make_child<Control>();
        it->set_custom_minimum_size({40, 10});
    }
    gui.update();
    // A column is as wide as its widest cell, so the first is max(30, 40) = 40 and the grid is 40
    // + 50 = 90 wide.
    EXPECT_EQ(cells[2]->rect(), Rect2(0, 10, 40, 10));
    EXPECT_EQ(cells[1]->position().x, 40);
    EXPECT_EQ(grid->size(), Vec2(90, 20));
    // Two items of 40 fit in 100 and a third would need 120, so it starts a new row.
    EXPECT_EQ(flow->row_count(), 2);
    EXPECT_EQ(items[2]->position(), Vec2(0, 10));
    EXPECT_EQ(flow->size().y, 20);
}

TEST_F(UiFixture, WrappedLabelGetsTallerWhenNarrower) {
    auto* l = add<Label>("aaaa bbbb cccc dddd");
    l->set_autowrap(true);
    l->add_theme_font_size_override("font_size", 20);
    l->set_size({100, 0});
    gui.update();
    // "aaaa bbbb" takes 86 of the 100 px, and a third word would make it 132. Two lines of 24 px
    // give 48.
    EXPECT_EQ(l->line_count(), 2);
    EXPECT_EQ(l->size().y, 48);
    // The height goes back to 0, so the size read next comes from the text. Now only one 40 px
    // word fits per line.
    l->set_size({50, 0});
    gui.update();
    EXPECT_EQ(l->line_count(), 4);
    EXPECT_EQ(l->size().y, 96);
}

TEST_F(UiFixture, CentreAndPanelContainersPlaceTheirContent) {
    auto* centre = add<CenterContainer>();
    centre->set_anchors_preset(LayoutPreset::FullRect);
    auto* panel = centre->make_child<PanelContainer>();
    StyleBox sb = StyleBox::flat(Color(0, 0, 0, 1), 8);
    sb.set_margins(24, 20, 24, 20);
    panel->add_theme_stylebox_override("panel", sb);
    auto* inside = panel->make_child<Control>();
    inside->set_custom_minimum_size({100, 60});
    gui.update();
    // The content plus margins is 100 + 48 by 60 + 40, centred in the window: (800 - 148) / 2 =
    // 326 and (600 - 100) / 2 = 250.
    EXPECT_EQ(panel->rect(), Rect2(326, 250, 148, 100));
    EXPECT_EQ(inside->rect(), Rect2(24, 20, 100, 60));
}

TEST_F(UiFixture, ScrollAreaShowsTallContentThroughAWindow) {
    auto* sc = add<ScrollContainer>();
    sc->set_size({200, 100});
    auto* col = sc->make_child<VBoxContainer>();
    col->add_theme_constant_override("separation", 0);
    for (int i = 0; i < 10; ++i) col->make_child<Control>()->set_custom_minimum_size({50, 30});
    gui.update();
    EXPECT_TRUE(sc->scrollbar_visible());
    // Ten rows of 30 make 300, of which 100 show.
    EXPECT_EQ(sc->max_scroll(), 200);
    // The visible scrollbar takes 10 px of the width.
    EXPECT_EQ(col->size().x, 190);
    InputEvent wheel;
    wheel.type = InputEventType::MouseWheel;
    wheel.wheel = -1;
    wheel.position = {50, 50};
    EXPECT_TRUE(tree.dispatch_input(wheel));
    gui.update();
    // One notch down moves 48 px, and the content shifts up by the same amount at the next layout.
    EXPECT_EQ(sc->scroll_vertical(), 48);
    EXPECT_EQ(col->position().y, -48);
    sc->set_scroll_vertical(1000);
    EXPECT_EQ(sc->scroll_vertical(), 200);
}

TEST_F(UiFixture, TabsShowOnePageAtATime) {
    auto* tabs = add<TabContainer>();
    tabs->set_size({300, 200});
    auto* a = tabs->make_child<Control>("Uno");
    auto* b = tabs->make_child<Control>("Dos");
    gui.update();
    EXPECT_TRUE(a->visible());
    EXPECT_FALSE(b->visible());
    // -1 is no tab index, so a signal that never came would show.
    int changed = -1;
    tabs->tab_changed.connect([&](int t) { changed = t; });
    tabs->set_current_tab(1);
    gui.update();
    EXPECT_FALSE(a->visible());
    EXPECT_TRUE(b->visible());
    EXPECT_EQ(changed, 1);
    // The title comes from the child's node name.
    EXPECT_EQ(tabs->tab_title(0), "Uno");
}

TEST_F(UiFixture, RangesClampAndSnapToTheStep) {
    auto* s = add<HSlider>();
    s->set_min(0.3);
    s->set_max(3.0);
    s->set_step(0.1);
    std::vector<double> seen;
    s->value_changed.connect([&](double v) { seen.push_back(v); });
    s->set_value(1.04);
    // Steps count from the minimum, not from zero: 0.3 + 7 * 0.1 = 1.0 is the nearest to 1.04.
    EXPECT_NEAR(s->value(), 1.0, 1e-9);
    s->set_value(99);
    EXPECT_NEAR(s->value(), 3.0, 1e-9);
    // The value is already 3.0, so no signal follows and the count stays at two.
    s->set_value(3.0);
    EXPECT_EQ(seen.size(), 2u);
    auto* p = add<ProgressBar>();
    // The maximum is set first because set_value clamps to the range in force.
    p->set_max(200);
    p->set_value(150);
    EXPECT_DOUBLE_EQ(p->ratio(), 0.75);
}
