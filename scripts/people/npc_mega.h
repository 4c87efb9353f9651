#pragma once
// A person on foot of the street layer: police officer, police dog, robber,
// robbed driver, boxer, contract target, bodyguard, guard, soldier or rival
// gunman, fixed to one role at creation. Only the career layer makes them
// (`mega::spawn_npc`), ticks them and settles what a knock-down means.
#include <array>
#include <string>
#include <string_view>

#include "combat/hittable.h"
#include "core/math.h"
#include "core/node3d.h"

namespace eng {
class Label3D;
class MeshInstance3D;
}  // namespace eng

namespace vq {

class main;
class mega;
class character;
class dog;

class npc_mega : public eng::Node3D, public hittable {
public:
    static constexpr double DOWN_TIME = 20.0;
    static constexpr double STUN_TIME = 0.3;
    static constexpr double RUN_OVER_SPEED = 6.0;
    static constexpr double RUN_OVER_RANGE = 2.4;

    npc_mega();
    ~npc_mega() override;

    // Set by the spawner before the person enters the scene.
    vq::main* main = nullptr;
    vq::mega* mega = nullptr;
    // "cop", "swat", "k9", "robber", "victim", "target", "escort", "rival" or "boxer";
    // fixed before the person enters the scene.
    std::string npc_role = "cop";
    double health = 60.0;
    // Knocked out: lies `down_t` seconds, then frees itself.
    bool is_down = false;
    double down_t = 0.0;
    double stun_t = 0.0;
    double hit_cd = 0.0;
    double shoot_cd = 1.5;
    double life_t = 0.0;
    // Armed roles fight only while this holds.
    bool is_hostile = false;
    // Empty gives the role's own tag.
    std::string tag_text;
    eng::Color gang_color{0.85f, 0.1f, 0.1f, 1.0f};
    // Height of the ground walked on; every move sets the height to it.
    double base_y = 0.08;
    eng::Vec3 flee_dir{0.0f};
    double turn_t = 0.0;
    double strafe = 1.0;
    double strafe_t = 0.0;
    eng::Vec3 avoid_dir{0.0f};
    double avoid_t = 0.0;
    eng::Weak<character> body;
    eng::Weak<vq::dog> dog_vis;
    // The floating tag above the head and the square on the map layer.
    eng::Weak<eng::Label3D> tag_l;
    eng::Weak<eng::MeshInstance3D> blip;
    // Heading the facing turns toward (radians about the vertical, +z forward).
    double heading = 0.0;

    static constexpr double PROBE_AHEAD = 1.2;
    static constexpr double PROBE_SIDE = 1.6;
    static constexpr double DETOUR_HOLD = 0.6;
    static constexpr std::array<double, 4> DETOURS{0.9, -0.9, 1.6, -1.6};
    // The role's health on creation, 60 for an unknown one.
    static double role_health(std::string_view role);

    bool is_cop() const;
    // hittable
    void take_hit(double dmg, const eng::Vec3& from) override;
    bool down() const override { return is_down; }
    bool hostile() const override { return is_hostile; }
    std::string_view role() const override { return npc_role; }

    void tick(double delta);

    void _ready() override;

    // ---- behaviour steps (the tick's by-role part) ----
    void _police(double delta);
    void _dog_step(double delta);
    void _boxer(double delta);
    void _armed(double delta);
    void _flee(double delta);
    // One move along dir at speed with the obstacle probe; height base_y + dy.
    void _move(eng::Vec3 dir, double speed, double dy, double delta);
    // Turns 30 % of the way toward dir.
    void _face(const eng::Vec3& dir);
    void _play(const std::string& clip, float speed);
    void _lean(double angle);

private:
    void _build();
    void _fall(const eng::Vec3& push);
    bool built_ = false;
};

}  // namespace vq
