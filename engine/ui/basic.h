#pragma once
// Plain controls: a panel, colour and texture rectangles, a separator line.
#include <memory>

#include "render/texture.h"
#include "ui/control.h"

namespace eng {

// Theme item: panel.
class Panel : public Control {
public:
    explicit Panel(std::string name = "Panel") : Control(std::move(name)) {}
    std::string theme_type() const override { return "Panel"; }
    void _draw(DrawList& dl) override { dl.style_box(get_stylebox("panel"), Rect2(Vec2(0.0f), size())); }
};

class ColorRect : public Control {
public:
    explicit ColorRect(Color c = {1, 1, 1, 1}, std::string name = "ColorRect") : Control(std::move(name)), color_(c) {}
    Color color() const { return color_; }
    void set_color(Color c) {
        color_ = c;
        queue_redraw();
    }
    BlendMode blend = BlendMode::Mix;
    std::string theme_type() const override { return "ColorRect"; }
    void _draw(DrawList& dl) override;

private:
    Color color_;
};

enum class StretchMode : uint8_t { Scale, KeepCentered, KeepAspect, KeepAspectCentered, KeepAspectCovered };

// A texture (a picture made in code, a gradient, an off-screen 3D view) over the control.
class TextureRect : public Control {
public:
    explicit TextureRect(std::shared_ptr<Texture> tex = nullptr, std::string name = "TextureRect");
    std::shared_ptr<Texture> texture() const { return texture_; }
    void set_texture(std::shared_ptr<Texture> t);
    StretchMode stretch = StretchMode::Scale;
    // The texture's size counts as the minimum size.
    bool expand_to_texture = false;
    bool flip_h = false, flip_v = false;
    BlendMode blend = BlendMode::Mix;
    std::string theme_type() const override { return "TextureRect"; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;

private:
    std::shared_ptr<Texture> texture_;
};

// A line across (HSeparator) or down (VSeparator). Theme items: separation,
// thickness, color.
class Separator : public Control {
public:
    Separator(bool vertical, std::string name) : Control(std::move(name)), vertical_(vertical) {
        mouse_filter = MouseFilter::Ignore;
    }
    std::string theme_type() const override { return vertical_ ? "VSeparator" : "HSeparator"; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;

private:
    bool vertical_;
};
class HSeparator : public Separator {
public:
    explicit HSeparator(std::string name = "HSeparator") : Separator(false, std::move(name)) {}
};
class VSeparator : public Separator {
public:
    explicit VSeparator(std::string name = "VSeparator") : Separator(true, std::move(name)) {}
};

// Drawn entirely by its owner (on_draw or a subclass); lets the mouse through.
class DrawingSurface : public Control {
public:
    explicit DrawingSurface(std::string name = "DrawingSurface") : Control(std::move(name)) {
        mouse_filter = MouseFilter::Ignore;
    }
};

}  // namespace eng
