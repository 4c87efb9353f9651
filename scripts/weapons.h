#pragma once
// Guns, ammunition, the vest and the weapon display.
#include <string>

#include <nlohmann/json.hpp>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

class weapons : public eng::Node3D {
public:
    weapons() : eng::Node3D("Weapons") {}

    vq::main* main = nullptr;

    std::string cur;  // the gun in hand, empty when none
    double armor = 0.0;
    bool aiming = false;

    // The weapons' own input actions, bound right after the root's.
    static void setup_actions();

    void update(double delta);
    void select(const std::string& id);
    void from_data(const nlohmann::json& record);
    void on_busted();
};

}  // namespace vq
