#include "people/dog.h"

#include "render/label3d.h"

namespace vq {

dog::dog() : eng::Node3D("Dog") {}
dog::~dog() = default;

void dog::_ready() {}

void dog::anim(bool, double, double) {}

void dog::tick(double) {}

}  // namespace vq
