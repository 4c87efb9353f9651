#pragma once
// The one four-legged body: the player's guard dog, the police dog's body and
// the dogs some pedestrians walk. Only the guard dog has `main` and a `tick`.
#include <array>
#include <cstdint>

#include "core/math.h"
#include "core/node3d.h"

namespace eng {
class Label3D;
}

namespace vq {

class main;
class hittable;

class dog : public eng::Node3D {
public:
    dog();
    ~dog() override;

    vq::main* main = nullptr;
    eng::Color color{0.45f, 0.3f, 0.18f, 1.0f};
    // Front left, front right, back left, back right.
    std::array<eng::Weak<eng::Node3D>, 4> legs;
    eng::Weak<eng::Node3D> body_n;
    eng::Weak<eng::Node3D> tail;
    eng::Weak<eng::Label3D> name_l;
    double walk_t = 0.0;
    double bite_cd = 0.0;

    // Enemies nearer than this are bitten; beyond this the guard dog is at its goal at once.
    static constexpr double TARGET_RANGE = 18.0;
    static constexpr double JUMP_RANGE = 45.0;
    // 18 + 4 x the training level, the level held to 0..5.
    static int bite_damage(int64_t level);
    // The guard dog's enemy: the nearest person on foot or gang member in range, or null.
    eng::Node3D* pick_target(hittable** out) const;

    // Legs and tail only; moves nothing.
    void anim(bool moving, double delta, double sp = 5.0);
    // The guard dog's whole behaviour.
    void tick(double delta);

    void _ready() override;

private:
    void _swing(bool moving);
    void _wag(double rate, double amp);
    void _lunge();
};

}  // namespace vq
