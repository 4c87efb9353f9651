#pragma once
// One hired member of the player's crew: walks in formation behind the player,
// shoots the crew's enemies, can be hurt by enemy fire and comes back when the
// crew revives it. The crew owns the list, makes, ticks and revives the mates.
#include <array>
#include <string>

#include "core/math.h"
#include "core/node3d.h"

namespace eng {
class Label3D;
class MeshInstance3D;
}  // namespace eng

namespace vq {

class main;
class crew;
class character;

class mate : public eng::Node3D {
public:
    // Formation slots in the player's frame, +z behind him: behind left, behind right, straight behind.
    static constexpr std::array<eng::Vec3, 3> SLOTS{{{-1.6f, 0.0f, 1.4f}, {1.6f, 0.0f, 1.4f}, {0.0f, 0.0f, 2.6f}}};
    static constexpr std::array<const char*, 3> SKINS{"criminalMaleA", "skaterMaleA", "skaterFemaleA"};
    static constexpr eng::Color BAND{1.0f, 0.55f, 0.1f};
    static constexpr eng::Color LABEL{1.0f, 0.7f, 0.3f};
    static constexpr double JUMP_GAP = 40.0;
    static constexpr double NEAR = 0.8;
    static constexpr double HIT_CHANCE = 0.65;
    static constexpr float GROUND = 0.08f;

    mate();
    ~mate() override;

    // Set by the crew before the mate enters the scene.
    vq::main* main = nullptr;
    vq::crew* crew = nullptr;
    int idx = 0;

    double health = 100.0;
    bool down = false;
    double shoot_cd = 1.0;
    eng::Vec3 offset{0.0f};

    eng::Weak<character> body;
    eng::Weak<eng::MeshInstance3D> band;
    eng::Weak<eng::Label3D> label;
    eng::Weak<eng::MeshInstance3D> marker;

    // The crew's level, held to 0..5.
    int level() const;
    // Full health of a level: 100 + 20 x level.
    static double max_health(int level);
    // Shot damage of a level: 14 + 5 x level.
    static double damage(int level);
    std::string name() const;

    void tick(double delta);
    void hurt(double d);
    void revive();
    // The crew sets the health through here, so the label follows.
    void set_health(double h);
    void refresh_label();

    void _ready() override;

private:
    void _build();
    // The player's position plus the slot, turned by his heading or not.
    eng::Vec3 _slot(bool turned) const;
    void _shoot();
    bool built_ = false;
};

}  // namespace vq
