#pragma once
// Values in a range: the horizontal slider and the progress bar.
#include "ui/control.h"

namespace eng {

class Range : public Control {
public:
    explicit Range(std::string name = "Range") : Control(std::move(name)) {}
    double min_value() const { return min_; }
    double max_value() const { return max_; }
    double step() const { return step_; }
    double value() const { return value_; }
    void set_min(double v);
    void set_max(double v);
    // 0: any value.
    void set_step(double s);
    // Clamped to the range and rounded to the step; value_changed when it changes.
    void set_value(double v);
    void set_value_no_signal(double v);
    // 0..1 along the range.
    double ratio() const;
    void set_ratio(double r) { set_value(min_ + r * (max_ - min_)); }

    Signal<double> value_changed;

protected:
    double snapped(double v) const;

private:
    double min_ = 0.0, max_ = 100.0, step_ = 1.0, value_ = 0.0;
};

// Theme items: slider (track), grabber_area (the filled part),
// grabber_area_highlight, grabber_color, grabber_radius.
class HSlider : public Range {
public:
    explicit HSlider(std::string name = "HSlider");
    bool editable = true;
    bool dragging() const { return dragging_; }
    std::string theme_type() const override { return "HSlider"; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;
    void _gui_input(const InputEvent& ev) override;

private:
    void value_from_x(float x);
    bool dragging_ = false;
};

// Theme items: background, fill; font_color for the percentage.
class ProgressBar : public Range {
public:
    explicit ProgressBar(std::string name = "ProgressBar");
    bool show_percentage = false;
    std::string theme_type() const override { return "ProgressBar"; }
    void _draw(DrawList& dl) override;
    Vec2 _minimum_size() const override;
};

}  // namespace eng
