#pragma once
// The sea side: quay, beach, island, boats and fishing.
#include "core/node3d.h"

namespace vq {

class main;
class city;

class coast : public eng::Node3D {
public:
    coast() : eng::Node3D("Coast") {}

    vq::main* main = nullptr;

    void build(vq::city* c);
    void tick(double delta);
};

}  // namespace vq
