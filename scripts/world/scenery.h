#pragma once
// The backdrop around the city.
#include "core/node.h"
#include "core/node3d.h"

namespace vq {

class main;
class city;

class scenery : public eng::Node3D {
public:
    scenery() : eng::Node3D("Scenery") {}

    vq::main* main = nullptr;
    eng::Weak<vq::city> city;

    void build();
};

}  // namespace vq
