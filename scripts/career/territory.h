#pragma once
// The four gang territories, one per quadrant of the city: each gang's wall,
// its members, the player's tagging and capture, the income of the zones he
// holds and the rival attacks on them.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace eng {
class Label3D;
class StandardMaterial;
}  // namespace eng

namespace vq {

class main;
class gang;

struct TerritoryAttack {
    int zone = 0;
    double t = 0.0;  // seconds left
};

// A zone's row; index = quadrant.
struct ZoneDef {
    const char* name;
    const char* gang;
    const char* tag;  // the wall's letters
    eng::Color color;
    const char* skin;  // the members' body
    int wall_bx, wall_bz;
    int first_bx, first_bz;  // the zone's lowest block
};

// What stands for a zone in the world.
struct ZoneWall {
    eng::Vec3 pos{0.0f};  // the tagging spot, also the members' home
    std::shared_ptr<eng::StandardMaterial> mat;
    eng::Weak<eng::Label3D> label;
    std::shared_ptr<eng::StandardMaterial> map_mat;
    eng::Vec3 map_center{0.0f};
};

class territory : public eng::Node3D {
public:
    territory();
    ~territory() override;

    vq::main* main = nullptr;

    static constexpr std::array<ZoneDef, 4> ZONES{{
        {"El Puerto", "Los Cuervos", "CUERVOS", {0.9f, 0.15f, 0.15f}, "criminalMaleA", 1, 2, 0, 0},
        {"Distrito Neón", "Las Serpientes", "SERPIENTES", {0.2f, 0.85f, 0.3f}, "skaterMaleA", 6, 2, 4, 0},
        {"Las Torres", "Los Lobos", "LOBOS", {0.6f, 0.65f, 0.75f}, "cyborgFemaleA", 1, 5, 0, 4},
        {"Barrio Viejo", "La Familia", "LA FAMILIA", {0.65f, 0.3f, 0.95f}, "skaterFemaleA", 5, 6, 4, 4},
    }};
    static constexpr eng::Color MY_COLOR{1.0f, 0.55f, 0.1f};
    static constexpr int64_t INCOME = 150;  // euros a minute per zone held
    static constexpr double PAINT_TIME = 8.0;
    static constexpr double TICK_RANGE = 130.0;
    static constexpr double PAINT_REACH = 2.6;
    static constexpr double FIRST_ATTACK = 480.0;
    static constexpr double ATTACK_TIME = 150.0;
    static constexpr int MEMBERS = 3;
    static constexpr int FRIENDS = 2;
    static constexpr int ATTACKERS = 4;

    // The zones held, in the order taken.
    std::vector<int> owned;
    std::array<ZoneWall, 4> walls{};
    // Gang members per zone.
    std::vector<std::vector<eng::NodeHandle>> members;
    int cur_zone = -1;
    double paint_t = 0.0;
    double income_t = 0.0;
    std::optional<TerritoryAttack> attack;
    double attack_t = FIRST_ATTACK;

    void update(double delta);
    // Holds each valid zone once, in the given order; dresses and peoples every zone anew.
    void set_owned(const std::vector<int>& zones);
    bool is_owned(int i) const;
    static int zone_at(const eng::Vec3& p);
    std::string zone_text() const;
    std::optional<eng::Vec3> attack_target() const;
    void start_attack(int z);
    void on_member_down(gang* g);

    // The living members of a zone (none for a zone out of range).
    std::vector<gang*> zone_members(int i) const;
    // Every living member of a zone is down.
    bool all_down(int i) const;

    void _apply_owner(int i);
    void _spawn_members(int i, int n);
    void _update_paint(double delta, const eng::Vec3& pp);
    void _capture(int i);
    void _update_income(double delta);
    void _update_attack(double delta);

    static eng::Color lightened(const eng::Color& c, float k);
    static eng::Color darkened(const eng::Color& c, float k);

    void _ready() override;

private:
    void _build();
    void _free_members(int i);
    void _spawn(int i, int n, bool friendly);
    void _stop_paint();
    bool built_ = false;
    // The hold progress this showed last, so another action's bar is left alone.
    double paint_ratio_ = 0.0;
};

}  // namespace vq
