#pragma once
// Containers place their child controls: rows and columns, grids, flowing
// rows, centring, a panel around its content, a vertical scroll area and
// tab pages. Children are placed by their minimum sizes and size flags.
#include <string>
#include <vector>

#include "ui/control.h"

namespace eng {

class Container : public Control {
public:
    explicit Container(std::string name = "Container") : Control(std::move(name)) { mouse_filter = MouseFilter::Pass; }
    // Visible child controls in order.
    std::vector<Control*> layout_children() const;
    // Places a child inside a rectangle by its size flags.
    static void fit_child(Control* c, const Rect2& r);
};

enum class BoxAlign : uint8_t { Begin, Center, End };

// Theme item: separation.
class BoxContainer : public Container {
public:
    BoxContainer(bool vertical, std::string name) : Container(std::move(name)), vertical_(vertical) {}
    bool vertical() const { return vertical_; }
    BoxAlign alignment = BoxAlign::Begin;
    std::string theme_type() const override { return vertical_ ? "VBoxContainer" : "HBoxContainer"; }
    Vec2 _minimum_size() const override;
    void _layout_children() override;

private:
    bool vertical_;
};

class VBoxContainer : public BoxContainer {
public:
    explicit VBoxContainer(std::string name = "VBoxContainer") : BoxContainer(true, std::move(name)) {}
};
class HBoxContainer : public BoxContainer {
public:
    explicit HBoxContainer(std::string name = "HBoxContainer") : BoxContainer(false, std::move(name)) {}
};

// Theme items: h_separation, v_separation.
class GridContainer : public Container {
public:
    explicit GridContainer(int columns = 1, std::string name = "GridContainer")
        : Container(std::move(name)), columns(columns) {}
    int columns = 1;
    std::string theme_type() const override { return "GridContainer"; }
    Vec2 _minimum_size() const override;
    void _layout_children() override;
};

// Children at their minimum sizes left to right, wrapping to a new row when
// the width runs out. Theme items: h_separation, v_separation.
class FlowContainer : public Container {
public:
    explicit FlowContainer(std::string name = "HFlowContainer") : Container(std::move(name)) {}
    BoxAlign alignment = BoxAlign::Begin;
    std::string theme_type() const override { return "HFlowContainer"; }
    bool _minimum_size_depends_on_width() const override { return true; }
    Vec2 _minimum_size() const override;
    void _layout_children() override;
    int row_count() const { return rows_; }

private:
    float rows_height(float width, int* rows) const;
    int rows_ = 0;
};

class CenterContainer : public Container {
public:
    explicit CenterContainer(std::string name = "CenterContainer") : Container(std::move(name)) {}
    std::string theme_type() const override { return "CenterContainer"; }
    Vec2 _minimum_size() const override;
    void _layout_children() override;
};

// Theme item: panel (style box; its margins keep the content in).
class PanelContainer : public Container {
public:
    explicit PanelContainer(std::string name = "PanelContainer") : Container(std::move(name)) {
        mouse_filter = MouseFilter::Stop;
    }
    std::string theme_type() const override { return "PanelContainer"; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;
    void _layout_children() override;
};

// Shows its one content child through a window that scrolls vertically.
// Theme items: scroll (track), grabber, grabber_highlight, grabber_pressed,
// scroll_width.
class ScrollContainer : public Container {
public:
    explicit ScrollContainer(std::string name = "ScrollContainer");
    float scroll_vertical() const { return scroll_; }
    void set_scroll_vertical(float v);
    float max_scroll() const;
    // How far one wheel notch moves.
    float wheel_step = 48.0f;
    bool scrollbar_visible() const;
    bool dragging() const { return dragging_; }
    // The grabber in the container's space.
    Rect2 grabber_rect() const;
    std::string theme_type() const override { return "ScrollContainer"; }
    Vec2 _minimum_size() const override;
    void _layout_children() override;
    void _draw(DrawList& dl) override;
    void _gui_input(const InputEvent& ev) override;
    void _hover_changed(bool) override { queue_redraw(); }

private:
    Control* content() const;
    Weak<Control> bar_;
    float content_h_ = 0.0f;
    float scroll_ = 0.0f;
    bool dragging_ = false;
    float drag_from_ = 0.0f, drag_scroll_ = 0.0f;
};

// Child controls are pages; a row of tabs above shows one of them.
// Theme items: panel, tab_selected, tab_unselected, tab_hovered,
// font_selected_color, font_unselected_color.
class TabContainer : public Container {
public:
    explicit TabContainer(std::string name = "TabContainer");
    int current_tab() const { return current_; }
    void set_current_tab(int i);
    int tab_count() const { return static_cast<int>(pages().size()); }
    // A page's title: set here, else its name.
    void set_tab_title(int i, const std::string& t);
    std::string tab_title(int i) const;
    Signal<int> tab_changed;

    std::string theme_type() const override { return "TabContainer"; }
    Vec2 _minimum_size() const override;
    void _layout_children() override;
    void _draw(DrawList& dl) override;
    void _gui_input(const InputEvent& ev) override;

private:
    std::vector<Control*> pages() const;
    float tab_height() const;
    std::vector<Rect2> tab_rects() const;
    int current_ = 0;
    int hover_tab_ = -1;
    std::vector<std::string> titles_;
};

}  // namespace eng
