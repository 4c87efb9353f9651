#pragma once
// Safe houses, grenades, bullet time, the helipad and the military zone.
// Concerns: arsenal.cpp (creation, frame step, bullet time), arsenal_safes.cpp
// (the safe houses and their menu), arsenal_blast.cpp (the grenade and the blast).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "root/activity.h"

namespace eng {
class CanvasLayer;
class ColorRect;
class Label3D;
class RigidBody3D;
}  // namespace eng

namespace vq {

class arsenal : public activity {
public:
    arsenal() : activity("Arsenal") {}

    // ---- safe houses ----
    struct SafeRow {
        const char* district;
        int bx, bz;  // block cell
        int64_t price;
    };
    static constexpr std::array<SafeRow, 4> SAFE{{
        {"El Puerto", 2, 2, 8000},
        {"Distrito Neón", 7, 1, 12000},
        {"Las Torres", 0, 5, 15000},
        {"Barrio Viejo", 5, 7, 20000},
    }};
    static constexpr double DOOR_REACH = 3.0;  // horizontal metres from a door
    static constexpr double SEEN_RANGE = 40.0;
    static constexpr int HIDE_MAX_STARS = 3;
    static constexpr double HIDE_TIME = 4.0;
    static constexpr int64_t TRIP_PRICE = 200;
    static constexpr double SLEEP_DAY = 0.25;
    static constexpr int SAFE_BITS = 0b1111;

    struct SafeHouse {
        eng::Vec3 pos{0.0f};  // the door point, at ground level
        eng::Weak<eng::Node3D> node;
        eng::Weak<eng::Label3D> label;
        int i = 0;
    };
    std::vector<SafeHouse> safes;

    // The door point of a row, from the city grid.
    static eng::Vec3 door_of(const SafeRow& r);
    // Bit i of "pisos_mask"; bits above the four houses (and a negative mask) count for nothing.
    bool owns(int i) const;
    int owned_count() const;
    // The label of safe house i as it stands now.
    std::string label_text(int i) const;
    // The place menu of safe house i.
    void open_safe(int i);
    // A police person on foot nearer than 40 m, or a live police car within 40 m.
    bool seen() const;

    // ---- grenades and the blast ----
    static constexpr double BALL_MASS = 0.4;
    static constexpr double BALL_RADIUS = 0.12;
    static constexpr double BALL_BOUNCE = 0.35;
    static constexpr double THROW_SPEED = 13.0;
    static constexpr double THROW_LIFT = 4.5;
    static constexpr double THROW_MIN_Y = -0.1;
    static constexpr double SPIN_MAX = 8.0;
    static constexpr double FUSE = 2.0;
    static constexpr std::array<double, 6> BLINK_FADES{0.36, 0.31, 0.26, 0.21, 0.16, 0.11};
    static constexpr double BLAST_R = 7.5;
    static constexpr double CAR_DAMAGE = 160.0;
    static constexpr double PERSON_HIT = 150.0;
    static constexpr double ATM_REACH = 4.5;
    static constexpr int64_t ATM_MIN = 700, ATM_MAX = 1400;
    static constexpr double PLAYER_HURT_R = 5.0, PLAYER_HURT = 45.0;
    static constexpr double PUSH_R = 9.0;
    static constexpr double SHAKE_R = 40.0;
    // The weapons' car-hit path keeps this share of what it is given.
    static constexpr double CAR_HIT_SHARE = 0.45;

    // The throw direction: the camera's forward with its vertical part at -0.1 or more.
    static eng::Vec3 throw_dir(const eng::Vec3& forward);
    // The ball's speed as it leaves the hand: 13 m/s along the direction, 4.5 m/s upward.
    static eng::Vec3 throw_velocity(const eng::Vec3& forward);
    // Throws a grenade from the player.
    void throw_grenade();
    // Balls in flight, oldest first (freed ones drop out as they blow).
    std::vector<eng::Weak<eng::RigidBody3D>> grenades;
    // The blast of grenades, rockets and the tank cannon.
    void explode(const eng::Vec3& pos);

    // ---- bullet time ----
    static constexpr double BT_TIME = 4.0;
    static constexpr double BT_SCALE = 0.35;
    static constexpr float BT_PITCH = 0.6f;
    static constexpr float TINT_ALPHA = 0.12f;
    static constexpr int TINT_LAYER = -5;
    double hide_t = 0.0;  // seconds held toward hiding
    double bt_t = 0.0;    // real seconds of bullet time left; 0 when off
    double bt_cd = 0.0;   // seconds until bullet time can be used again
    eng::Weak<eng::CanvasLayer> tint_layer;
    eng::Weak<eng::ColorRect> tint;
    // Tries to start bullet time; the banner says why not.
    void bullet_time();

    // ---- helipad and military zone ----
    void open_pad() {}
    void _build_pad() {}
    void _build_zone() {}

    void tick(double delta) override;
    void _ready() override;
    void _exit_tree() override;

    // Frame steps, in tick order.
    void _grenade_key();
    void _bullet_key(double delta);
    void _bullet_timer(double delta);
    void _safe_houses(double delta);

private:
    void _build_safes();
    void _build_tint();
    void _refresh_label(int i);
    void _hide_done();
    void _end_bullet_time();
    void _blinks(eng::RigidBody3D* ball, eng::Weak<eng::Node3D> light);
};

}  // namespace vq
