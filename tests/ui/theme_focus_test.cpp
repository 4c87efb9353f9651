/*
 * Checks how a control finds its theme values, how keyboard focus moves and is lost, and what the
 * system font lookup returns when a family or glyph is missing. The theme and focus tests build
 * their own tree, so no state passes between them. Focus is read from the tree's Gui, and key
 * presses enter through dispatch_input as they would from a window.
 */
#include <gtest/gtest.h>

#include "core/scene_tree.h"
#include "ui/ui.h"

using namespace eng;

TEST(ThemeLookup, OverridesThenVariationThenTypeThenBaseType) {
    SceneTree tree;
    auto theme = std::make_shared<Theme>();
    // The theme has no "normal" box for CheckBox, so the lookup carries on with Button.
    theme->set_base_type("CheckBox", "Button");
    theme->set_stylebox("Button", "normal", StyleBox::flat(Color(0, 0, 1)));
    theme->set_color("Button", "font_color", Color(1, 1, 1));
    theme->set_color("CheckBox", "font_color", Color(0, 1, 0));
    theme->set_color("Gold", "font_color", Color(1, 0.74f, 0.26f));
    theme->default_font_size = 20;
    auto* screen = tree.root()->make_child<Control>();
    // The theme sits on the parent, and the check box finds it by way of its ancestor.
    screen->theme = theme;
    auto* check = screen->make_child<CheckBox>("x");
    EXPECT_EQ(check->get_stylebox("normal").bg, Color(0, 0, 1));  // from the base type
    EXPECT_EQ(check->get_color("font_color"), Color(0, 1, 0));    // its own type first
    // A variation outranks the control's own type, and the override added next outranks both.
    check->theme_type_variation = "Gold";
    EXPECT_EQ(check->get_color("font_color"), Color(1, 0.74f, 0.26f));
    check->add_theme_color_override("font_color", Color(1, 0, 0));
    EXPECT_EQ(check->get_color("font_color"), Color(1, 0, 0));
    EXPECT_EQ(check->get_font_size(), 20);
    // What the theme lacks comes from the engine's own look.
    EXPECT_FALSE(check->get_stylebox("focus").empty);
}

TEST(ThemeLookup, AChangedThemeRedrawsWhatUsesIt) {
    SceneTree tree;
    Gui& gui = Gui::of(tree);
    auto theme = std::make_shared<Theme>();
    theme->set_stylebox("Panel", "panel", StyleBox::flat(Color(1, 0, 0)));
    auto* p = tree.root()->make_child<Panel>();
    p->theme = theme;
    p->set_rect({0, 0, 10, 10});
    // draw() needs no update() before it here. at(0) throws when nothing was drawn, so an empty
    // list fails the test too.
    EXPECT_EQ(gui.draw().vertices.at(0).color, Vec4(1, 0, 0, 1));
    // Only the shared theme is edited and the panel isn't touched. Anything kept from the first
    // draw must be dropped for green to appear.
    theme->set_stylebox("Panel", "panel", StyleBox::flat(Color(0, 1, 0)));
    EXPECT_EQ(gui.draw().vertices.at(0).color, Vec4(0, 1, 0, 1));
}

TEST(Focus, TabMovesThroughFocusableControlsInOrder) {
    SceneTree tree;
    Gui& gui = Gui::of(tree);
    auto* col = tree.root()->make_child<VBoxContainer>();
    auto* a = col->make_child<Button>("a");
    col->make_child<Label>("not focusable");
    auto* b = col->make_child<LineEdit>();
    auto* c = col->make_child<Button>("c");
    gui.update();
    a->grab_focus();
    InputEvent tab;
    tab.type = InputEventType::Key;
    tab.key = kKeyTab;
    tab.pressed = true;
    // The label between them is skipped.
    tree.dispatch_input(tab);
    EXPECT_EQ(gui.focus_owner(), b);
    // The text field keeps Tab; focus moves on from a button.
    c->grab_focus();
    tree.dispatch_input(tab);
    EXPECT_EQ(gui.focus_owner(), a);
    tab.modifiers = kModShift;
    tree.dispatch_input(tab);
    EXPECT_EQ(gui.focus_owner(), c);
}

TEST(Focus, AHiddenOrFreedControlLosesTheFocus) {
    SceneTree tree;
    Gui& gui = Gui::of(tree);
    bool text_input = false;
    gui.on_text_input = [&](bool on) { text_input = on; };
    auto* panel = tree.root()->make_child<Control>();
    auto* field = panel->make_child<LineEdit>();
    field->grab_focus();
    EXPECT_TRUE(text_input);
    // Hiding an ancestor is enough, and the focus goes at once, without an update. Text input is
    // switched off with it.
    panel->hide();
    EXPECT_EQ(gui.focus_owner(), nullptr);
    EXPECT_FALSE(text_input);
    panel->show();
    field->grab_focus();
    field->queue_free();
    // queue_free only marks the node; it is released here, so field must not be used afterwards.
    tree.end_of_frame();
    EXPECT_EQ(gui.focus_owner(), nullptr);
    EXPECT_FALSE(text_input);
}

TEST(SystemFonts, AMissingFamilyFallsBackToTheDefaultFace) {
    auto f = system_font({"Familia Que No Existe 123"}, 600);
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->measure("Hola", 20), 0.0f);
    EXPECT_GT(f->line_height(20), 0.0f);
    // Equal requests return the same font object, not just an equal one.
    EXPECT_EQ(system_font({"Familia Que No Existe 123"}, 600), f);
}

TEST(SystemFonts, ACodePointNoFaceHasIsMarkedForAPlaceholder) {
    auto f = system_font({"DejaVu Sans"}, 400);
    // The box font as a result means no real face was found, and the glyph checks would say
    // nothing.
    if (f->family() == "box") GTEST_SKIP() << "no system fonts";
    UiGlyph g = f->glyph(0x10FFFD, 20);
    EXPECT_TRUE(g.placeholder);
    // The placeholder takes up room, so text after it isn't drawn on top.
    EXPECT_GT(g.advance, 0.0f);
    EXPECT_FALSE(f->glyph(U'a', 20).placeholder);
    // Heavier weights of the same families give wider letters or at least as wide.
    EXPECT_GE(f->bold()->measure("mmmm", 20), f->measure("mmmm", 20));
}
