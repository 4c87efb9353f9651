#pragma once
// The police helicopter of a high-level chase: a box model with no physics that
// circles above the player, sweeps its searchlight over him and tells the root
// whether it has him in its light. Not drivable (the rented one is a vehicle).
//
// Frame: the nose points along -z. The root creates and frees it; the visible
// beam lives under the root (it is placed in world space) and goes with it.
#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"

namespace eng {
class AudioPlayer3D;
class Label3D;
class MeshInstance3D;
class SpotLight3D;
}  // namespace eng

namespace vq {

class main;

class heli : public eng::Node3D {
public:
    heli();
    ~heli() override;

    // Circle around the player: radius, height, angular speed; top speed toward it.
    static constexpr float RADIUS = 22.0f;
    static constexpr float HEIGHT = 42.0f;
    static constexpr float TURN = 0.35f;
    static constexpr float TOP_SPEED = 24.0f;
    // The player counts as lit within this horizontal distance.
    static constexpr float LIT_RANGE = 40.0f;
    // Where the root brings it in, from the player.
    static constexpr eng::Vec3 ARRIVAL{0.0f, 60.0f, -90.0f};

    vq::main* main = nullptr;
    eng::Weak<eng::MeshInstance3D> rotor;
    eng::Weak<eng::MeshInstance3D> tail;
    eng::Weak<eng::SpotLight3D> spot;
    eng::Weak<eng::MeshInstance3D> beam;
    eng::Weak<eng::MeshInstance3D> mark;  // on the map layer only
    eng::Weak<eng::Label3D> label;
    eng::Weak<eng::AudioPlayer3D> engine_snd;
    double angle = 0.0;
    double sweep = 0.0;
    eng::Vec3 vel{0.0f};
    bool lit = false;
    // The facing kept while the player stands straight below.
    float yaw = 0.0f;
    // Where the searchlight points this frame.
    eng::Vec3 aim{0.0f};

    // One frame of flight around a player standing at p, lit or not.
    void fly(double delta, const eng::Vec3& p, bool night);

    void _ready() override;
    void _exit_tree() override;
    void _process(double delta) override;

    // A box of the model: see-through below alpha 1, glowing above glow 0.
    eng::MeshInstance3D* _box(const eng::Vec3& size, const eng::Vec3& pos, const eng::Color& c, float glow = 0.0f,
                              eng::Node3D* parent = nullptr);
    // Places the beam from `from` to `to`; hidden when the two meet.
    void _place_beam(const eng::Vec3& from, const eng::Vec3& to, bool night);

private:
    void _build();
};

}  // namespace vq
