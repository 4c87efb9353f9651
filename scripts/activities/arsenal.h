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

class car;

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
    // Where the last blast went off, for tests.
    std::optional<eng::Vec3> last_blast;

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

    // ---- helipad ----
    static constexpr int64_t HELI_PRICE = 2500;
    static constexpr int HELI_RANK = 2;
    static constexpr const char* PAD_NAME = "RIVAZIVOVI DERARE";
    // Block (6, 1)'s origin + (HALF + 17, 0, HALF - 17).
    static constexpr eng::Vec3 PAD{479.0f, 0.0f, 95.0f};
    eng::Vec3 pad = PAD;
    eng::Weak<car> heli;  // the last rented helicopter
    // The helipad menu (place kind "helipuerto").
    void open_pad();
    void _build_pad();
    // A helicopter on the pad, in the root's cars; an earlier one the player is not in goes.
    car* rent_heli();

    // ---- BASE jumps ----
    struct TowerRow {
        const char* name;
        int bx, bz;
    };
    static constexpr std::array<TowerRow, 3> TOWERS{{
        {"TORRE SOMBRA", 2, 3},
        {"PUERTO PLAZA", 4, 3},
        {"AURORA TOWER", 3, 4},
    }};
    // The landing parks, by block cell.
    static constexpr std::array<std::array<int, 2>, 2> PARKS{{{4, 4}, {6, 1}}};
    static constexpr int64_t JUMP_PRICE = 300;
    static constexpr float JUMP_HEIGHT = 165.0f;
    struct BaseJump {
        eng::Vec3 target{0.0f};
        double t0 = 0.0;  // real seconds since start-up
        std::string tower;
    };
    std::optional<BaseJump> base;
    eng::Weak<eng::Node3D> base_ring;
    static eng::Vec3 _tower_door(int i);
    // The centre of landing park k.
    static eng::Vec3 park_centre(int k);
    // The prize of a landing d metres (horizontally) from the centre.
    static int64_t jump_prize(double d);
    void base_jump(int i);
    void _jumps();
    void _land();

    // ---- military zone and tank ----
    static constexpr eng::Vec3 ZONE_A{515.0f, 0.0f, 690.0f};
    static constexpr eng::Vec3 ZONE_B{557.0f, 0.0f, 734.0f};
    static constexpr float DECK = 2.1f;
    static constexpr double TANK_WAIT = 300.0;
    static constexpr double CANNON_CD = 1.6;
    static constexpr double CANNON_RANGE = 170.0;
    static bool in_zone(const eng::Vec3& p);
    eng::Weak<car> tank;
    double tank_t = 0.0;
    double cannon_cd = 0.0;
    std::vector<eng::NodeHandle> guards;
    bool zone_built = false;
    void _build_zone();
    car* spawn_tank();
    void fire_cannon(car* v);
    void _zone(double delta);

    void tick(double delta) override;
    void _ready() override;
    void _exit_tree() override;

    // Frame steps, in tick order.
    void _grenade_key();
    void _bullet_key(double delta);
    void _bullet_timer(double delta);
    void _safe_houses(double delta);
    // Then the jumps and the military zone (_jumps, _zone).

private:
    void _build_safes();
    void _build_tint();
    void _refresh_label(int i);
    void _hide_done();
    void _end_bullet_time();
    void _blinks(eng::RigidBody3D* ball, eng::Weak<eng::Node3D> light);
};

}  // namespace vq
