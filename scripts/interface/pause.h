#pragma once
// The pause menu with the game settings: look sensitivity, master volume,
// graphics preset, sun shadows and the frame counter, kept in their own file
// and applied at once; the player's counters and achievements; go on or leave.
// Time stands still while it is open, offline only.
#include <array>
#include <string>

#include "ui/control.h"

namespace eng {
class Button;
class CheckBox;
class HSlider;
class Label;
class PanelContainer;
struct InputEvent;
}  // namespace eng

namespace vq {

class main;

class pause : public eng::CanvasLayer {
public:
    pause();

    vq::main* main = nullptr;

    static constexpr int LAYER = 20;
    static constexpr const char* SETTINGS = "ajustes_juego.json";
    // A hand-edited file never leaves these ranges.
    static constexpr double SENS_MIN = 0.3;
    static constexpr double SENS_MAX = 3.0;
    static constexpr double VOLUME_MAX = 100.0;
    static constexpr int QUALITY_MAX = 3;
    static constexpr std::array<const char*, 4> QUALITY_NAMES{"BAJA", "MEDIA", "ALTA", "ULTRA"};

    // ---- the settings ----
    double sens = 1.0;
    double volume = 80.0;  // percent
    bool shadows = true;
    bool show_fps = false;
    int quality = 2;

    // ---- the screen ----
    // The full-screen part, shown while the menu is open.
    eng::Weak<eng::Control> panel;
    eng::Weak<eng::PanelContainer> box;
    eng::Weak<eng::Label> sens_label;
    eng::Weak<eng::HSlider> sens_slider;
    eng::Weak<eng::Label> volume_label;
    eng::Weak<eng::HSlider> volume_slider;
    std::array<eng::Weak<eng::Button>, 4> quality_buttons;
    eng::Weak<eng::CheckBox> shadows_box;
    eng::Weak<eng::CheckBox> fps_box;
    eng::Weak<eng::Label> counters;
    eng::Weak<eng::Label> earnings;
    eng::Weak<eng::Label> logros;
    eng::Weak<eng::Button> continue_button;
    eng::Weak<eng::Button> quit_button;
    // Top right, outside the panel.
    eng::Weak<eng::Label> fps_label;

    bool is_open() const { return open_; }
    void open();
    void close();
    // Esc, the gamepad's start button or the touch pad's pause button.
    // Answers whether the menu took it.
    bool on_pause_action();

    void _load();
    void _apply();
    // Errors are dropped: the settings stay in force for this run.
    void _save();

    // Decibels of the master output for a volume in percent (0 gives -60 dB).
    static double volume_db(double volume);

    void _ready() override;
    void _process(double delta) override;
    void _unhandled_input(const eng::InputEvent& ev) override;

private:
    void _fill_counters();
    void _quit_game();

    bool open_ = false;
};

}  // namespace vq
