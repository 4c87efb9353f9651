#pragma once
// Night burglary and the club dance.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace eng {
class CanvasLayer;
class Label;
class PanelContainer;
class Tween;
}  // namespace eng

namespace vq {

class nights : public activity {
public:
    nights() : activity("Nights") {}

    static constexpr int LAYER = 14;
    static constexpr int HOUSES = 6;
    static constexpr double HOLD = 5.0;          // seconds at the door to get in
    static constexpr double REACH = 2.5;         // metres from the door
    static constexpr double RUN_SPEED = 6.0;     // above this the player runs
    static constexpr double WALK_SPEED = 1.0;    // above this the steps are heard
    static constexpr double WAKE_RATE = 0.8;     // per second of a noisy hold
    static constexpr double WAKE_AFTER = 0.15;   // chance the neighbours wake after the loot
    static constexpr int64_t LOOT_MIN = 400, LOOT_MAX = 1400;
    static constexpr int64_t TIP = 60, PERFECT_TIP = 1500;
    static constexpr int STEPS = 16;
    static constexpr double FIRST_STEP = 1.2, STEP_CUT = 0.04, STEP_FLOOR = 0.55;
    static constexpr double FLOOR_NEAR = 3.5, FLOOR_FAR = 9.0;  // the prompt's ring round the club

    static constexpr eng::Color SIGN_BLUE{0.7f, 0.8f, 1.0f};
    static constexpr eng::Color PANEL_BG{0.08f, 0.02f, 0.1f, 0.92f};
    static constexpr eng::Color PINK{1.0f, 0.3f, 0.9f};
    static constexpr eng::Color HIT_GREEN{0.4f, 1.0f, 0.5f};
    static constexpr eng::Color MISS_RED{1.0f, 0.35f, 0.3f};

    struct Arrow {
        const char* action;
        const char* label;
    };
    static constexpr std::array<Arrow, 4> ARROWS{{{"forward", "W ▲"}, {"back", "S ▼"}, {"left", "A ◀"}, {"right", "D ▶"}}};
    static constexpr std::array<const char*, 6> LOOT{"un portátil",           "joyas de la abuela",
                                                     "una tele enorme",       "una caja fuerte pequeña",
                                                     "una colección de relojes", "una consola"};

    struct NightHouse {
        eng::Vec3 pos{0.0f};  // the door point at ground level
        eng::Weak<eng::Node3D> node;
        bool done = false;
    };
    struct DanceRun {
        int i = 0;
        int n = STEPS;
        int ok = 0;
        double t = FIRST_STEP;
        int want = 0;
        int combo = 0;
    };

    std::vector<NightHouse> houses;
    bool night_on = false;
    double burgle_t = 0.0;
    std::optional<DanceRun> dance;

    eng::Weak<eng::CanvasLayer> layer;
    eng::Weak<eng::PanelContainer> panel;
    eng::Weak<eng::Label> arrow_lbl;
    eng::Weak<eng::Label> info_lbl;

    // Seconds a step lasts once i steps are behind.
    static double step_time(int i);
    static int64_t tips(int ok, int n) { return TIP * ok + (ok >= n ? PERFECT_TIP : 0); }
    // "▮" per mark of noise (0, 1 or 3), "▯" for the rest.
    static std::string meter(int noise);

    void tick(double delta) override;
    void start_dance();
    void dance_press(int hit);
    void burgle(NightHouse& house);

    // The prompt to step onto the dance floor, and the dance it starts.
    void _club_prompt();

    void _ready() override;

private:
    void _build_panel();
    void _houses(double delta);
    void _lay_out();
    void _clear_houses();
    void _wake(const NightHouse& house);
    void _dance(double delta);
    void _show_arrow();
    void _end_dance();
    // The body's hop and turn of the last hit step.
    std::array<std::shared_ptr<eng::Tween>, 2> moves_;
};

}  // namespace vq
