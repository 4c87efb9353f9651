#pragma once
// Screen-space layers and the base of every control: a rectangle placed by
// anchors and offsets inside its parent (or a container), drawn with its own
// recorded drawing, hit by the mouse according to its filter, focusable.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/input_event.h"
#include "core/node.h"
#include "ui/draw_list.h"
#include "ui/rect2.h"
#include "ui/signal.h"
#include "ui/theme.h"

namespace eng {

class Gui;

// A layer of controls over the 3D view; higher layers draw over lower ones
// and see the mouse first. Controls outside any layer are on layer 0.
class CanvasLayer : public Node {
public:
    explicit CanvasLayer(int layer = 1, std::string name = "CanvasLayer") : Node(std::move(name)), layer(layer) {}
    int layer = 1;
    bool visible = true;
    Vec2 offset{0.0f};
};

enum class MouseFilter : uint8_t { Stop, Pass, Ignore };
enum class FocusMode : uint8_t { None, Click, All };
enum class GrowDirection : uint8_t { Begin, End, Both };

// How a container places a child along one axis.
enum SizeFlags : uint8_t {
    kSizeShrinkBegin = 0,
    kSizeFill = 1,
    kSizeExpand = 2,
    kSizeExpandFill = 3,
    kSizeShrinkCenter = 4,
    kSizeShrinkEnd = 8,
};

enum class LayoutPreset : uint8_t {
    TopLeft, TopRight, BottomLeft, BottomRight,
    CenterLeft, CenterTop, CenterRight, CenterBottom, Center,
    LeftWide, TopWide, RightWide, BottomWide, VCenterWide, HCenterWide, FullRect,
};

class Control : public Node {
public:
    explicit Control(std::string name = "Control");
    ~Control() override;
    // The node as a control, or null: what a type cast answers, for less.
    static Control* cast(Node* n) { return n && n->is_control_ ? static_cast<Control*>(n) : nullptr; }
    static const Control* cast(const Node* n) {
        return n && n->is_control_ ? static_cast<const Control*>(n) : nullptr;
    }

    // ---- placement (parent space; parent = the parent control, else the screen) ----
    Vec2 position() const { return rect_.position; }
    Vec2 size() const { return rect_.size; }
    Rect2 rect() const { return rect_; }
    void set_position(Vec2 p);
    void set_size(Vec2 s);
    void set_rect(const Rect2& r);
    // Placement on the screen (the bounding box when rotated or scaled).
    Vec2 global_position() const;
    Rect2 global_rect() const;

    float anchor(Side s) const { return anchor_[s]; }
    float offset(Side s) const { return offset_[s]; }
    // keep_offset: the offset stays and the rectangle moves.
    void set_anchor(Side s, float value, bool keep_offset = false);
    void set_offset(Side s, float value);
    void set_anchors_preset(LayoutPreset p, bool keep_offsets = false);
    // Anchors from the preset and offsets that give the current (or minimum) size there.
    void set_anchors_and_offsets_preset(LayoutPreset p, float margin = 0.0f);
    GrowDirection grow_horizontal = GrowDirection::End;
    GrowDirection grow_vertical = GrowDirection::End;

    Vec2 custom_minimum_size() const { return custom_min_; }
    void set_custom_minimum_size(Vec2 s);
    // The larger of the custom minimum and what the content needs.
    Vec2 combined_minimum_size() const;
    // Call when what the content needs changed (text, children, theme).
    void update_minimum_size();

    // ---- look ----
    Vec2 scale() const { return scale_; }
    void set_scale(Vec2 s);
    Vec2 pivot_offset() const { return pivot_; }
    void set_pivot_offset(Vec2 p);
    float rotation() const { return rotation_; }  // radians, clockwise on screen
    void set_rotation(float r);
    // modulate tints this control and its children; self_modulate only this one.
    Color modulate() const { return modulate_; }
    void set_modulate(Color c);
    Color self_modulate() const { return self_modulate_; }
    void set_self_modulate(Color c);
    float alpha() const { return modulate_.a; }
    void set_alpha(float a);
    bool visible() const { return visible_; }
    void set_visible(bool v);
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    bool is_visible_in_tree() const;
    // Children are cut to this control's rectangle.
    bool clip_contents = false;

    // ---- containers ----
    uint8_t size_flags_horizontal = kSizeFill;
    uint8_t size_flags_vertical = kSizeFill;
    float size_flags_stretch_ratio = 1.0f;

    // ---- input ----
    MouseFilter mouse_filter = MouseFilter::Stop;
    FocusMode focus_mode = FocusMode::None;
    void grab_focus();
    void release_focus();
    bool has_focus() const;
    // Marks the event being handled as taken (inside _gui_input).
    void accept_event();
    bool is_hovered() const;
    // The local point of a screen point.
    Vec2 to_local(Vec2 screen) const;
    Mat3 local_transform() const;   // local -> parent
    Mat3 global_transform() const;  // local -> screen

    // ---- theme ----
    std::shared_ptr<Theme> theme;  // for this control and everything under it
    std::string theme_type_variation;  // looked up before the control's own type
    void add_theme_stylebox_override(const std::string& name, const StyleBox& s);
    void add_theme_color_override(const std::string& name, Color c);
    void add_theme_constant_override(const std::string& name, float v);
    void add_theme_font_override(const std::string& name, std::shared_ptr<UiFont> f);
    void add_theme_font_size_override(const std::string& name, int size);
    void remove_theme_overrides();
    const StyleBox& get_stylebox(const std::string& name) const;
    Color get_color(const std::string& name, Color fallback = {1, 1, 1, 1}) const;
    float get_constant(const std::string& name, float fallback = 0.0f) const;
    std::shared_ptr<UiFont> get_font(const std::string& name = "font") const;
    int get_font_size(const std::string& name = "font_size") const;
    bool has_stylebox(const std::string& name) const;
    // The theme in force here (nearest above, else the engine's own).
    std::shared_ptr<Theme> effective_theme() const;
    virtual std::string theme_type() const { return "Control"; }

    // ---- drawing ----
    // Drawing is recorded once and kept until a redraw is asked for.
    void queue_redraw();
    // Custom drawing without a subclass; runs after _draw.
    std::function<void(Control&, DrawList&)> on_draw;

    // ---- signals ----
    Signal<> resized;
    Signal<> mouse_entered;
    Signal<> mouse_exited;
    Signal<> focus_entered;
    Signal<> focus_exited;
    Signal<> minimum_size_changed;
    Signal<const InputEvent&> gui_input;

    Control* parent_control() const;
    CanvasLayer* canvas_layer() const;
    int layer_index() const;
    // The interface state of this control's tree (null outside a tree).
    Gui* gui() const;

    // Hooks for subclasses.
    virtual void _draw(DrawList&) {}
    virtual Vec2 _minimum_size() const { return Vec2(0.0f); }
    virtual void _gui_input(const InputEvent&) {}
    virtual void _resized() {}
    virtual void _focus_changed(bool /*focused*/) {}
    virtual void _hover_changed(bool /*hovered*/) {}
    virtual bool _has_point(Vec2 local) const { return Rect2(Vec2(0.0f), rect_.size).has_point(local); }
    // Places the children; the default follows their anchors, containers override.
    virtual void _layout_children();
    // Whether children are drawn above the control's own drawing; false for none.
    virtual bool _clips_children() const { return clip_contents; }

    void _exit_tree() override;

    // Used by containers and the layout pass: places this control in a parent rectangle.
    void fit_in_rect(const Rect2& r);
    void apply_anchors(Vec2 parent_size);
    Vec2 parent_size() const { return parent_size_; }

    // Recorded drawing, rebuilt when asked.
    const DrawList& recorded_drawing();
    bool needs_redraw() const { return redraw_; }
    // True for controls whose minimum height follows their width (wrapped text).
    virtual bool _minimum_size_depends_on_width() const { return false; }

private:
    void set_rect_raw(const Rect2& r);
    Vec2 grown_size(const Rect2& r);
    void update_offsets_from_rect();
    template <class T>
    using Overrides = std::map<std::string, T, std::less<>>;

    Rect2 rect_;
    float anchor_[4] = {0, 0, 0, 0};
    float offset_[4] = {0, 0, 0, 0};
    Vec2 parent_size_{0.0f};
    Vec2 custom_min_{0.0f};
    Vec2 scale_{1.0f};
    Vec2 pivot_{0.0f};
    float rotation_ = 0.0f;
    Color modulate_{1, 1, 1, 1};
    Color self_modulate_{1, 1, 1, 1};
    bool visible_ = true;
    bool redraw_ = true;
    uint64_t drawn_style_epoch_ = 0;
    int drawn_atlas_generation_ = -1;
    DrawList drawing_;
    mutable bool min_dirty_ = true;
    mutable uint64_t min_epoch_ = 0;
    mutable size_t min_children_ = 0;
    mutable Vec2 min_cache_{0.0f};

    Overrides<StyleBox> box_overrides_;
    Overrides<Color> color_overrides_;
    Overrides<float> constant_overrides_;
    Overrides<std::shared_ptr<UiFont>> font_overrides_;
    Overrides<int> size_overrides_;
};

// Bumped by any change of a theme or the default face: every control
// measures and draws itself anew.
uint64_t style_epoch();
void bump_style_epoch();

}  // namespace eng
