/*
 * Keeps the state of one timed job at a time, a cargo drop, a ring race or a boat race, in a
 * single optional record. start takes the kind as a string, tick moves the job on each frame, and
 * the record's counter says how many zones or rings are done. Having a record is what makes the
 * activity active, so job must be empty whenever nothing runs. The zones and rings are scene nodes
 * held by weak handles, and the static point and prize functions need no running job.
 */
#pragma once
// Helicopter jobs and the boat race.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace eng {
class StandardMaterial;
}

namespace vq {

class airjobs : public activity {
public:
    airjobs() : activity("AirJobs") {}

    struct AirJob {
        std::string kind;  // "drop", "rings" or "boat"
        double t = 0.0;    // seconds since the start
        int i = 0;         // zones served or rings passed
    };
    std::optional<AirJob> job;

    // Weak handles do not keep the nodes alive, so each one has to be tested before use.
    std::vector<eng::Weak<eng::Node3D>> zones;
    std::vector<eng::Weak<eng::Node3D>> rings;

    struct RingRow {
        int col, row;
        float height;
    };
    // Order matters, since the rings are raced in table order. The size is fixed at 10: an extra
    // row does not compile, and a missing one becomes a zeroed row at cell (0, 0) and height 0.
    static constexpr std::array<RingRow, 10> RING_TABLE{{
        {6, 1, 30.0f},
        {5, 2, 45.0f},
        {4, 2, 55.0f},
        {3, 3, 65.0f},
        {2, 3, 50.0f},
        {2, 4, 40.0f},
        {3, 5, 35.0f},
        {4, 5, 45.0f},
        {5, 4, 55.0f},
        {6, 2, 25.0f},
    }};
    static constexpr int BUOYS = 10;  // plus the finish on the first one's spot
    static constexpr float BUOY_CIRCLE = 88.0f;
    static constexpr float BUOY_Y = -0.2f;
    static constexpr int64_t DROP_PAY = 7500;
    static constexpr double DROP_CEILING = 60.0;
    static constexpr double ZONE_REACH = 10.0;
    static constexpr double PAD_REACH = 14.0;
    static constexpr double BUOY_REACH = 9.0;
    static constexpr double RING_REACH = 8.0;
    static constexpr double SUSPICION = 0.3;

    // Where the race's rings hang, in order.
    static std::vector<eng::Vec3> ring_points();
    static std::vector<eng::Vec3> buoy_points();
    static int64_t boat_prize(double t);
    static int64_t ring_prize(double t);

    void tick(double delta) override;
    void open_menu();
    void start(const std::string& kind);
    void end(const std::string& why);
    void drop(eng::Node3D* zone, const eng::Vec3& from);
    std::string text() const override;
    std::optional<eng::Vec3> target() const override;
    bool active() const override { return job.has_value(); }

private:
    std::shared_ptr<eng::StandardMaterial> amber_, green_;

    void _ready() override;
    eng::Node3D* _make_ring(const eng::Vec3& at);
    eng::Node3D* _make_zone(const eng::Vec3& at);
    void _highlight();
    void _follow_rings(const eng::Vec3& at);
    void _drops();
    void _finish(double t);
    void _free_all();
};

}  // namespace vq
