/*
 * Declares one job controller whose running state lives in a single optional record, so active()
 * is true exactly while that record exists. The chase, the bus route and the truck load share its
 * fields, told apart by the kind string. Cars, boarding people and the marker are held through
 * weak handles, so each use has to check that the object still exists.
 */
#pragma once
// Vehicle jobs: the vigilante chase in a patrol car, the bus route and the truck load.
#include <optional>
#include <string>
#include <vector>

#include "os/random.h"
#include "root/activity.h"

namespace vq {

class car;
class character;

class jobs2 : public activity {
public:
    jobs2() : activity("Jobs2") {}

    struct VehicleJob {
        std::string kind;  // "vigilante", "bus" or "camion"
        eng::Weak<car> car_;
        double t = 0.0;
        int lvl = 0;
        eng::Weak<car> perp;
        int i = 0;
        eng::Vec3 stop{0.0f};
        double hp0 = 1.0;
        eng::Vec3 drop{0.0f};
    };
    std::optional<VehicleJob> job;

    static constexpr int BUS_STOPS = 6;
    static constexpr int64_t STOP_PAY = 180;
    static constexpr int64_t ROUTE_BONUS = 800;
    static constexpr int64_t LOAD_PAY = 3500;
    static constexpr double PERP_TIME = 90.0;
    static constexpr double CATCH_RANGE = 8.0;
    static constexpr double STILL_SPEED = 1.0;

    // The kind a vehicle type offers; empty for any other.
    static std::string kind_of(const std::string& type_id);
    // Level 0 pays 400 and level 3 pays 1150. The level is widened before multiplying, so the
    // product is formed in 64 bits.
    static int64_t perp_pay(int lvl) { return 400 + 250 * static_cast<int64_t>(lvl); }
    // Grows in a straight line without an upper limit: 1.1 at level 0, 1.5 at level 5.
    static double perp_speed_mult(int lvl) { return 1.1 + 0.08 * lvl; }
    static int64_t load_pay(double health, double hp0);

    void tick(double delta) override;
    void start(const std::string& kind);
    void end(const std::string& why);
    std::string text() const override;
    std::optional<eng::Vec3> target() const override;
    bool active() const override { return job.has_value(); }

    void _next_perp();

    eng::Weak<eng::Node3D> marker;

private:
    struct Boarder {
        eng::Weak<character> body;
        eng::Vec3 from{0.0f}, to{0.0f};
        double t = 0.0;  // negative while waiting
    };
    std::vector<Boarder> boarders_;
    // A fixed seed: each new object starts the same sequence of draws.
    eng::Random rng_{0x6a6f6273ull};
    double clock_ = 0.0;

    void _ready() override;
    void _make_marker();
    void _show_marker(const std::optional<eng::Vec3>& at);
    void _vigilante();
    void _bus();
    void _truck();
    void _draw_stop();
    void _board(const car& bus);
    void _tick_boarders(double delta);
    void _drop_car(car* c);
};

}  // namespace vq
