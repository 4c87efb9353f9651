#pragma once
// One member of a territory's gang: wanders by its zone's wall, turns on the
// player who comes near on foot, hits it or tags the wall, and fights with a
// gun or its fists; or a friendly member of a zone the player holds, who only
// wanders. The territory makes, ticks and frees the members.
#include <string>
#include <string_view>

#include "combat/hittable.h"
#include "core/math.h"
#include "core/node3d.h"

namespace eng {
class MeshInstance3D;
}

namespace vq {

class main;
class territory;
class character;

class gang : public eng::Node3D, public hittable {
public:
    static constexpr double HEALTH = 60.0;
    static constexpr double DOWN_TIME = 90.0;
    static constexpr double STUN_TIME = 0.35;
    static constexpr double PUSH = 0.6;
    static constexpr double ARMED_CHANCE = 0.4;
    static constexpr double RUN_OVER_SPEED = 6.0;
    static constexpr double RUN_OVER_RANGE = 2.4;
    static constexpr double SPOT_RANGE = 9.0;
    static constexpr double CALM_RANGE = 45.0;
    static constexpr double CALM_RANGE_DRIVING = 20.0;
    static constexpr double RUN_SPEED = 4.6;
    static constexpr double WALK_SPEED = 1.3;
    static constexpr double GUN_CLOSE = 14.0;
    static constexpr double GUN_RANGE = 26.0;
    static constexpr double FIST_REACH = 1.4;
    static constexpr double PUNCH = 5.5;
    static constexpr double PUNCH_VEST = 0.6;  // with the root's "chaleco"
    static constexpr float GROUND = 0.08f;

    gang();
    ~gang() override;

    // Set by the territory before the member enters the scene.
    vq::main* main = nullptr;
    territory* terr = nullptr;
    int zone = 0;
    eng::Vec3 home{0.0f};
    eng::Color color{1.0f, 0.55f, 0.1f};
    std::string skin = "criminalMaleA";
    bool is_friendly = false;

    double health = HEALTH;
    bool is_down = false;
    double down_t = 0.0;
    bool is_hostile = false;
    // Drawn once on creation.
    bool armed = false;
    double hit_cd = 0.0;
    double shoot_cd = 1.0;
    double stun_t = 0.0;
    double wander_t = 0.0;
    eng::Vec3 wander{0.0f};
    // The heading it turns toward.
    double face = 0.0;

    // What tips over and lunges (body and band); the map marker stays upright.
    eng::Weak<eng::Node3D> look;
    eng::Weak<character> body;
    eng::Weak<eng::MeshInstance3D> band;
    eng::Weak<eng::MeshInstance3D> marker;

    // hittable
    void take_hit(double dmg, const eng::Vec3& from) override;
    bool down() const override { return is_down; }
    bool hostile() const override { return is_hostile; }
    bool friendly() const override { return is_friendly; }
    std::string_view role() const override { return "gang"; }

    void tick(double delta);
    void revive();

    void _ready() override;

private:
    void _build();
    void _place_home();
    void _wander(double delta);
    void _move_to(const eng::Vec3& goal, double speed, double delta);
    void _turn_to(const eng::Vec3& at);
    // A quarter of the shortest turn toward `face`, every frame.
    void _turn();
    void _play(const char* clip, float speed);
    void _lunge();
    bool built_ = false;
};

}  // namespace vq
