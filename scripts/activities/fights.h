#pragma once
// Underground fights and the guard dog.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace eng {
class CanvasLayer;
class Label;
class ProgressBar;
}  // namespace eng

namespace vq {

class npc_mega;
class character;
class dog;

class fights : public activity {
public:
    fights() : activity("Fights") {}

    static constexpr int LAYER = 6;
    static constexpr int FIGHTERS = 5;
    static constexpr int MAX_DOG_LVL = 5;
    static constexpr int64_t DOG_PRICE = 3500;
    static constexpr int64_t TRAIN_PRICE = 1500;
    static constexpr int CROWD = 10;
    static constexpr float CROWD_RADIUS = 7.0f;
    static constexpr float OPPONENT_AHEAD = 4.0f;
    static constexpr double KO_HEALTH = 20.0;
    static constexpr double LOSS_HEALTH = 30.0;
    static constexpr double FLEE_RANGE = 40.0;
    static constexpr float BAR_W = 400.0f, BAR_H = 16.0f;

    static constexpr eng::Color FIGHT_ORANGE{0.9f, 0.6f, 0.1f};
    static constexpr eng::Color WARM_YELLOW{1.0f, 0.85f, 0.5f};
    static constexpr eng::Color WIN_GOLD{1.0f, 0.84f, 0.2f};
    static constexpr eng::Color LOSS_RED{1.0f, 0.3f, 0.25f};
    static constexpr eng::Color BAR_RED{0.9f, 0.12f, 0.1f};
    static constexpr eng::Color ROCKY_FUR{0.62f, 0.42f, 0.22f};

    struct RivalRow {
        const char* name;
        int health;
        double punch;
        int64_t bet;
    };
    static constexpr std::array<RivalRow, FIGHTERS> RIVALS{{
        {"Kiko «el Yunque»", 90, 5.0, 300},
        {"La Pantera", 120, 6.5, 700},
        {"Mazo Ramírez", 160, 8.0, 1500},
        {"Bruno «Titán»", 210, 9.5, 3000},
        {"El Campeón Negro", 280, 11.0, 6000},
    }};

    struct FightRun {
        eng::Weak<npc_mega> npc;
        int i = 0;
        int64_t bet = 0;
        std::string name;
        double max = 0.0;
        int64_t shots = 0;  // the shot counter when the fight began
    };
    std::optional<FightRun> fight;
    eng::Weak<vq::dog> dog;

    // A spectator of the ring, hopping on its own clock.
    struct Spectator {
        eng::Weak<character> body;
        float base_y = 0.0f;
        double wait = 0.0;  // before its first hop
        double t = 0.0;     // within the current hop
    };
    std::vector<Spectator> crowd;
    static constexpr double HOP_UP = 0.18, HOP_DOWN = 0.22;
    static constexpr float HOP_HEIGHT = 0.35f;
    // Height above its ground of a spectator t seconds into a hop.
    static float hop_height(double t);

    eng::Weak<eng::CanvasLayer> overlay;
    eng::Weak<eng::Label> bar_label;
    eng::Weak<eng::ProgressBar> bar;

    // "%d. %s" row texts and the description of fighter i with `belt` fighters beaten.
    static std::string row_desc(int i, int64_t belt);
    // The belt and the dog's training as the save holds them, kept to 0..5.
    int belt() const;
    int dog_level() const;

    void open_menu();
    void start(int i, int64_t bet);
    // A boxer of a fight was knocked out.
    virtual void on_down(npc_mega* n);
    void _spawn_dog();
    void tick(double delta) override;

    void _ready() override;

private:
    void _build_overlay();
    void _show_overlay(bool on);
    void _make_crowd(const eng::Vec3& centre);
    void _clear_crowd();
    void _hop(double delta);
    void _fight();
    void _end(bool won, const std::string& reason);
    bool dog_pending_ = false;
};

}  // namespace vq
