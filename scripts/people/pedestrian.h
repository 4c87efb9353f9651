#pragma once
// One of the people walking the pavements round a city block. City life owns
// the list, ticks it every frame and puts half of them to bed at night.
#include <array>
#include <string_view>

#include "combat/hittable.h"
#include "core/math.h"
#include "core/node3d.h"
#include "os/random.h"

namespace vq {

class main;
class character;

class pedestrian : public eng::Node3D, public hittable {
public:
    static constexpr double BLOCK = 56.0;   // a block's side
    static constexpr double PITCH = 70.0;   // block plus street
    static constexpr double EDGE = 14.0;    // first block's lowest corner
    static constexpr float PODIUM_BACK = 55.5f;  // the +z side on a landmark's block, past its podium
    static constexpr double ALARM_RANGE = 35.0;
    static constexpr double FLEE_SPEED = 5.5;
    static constexpr double DOWN_TIME = 5.0;

    pedestrian();
    ~pedestrian() override;

    vq::main* main = nullptr;
    // The generator to draw from (city life's), when set.
    eng::Random* rand = nullptr;

    glm::ivec2 block{0, 0};
    std::array<eng::Vec3, 4> corners{};
    int target_i = 0;
    int dir = 1;
    double speed = 1.5;
    double walk_t = 0.0;
    double pause_t = 0.0;
    double flee_t = 0.0;
    double down_t = 0.0;
    double inset = 1.5;
    double lean = 0.0;
    eng::Weak<character> body;
    eng::Weak<eng::Node3D> umbrella;
    // Whether the last knock-down was the player's doing.
    bool knocked_by_player = false;

    void place_random();
    void tick(double dt, bool near);
    void alarm(const eng::Vec3& from) override;
    void knock(bool by_player);

    // hittable
    void take_hit(double, const eng::Vec3&) override { knock(false); }
    bool down() const override { return down_t > 0.0; }
    std::string_view role() const override { return "peaton"; }

    // The walking rectangle of a block at an inset.
    static std::array<eng::Vec3, 4> rectangle(glm::ivec2 block, double inset);

    void _ready() override;

private:
    void _build();
    // City life's generator once it is there, else the game's.
    eng::Random& draws() const;
    void _play(const char* clip, float speed);
    bool built_ = false;
};

}  // namespace vq
