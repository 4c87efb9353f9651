#pragma once
// Guns, ammunition, the vest and the weapon display.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;
class car;

class weapons : public eng::Node3D {
public:
    weapons() : eng::Node3D("Weapons") {}

    vq::main* main = nullptr;

    struct OwnedGun {
        int mag = 0;  // rounds in the magazine
        int res = 0;  // spare rounds
    };
    std::map<std::string, OwnedGun> owned;
    std::string cur;  // the gun in hand, empty when none
    double armor = 0.0;
    bool aiming = false;
    double cd = 0.0;
    double police_cd = 0.0;

    // The weapons' own input actions, bound right after the root's.
    static void setup_actions();

    void update(double delta);
    void select(const std::string& id);
    // The weapons' part of the save: {"owned": {id: {"mag", "res"}}, "cur", "armor"}.
    nlohmann::json to_data() const;
    void from_data(const nlohmann::json& record);
    void on_busted();
    // The part of a damage to the player that the vest does not take.
    double absorb(double amount);
    void fire();
    void tracer(const eng::Vec3& a, const eng::Vec3& b, const eng::Color& col = {});
    void open_shop();
    int mag_size(const std::string& id) const;
    bool has_mod(const std::string& id, const std::string& mod) const;
    void refresh_melee();
    // A hit on a damageable body.
    void _hit_car(car* c, double dmg);
    // Gunfire heard at pos.
    void _noise(const eng::Vec3& pos);
};

}  // namespace vq
