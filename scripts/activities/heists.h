#pragma once
// Phased heists, the hacking minigame and the car export.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "root/activity.h"

namespace eng {
class CanvasLayer;
class ColorRect;
class Control;
class Label;
class PanelContainer;
}  // namespace eng

namespace vq {

class car;

struct HeistDef {
    std::string_view id, name;
    int rank;
    int64_t pay;
    int64_t cd;
    std::array<std::string_view, 3> car;  // vehicle type ids; empty entries unused
    std::string_view car_txt;
    int hack;
    double drill;
    int stars;
    bool heli;
};

class heists : public activity {
public:
    heists() : activity("Heists") {}

    static constexpr std::array<HeistDef, 5> HEISTS{{
        {"joyeria", "Golpe a la Joyería Diamante", 2, 18000, 600, {"deportivo", "muscle", "moto"},
         "un coche rápido o una moto", 2, 8.0, 3, false},
        {"casino", "Golpe al Casino Gran Fortuna", 3, 40000, 900, {"furgoneta", "todoterreno", ""},
         "una furgoneta o un todoterreno", 3, 12.0, 4, false},
        {"club", "La caja fuerte del Club Neón", 3, 30000, 900, {"moto", "deportivo", "superdeportivo"},
         "una moto o un deportivo", 2, 10.0, 3, false},
        {"arte", "La galería de arte de Aurora Tower", 4, 55000, 1200, {"furgoneta", "camion", ""},
         "una furgoneta o un camión (el cuadro es enorme)", 3, 12.0, 4, false},
        {"torre", "El ático de Torre Sombra", 4, 65000, 1200, {"", "", ""}, "", 4, 12.0, 4, true},
    }};
    static const HeistDef* find(std::string_view id);

    // The chain of steps of a heist: {"t", "txt"} records.
    static nlohmann::json _steps(const HeistDef& h);
    // " · disponible en %d min" for seconds left, minutes rounded up; empty at 0 or less.
    static std::string wait_text(int64_t left);

    // The heist in progress; empty when none.
    struct HeistRun {
        const HeistDef* h = nullptr;
        nlohmann::json steps = nlohmann::json::array();
        size_t i = 0;
        eng::Vec3 pos{0.0f};
        double drill = 0.0;
        int hacks = 0;
    };
    std::optional<HeistRun> cur;

    static constexpr double HACK_LEFT = 30.0;
    static constexpr double HACK_BAR = 480.0;

    void _ready() override;
    void tick(double delta) override;
    std::string text() const override;
    std::optional<eng::Vec3> target() const override;
    bool active() const override { return cur.has_value(); }
    void on_busted() override;

    // The current step of the running phased heist; its "t" names its kind. Null when none runs.
    nlohmann::json _step() const;
    eng::Vec3 _place(const HeistDef& h) const;
    void start(const HeistDef& h);
    void fail(const std::string& why);
    void start_export();
    // The rows of the career menu's "Golpes" tab.
    std::vector<PlaceItem> menu_items();

    // The hacking panel's state; `hack_dir` is kept between openings.
    bool hack_open = false;
    double hack_x = 0.0;
    double hack_dir = 1.0;
    double hack_speed = 1.0;
    int hack_hits = 0;
    double zone_left = HACK_LEFT;
    void _new_zone();
    void _hack_open();
    void _hack_close();
    // The zone of the current system: left edge and width in panel pixels.
    std::pair<double, double> hack_zone() const;
    bool hack_ok() const;
    void press_hack(bool ok);

    // Step rules, one step per frame; the frame's interact state is passed in.
    void _run_step(double delta, bool pressed, bool held);
    void _next();
    void _complete();

    // The luxury car export in progress; empty when none. Separate from `cur`.
    struct ExportRun {
        eng::Weak<vq::car> car;
        std::vector<eng::NodeHandle> guards;
        eng::Vec3 drop{0.0f};
        bool alarm = false;  // the car's alarm has gone off
        double t = 600.0;    // seconds left
    };
    std::optional<ExportRun> xport;
    static constexpr double EXPORT_TIME = 600.0;
    static constexpr int64_t EXPORT_PAY = 12000;
    static constexpr int64_t EXPORT_WAIT = 300;
    // Full pay from 85 health up, never below 30 %.
    static int64_t export_pay(double health);
    // Whole percent of the car left intact, at most 100.
    static int export_percent(double health);
    // The quay beside the cargo ship.
    eng::Vec3 export_drop() const;
    // Before the heist step, every frame while an export runs.
    void _tick_export(double delta);
    void _deliver_export();
    // Clears the run and sends the guards still standing away.
    void _end_export();
    std::string _export_text() const;
    std::optional<eng::Vec3> _export_target() const;
    // ---- the hacking panel on screen (heists_hack.cpp) ----
    static constexpr int HACK_LAYER = 14;
    static constexpr double CODE_EVERY = 0.07;  // seconds between two code lines
    static constexpr double FLASH_TIME = 0.3;
    // One line of scrolling code: "> " and seven hex words, then a word of the trade.
    static std::string code_line();
    std::vector<std::string> hack_code;  // the last three lines, oldest first
    double code_t = 0.0;
    double hack_flash = 0.0;  // seconds of the press flash left
    bool flash_hit = false;
    eng::Weak<eng::CanvasLayer> hack_layer;
    eng::Weak<eng::PanelContainer> hack_box;
    eng::Weak<eng::ColorRect> hack_zone_rect;
    eng::Weak<eng::ColorRect> hack_cursor;
    std::array<eng::Weak<eng::Label>, 3> hack_lines;
    eng::Weak<eng::Label> hack_title;
    eng::Weak<eng::Label> hack_info;
    void _build_hack_panel();
    // Code lines, the flash's fade and what the panel shows, once a frame while it is open.
    void _hack_frame(double delta);
    void _hack_show(bool on);
    void _hack_flash(bool hit);
    std::string hack_info_text() const;
};

}  // namespace vq
