/*
 * Checks the place menu's rows, opening, refresh, layout, accent, closing and hover. Screen holds
 * the menu alone in a tree, for looks and layout; Playing starts a real solo game, for the input
 * lock, the pause key and actions that reopen the menu. show_place() replaces the rows at once,
 * while animation, the release of the lock and the freeing of old rows wait for frames. Tests
 * therefore check some things right after the call and others after running frames.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "interface/pause.h"
#include "interface/shop.h"
#include "interface/ui.h"
#include "root/game_fixture.h"
#include "ui/ui.h"

using vq::PlaceItem;
using vq::PlaceTab;

namespace {

// A place menu alone in a tree, driven frame by frame at 1/60 s of real time.
struct Screen {
    eng::SceneTree tree;
    eng::MainLoop loop{tree};
    vq::shop* s = nullptr;
    explicit Screen(eng::Vec2 size = {1280, 720}) {
        loop.set_virtual_clock(true);
        eng::Gui::of(tree).set_viewport_size(size);
        s = tree.root()->make_child<vq::shop>();
        // One frame before any test touches the menu, so that it is set up in the tree by then.
        loop.iteration();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) loop.iteration();
    }
};

// Cards are the list's direct children, in the order of the items passed in; null when the child
// isn't a panel.
eng::PanelContainer* card(vq::shop* s, size_t i) {
    return dynamic_cast<eng::PanelContainer*>(s->list->child(i));
}

// The price chip's text, none without a chip.
std::optional<std::string> chip(vq::shop* s, size_t i) {
    auto* c = card(s, i);
    auto* amount = c ? dynamic_cast<eng::Label*>(c->find_child("Amount")) : nullptr;
    if (!amount) return std::nullopt;
    return amount->text();
}

// Alpha is left out; tests that care about it read it directly.
void expect_color(eng::Color a, eng::Color b, const std::string& what) {
    EXPECT_NEAR(a.r, b.r, 1e-4) << what;
    EXPECT_NEAR(a.g, b.g, 1e-4) << what;
    EXPECT_NEAR(a.b, b.b, 1e-4) << what;
}

// The callback is left empty, so a row made here does nothing when clicked unless the test sets
// one. The default price of -1 gives no chip.
PlaceItem item(std::string name, int64_t price = -1, std::string label = "Comprar", bool enabled = true) {
    PlaceItem it;
    it.name = std::move(name);
    it.price = price;
    it.label = std::move(label);
    it.enabled = enabled;
    return it;
}

// The menu of a running game, with a stand-in for the pause menu listening where it does.
struct Playing : vqtest::Game {
    Playing() : Game({}, false) {
        EXPECT_EQ(m->start_game("solo", "", "Ana"), "");
        frames(1);
    }
};

struct PauseListener : eng::Node {
    // Unhandled input is what remains after others have had their turn, so a key press the menu
    // has consumed is not counted here.
    PauseListener() : eng::Node("PauseListener") { set_process_unhandled_input(true); }
    int escapes = 0;
    void _unhandled_input(const eng::InputEvent& ev) override {
        escapes += ev.type == eng::InputEventType::Key && ev.pressed && ev.physical_key() == eng::kKeyEscape;
    }
};

// Records whether the lock was held while the frame's nodes ran.
struct LockWatch : eng::Node {
    vq::main* m = nullptr;
    std::vector<bool> held;
    // Adds one entry per frame, so the size of held also tells how many frames ran.
    void _process(double) override { held.push_back(m->chat_open); }
};

}  // namespace

TEST(PlaceMenuRows, PriceChipAndButtonFollowTheItem) {
    struct Case {
        const char* what;
        PlaceItem it;
        std::optional<std::string> chip;
        std::optional<std::string> button;  // its text; none: no button
        bool disabled;
        eng::Color colour;
    };
    // Only the name is set, which tests the item's own defaults: no chip and an enabled button
    // reading "Comprar".
    PlaceItem no_label;
    no_label.name = "Sin etiqueta";
    const eng::Color green{0.16f, 0.55f, 0.3f}, blue{0.2f, 0.36f, 0.62f}, amber{0.75f, 0.55f, 0.12f};
    // Price and label work independently. The price decides the chip: 0 reads "Gratis", -1 gives
    // none. The label decides the colour: "Vender" is amber, "Lo tienes" and a dash are blue, the
    // rest here are green. A dash drops the button only when the item is also disabled.
    std::vector<Case> cases{
        {"free", item("Mapa", 0), "Gratis", "Comprar", false, green},
        {"priced", item("Coche", 1250000, "Vender"), "1.250.000 €", "Vender", false, amber},
        {"minus one", item("Nada", -1), std::nullopt, "Comprar", false, green},
        {"no price", no_label, std::nullopt, "Comprar", false, green},
        {"disabled keeps its chip", item("Chaleco", 900, "Comprar", false), "900 €", "Comprar", true, green},
        {"owned", item("Pistola", 500, "Lo tienes", false), "500 €", "Lo tienes", true, blue},
        {"information only", item("Historia completada", -1, "—", false), std::nullopt, std::nullopt, false, blue},
        {"dash enabled", item("Raya", -1, "—", true), std::nullopt, "—", false, blue},
    };
    Screen sc;
    std::vector<PlaceItem> all;
    for (const Case& c : cases) all.push_back(c.it);
    sc.s->show_place("TIENDA", "", all);
    ASSERT_EQ(sc.s->row_count(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(chip(sc.s, i), c.chip) << c.what;
        eng::Button* b = sc.s->row_button(i);
        ASSERT_EQ(b != nullptr, c.button.has_value()) << c.what;
        // A row without a button ends here, so the disabled and colour values in its case are not
        // used.
        if (!b) continue;
        EXPECT_EQ(b->text(), *c.button) << c.what;
        EXPECT_EQ(b->disabled(), c.disabled) << c.what;
        // A disabled button keeps its label's colour in the normal style; the greyed look comes
        // from the disabled draw mode, checked below.
        expect_color(b->get_stylebox("normal").bg, c.colour, c.what);
        EXPECT_EQ(b->draw_mode() == eng::ButtonDrawMode::Disabled, c.disabled) << c.what;
    }
    // A disabled row is greyed: its name and its edge.
    auto* name = dynamic_cast<eng::Label*>(card(sc.s, 4)->find_child("Name"));
    expect_color(name->get_color("font_color"), {0.75f, 0.77f, 0.82f}, "disabled name");
    expect_color(card(sc.s, 4)->get_stylebox("panel").border_color, {0.3f, 0.3f, 0.35f}, "disabled edge");
    expect_color(card(sc.s, 0)->get_stylebox("panel").border_color, vq::ui::GOLD, "enabled edge");
}

TEST(PlaceMenuRefresh, AnActionThatReopensKeepsTheMenuOpenWithNewRowsAndNoEntrance) {
    Playing g;
    vq::shop* s = g.m->shop.get();
    int bought = 0;
    // Declared before it is assigned because the row callbacks call it again. They hold references
    // to open and bought, which both last until the test ends.
    std::function<void()> open;
    open = [&] {
        std::vector<PlaceItem> rows;
        for (int i = 0; i < 40; ++i) {
            PlaceItem it = item("Fila " + std::to_string(i), 100 * (i + bought));
            it.cb = [&] {
                ++bought;
                open();
            };
            rows.push_back(std::move(it));
        }
        // One row fewer after each purchase, so 40 becomes 39 and a refresh that kept or added old
        // rows would show in the count.
        rows.resize(static_cast<size_t>(40 - bought));
        s->show_place("TU GUARIDA", "Dinero: " + std::to_string(bought), rows);
    };
    open();
    g.frames(60);  // past the entrance
    ASSERT_TRUE(s->open_now());
    // Scrolled away from the top so that the refresh has something to reset; the check below makes
    // sure the list really moved.
    s->scroll->set_scroll_vertical(300);
    ASSERT_GT(s->scroll->scroll_vertical(), 0.0f);

    // A weak reference, because the click replaces the rows while the button's own callback is
    // still running. The button must outlive that call, then be freed.
    eng::Weak<eng::Button> pressed(s->row_button(2));
    pressed->click();
    // Right after the call: only the new rows, and the pressed button still alive.
    EXPECT_EQ(bought, 1);
    EXPECT_TRUE(s->open_now());
    EXPECT_EQ(s->row_count(), 39u);
    EXPECT_EQ(s->info, "Dinero: 1");
    ASSERT_TRUE(pressed);
    // Three levels up from the button was the list; the old card has already been taken out of it,
    // although the button is still alive.
    EXPECT_NE(pressed->parent()->parent()->parent(), s->list.get());
    // Unlike a first opening, a refresh shows its cards at full alpha at once, so the menu doesn't
    // flicker after a purchase.
    for (size_t i = 0; i < s->row_count(); ++i) EXPECT_FLOAT_EQ(card(s, i)->alpha(), 1.0f) << i;

    g.frames(1);
    EXPECT_FALSE(pressed);  // freed at the end of that frame
    EXPECT_FLOAT_EQ(s->panel->scale().x, 1.0f);  // no pop
    EXPECT_FLOAT_EQ(s->panel->alpha(), 1.0f);
    EXPECT_FLOAT_EQ(s->scroll->scroll_vertical(), 0.0f);
    EXPECT_TRUE(g.m->chat_open);
}

TEST(PlaceMenuOpening, FadesCardsInOneAfterAnotherAndPopsThePanel) {
    Screen sc;
    sc.s->show_place("TALLER", "", {item("A", 10), item("B", 20), item("C", 30)});
    EXPECT_TRUE(sc.s->open_now());
    EXPECT_TRUE(sc.s->visible);
    EXPECT_FALSE(eng::Gui::of(sc.tree).mouse_captured());
    // The first state is fully transparent before any frame runs, so nothing flashes at full
    // strength.
    EXPECT_FLOAT_EQ(sc.s->dim->alpha(), 0.0f);
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(card(sc.s, i)->alpha(), 0.0f) << i;
    sc.frames(1);
    EXPECT_NEAR(sc.s->panel->scale().x, 0.92f, 1e-4);  // the entrance starts at the end of the frame
    sc.frames(2);
    // Read early, while the fades are under way: the first card started sooner and must be ahead
    // of the third.
    EXPECT_GT(card(sc.s, 0)->alpha(), card(sc.s, 2)->alpha());
    sc.frames(60);
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(card(sc.s, i)->alpha(), 1.0f) << i;
    EXPECT_FLOAT_EQ(sc.s->dim->alpha(), 1.0f);
    EXPECT_FLOAT_EQ(sc.s->panel->scale().x, 1.0f);

    sc.s->close();
    // Closing has no animation: the menu is hidden and the mouse captured again without running a
    // frame.
    EXPECT_FALSE(sc.s->open_now());
    EXPECT_FALSE(sc.s->visible);
    EXPECT_TRUE(eng::Gui::of(sc.tree).mouse_captured());
    sc.s->close();  // closed already: nothing
    EXPECT_FALSE(sc.s->open_now());
}

TEST(PlaceMenuLayout, EmptyListShowsTitleInformationTabsAndCloseOnly) {
    // Narrower than the panel's usual 760, so the width follows the viewport: 700 less 32 gives
    // 668.
    Screen sc({700, 600});
    int tab_presses = 0, active_presses = 0;
    sc.s->show_place("CARRERA CRIMINAL", "Rango 3", {},
                     {PlaceTab{"Resumen", [&] { ++active_presses; }, true},
                      PlaceTab{"Habilidades", [&] { ++tab_presses; }, false}});
    sc.frames(30);
    EXPECT_EQ(sc.s->row_count(), 0u);
    EXPECT_TRUE(sc.s->title_l->is_visible_in_tree());
    EXPECT_EQ(sc.s->title_l->text(), "CARRERA CRIMINAL");
    EXPECT_TRUE(sc.s->info_l->is_visible_in_tree());
    EXPECT_TRUE(sc.s->tab_row->is_visible_in_tree());
    EXPECT_TRUE(sc.s->close_button->is_visible_in_tree());
    EXPECT_EQ(sc.s->close_button->text(), "Cerrar  [Esc]");
    // With no rows the scroll area takes no height, leaving no gap between the tabs and the close
    // button.
    EXPECT_FLOAT_EQ(sc.s->scroll->size().y, 0.0f);
    EXPECT_FLOAT_EQ(sc.s->panel->size().x, 668.0f);

    ASSERT_EQ(sc.s->tab_row->child_count(), 2u);
    auto* active = dynamic_cast<eng::Button*>(sc.s->tab_row->child(0));
    auto* other = dynamic_cast<eng::Button*>(sc.s->tab_row->child(1));
    // The active tab is disabled so that clicking it can't run its action again; the checks below
    // make sure it isn't drawn greyed.
    EXPECT_TRUE(active->disabled());
    // Drawn as a live tab, in the accent darkened, with white text.
    expect_color(active->current_style().bg, vq::ui::darken(vq::ui::accent_for("CARRERA CRIMINAL"), 0.25f), "active");
    expect_color(active->current_font_color(), {1, 1, 1}, "active text");
    expect_color(other->current_style().bg, {0.16f, 0.18f, 0.24f}, "inactive");
    active->click();
    EXPECT_EQ(active_presses, 0);
    other->click();
    EXPECT_EQ(tab_presses, 1);

    // No information, no tabs: both hide.
    sc.s->show_place("BAR", "", {item("Cerveza", 5)});
    EXPECT_FALSE(sc.s->info_l->visible());
    EXPECT_FALSE(sc.s->tab_row->visible());
    // The menu was still open with two tabs. They must be gone right after the call, not merely
    // hidden.
    EXPECT_EQ(sc.s->tab_row->child_count(), 0u);
}

TEST(PlaceMenuAccent, ComesFromTheTitle) {
    struct Case {
        const char* title;
        eng::Color accent;
    };
    // One screen serves all the cases, so gold after the green title also proves that the accent
    // is worked out again on each call.
    Screen sc;
    for (Case c : {Case{"HOSPITAL CENTRAL", vq::ui::GOLD}, Case{"TU GUARIDA", {0.35f, 0.9f, 0.45f}},
                   Case{"", vq::ui::GOLD}}) {
        sc.s->show_place(c.title, "", {item("Fila", 1)});
        expect_color(sc.s->accent, c.accent, c.title);
        expect_color(sc.s->title_l->get_color("font_color"), c.accent, c.title);
        expect_color(sc.s->panel->get_stylebox("panel").border_color, vq::ui::darken(c.accent, 0.15f), c.title);
        // The card's edge takes the accent as it is, while the panel's edge is darkened by 0.15.
        expect_color(card(sc.s, 0)->get_stylebox("panel").border_color, c.accent, c.title);
    }
}

TEST(PlaceMenuPause, EscClosesTheMenuOnlyAndTheLockHoldsForThatFrame) {
    Playing g;
    // Hears Escape only if the menu lets it through, so a count of zero shows that the menu
    // consumed it.
    auto* pause_stand_in = g.m->make_child<PauseListener>();
    auto* watch = g.m->make_child<LockWatch>();
    watch->m = g.m;
    g.m->shop->show_place("TU GUARIDA", "", {item("Dormir", 0, "Dormir")});
    g.frames(2);
    ASSERT_TRUE(g.m->shop->open_now());
    // Forgets the earlier frames, so that the single entry expected below belongs to the frame
    // that handles Escape.
    watch->held.clear();

    g.key(eng::kKeyEscape, true);
    g.frames(1);
    EXPECT_FALSE(g.m->shop->open_now());
    EXPECT_EQ(pause_stand_in->escapes, 0);
    EXPECT_FALSE(g.m->pause_menu->is_open());
    ASSERT_EQ(watch->held.size(), 1u);
    EXPECT_TRUE(watch->held[0]);  // still held while that frame ran
    // Releasing the lock at once would let nodes processed later in the same frame act while the
    // menu's closing key is still being handled.
    EXPECT_FALSE(g.m->chat_open);  // released at its end
    g.key(eng::kKeyEscape, false);
    g.frames(1);

    // With the menu closed the next Esc goes on to the pause menu.
    g.tap(eng::kKeyEscape);
    // The count goes from 0 to 1: the closed menu no longer takes the key.
    EXPECT_EQ(pause_stand_in->escapes, 1);
}

TEST(PlaceMenuPause, GamepadStartClosesItToo) {
    Playing g;
    g.m->shop->show_place("BAR", "", {});
    g.frames(1);
    eng::InputEvent ev;
    ev.type = eng::InputEventType::JoyButton;
    ev.button = eng::kPadStart;
    ev.pressed = true;
    // Queued for the next frame, since the helper used for keys doesn't build gamepad events.
    g.pending.push_back(ev);
    g.frames(1);
    EXPECT_FALSE(g.m->shop->open_now());
}

TEST(PlaceMenuLock, ClosingAndOpeningAnotherMenuInOneFrameKeepsTheLock) {
    Playing g;
    vq::shop* s = g.m->shop.get();
    // No price, so the row has a button but no chip.
    PlaceItem go = item("Carrera profesional", -1, "Ver");
    // As an action that opens another screen does: close first, then open it.
    go.cb = [s] {
        s->close();
        s->show_place("CARRERA CRIMINAL", "", {item("Habilidad", 1000)});
    };
    s->show_place("TU GUARIDA", "", {go});
    g.frames(2);
    s->row_button(0)->click();
    // The first close asks for the lock to be released at the end of the frame. Running past that
    // point shows that the late release doesn't take the lock from the menu opened in the
    // meantime.
    g.frames(2);
    EXPECT_TRUE(s->open_now());
    EXPECT_EQ(s->title, "CARRERA CRIMINAL");
    EXPECT_TRUE(g.m->chat_open);
}

TEST(PlaceMenuBadInput, ButtonWithoutActionTextsAsWrittenAndLongListsScroll) {
    Screen sc;
    // Carries markup on purpose: names, descriptions and the information line must appear letter
    // for letter, tags included.
    PlaceItem bare = item("[b]Negrita[/b] [color=#ff0000]roja[/color]", 5);
    bare.desc = "[i]sin marcas[/i]";
    std::vector<PlaceItem> rows{bare};
    for (int i = 0; i < 300; ++i) rows.push_back(item("Fila " + std::to_string(i), i));
    sc.s->show_place("MERCADO", "[b]info[/b]", rows);
    sc.frames(2);
    auto* name = dynamic_cast<eng::Label*>(card(sc.s, 0)->find_child("Name"));
    EXPECT_EQ(name->text(), "[b]Negrita[/b] [color=#ff0000]roja[/color]");
    EXPECT_EQ(dynamic_cast<eng::Label*>(card(sc.s, 0)->find_child("Desc"))->text(), "[i]sin marcas[/i]");
    EXPECT_EQ(sc.s->info_l->text(), "[b]info[/b]");

    sc.s->row_button(0)->click();  // no action: nothing happens
    EXPECT_TRUE(sc.s->open_now());
    EXPECT_EQ(sc.s->row_count(), 301u);

    // The list's height stops at 0.55 of the viewport, here 396 pixels; the 301 rows beyond that
    // are reached by scrolling.
    EXPECT_NEAR(sc.s->scroll->size().y, 0.55f * 720.0f, 1.0f);
    EXPECT_GT(sc.s->scroll->max_scroll(), 1000.0f);
    EXPECT_TRUE(sc.s->scroll->scrollbar_visible());
    // The wheel over a card scrolls the list.
    eng::InputEvent wheel;
    wheel.type = eng::InputEventType::MouseWheel;
    // Negative turns the wheel down, which increases the scroll position.
    wheel.wheel = -1.0f;
    wheel.position = card(sc.s, 1)->global_rect().position + eng::Vec2(30, 12);
    sc.tree.dispatch_input(wheel);
    EXPECT_GT(sc.s->scroll->scroll_vertical(), 0.0f);
    sc.s->scroll->set_scroll_vertical(5000);
    EXPECT_FLOAT_EQ(sc.s->scroll->scroll_vertical(), 5000.0f);
}

TEST(PlaceMenuHover, RaisesAnEnabledCardUnderThePointer) {
    Screen sc;
    sc.s->show_place("TIENDA", "", {item("Activa", 10), item("Apagada", 10, "Comprar", false)});
    sc.frames(30);
    auto move_to = [&](eng::Control* c) {
        eng::InputEvent ev;
        ev.type = eng::InputEventType::MouseMotion;
        ev.position = c->global_rect().position + eng::Vec2(30, 12);
        sc.tree.dispatch_input(ev);
        // The frame after the event lets the hover state and the card's style catch up before they
        // are read.
        sc.frames(1);
    };
    move_to(card(sc.s, 0));
    EXPECT_EQ(sc.s->hot_card(), card(sc.s, 0));
    // Background alpha tells the three states apart: 0.09 raised, 0.045 enabled at rest, 0.02
    // disabled.
    EXPECT_NEAR(card(sc.s, 0)->get_stylebox("panel").bg.a, 0.09f, 1e-4);
    move_to(sc.s->row_button(0));  // over its button: still over the card
    EXPECT_EQ(sc.s->hot_card(), card(sc.s, 0));
    move_to(card(sc.s, 1));
    // A disabled card never becomes the hot one; moving onto it still has to lower the card that
    // was raised before.
    EXPECT_EQ(sc.s->hot_card(), nullptr);
    EXPECT_NEAR(card(sc.s, 0)->get_stylebox("panel").bg.a, 0.045f, 1e-4);
    EXPECT_NEAR(card(sc.s, 1)->get_stylebox("panel").bg.a, 0.02f, 1e-4);
}
