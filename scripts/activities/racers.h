#pragma once
// Race rivals, race challenges, the drift challenge and unique jumps.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "root/activity.h"

namespace vq {

class car;

class racers : public activity {
public:
    struct Cell {
        int x;
        int y;
    };
    struct RaceRival {
        eng::Weak<vq::car> car;
        int i = 0;                    // next checkpoint
        eng::Weak<eng::Node3D> mark;  // what its driver steers toward
        bool done = false;
        std::string name;
    };
    struct RaceInvite {
        int n = 0;
        Cell cell{0, 0};
        std::string who;
        double t = 45.0;
        eng::Vec3 pos{0.0f};
    };
    struct DriftChallenge {
        double t = 60.0;
        double pts = 0.0;
        double last = 0.0;
    };
    // What a race-challenge tag carries, once it checks out.
    struct Challenge {
        int n;
        Cell cell;
    };

    static constexpr std::array<const char*, 5> NAMES{"«Turbo» Gómez", "La Flecha", "Nitro Ruiz", "Dama Veloz",
                                                      "El Chispas"};
    static constexpr std::array<Cell, 6> RAMPS{{{1, 2}, {5, 4}, {3, 7}, {6, 1}, {0, 5}, {4, 8}}};
    static constexpr double INVITE_T = 45.0;
    static constexpr double INVITE_REACH = 15.0;
    static constexpr double DRIFT_T = 60.0;
    static constexpr double HOOP_AIR = 0.15;
    static constexpr double HOOP_REACH = 4.8;
    static constexpr double MARK_REACH = 10.0;

    racers() : activity("Racers") {}

    std::vector<eng::Weak<eng::Node3D>> hoops;
    std::vector<RaceRival> rivals;
    int finished_before = 0;
    std::optional<RaceInvite> invite;
    std::optional<DriftChallenge> drift;
    eng::Weak<eng::Node3D> invite_column;  // made on the first challenge, reused
    std::string sent;                       // the last challenge feat sent

    void _ready() override;
    void tick(double delta) override;
    bool active() const override { return active_; }

    std::string drift_text() const;
    std::string pos_text() const;
    std::optional<PlaceItem> drift_item();
    int position() const;
    // Extra euros by place at the end of a race.
    int64_t on_finish(int64_t base_reward);
    // A race challenge another player sent as a feat.
    void on_invite(const std::string& who, const std::string& text);
    // The challenge a feat's tag names, or none when it does not check out.
    static std::optional<Challenge> read_challenge(std::string_view text, size_t races);
    void accept_invite();
    void start_drift();
    void make_hoops();
    void tick_hoops();
    void tick_drift(double delta);
    void tick_invite(double delta);
    void tick_rivals();
    void clear_rivals();

private:
    void _start_rivals();
    void _show_column(const eng::Vec3& at);
    bool active_ = false;
};

}  // namespace vq
