/*
 * Models the territories as one scene node holding a list of owned zone numbers and an optional
 * attack with its remaining time. attack_target() returns none whatever `attack` holds.
 */
#pragma once
// The four gang territories and their members.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;

struct TerritoryAttack {
    int zone = 0;
    double t = 0.0;  // seconds left
};

class territory : public eng::Node3D {
public:
    territory() : eng::Node3D("Territory") {}

    vq::main* main = nullptr;

    std::vector<int> owned;
    std::optional<TerritoryAttack> attack;

    void update(double delta);
    void set_owned(const std::vector<int>& zones);
    std::optional<eng::Vec3> attack_target() const { return std::nullopt; }
};

}  // namespace vq
